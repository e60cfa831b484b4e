// The first story mission, the race ("Scripts\Mission01.vzScript"), with the racers the select
// menu puts in (the player and three computer drivers): the grid leaves every pair of cars room
// whichever demo car the player drives, the player's car starts behind the others (nothing
// between it and the chase camera) and stands still without input; the lap through the city
// takes a computer racer at least 40 seconds and the message names it; a player who never drives
// runs out of time and loses a few seconds later, and the booking says so. The race's own details
// (countdown, sounds, places, a well-driven Truck's win) are checked by
// tests/game/modes/race_mission_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>

#include "frontend/select_menu.h"
#include "game/drivers/human_driver.h"
#include "game/modes/race_finish.h"
#include "game/modes/rush_nodes.h"
#include "game/vehicles/car.h"
#include "game/vehicles/vehicle_def.h"
#include "engine/core/language.h"
#include "game/modes/checkpoint.h"
#include "game/vehicles/car_math.h"
#include "tests/support/mission_game.h"
#include "tests/support/log_capture.h"
#include "tools/demodata/demo_set.h"

namespace {

using testsupport::MissionGame;

// The player (driving `playerCar`) and three computer racers, as the select menu puts them for
// the first mission.
void PutRacers(const char16_t* playerCar) {
    const char16_t* cars[4] = {playerCar, u"Truck", u"Buggy", u"Truck"};
    std::vector<vzPlayerChoice> players;
    for (int32_t n = 1; n <= 4; ++n) {
        vzPlayerChoice choice;
        choice.parameterName = Format("Player %d", n);
        choice.playerName = n == 1 ? vzString(u"Tester") : Format("AI %d", n - 1);
        choice.driverName = n == 1 ? vzString() : vzString(u"AI");
        choice.carName = cars[n - 1];
        choice.ai = n == 1 ? 0 : 1;
        players.push_back(choice);
    }
    PutPlayerParameters(players);
}

// The room a car takes on the ground: half sizes across (x) and along (z) that hold its body box
// and its wheels, as its definition gives them.
vzVec3 Footprint(const vzCar& car) {
    const vzVehicleDef& def = *car.definition;
    vzVec3 half{std::fabs(def.boxCentre.x) + def.boxHalfExtents.x, 0.0f,
                std::fabs(def.boxCentre.z) + def.boxHalfExtents.z};
    for (int32_t w = 0; w < 4; ++w) {
        half.x = std::max(half.x, std::fabs(def.wheelPositions[w].x) + def.wheelRadii[w]);
        half.z = std::max(half.z, std::fabs(def.wheelPositions[w].z) + def.wheelRadii[w]);
    }
    return half;
}

struct RaceStart {
    vzCar* player = nullptr;
    std::vector<vzCar*> cars;
};

RaceStart StartRace(MissionGame& play, const char16_t* playerCar) {
    RaceStart start;
    PutRacers(playerCar);
    play.Start(u"Scripts\\Mission01.vzScript");
    start.cars = play.All<vzCar>();
    start.player = LocalPlayer() != nullptr ? LocalPlayer()->GetCar() : nullptr;
    return start;
}

}  // namespace

// With each demo car as the player's: every pair of cars on the grid stands apart (their
// footprints do not meet) and not abreast, the player's car is the last (nothing between it and the chase
// camera, nobody behind it to push it) and, without a key held, it has not moved after the
// countdown and three seconds of racing.
TEST(RaceMission, TheGridLeavesRoomForEveryDemoCarAndThePlayerStandsStillWithoutInput) {
    for (const char16_t* car : {u"Coupe", u"Buggy", u"Truck"}) {
        SCOPED_TRACE(NarrowFromWide(vzString(car)));
        MissionGame play;
        ASSERT_TRUE(play.loaded);
        const RaceStart start = StartRace(play, car);
        ASSERT_EQ(start.cars.size(), 4u);
        ASSERT_NE(start.player, nullptr);
        EXPECT_EQ(start.player->definition->name.Upper(), vzString(car).Upper());
        play.Run(0.1f);
        for (size_t a = 0; a < start.cars.size(); ++a) {
            for (size_t b = a + 1; b < start.cars.size(); ++b) {
                const vzVec3 pa = start.cars[a]->GetPosition(), pb = start.cars[b]->GetPosition();
                const vzVec3 ha = Footprint(*start.cars[a]), hb = Footprint(*start.cars[b]);
                const bool apart = std::fabs(pa.x - pb.x) >= ha.x + hb.x || std::fabs(pa.z - pb.z) >= ha.z + hb.z;
                EXPECT_TRUE(apart) << "cars " << a << " and " << b;
                // Staggered: no two cars start abreast.
                EXPECT_GE(std::fabs(pa.z - pb.z), std::max(ha.z, hb.z)) << "cars " << a << " and " << b << " abreast";
            }
            if (start.cars[a] != start.player) {
                EXPECT_GE(start.cars[a]->GetPosition().z, start.player->GetPosition().z) << "car " << a;
            }
        }
        const vzVec3 before = start.player->GetPosition();
        play.Run(6.0f);
        const vzVec3 after = start.player->GetPosition();
        EXPECT_LT(std::hypot(after.x - before.x, after.z - before.z), 1.0f);
        const vzVec3 v = start.player->GetVelocity();
        EXPECT_LT(std::hypot(v.x, v.z), 1.0f);
    }
}

// A player who starts the race again from the select menu (after a loss, or leaving it through the
// main menu) gets the same four racers, once each: the select menu drops the last game's player
// parameters and hands out their ids again from 3 for the new ones.
TEST(RaceMission, ARaceStartedAgainHasEachRacerOnce) {
    MissionGame play;
    ASSERT_TRUE(play.loaded);
    // The select menu sets the ids back to 3 each time it opens.
    play.game->container->idCounter = 3;
    PutRacers(u"Coupe");
    play.game->container->idCounter = 3;
    const RaceStart start = StartRace(play, u"Buggy");
    EXPECT_EQ(start.cars.size(), 4u);
    ASSERT_NE(start.player, nullptr);
    EXPECT_EQ(start.player->definition->name.Upper(), vzString(u"BUGGY"));
}

namespace {

// The race's two end nodes: the one that books a win and the one that books a loss.
struct RaceEnds {
    vzRushEndGame* won = nullptr;
    vzRushEndGame* lost = nullptr;
    bool Decided() const { return won->waiting != 0 || lost->waiting != 0; }
};

RaceEnds EndsOf(MissionGame& play) {
    RaceEnds ends;
    for (vzRushEndGame* node : play.All<vzRushEndGame>()) (node->respect > 0 ? ends.won : ends.lost) = node;
    return ends;
}

// The rivals' names: the texts from this key on, one a racer from the first (the player's).
constexpr int32_t kRivalNameKey = 60090;

// The text of the game message shown now (empty: none).
std::string ShownMessage(MissionGame& play) {
    vzScriptGame* game = play.game->scriptGame;
    return game != nullptr && !game->messages.empty() ? NarrowFromWide(game->messages[0].text) : std::string();
}

std::string Text(int32_t key) {
    const vzString* text = vzLanguages::Instance().Get(key);
    return text != nullptr ? NarrowFromWide(*text) : std::string();
}

// Drives a car as a person would, with the arrow keys: toward its next checkpoint, the arrow
// toward it held while the car points more than a few degrees off, the accelerator held on the
// straights and the brake before a checkpoint that a turn follows, down to a speed the car can
// turn at.
class Steering {
public:
    explicit Steering(MissionGame& play) : play_(play) {}
    void Drive(vzCar* car) {
        vzCheckpoint* checkpoint = nullptr;
        if (!car->checkpoints.empty())
            checkpoint = dynamic_cast<vzCheckpoint*>(play_.game->container->Find(car->checkpoints[0]));
        const vzVec3 at = car->GetPosition();
        const vzVec3 target = checkpoint != nullptr ? checkpoint->position : at;
        const vzVec3 forward = carmath::Rotate({0.0f, 0.0f, -1.0f}, car->GetOrientation());
        const float dx = target.x - at.x, dz = target.z - at.z;
        const float distance = std::hypot(dx, dz);
        const float side = distance > 1.0f ? (forward.x * dz - forward.z * dx) / distance : 0.0f;
        const float ahead = distance > 1.0f ? (forward.x * dx + forward.z * dz) / distance : 1.0f;
        const bool right = side < -0.06f || (ahead < 0.0f && side <= 0.0f);
        const bool left = !right && (side > 0.06f || (ahead < 0.0f && side > 0.0f));
        Hold(SDL_SCANCODE_RIGHT, right);
        Hold(SDL_SCANCODE_LEFT, left);
        // The checkpoint after this one (linked from it): how sharply the way turns there.
        float turn = 0.0f;
        if (checkpoint != nullptr && distance > 1.0f)
            for (int32_t link : checkpoint->links)
                if (auto* next = dynamic_cast<vzCheckpoint*>(play_.game->container->Find(link))) {
                    const float nx = next->position.x - target.x, nz = next->position.z - target.z;
                    const float length = std::hypot(nx, nz);
                    if (length > 1.0f) turn = 1.0f - (nx * dx + nz * dz) / (length * distance);
                }
        const vzVec3 v = car->GetVelocity();
        const float speed = std::hypot(v.x, v.z);
        const bool slow = turn > 0.3f && distance < 60.0f + speed * kBrakeSeconds && speed > kTurnSpeed;
        Hold(SDL_SCANCODE_UP, !slow && ahead > 0.0f);
        Hold(SDL_SCANCODE_DOWN, slow);
    }
    void Stop() {
        for (SDL_Scancode key : {SDL_SCANCODE_RIGHT, SDL_SCANCODE_LEFT, SDL_SCANCODE_UP, SDL_SCANCODE_DOWN})
            Hold(key, false);
    }

private:
    void Hold(SDL_Scancode key, bool down) {
        if (down)
            play_.Press(key);
        else
            play_.Release(key);
    }
    static constexpr float kBrakeSeconds = 0.7f;
    static constexpr float kTurnSpeed = 70.0f;
    MissionGame& play_;
};

}  // namespace

// The player holds no key: the car's checkpoint clock runs out 30 seconds after the start, the
// race display says so and a few seconds later, the out-of-time message showing, the losing end
// node shows the scores. The car stands off the rivals' way: the whole field comes round and
// across the line without touching it. Enter books no money, no progress and a lost result.
TEST(RaceMission, AnIdlePlayerRunsOutOfTimeAndTheScoresFollowAFewSecondsLater) {
    MissionGame play;
    ASSERT_TRUE(play.loaded);
    const RaceStart start = StartRace(play, u"Coupe");
    ASSERT_NE(start.player, nullptr);
    ASSERT_EQ(FinishNodes().size(), 1u);
    vzFinish* finish = FinishNodes()[0];
    const RaceEnds ends = EndsOf(play);
    ASSERT_NE(ends.won, nullptr);
    ASSERT_NE(ends.lost, nullptr);
    const float cashBefore = Profile().cash;
    const vzRaceRecord* mine = finish->PlayerRecord();
    ASSERT_NE(mine, nullptr);

    play.Run(400.0f, {}, [&] { return mine->TimedOut != 0 || ends.Decided(); });
    ASSERT_EQ(mine->TimedOut, 1) << "the player's clock never ran out";
    EXPECT_FALSE(ends.Decided());
    const float outAt = finish->RaceClock;
    EXPECT_NEAR(outAt, demodata::kRaceCheckpointTime, 0.5f);
    play.Run(60.0f, {}, [&] { return ends.Decided(); });
    ASSERT_EQ(ends.lost->waiting, 1) << "the race did not end with a loss";
    EXPECT_EQ(ends.won->waiting, 0);
    EXPECT_NEAR(finish->RaceClock - outAt, demodata::kRaceEndDelay + demodata::kRaceClockMargin, 0.1f);
    // The message the results screen carries (it draws the current one: race_display_test.cpp).
    EXPECT_EQ(ShownMessage(play), Text(demodata::kRaceOutOfTimeKey));

    // The rivals race on behind the scores until each is across the line: none of them, on the way
    // or stopping past the line, touches the player's car, which stands where it started, whole.
    const vzVec3 grid = start.player->GetPosition();
    const auto rivalsAcross = [&] {
        for (const vzRaceRecord& record : finish->Records)
            if (record.Human == 0 && record.Finished == 0) return false;
        return true;
    };
    play.Run(120.0f, {}, rivalsAcross);
    EXPECT_TRUE(rivalsAcross()) << "the rivals were not all across the line";
    play.Run(5.0f);  // stopping past the line
    const vzVec3 now = start.player->GetPosition();
    EXPECT_LT(std::hypot(now.x - grid.x, now.z - grid.z), 1.0f) << "the standing car was pushed";
    EXPECT_FLOAT_EQ(start.player->health, start.player->maxHealth) << "the standing car was hit";

    play.Press(SDL_SCANCODE_RETURN);
    play.Run(0.1f, {}, [&] { return ends.lost->waiting == 0; });
    play.Release(SDL_SCANCODE_RETURN);
    EXPECT_EQ(ends.lost->waiting, 0);
    EXPECT_FLOAT_EQ(Profile().cash, cashBefore);
    EXPECT_EQ(Profile().progress, 0);
    ASSERT_EQ(Profile().missionResults.size(), 1u);
    EXPECT_EQ(Profile().missionResults[0].result, 0);
}

// The player drives through the first three checkpoints and then stops (their clocks give 90
// seconds): the computer racers go round the city, the first of them needs 40 seconds or more,
// and once it is across the line the message names it, for a few seconds before the losing end
// node shows the scores. However the racers meet on the way, every car stays in the city, on its
// ground, and no body blows up.
TEST(RaceMission, ARivalWhoCrossesFirstIsNamedBeforeTheScores) {
    testsupport::LogCapture log;
    MissionGame play;
    ASSERT_TRUE(play.loaded);
    const RaceStart start = StartRace(play, u"Coupe");
    ASSERT_NE(start.player, nullptr);
    vzFinish* finish = FinishNodes()[0];
    const RaceEnds ends = EndsOf(play);
    ASSERT_NE(ends.lost, nullptr);
    Steering steering(play);
    play.Run(
        120.0f, [&] { steering.Drive(start.player); }, [&] { return start.player->checkpointsPassed >= 3; });
    steering.Stop();
    ASSERT_GE(start.player->checkpointsPassed, 3);

    // The city's ground reaches 1000 from its centre on every side; its edge walls stand on it.
    constexpr float kEdge = 1000.0f;
    float farthest = 0.0f, lowest = 0.0f;
    const auto watchCars = [&] {
        for (vzCar* car : play.All<vzCar>()) {
            const vzVec3 p = car->GetPosition();
            farthest = std::max({farthest, std::fabs(p.x), std::fabs(p.z)});
            lowest = std::min(lowest, p.y);
        }
    };
    const vzRaceRecord* first = nullptr;
    play.Run(200.0f, watchCars, [&] {
        for (const vzRaceRecord& record : finish->Records)
            if (record.Finished != 0 && record.Place == 0) first = &record;
        return first != nullptr || ends.Decided();
    });
    EXPECT_LT(farthest, kEdge);
    EXPECT_GT(lowest, -10.0f);
    EXPECT_FALSE(log.Contains(u"Fixing body"));
    ASSERT_NE(first, nullptr) << "nobody crossed the line";
    EXPECT_EQ(first->Human, 0);
    EXPECT_EQ(finish->PlayerRecord()->TimedOut, 0);
    std::cout << "first across after " << first->TotalTime() << " s" << std::endl;
    EXPECT_GE(first->TotalTime(), 40.0f);
    // The rivals are the second, third and fourth racers, named by consecutive texts.
    vzCar* winner = FindCar(play.game->container.get(), first->Car);
    ASSERT_NE(winner, nullptr);
    int32_t rival = 0;
    while (rival < 3 && winner->nameTag != vzString(WideFromNarrow(Text(kRivalNameKey + 1 + rival).c_str()))) ++rival;
    ASSERT_LT(rival, 3) << "the winner is no rival: " << NarrowFromWide(winner->nameTag);
    const float crossedAt = finish->RaceClock;
    play.Run(demodata::kRaceEndDelay - 0.5f, {}, [&] { return ends.Decided(); });
    EXPECT_FALSE(ends.Decided()) << "the scores came before the message could be read";
    EXPECT_EQ(ShownMessage(play), Text(demodata::kRaceRivalWinsKey + rival));
    play.Run(5.0f, {}, [&] { return ends.Decided(); });
    EXPECT_EQ(ends.lost->waiting, 1);
    EXPECT_NEAR(finish->RaceClock - crossedAt, demodata::kRaceEndDelay, 0.1f);
}
