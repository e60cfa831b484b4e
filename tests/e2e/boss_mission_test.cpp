// The boss mission ("Scripts\Mission03.vzScript") played to its end through the game as a player
// plays it: the first helicopter comes a while into the hunt (F does nothing before), then the
// player turns the car to each helicopter in turn and F sends rockets at it until the last one
// falls (won: money and respect booked), or the player never fires, standing or driving, and the
// hunt's clock runs out (lost: nothing booked, the loss recorded) with the car still in the city:
// the rockets' blasts throw it about but never out of the world. Each way is played twice and
// must end the same.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>

#include "game/boss/chopper_boss.h"
#include "game/modes/rush_nodes.h"
#include "tests/support/mission_game.h"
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
// Up all the way (up the street, under the helicopter, to the city's north edge). Stops at the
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

}  // namespace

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
// never fires keeps the car in the city, on or above the ground, until the hunt's clock runs out.
TEST(BossMission, APlayerWhoNeverFiresStaysInTheCityAndLosesByTheClock) {
    for (bool drive : {false, true}) {
        SCOPED_TRACE(drive ? "driving" : "standing");
        const BossOutcome first = PlayBoss(false, drive);
        EXPECT_TRUE(first.lost);
        EXPECT_FALSE(first.won);
        EXPECT_LT(first.bossesDown, first.bossesCome);
        EXPECT_GT(first.carHealth, 0.0f);
        EXPECT_GE(first.endStep, static_cast<int32_t>(demodata::kBossClock) * MissionGame::kStepsPerSecond);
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
