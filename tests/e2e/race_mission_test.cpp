// The first story mission, the race ("Scripts\Mission01.vzScript"), with the racers the select
// menu puts in (the player and three computer drivers): the grid leaves every pair of cars room
// whichever demo car the player drives, the player's car starts behind the others (nothing
// between it and the chase camera) and stands still without input; the lap through the city
// takes a computer racer at least 45 seconds; a player who never drives loses, and the booking
// says so. The race's own details (countdown, sounds, places) are checked by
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
#include "tests/support/log_capture.h"
#include "tests/support/mission_game.h"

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
// footprints do not meet), the player's car is the last (nothing between it and the chase
// camera, nobody behind it to push it) and, without a key held, it has not moved after the
// countdown and three seconds of racing.
TEST(RaceMission, TheGridLeavesRoomForEveryDemoCarAndThePlayerStandsStillWithoutInput) {
    for (const char16_t* car : {u"Coupe", u"Buggy", u"Truck"}) {
        SCOPED_TRACE(NarrowFromWide(vzString(car)));
        MissionGame play;
        if (!play.loaded) GTEST_SKIP() << "no demo data";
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
    if (!play.loaded) GTEST_SKIP() << "no demo data";
    // The select menu sets the ids back to 3 each time it opens.
    play.game->container->idCounter = 3;
    PutRacers(u"Coupe");
    play.game->container->idCounter = 3;
    const RaceStart start = StartRace(play, u"Buggy");
    EXPECT_EQ(start.cars.size(), 4u);
    ASSERT_NE(start.player, nullptr);
    EXPECT_EQ(start.player->definition->name.Upper(), vzString(u"BUGGY"));
}

// The player holds no key: the computer racers go round the city (the first of them needs 45
// seconds or more) and the first across the line is not the player, so the race is lost: the
// losing end node shows the scores, and Enter books no money, no progress and a lost result.
// However the racers meet on the way, every car stays in the city, on its ground, and no body
// blows up.
TEST(RaceMission, APlayerWhoNeverDrivesLosesARaceOfAtLeast45Seconds) {
    MissionGame play;
    if (!play.loaded) GTEST_SKIP() << "no demo data";
    testsupport::LogCapture log;
    const RaceStart start = StartRace(play, u"Coupe");
    ASSERT_NE(start.player, nullptr);
    ASSERT_EQ(FinishNodes().size(), 1u);
    vzFinish* finish = FinishNodes()[0];
    std::vector<vzRushEndGame*> ends = play.All<vzRushEndGame>();
    ASSERT_EQ(ends.size(), 2u);
    vzRushEndGame* won = ends[0]->respect > 0 ? ends[0] : ends[1];
    vzRushEndGame* lost = won == ends[0] ? ends[1] : ends[0];
    const float cashBefore = Profile().cash;
    // The city's ground reaches 1000 from its centre on every side; its edge walls stand on it.
    constexpr float kEdge = 1000.0f;
    float farthest = 0.0f, lowest = 0.0f;
    play.Run(
        400.0f,
        [&] {
            for (vzCar* car : play.All<vzCar>()) {
                const vzVec3 p = car->GetPosition();
                farthest = std::max({farthest, std::fabs(p.x), std::fabs(p.z)});
                lowest = std::min(lowest, p.y);
            }
        },
        [&] { return won->waiting != 0 || lost->waiting != 0; });
    EXPECT_LT(farthest, kEdge);
    EXPECT_GT(lowest, -10.0f);
    EXPECT_FALSE(log.Contains(u"Fixing body"));
    ASSERT_EQ(lost->waiting, 1) << "the race did not end with a loss";
    EXPECT_EQ(won->waiting, 0);
    float firstTime = 1e9f;
    for (const vzRaceRecord& record : finish->Records) {
        if (record.Finished != 0) firstTime = std::min(firstTime, record.TotalTime());
        if (record.Human != 0) {
            EXPECT_EQ(record.Finished, 0);
        }
    }
    std::cout << "first across after " << firstTime << " s, ended at step " << play.steps << std::endl;
    EXPECT_GE(firstTime, 45.0f);
    EXPECT_LT(firstTime, 200.0f);

    play.Press(SDL_SCANCODE_RETURN);
    play.Run(0.1f, {}, [&] { return lost->waiting == 0; });
    play.Release(SDL_SCANCODE_RETURN);
    EXPECT_EQ(lost->waiting, 0);
    EXPECT_FLOAT_EQ(Profile().cash, cashBefore);
    EXPECT_EQ(Profile().progress, 0);
    ASSERT_EQ(Profile().missionResults.size(), 1u);
    EXPECT_EQ(Profile().missionResults[0].result, 0);
}
