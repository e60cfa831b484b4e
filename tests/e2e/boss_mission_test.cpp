// The boss mission ("Scripts\Mission03.vzScript") played to its end through the game as a player
// plays it: the first helicopter comes a while into the hunt (F does nothing before), then the
// player turns the car to each helicopter in turn and F sends rockets at it until the last one
// falls (won: money and respect booked), or the player never fires, standing or driving, and the
// hunt's clock runs out (lost: nothing booked, the loss recorded) with the car still in the city:
// the rockets' blasts throw it about but never out of the world. Each way is played twice and
// must end the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "game/boss/chopper_boss.h"
#include "game/effects/projectile_math.h"
#include "game/effects/rocket.h"
#include "game/effects/view_ray.h"
#include "game/modes/rush_nodes.h"
#include "game/script/text_nodes.h"
#include "game/vehicles/car_math.h"
#include "engine/render/skeleton.h"
#include "game/world/game_mlp.h"
#include "tests/support/mission_game.h"
#include "tests/support/screen_checks.h"
#include "tests/support/turn_toward.h"
#include "tools/demodata/demo_set.h"

namespace {

using testsupport::MissionGame;

// What a play of the mission ended with.
struct BossOutcome {
    bool won = false;
    bool lost = false;
    int32_t endStep = -1;
    int32_t bossesCome = 0;
    int32_t bossesDown = 0;
    float carHealth = 0.0f;
    vzVec3 carAt;
    int32_t rocketsFired = 0;
    float cash = 0.0f;
    int32_t progress = 0;
    std::vector<int32_t> results;

    bool operator==(const BossOutcome& o) const {
        return std::tie(won, lost, endStep, bossesCome, bossesDown, carHealth, rocketsFired, cash, progress, results) ==
               std::tie(o.won, o.lost, o.endStep, o.bossesCome, o.bossesDown, o.carHealth, o.rocketsFired, o.cash,
                        o.progress, o.results);
    }
};

std::ostream& operator<<(std::ostream& out, const BossOutcome& o) {
    return out << "won " << o.won << " lost " << o.lost << " at step " << o.endStep << " helicopters " << o.bossesDown
               << " of " << o.bossesCome << " down"
               << " car health " << o.carHealth << " rockets " << o.rocketsFired << " cash " << o.cash;
}

// Plays the mission; with `fight` the player turns the car toward the helicopter in the air and
// taps F once a second, with `drive` the player holds
// Up all the way (from the start facing south, under the helicopter, to the city's wall). Stops at the
// first end node that waits for the player, then confirms it with Enter.
BossOutcome PlayBoss(bool fight, bool drive = false) {
    BossOutcome outcome;
    MissionGame play;
    if (!play.loaded) return outcome;
    play.Start(u"Scripts\\Mission03.vzScript");
    std::vector<vzCar*> cars = play.All<vzCar>();
    std::vector<vzRushEndGame*> ends = play.All<vzRushEndGame>();
    EXPECT_EQ(cars.size(), 1u);
    EXPECT_EQ(ends.size(), 2u);
    if (cars.size() != 1 || ends.size() != 2) return outcome;
    vzCar* car = cars[0];
    // The helicopter comes a while into the hunt; F does nothing before.
    play.Tap(SDL_SCANCODE_F);
    play.Run(demodata::kBossArrival - 0.5f);
    EXPECT_TRUE(play.All<vzChopperBoss>().empty());
    size_t launches = 0;
    for (const auto& shot : play.audio.oneShots)
        launches += NarrowFromWide(shot.name.Upper()).find("ROCKET_START") != std::string::npos ? 1 : 0;
    EXPECT_EQ(launches, 0u);
    play.Run(1.0f);
    std::vector<vzChopperBoss*> bosses = play.All<vzChopperBoss>();
    EXPECT_EQ(bosses.size(), 1u);
    if (bosses.size() != 1) return outcome;
    EXPECT_NE(LocalPlayer(), nullptr);
    if (LocalPlayer() != nullptr) {
        EXPECT_EQ(LocalPlayer()->GetCar(), car);
    }
    vzRushEndGame* won = ends[0]->respect > 0 ? ends[0] : ends[1];
    vzRushEndGame* lost = won == ends[0] ? ends[1] : ends[0];

    const auto ended = [&] { return won->waiting != 0 || lost->waiting != 0; };
    if (drive) play.Press(SDL_SCANCODE_UP);
    // The helicopter still flying (one at a time).
    const auto aim = [&] {
        if (!fight) return;
        vzVec3 target = car->GetPosition();  // none: the hands rest
        for (vzChopperBoss* boss : play.All<vzChopperBoss>())
            if (boss->hitPoints > 0.0f) target = boss->GetPosition();
        testsupport::TurnToward(play, *car, target);
    };
    for (int32_t second = 0; second < 300 && !ended(); ++second) {
        if (fight) play.Tap(SDL_SCANCODE_F);
        play.Run(1.0f, aim, ended);
    }
    for (SDL_Scancode key : {SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT}) play.Release(key);
    if (!drive) play.Release(SDL_SCANCODE_UP);
    EXPECT_TRUE(ended()) << "the mission did not end";
    outcome.won = won->waiting != 0;
    outcome.lost = lost->waiting != 0;
    outcome.endStep = play.steps;
    for (vzChopperBoss* boss : play.All<vzChopperBoss>()) {
        ++outcome.bossesCome;
        outcome.bossesDown += boss->hitPoints == 0.0f ? 1 : 0;
        outcome.rocketsFired += boss->rocketsFired;
    }
    outcome.carHealth = car->health;
    outcome.carAt = car->GetPosition();
    if (drive) play.Release(SDL_SCANCODE_UP);

    // Enter on the scores books the mission.
    play.Press(SDL_SCANCODE_RETURN);
    play.Run(0.1f, {}, [&] { return won->waiting == 0 && lost->waiting == 0; });
    play.Release(SDL_SCANCODE_RETURN);
    EXPECT_EQ(won->waiting + lost->waiting, 0);
    outcome.cash = Profile().cash;
    outcome.progress = Profile().progress;
    for (const vzMissionResult& r : Profile().missionResults) {
        EXPECT_EQ(r.name, vzString(u"Mission03"));
        outcome.results.push_back(r.result);
    }
    return outcome;
}

// -- The hunt as the real-program play plays it from the screen ------------------------------------

// The minimap as the driver's display draws it (vzGameMLP::WorldToMinimap, whose map image is not
// loaded here: the demo's spans the world's bounds in 256 pixels): the point's mark around the
// camera (some 100 units behind the car), turned so that the view points up and kept on the
// map's rim when it lies off the map; read as the real program's play reads a mark
// (testsupport::MinimapMarks): its bearing from straight up (radians, positive to the right) and
// its distance from the map's centre in pixels.
struct ScreenMark {
    double bearing = 0.0;
    double distance = 0.0;
};
ScreenMark MarkOnMinimap(const vzGameMLP& game, const vzVec3& point) {
    constexpr float kHalfMap = 128.0f;
    const vzVec3& eye = game.camera->Position();
    const vzVec3& extent = game.world.boundsExtents;
    vzVec2 d{(point.x - eye.x) / extent.x * kHalfMap, -(point.z - eye.z) / extent.z * kHalfMap};
    vzMatrix rotation;
    rotation.FromQuat(game.camera->orientation);
    vzVec3 forward{rotation.m[2][0], 0.0f, rotation.m[2][2]};
    forward.Normalize();
    const vzMatrix heading = OrientationFromDirection(forward);
    const float a = -heading.m[0][0], b = -heading.m[0][2], c = -heading.m[2][0], e = -heading.m[2][2];
    d = vzVec2{a * d.x + b * d.y, c * d.x + e * d.y};
    ScreenMark mark;
    mark.distance =
        std::min(static_cast<double>(std::sqrt(d.x * d.x + d.y * d.y)), static_cast<double>(kMinimapRadius));
    mark.bearing = std::atan2(d.x, -d.y);
    return mark;
}

// A wall right in front of the car, as the screen play sees it (a building's or the city's wall
// filling the view just above the car's roof): the static world within some tens of units ahead.
bool WallAhead(vzCar& car) {
    vzViewRay* view = ViewRay();
    if (view == nullptr) return false;
    vzVec3 forward = carmath::Rotate({0.0f, 0.0f, -1.0f}, car.GetOrientation());
    forward.y = 0.0f;
    if (forward.Length() < 0.1f) return false;
    forward.Normalize();
    view->ray.Set(car.GetPosition() + vzVec3{0.0f, 10.0f, 0.0f}, forward);
    vzVec3 met;
    return view->CastAt(50.0f, met);
}

// How a play of the hunt by the screen's rules went.
struct ScreenPlay {
    bool won = false;
    bool lost = false;
    // The game's seconds from the start to the outcome, and to each helicopter's fall.
    double seconds = 0.0;
    std::vector<double> downAt;
    // The player's rockets, and those launched with the helicopter outside the cone a rocket
    // turns within (vzGuidedProjectile::kTurnCone): rockets that never turn to it.
    int32_t rockets = 0;
    int32_t outOfCone = 0;
    float carHealth = 0.0f;
};

// The real program's hunt player (story_process_test.cpp, kHuntRules) presses F only with the
// helicopter's mark within kFireBearing radians of the view's heading, and backs up turning to a
// mark farther off than kBackBearing (MoveByRules there).
constexpr double kFireBearing = 0.6;
constexpr double kBackBearing = 2.0;

testsupport::MarkMove HuntMove(double bearing, double distance) {
    if (std::fabs(bearing) > kBackBearing)
        return {{"Down", bearing > 0.0 ? "Left" : "Right"}, 0.2 + 0.4 * (3.15 - std::fabs(bearing))};
    return testsupport::MoveTowardMark(bearing, distance);
}

// Plays the hunt as the real program's play does (story_process_test.cpp, FightUntilBooked): a
// look at the minimap a while after the keys of the last move went up (a frame, up to `lag` of
// the game's seconds: the picture taken and read); with a wall right ahead Down and the arrow
// away for 0.6 s and no fire, else HuntMove's keys for its seconds, then F held 0.2 s twice while
// the mark lies within kFireBearing of the heading. The program draws frames of `frame` seconds,
// its keys read once a frame; the random generators start from `seed`; the first look comes
// `firstLook` seconds into the hunt.
ScreenPlay PlayHuntFromTheScreen(uint32_t seed, float frame, double lag, double firstLook = 0.0) {
    ScreenPlay out;
    MissionGame play(40.0f, seed);
    if (!play.loaded) return out;
    play.Start(u"Scripts\\Mission03.vzScript");
    std::vector<vzCar*> cars = play.All<vzCar>();
    std::vector<vzRushEndGame*> ends = play.All<vzRushEndGame>();
    vzHUDLink* marks = nullptr;
    for (vzHUDLink* link : play.All<vzHUDLink>())
        if (link->mode == vzHUDLink::Map) marks = link;
    EXPECT_EQ(cars.size(), 1u);
    EXPECT_EQ(ends.size(), 2u);
    EXPECT_NE(marks, nullptr);
    EXPECT_NE(play.game->camera, nullptr);
    if (cars.size() != 1 || ends.size() != 2 || marks == nullptr || play.game->camera == nullptr) return out;
    vzCar* car = cars[0];
    vzRushEndGame* won = ends[0]->respect > 0 ? ends[0] : ends[1];
    vzRushEndGame* lost = won == ends[0] ? ends[1] : ends[0];
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);

    double now = 0.0;
    bool over = false;
    std::set<vzGuidedProjectile*> flying;
    std::set<vzChopperBoss*> down;
    // After each frame: the falls, the player's new rockets, the outcome.
    const auto watch = [&] {
        vzChopperBoss* aloft = nullptr;
        for (vzChopperBoss* boss : play.All<vzChopperBoss>()) {
            if (boss->hitPoints > 0.0f) aloft = boss;
            if (boss->hitPoints == 0.0f && down.insert(boss).second) out.downAt.push_back(now);
        }
        std::set<vzGuidedProjectile*> still;
        for (vzRocket* rocket : play.All<vzRocket>()) {
            if (rocket->shooter.Geom() != car->GetChassisBox() || rocket->exploded) continue;
            still.insert(rocket);
            if (flying.count(rocket) != 0 || aloft == nullptr) continue;
            ++out.rockets;
            const vzVec3 way = projmath::Normalised(aloft->GetPosition() - rocket->sphere.GetPosition());
            out.outOfCone += vzVec3::Dot(way, rocket->direction) > vzGuidedProjectile::kTurnCone ? 0 : 1;
        }
        flying = still;
        if (!over && (won->waiting != 0 || lost->waiting != 0)) {
            over = true;
            out.seconds = now;
        }
    };
    const auto run = [&](double seconds) {
        const double until = now + seconds;
        while (now + 0.5 * frame < until && !over && now < 300.0) {
            play.Frame(frame);
            now += frame;
            watch();
        }
    };
    const auto scancode = [](const std::string& key) {
        if (key == "Up") return SDL_SCANCODE_UP;
        if (key == "Down") return SDL_SCANCODE_DOWN;
        if (key == "Left") return SDL_SCANCODE_LEFT;
        if (key == "Right") return SDL_SCANCODE_RIGHT;
        return SDL_SCANCODE_F;
    };
    const auto hold = [&](const std::vector<std::string>& keys, double seconds) {
        for (const std::string& key : keys) play.Press(scancode(key));
        run(seconds);
        for (const std::string& key : keys) play.Release(scancode(key));
    };
    run(firstLook);
    while (!over && now < 300.0) {
        run(std::max(static_cast<double>(frame), lag * unit(random)));
        double bearing = 0.0, distance = 1e9;
        bool marked = false;
        for (const vzVec3& p : marks->LiveTargets()) {
            const ScreenMark mark = MarkOnMinimap(*play.game, p);
            if (mark.distance < distance) bearing = mark.bearing, distance = mark.distance, marked = true;
        }
        const bool wall = WallAhead(*car);
        if (marked) {
            if (wall) {
                hold({"Down", bearing > 0.0 ? "Left" : "Right"}, 0.6);
            } else if (const testsupport::MarkMove move = HuntMove(bearing, distance); !move.keys.empty()) {
                hold(move.keys, move.seconds);
            }
        }
        if (!wall && (!marked || std::fabs(bearing) <= kFireBearing))
            for (int k = 0; k < 2; ++k) hold({"f"}, 0.2);
    }
    out.won = won->waiting != 0;
    out.lost = lost->waiting != 0;
    out.carHealth = car->health;
    return out;
}

}  // namespace

// The hunt played by the real program's player, in the game itself: over seeds, the program's
// frame paces and how long each look takes, every play wins well inside the hunt's 120 seconds
// (the real program's play looks at its own pace on top of these). Each play prints how many of
// the player's rockets could never turn to the helicopter. (QZ_HUNT_PLAYS=n plays n seeds of each
// pace, for a wider measure of the spread.)
TEST(BossMission, AScreenPlayerWinsTheHuntWellInsideTheClock) {
    constexpr double kWellInside = 80.0;
    const char* many = std::getenv("QZ_HUNT_PLAYS");
    const uint32_t seeds = many != nullptr ? static_cast<uint32_t>(std::max(1, std::atoi(many))) : 2u;
    double slowest = 0.0;
    for (uint32_t seed = 1; seed <= seeds; ++seed)
        for (const float frame : {1.0f / 60.0f, 1.0f / 20.0f, 1.0f / 8.0f})
            for (const double lag : {0.05, 0.3}) {
                // The real program's player looks first once the helicopter's mark shows, or,
                // slowed down, after the helicopter's first rockets.
                const double firstLook = lag < 0.1 ? 0.0 : demodata::kBossArrival + 4.0;
                const ScreenPlay p = PlayHuntFromTheScreen(seed, frame, lag, firstLook);
                std::string falls;
                for (double t : p.downAt) falls += " " + std::to_string(static_cast<int>(t));
                std::printf(
                    "seed %u, frames of %.3f s, looks up to %.2f s: %s after %.1f s, falls at%s s; %d rockets, "
                    "%d out of the cone; car health %.0f\n",
                    seed, frame, lag, p.won ? "won" : "lost", p.seconds, falls.c_str(), p.rockets, p.outOfCone,
                    p.carHealth);
                SCOPED_TRACE("seed " + std::to_string(seed) + ", frames of " + std::to_string(frame) +
                             " s, looks up to " + std::to_string(lag) + " s");
                EXPECT_TRUE(p.won);
                EXPECT_FALSE(p.lost);
                EXPECT_EQ(p.downAt.size(), demodata::kBossWaves.size());
                EXPECT_LE(p.seconds, kWellInside);
                slowest = std::max(slowest, p.seconds);
            }
    std::printf("the slowest hunt: %.1f s of %.0f\n", slowest, static_cast<double>(demodata::kBossClock));
}

TEST(BossMission, RocketsOnTheFKeyBringTheHelicopterDownAndWinTheMission) {
    const BossOutcome first = PlayBoss(true);
    EXPECT_TRUE(first.won);
    EXPECT_FALSE(first.lost);
    EXPECT_EQ(first.bossesCome, static_cast<int32_t>(demodata::kBossWaves.size()));
    EXPECT_EQ(first.bossesDown, first.bossesCome);
    EXPECT_GT(first.carHealth, 0.0f);
    EXPECT_FLOAT_EQ(first.cash, 240.0f);
    EXPECT_EQ(first.progress, 1);
    EXPECT_EQ(first.results, std::vector<int32_t>{1});
    EXPECT_EQ(PlayBoss(true), first);
}

// The helicopter's rockets throw a car about; standing or driving to the city's edge, a player who
// never fires keeps the car in the city, on or above the ground, and loses: the car standing where
// it set out outlasts the clock; the one held against the city's wall, under the helicopter's
// rockets and their blasts on the wall beside it, may be wrecked before.
TEST(BossMission, APlayerWhoNeverFiresStaysInTheCityAndLoses) {
    for (bool drive : {false, true}) {
        SCOPED_TRACE(drive ? "driving" : "standing");
        const BossOutcome first = PlayBoss(false, drive);
        EXPECT_TRUE(first.lost);
        EXPECT_FALSE(first.won);
        EXPECT_LT(first.bossesDown, first.bossesCome);
        if (!drive) {
            EXPECT_GT(first.carHealth, 0.0f);
            EXPECT_GE(first.endStep, static_cast<int32_t>(demodata::kBossClock) * MissionGame::kStepsPerSecond);
        }
        EXPECT_LT(std::fabs(first.carAt.x), 1000.0f);
        EXPECT_LT(std::fabs(first.carAt.z), 1000.0f);
        EXPECT_GT(first.carAt.y, -20.0f);
        EXPECT_GT(first.rocketsFired, 0);
        EXPECT_FLOAT_EQ(first.cash, 40.0f);
        EXPECT_EQ(first.progress, 0);
        EXPECT_EQ(first.results, std::vector<int32_t>{0});
        if (!drive) {
            EXPECT_EQ(PlayBoss(false, drive), first);
        }
    }
}
