// The network matches in one process on the demo city, as its host runs them, with two to four
// players: every player's machine is stood in for by the frames it sends the host (its
// car's input records, made as the player's own driver makes them, and each press and release of
// the fire key, from the player's peer id). Every player plays as a keen person does: looks at the
// minimap, turns toward the nearest red mark or drives at it (the shared fighter's move), drives
// on round a building that hides the near car it faces, and presses F between the moves, whether
// or not the way is clear. The match is played to its end.
// The sides start out of each other's clear line (a building stands in the way); a car that comes
// back from its wreck drives a while before it is wrecked again, and a car is wrecked a few times a
// minute, not every few seconds. In the Arena's rocket fight, even among the fiercest players, the
// cars spend most of the match on their wheels: a rocket's blast throws a car a hop, not high above
// the city. Steady fire wrecks an Arena car in the time its notes say, and a car that nobody
// drives stands still at its start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "engine/net/net_frame.h"
#include "engine/net/net_router.h"
#include "game/drivers/human_driver.h"
#include "game/effects/view_ray.h"
#include "game/modes/mp_nodes.h"
#include "game/script/core_nodes.h"
#include "game/script/text_nodes.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_math.h"
#include "game/vehicles/car_records.h"
#include "game/world/game_mlp.h"
#include "tests/support/mission_game.h"
#include "tests/support/screen_checks.h"
#include "tools/demodata/network_maps.h"

namespace {

using testsupport::MissionGame;

// The players' cars, one of each demo car.
constexpr const char16_t* kCars[] = {u"Coupe", u"Truck", u"Buggy", u"Coupe"};
// The demo's minimap image ("Textures\Map.VZT") spans the world's bounds in this many pixels.
constexpr double kMapPixels = 256.0;

// How a player plays: as a keen person (a look, a move, a press of F in turn); as the fiercest
// players do, pressing F as often as the weapon takes it and driving at the nearest rival all the
// time; as a gunner who stays where it stands, turning toward the nearest rival only to keep it in
// its sights, and presses F as often as the weapon takes it; or idle, touching no key.
enum class PlayStyle { Keen, Fierce, Gunner, Idle };

// One player as the host hears of it, and what the player met.
struct Player {
    int32_t peer = 0;
    PlayStyle style = PlayStyle::Keen;
    vzCar* car = nullptr;
    // The keys of the move the player makes now, and the game's seconds it still holds them; F
    // alone between two moves.
    std::vector<std::string> move;
    bool fire = false;
    double holdLeft = 0.0;
    // The game's seconds of each wreck and each return, and how far the car got from where it
    // came back before its next wreck.
    std::vector<double> wrecks, returns;
    std::vector<float> droveAfterReturn;
    vzVec3 backAt;
    bool wrecked = false;
    // The game's seconds the car spent whole, and how many of them off its wheels as a player
    // sees it (in the air, on another car, or on its side or nose); the highest its body rose
    // above the road.
    double whole = 0.0, offWheels = 0.0;
    float highest = 0.0f;
};

// Nothing solid lies between the two points (the missiles' way, checked by the game's view ray
// against the level's solids).
bool ClearLine(const vzVec3& from, const vzVec3& to) {
    vzViewRay* view = ViewRay();
    if (view == nullptr) return true;
    const vzVec3 way = to - from;
    view->ray.Set(from, way * (1.0f / way.Length()));
    vzVec3 met;
    return !view->CastAt(way.Length(), met);
}

class NetworkMatch {
public:
    // A body this far above the road is off its wheels (in the air or on another car), and so is
    // one tipped by more than some 25 degrees (the cosine: its up axis's height), on its side or
    // its nose.
    static constexpr float kOffTheRoad = 4.0f;
    static constexpr float kTipped = 0.9f;

    using Style = PlayStyle;

    // The k-th player drives cars[k] (by default one of each demo car in turn).
    NetworkMatch(const char16_t* mapName, int32_t players, Style style = Style::Keen,
                 const std::vector<const char16_t*>& cars = {std::begin(kCars), std::end(kCars)}) {
        for (const demodata::NetworkMapSpec& m : demodata::NetworkMaps())
            if (m.internalName == vzString(mapName)) map = &m;
        if (!play.loaded || map == nullptr) return;
        // The host: the players' frames reach the match through its router (it has no
        // connection to send on), and its own player plays no side here.
        router.entities = play.game->container.get();
        play.game->netServerRouter = &router;
        MPLocalPlayerId() = players + 1;
        play.Start(WideFromNarrow(map->file), [&] {
            for (int32_t k = 0; k < players; ++k) {
                const vzString name = Format("Player %d", k + 1);
                AddMPSide(k, name, {{k + 1, name, cars[static_cast<size_t>(k)]}});
            }
        });
        for (int32_t k = 0; k < players; ++k) {
            Player p;
            p.peer = k + 1;
            p.style = style;
            for (vzCar* car : play.All<vzCar>())
                if (car->ownerPeer == p.peer) p.car = car;
            this->players.push_back(p);
        }
        keys = play.All<vzKeyTrigger>();
        for (vzHUDLink* link : play.All<vzHUDLink>())
            if (link->mode == vzHUDLink::Map) minimap = link;
        const std::vector<vzMPScoreMenu*> tables = play.All<vzMPScoreMenu>();
        table = tables.empty() ? nullptr : tables[0];
        started = minimap != nullptr && table != nullptr &&
                  std::all_of(this->players.begin(), this->players.end(), [](const Player& p) { return p.car; });
    }
    ~NetworkMatch() {
        if (play.game) play.game->netServerRouter = nullptr;
        MPLocalPlayerId() = 0;
    }

    // Plays until the score table shows (at most a few seconds past the clock), or for the
    // seconds, calling `each` after every step, until `until` holds.
    void PlayToTheEnd() { Play(map->seconds + 3.0f); }
    void Play(float seconds, const std::function<void()>& each = {}, const std::function<bool()>& until = {}) {
        const int32_t most = static_cast<int32_t>(seconds * MissionGame::kStepsPerSecond);
        for (int32_t n = 0; n < most && table->showing == 0 && !(until && until()); ++n) {
            for (Player& p : players) {
                if (p.style == Style::Fierce)
                    FierceHands(p);
                else if (p.style == Style::Gunner)
                    GunnerHands(p);
                else if (p.style == Style::Keen)
                    Hands(p);
                Send(p);
            }
            play.Step();
            const double now = static_cast<double>(play.steps) * MissionGame::kStep;
            for (Player& p : players) Watch(p, now);
            if (each) each();
        }
    }

    MissionGame play;
    vzNetServerRouter router;
    const demodata::NetworkMapSpec* map = nullptr;
    std::vector<Player> players;
    std::vector<vzKeyTrigger*> keys;
    vzHUDLink* minimap = nullptr;
    vzMPScoreMenu* table = nullptr;
    bool started = false;

private:
    // The nearest other car's mark on the player's minimap: its bearing from the car's heading
    // (radians, positive to the right), its distance from the minimap's centre (pixels; a mark
    // off the map sits on its rim) and where the mark's car stands.
    bool NearestMark(const Player& p, double& bearing, double& distance, vzVec3& nearest) const {
        const vzVec3 at = p.car->GetPosition();
        float best = -1.0f;
        for (const vzVec3& mark : minimap->LiveTargets()) {
            const float d = std::hypot(mark.x - at.x, mark.z - at.z);
            if (d > 1.0f && (best < 0.0f || d < best)) best = d, nearest = mark;
        }
        if (best < 0.0f) return false;
        const vzVec3 forward = carmath::Rotate({0.0f, 0.0f, -1.0f}, p.car->GetOrientation());
        const double dx = nearest.x - at.x, dz = nearest.z - at.z;
        bearing = std::atan2(forward.z * dx - forward.x * dz, forward.x * dx + forward.z * dz);
        const double perUnit = kMapPixels * 0.5 / play.game->world.boundsExtents.x;
        distance = std::min(best * perUnit, static_cast<double>(kMinimapRadius));
        return true;
    }

    // A look at the minimap and a move after each press of F, a press of F after each move.
    void Hands(Player& p) {
        p.holdLeft -= MissionGame::kStep;
        if (p.holdLeft > 0.0) return;
        p.move.clear();
        p.holdLeft = 0.2;
        p.fire = !p.fire;
        double bearing = 0.0, distance = 0.0;
        vzVec3 foe;
        if (!p.fire && NearestMark(p, bearing, distance, foe)) {
            testsupport::MarkMove move = testsupport::MoveTowardMark(bearing, distance);
            // Facing a near enemy round a building's corner, the player sees the wall its missiles
            // burst on, not the car: it drives on round the corner rather than wait there.
            const vzVec3 up{0.0f, 20.0f, 0.0f};
            if (move.keys.empty() && !ClearLine(p.car->GetPosition() + up, foe + up)) move = {{"Up"}, 0.4};
            if (!move.keys.empty()) p.move = move.keys, p.holdLeft = move.seconds;
        }
    }

    // A look at the minimap every tenth of a second: F goes down at one look and up at the next,
    // so the weapon fires within a fifth of a second of being ready again; between the looks the
    // car drives at the nearest mark, turning toward it, and never stops for it.
    void FierceHands(Player& p) {
        p.holdLeft -= MissionGame::kStep;
        if (p.holdLeft > 0.0) return;
        p.holdLeft = 0.1;
        p.fire = !p.fire;
        p.move = {"Up"};
        double bearing = 0.0, distance = 0.0;
        vzVec3 foe;
        if (NearestMark(p, bearing, distance, foe) && std::fabs(bearing) > 0.15)
            p.move.push_back(bearing > 0.0 ? "Right" : "Left");
    }

    // F down at one look and up at the next, a look every tenth of a second; a turn toward the
    // nearest mark when it is well off the nose, else the car stands.
    void GunnerHands(Player& p) {
        p.holdLeft -= MissionGame::kStep;
        if (p.holdLeft > 0.0) return;
        p.holdLeft = 0.1;
        p.fire = !p.fire;
        p.move.clear();
        double bearing = 0.0, distance = 0.0;
        vzVec3 foe;
        if (NearestMark(p, bearing, distance, foe) && std::fabs(bearing) > 0.3)
            p.move = {"Up", bearing > 0.0 ? "Right" : "Left"};
    }

    // What the player's machine sends the host in this step: its car's record, and each change
    // of the fire key to every key trigger.
    void Send(Player& p) {
        const auto held = [&](const char* key) { return std::find(p.move.begin(), p.move.end(), key) != p.move.end(); };
        const bool up = held("Up"), down = held("Down");
        vzCarInputRecord record;
        vzHumanDriver::ChoosePedals(*p.car, p.car->automaticGearbox != 0, true, up ? 1.0f : 0.0f, up,
                                    down ? 1.0f : 0.0f, down, false, false, record);
        record.steering = (held("Right") ? 1.0f : 0.0f) - (held("Left") ? 1.0f : 0.0f);
        uint8_t wire[kCarInputSize];
        EncodeCarInput(record, wire);
        router.Deliver(p.car->id, msg::vzCarInput.id, wire, kCarInputSize, p.peer);
        if (p.fire == fireDown[p.peer]) return;
        fireDown[p.peer] = p.fire;
        for (vzKeyTrigger* key : keys) {
            uint8_t change[vzKeyTrigger::kInputBytes];
            WriteInt32LE(change, demodata::kCombatFireKey);
            WriteInt32LE(change + 4, p.fire ? 1 : 0);
            router.Deliver(key->id, msg::vzKeyTriggerInput.id, change, vzKeyTrigger::kInputBytes, p.peer);
        }
    }

    void Watch(Player& p, double now) {
        const bool wrecked = p.car->health == 0.0f;
        if (wrecked && !p.wrecked) p.wrecks.push_back(now);
        if (!wrecked && p.wrecked) {
            p.returns.push_back(now);
            p.backAt = p.car->GetPosition();
            p.droveAfterReturn.push_back(0.0f);
        }
        if (!wrecked && !p.droveAfterReturn.empty())
            p.droveAfterReturn.back() = std::max(p.droveAfterReturn.back(), (p.car->GetPosition() - p.backAt).Length());
        p.wrecked = wrecked;
        if (wrecked) return;
        // The body's height above the road (the city's ground lies at y 0).
        const float height = p.car->GetPosition().y - p.car->definition->groundOffset;
        const float up = carmath::Rotate({0.0f, 1.0f, 0.0f}, p.car->GetOrientation()).y;
        p.whole += MissionGame::kStep;
        if (up < kTipped || height > kOffTheRoad) p.offWheels += MissionGame::kStep;
        p.highest = std::max(p.highest, height);
    }

    bool fireDown[8] = {};
};

TEST(NetworkMatch, TheStreetsIsAHuntInWhichACarThatComesBackDrivesAWhile) {
    // A car that comes back drives at least this long, and gets this far, before its next wreck.
    constexpr double kDrives = 5.0;
    constexpr float kAway = 50.0f;
    // Each car is wrecked at most this often, on average over the match: once every twelve
    // seconds (a car that never gets away is wrecked every four to five).
    constexpr double kMostWrecksAMinute = 5.0;
    for (const int32_t sides : {2, 4}) {
        SCOPED_TRACE(::testing::Message() << sides << " players");
        NetworkMatch match(u"Streets", sides);
        if (!match.play.loaded) GTEST_SKIP() << "no demo data";
        ASSERT_TRUE(match.started);
        ASSERT_NE(ViewRay(), nullptr);
        // At their starts, no car has a clear line to another: a building stands between any two
        // (the missiles fly a car's height or two above the street).
        const vzVec3 up{0.0f, 20.0f, 0.0f};
        for (size_t i = 0; i < match.players.size(); ++i)
            for (size_t j = i + 1; j < match.players.size(); ++j)
                EXPECT_FALSE(
                    ClearLine(match.players[i].car->GetPosition() + up, match.players[j].car->GetPosition() + up))
                    << "players " << i + 1 << " and " << j + 1 << " start in each other's clear line";

        match.PlayToTheEnd();
        ASSERT_NE(match.table->showing, 0) << "the match did not end";
        const double minutes = match.map->seconds / 60.0;
        for (const Player& p : match.players) {
            SCOPED_TRACE(::testing::Message() << "player " << p.peer);
            std::string story;
            for (double t : p.wrecks) story += " " + std::to_string(static_cast<int>(t));
            std::printf("%d players: player %d wrecked %zu times, at%s s\n", sides, p.peer, p.wrecks.size(),
                        story.c_str());
            // The missiles find their way through the streets ...
            EXPECT_GE(p.wrecks.size(), 1u);
            // ... a few times a minute.
            EXPECT_LE(static_cast<double>(p.wrecks.size()) / minutes, kMostWrecksAMinute) << "wrecked at" << story;
            // Back from each wreck, the car drives away from its start and is not wrecked at once
            // (a return in the match's last seconds is left out).
            double shortest = 1e9, shortestAt = 0.0;
            float nearest = 1e9f, nearestAt = 0.0f;
            for (size_t r = 0; r < p.returns.size(); ++r) {
                const bool again = r + 1 < p.wrecks.size();
                const double until = again ? p.wrecks[r + 1] : match.map->seconds;
                if (!again && until - p.returns[r] < kDrives) continue;
                if (until - p.returns[r] < shortest) shortest = until - p.returns[r], shortestAt = p.returns[r];
                if (p.droveAfterReturn[r] < nearest)
                    nearest = p.droveAfterReturn[r], nearestAt = static_cast<float>(p.returns[r]);
            }
            EXPECT_GE(shortest, kDrives) << "back at " << shortestAt << " s";
            EXPECT_GE(nearest, kAway) << "back at " << nearestAt << " s";
        }
    }
}

// The Arena with three and four of the fiercest players, who fire whenever the weapon is ready and
// drive at the nearest rival all the time: every car spends most of the match on its wheels.
TEST(NetworkMatch, TheArenasRocketsThrowACarAHopAndItDrivesMostOfTheMatch) {
    // A car spends at most this share of the time it is whole off its wheels, and all the cars of
    // a match together at most this share; no body ever rises above the city's blocks' roofs.
    constexpr double kMostOffWheels = 0.3;
    constexpr double kMostOffWheelsOfAll = 0.2;
    constexpr float kRoofs = 150.0f;
    for (const int32_t sides : {3, 4}) {
        SCOPED_TRACE(::testing::Message() << sides << " players");
        NetworkMatch match(u"Arena", sides, NetworkMatch::Style::Fierce);
        if (!match.play.loaded) GTEST_SKIP() << "no demo data";
        ASSERT_TRUE(match.started);
        match.PlayToTheEnd();
        ASSERT_NE(match.table->showing, 0) << "the match did not end";
        int32_t wrecks = 0;
        double whole = 0.0, offWheels = 0.0;
        for (const Player& p : match.players) {
            SCOPED_TRACE(::testing::Message()
                         << "player " << p.peer << ", " << NarrowFromWide(p.car->definition->name));
            std::printf("%d players: player %d (%s) off its wheels %.1f of %.1f s, highest %.0f, wrecked %zu times\n",
                        sides, p.peer, NarrowFromWide(p.car->definition->name).c_str(), p.offWheels, p.whole, p.highest,
                        p.wrecks.size());
            wrecks += static_cast<int32_t>(p.wrecks.size());
            whole += p.whole;
            offWheels += p.offWheels;
            EXPECT_LE(p.offWheels, kMostOffWheels * p.whole);
            EXPECT_LT(p.highest, kRoofs);
        }
        EXPECT_LE(offWheels, kMostOffWheelsOfAll * whole);
        // The case: the players fought (their rockets wrecked cars, a few times each).
        EXPECT_GE(wrecks, 2 * sides);
    }
}

// A gunner that keeps a standing car of each kind in its sights and fires whenever its rockets are
// ready wrecks it in about the seconds the Arena's notes say.
TEST(NetworkMatch, SteadyFireWrecksAnArenaCarInTheSecondsItsNotesSay) {
    // How far the measure may stray from the notes' figure, either way.
    constexpr double kStray = 0.25;
    for (const char16_t* car : {u"Coupe", u"Truck", u"Buggy"}) {
        SCOPED_TRACE(NarrowFromWide(car));
        NetworkMatch match(u"Arena", 2, NetworkMatch::Style::Idle, {u"Coupe", car});
        if (!match.play.loaded) GTEST_SKIP() << "no demo data";
        ASSERT_TRUE(match.started);
        // The gunner faces the standing car across the crossing, some 160 units away, and keeps it in
        // its sights.
        Player& gunner = match.players[0];
        Player& target = match.players[1];
        const vzQuat north = carmath::RotationY(3.14159265f);
        ASSERT_GT(carmath::Rotate({0.0f, 0.0f, -1.0f}, north).z, 0.99f);
        gunner.car->Place({200.0f, 5.0f, 120.0f}, north, {});
        target.car->Place({200.0f, 5.0f, 280.0f}, north, {});
        match.Play(1.0f);
        gunner.style = PlayStyle::Gunner;
        const double from = static_cast<double>(match.play.steps) * MissionGame::kStep;
        match.Play(4.0f * demodata::kArenaSteadyFireSeconds, {}, [&] { return !target.wrecks.empty(); });
        ASSERT_FALSE(target.wrecks.empty()) << "no wreck after " << 4.0f * demodata::kArenaSteadyFireSeconds << " s";
        const double took = target.wrecks[0] - from;
        std::printf("steady fire wrecked the %s in %.1f s\n", NarrowFromWide(target.car->definition->name).c_str(),
                    took);
        // The gunner's own rockets did not wreck the gunner first.
        EXPECT_TRUE(gunner.wrecks.empty());
        EXPECT_GE(took, (1.0 - kStray) * demodata::kArenaSteadyFireSeconds);
        EXPECT_LE(took, (1.0 + kStray) * demodata::kArenaSteadyFireSeconds);
    }
}

// Every side's car, set down on its spawn point, stands there while its player touches no key: no
// spawn point puts a car into a building.
TEST(NetworkMatch, ACarStandsAtItsStartUntilItIsDriven) {
    // Faster than this (km/h) a car is moving; a car set down on its wheels settles below it.
    constexpr float kStill = 1.0f;
    constexpr float kSeconds = 4.0f;
    for (const char16_t* name : {u"Arena", u"Streets"}) {
        SCOPED_TRACE(NarrowFromWide(name));
        NetworkMatch match(name, 4, NetworkMatch::Style::Idle);
        if (!match.play.loaded) GTEST_SKIP() << "no demo data";
        ASSERT_TRUE(match.started);
        std::vector<float> fastest(match.players.size(), 0.0f);
        std::vector<vzVec3> start;
        for (const Player& p : match.players) start.push_back(p.car->GetPosition());
        // A car is set down a little above the road and drops onto its wheels; along the road it
        // does not move.
        match.Play(kSeconds, [&] {
            for (size_t i = 0; i < match.players.size(); ++i) {
                const vzVec3 v = match.players[i].car->GetVelocity();
                fastest[i] = std::max(fastest[i], std::hypot(v.x, v.z) * 0.36f);
            }
        });
        for (size_t i = 0; i < match.players.size(); ++i) {
            const Player& p = match.players[i];
            const vzVec3 at = p.car->GetPosition();
            // The case: the car stands where its side's spawn point is.
            const vzVec3 spawn = match.map->spawns[i].position;
            EXPECT_LT(std::hypot(start[i].x - spawn.x, start[i].z - spawn.z), 1.0f) << "player " << p.peer;
            std::printf("%s: player %d (%s) fastest %.2f km/h, moved %.2f\n", NarrowFromWide(name).c_str(), p.peer,
                        NarrowFromWide(p.car->definition->name).c_str(), fastest[i],
                        std::hypot(at.x - start[i].x, at.z - start[i].z));
            EXPECT_LT(fastest[i], kStill) << "player " << p.peer;
            // It came down on its wheels.
            EXPECT_GT(carmath::Rotate({0.0f, 1.0f, 0.0f}, p.car->GetOrientation()).y, 0.99f) << "player " << p.peer;
            EXPECT_LT(at.y - p.car->definition->groundOffset, 2.0f) << "player " << p.peer;
        }
    }
}

}  // namespace
