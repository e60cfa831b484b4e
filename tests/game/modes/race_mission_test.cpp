// The demo race mission played through: the demo city loaded by the game module's loading steps,
// the first story mission's script read and started by a script game, the player's car driven by
// a person through the human driver (synthetic key events through the real input device and the
// default bindings) from checkpoint to checkpoint round the city, three race drivers, the spoken
// countdown, the line and the finish with its places and the player's time in the mission's best
// times, then the end of the mission decided by the first car across the line, with its scores
// and the profile's booking.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/language.h"
#include "settings/profile.h"
#include "game/drivers/driver.h"
#include "game/drivers/human_driver.h"
#include "game/drivers/player.h"
#include "game/drivers/race_driver.h"
#include "game/modes/checkpoint.h"
#include "game/modes/race_finish.h"
#include "game/modes/race_services.h"
#include "game/modes/rush_nodes.h"
#include "game/modes/score_records.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_math.h"
#include "game/vehicles/vehicle_def.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"
#include "tests/game/modes/race_racers.h"
#include "tests/support/checkpoint_line.h"
#include "tests/support/mission_game.h"
#include "tests/support/sdl_events.h"
#include "tools/demodata/demo_set.h"

namespace {

constexpr float kStep = testsupport::MissionGame::kStep;
// The scripted driver's habits: how far inside a turn it aims (a share of the checkpoint's pass
// radius), how far off (the sine of the angle) it lets the car point before it steers, the speed
// it takes a turn at, how hard it reckons the brake slows the car and its reaction time.
constexpr float kCut = 0.6f;
constexpr float kAim = 0.06f;
constexpr float kCornerSpeed = 100.0f;
constexpr float kBraking = 120.0f;
constexpr float kReaction = 0.15f;

class RaceMissionTest : public ::testing::Test {
protected:
    void SetUp() override {
        play = std::make_unique<testsupport::MissionGame>(40.0f);
        ASSERT_TRUE(play->loaded);
        game = play->game.get();
    }
    void TearDown() override { play.reset(); }

    // The racers as the select menu chooses them for the first story mission: the player, in the
    // Truck, and three computer drivers (or fewer, when it found fewer opponents), whom the
    // mission gives cars of their own.
    void PutRacers(int32_t count = 4) {
        racetest::PutRacers(*game, std::vector<const char16_t*>(static_cast<size_t>(count), u"Truck"));
    }

    // Drives the player's car as a person would, with the arrow keys, the brake and the boost key:
    // toward a point inside the coming turn (the checkpoint's pass sphere is reached without
    // driving through its middle), the arrow key toward it while the car points more than a few
    // degrees off, the accelerator held but for a short hard brake before the turn, down to a
    // speed the car takes it at, and the boost held on a straight while its charge lasts.
    void Steer(vzCar* car) {
        const testsupport::CheckpointLine::View view = line_.Look(*game->container, *car, kCut);
        const float turn = view.turn, distance = view.distance, side = view.side, ahead = view.ahead;
        SDL_Scancode want = SDL_SCANCODE_UNKNOWN;
        if (side < -kAim || (ahead < 0.0f && side <= 0.0f)) want = SDL_SCANCODE_RIGHT;
        if (side > kAim || (ahead < 0.0f && side > 0.0f)) want = SDL_SCANCODE_LEFT;
        Hold(held_, want);
        const vzVec3 v = car->GetVelocity();
        const float speed = std::hypot(v.x, v.z);
        const float brakeDistance =
            speed > kCornerSpeed ? (speed * speed - kCornerSpeed * kCornerSpeed) / (2.0f * kBraking) + kReaction * speed
                                 : 0.0f;
        const bool slow = turn > 0.3f && distance < brakeDistance;
        const bool gas = !slow;
        if (gas != gas_) testsupport::PushKey(SDL_SCANCODE_UP, gas);
        gas_ = gas;
        if (slow != brake_) testsupport::PushKey(SDL_SCANCODE_DOWN, slow);
        brake_ = slow;
        const bool boost =
            gas && ahead > 0.0f && std::abs(side) < 0.15f && (turn <= 0.3f || distance > brakeDistance + speed);
        if (boost != boost_) testsupport::PushKey(SDL_SCANCODE_LCTRL, boost);
        boost_ = boost;
    }
    static void Hold(SDL_Scancode& held, SDL_Scancode want) {
        if (want == held) return;
        if (held != SDL_SCANCODE_UNKNOWN) testsupport::PushKey(held, false);
        if (want != SDL_SCANCODE_UNKNOWN) testsupport::PushKey(want, true);
        held = want;
    }
    void ReleaseSteering() {
        Hold(held_, SDL_SCANCODE_UNKNOWN);
        if (gas_) testsupport::PushKey(SDL_SCANCODE_UP, false);
        gas_ = false;
        if (brake_) testsupport::PushKey(SDL_SCANCODE_DOWN, false);
        brake_ = false;
        if (boost_) testsupport::PushKey(SDL_SCANCODE_LCTRL, false);
        boost_ = false;
        line_.Forget();
    }

    vzScriptGame* StartRace() {
        auto* entity = new vzScriptGame(u"Scripts\\Mission01.vzScript");
        game->container->Add(entity);
        game->scriptGame = entity;
        entity->LoadScript(entity->restartPath);
        entity->Start();
        return entity;
    }
    // The mission's end nodes: the one that books a win and the one that books a loss.
    vzRushEndGame* EndNode(bool win) {
        for (const auto& [key, object] : game->container->Objects())
            if (auto* node = dynamic_cast<vzRushEndGame*>(object))
                if ((node->respect > 0) == win) return node;
        return nullptr;
    }
    // Steps the world for `seconds` (the player driving the lap), or until `until` holds.
    void Drive(vzCar* car, float seconds, const std::function<bool()>& until = {}) {
        for (int32_t i = 0; i < static_cast<int32_t>(seconds / kStep) && !(until && until()); ++i) {
            game->world.Step(kStep);
            Steer(car);
        }
    }

    std::unique_ptr<testsupport::MissionGame> play;
    vzGameMLP* game = nullptr;

private:
    SDL_Scancode held_ = SDL_SCANCODE_UNKNOWN;
    bool gas_ = false;
    bool brake_ = false;
    bool boost_ = false;
    testsupport::CheckpointLine line_;
};

TEST_F(RaceMissionTest, ThePlayerAndThreeRivalsRaceFromTheCountdownToTheFinish) {
    PutRacers();
    auto* entity = new vzScriptGame(u"Scripts\\Mission01.vzScript");
    game->container->Add(entity);
    game->scriptGame = entity;
    entity->LoadScript(entity->restartPath);
    entity->Start();

    // Four racers, the player's registered; a driver of its kind on each car.
    ASSERT_EQ(RushStartNodes().size(), 1u);
    vzRushStart* start = RushStartNodes()[0];
    ASSERT_EQ(FinishNodes().size(), 1u);
    vzFinish* finish = FinishNodes()[0];
    ASSERT_EQ(start->drivers.size(), 4u);
    ASSERT_EQ(entity->racers.size(), 1u);
    vzCar* player = FindCar(game->container.get(), entity->racers[0].car);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->nameTag, vzString(u"Tester"));
    EXPECT_NE(dynamic_cast<vzHumanDriver*>(DriverOfCar(player)), nullptr);
    EXPECT_EQ(LocalPlayer()->GetCar(), player);
    ASSERT_EQ(finish->Records.size(), 4u);
    std::vector<vzCar*> cars;
    for (const vzRaceRecord& record : finish->Records) {
        cars.push_back(FindCar(game->container.get(), record.Car));
        ASSERT_NE(cars.back(), nullptr);
        EXPECT_EQ(record.Human, cars.back() == player ? 1 : 0);
        if (cars.back() != player) {
            auto* rival = dynamic_cast<vzRaceDriver*>(DriverOfCar(cars.back()));
            ASSERT_NE(rival, nullptr);
            // The rivals race at full throttle.
            EXPECT_FLOAT_EQ(rival->throttleLevel, 1.0f);
        }
    }
    std::vector<vzVec3> grid;
    for (vzCar* car : cars) grid.push_back(car->GetPosition());

    // The countdown: the player holds the accelerator from the start, yet every car waits.
    for (int32_t i = 0; i < 220; ++i) {
        game->world.Step(kStep);
        Steer(player);
    }
    EXPECT_GT(start->countdown, 0.0f);
    for (size_t i = 0; i < cars.size(); ++i)
        EXPECT_LT(std::hypot(cars[i]->GetPosition().x - grid[i].x, cars[i]->GetPosition().z - grid[i].z), 3.0f) << i;
    std::vector<std::string> heard;
    for (const auto& shot : play->audio.oneShots) heard.push_back(NarrowFromWide(shot.name));
    EXPECT_EQ(heard, (std::vector<std::string>{"AUDIO\\3.WAV", "AUDIO\\2.WAV", "AUDIO\\1.WAV"}));

    // Go: round the city from checkpoint to checkpoint to the line, until the first car across
    // it has decided the race and the scores wait.
    vzRushEndGame* won = EndNode(true);
    vzRushEndGame* lost = EndNode(false);
    ASSERT_NE(won, nullptr);
    ASSERT_NE(lost, nullptr);
    Drive(player, 200.0f, [&] { return won->waiting != 0 || lost->waiting != 0; });
    ReleaseSteering();
    heard.clear();
    for (const auto& shot : play->audio.oneShots) heard.push_back(NarrowFromWide(shot.name));
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "AUDIO\\0.WAV"), 1);

    // The player drove the lap in the slowest demo car and crossed the line first: the race is
    // won, and the message says so on the results screen, which draws the current message once the
    // player is out (the pixels: race_display_test.cpp).
    const vzRaceRecord* mine = finish->PlayerRecord();
    ASSERT_NE(mine, nullptr);
    ASSERT_EQ(mine->Finished, 1);
    EXPECT_EQ(mine->LapsDone, 1);
    EXPECT_EQ(mine->Place, 0);
    EXPECT_EQ(finish->PlayerOut, 1);
    EXPECT_EQ(finish->Result, 1);
    EXPECT_GT(mine->TotalTime(), 30.0f);
    ASSERT_FALSE(entity->messages.empty());
    const vzString* wonText = vzLanguages::Instance().Get(demodata::kRaceWonKey);
    EXPECT_EQ(entity->messages[0].text, wonText != nullptr ? *wonText : vzString());
    for (const vzRaceRecord& record : finish->Records)
        if (&record != mine) {
            EXPECT_NE(record.Place, 0);
        }

    // The player's time is the mission's track record.
    const int32_t index = RaceRecords().Find(u"Mission01");
    ASSERT_GE(index, 0);
    const vzScoreList& best = RaceRecords()[index].Scores;
    ASSERT_EQ(best.Size(), 1);
    EXPECT_EQ(best[0].PlayerName, vzString(u"Tester"));
    EXPECT_FLOAT_EQ(best[0].ValueC, mine->TotalTime());

    // The winning end node's scores wait for Enter, which books the race's pay and respect.
    EXPECT_EQ(won->waiting, 1);
    EXPECT_EQ(lost->waiting, 0);
    ASSERT_EQ(won->storyScores.Size(), 1);
    EXPECT_EQ(won->storyScores[0].PlayerName, vzString(u"Tester"));
    EXPECT_FLOAT_EQ(Profile().cash, 40.0f);
    testsupport::PushKey(SDL_SCANCODE_RETURN, true);
    for (int32_t i = 0; i < 5 && won->waiting != 0; ++i) {
        play->keys.Poll(kStep);
        won->HandleMessage(msg::vzUserInput.id, nullptr, 0, 0);
    }
    testsupport::PushKey(SDL_SCANCODE_RETURN, false);
    EXPECT_EQ(won->waiting, 0);
    EXPECT_FLOAT_EQ(Profile().cash, 140.0f);
    EXPECT_EQ(Profile().progress, 1);
}

// Fewer racers than the grid holds (the select menu found no opponent for the player's car): the
// lone player's crossing wins the race and the mission ends a fixed while later; a wrecked
// player's car loses it the same while later.
TEST_F(RaceMissionTest, ALonePlayersCrossingWinsAndAWreckLoses) {
    for (const bool wreck : {false, true}) {
        SCOPED_TRACE(wreck ? "wrecked" : "crossed");
        play.reset();
        play = std::make_unique<testsupport::MissionGame>(40.0f);
        ASSERT_TRUE(play->loaded);
        game = play->game.get();
        PutRacers(wreck ? 2 : 1);
        vzScriptGame* entity = StartRace();
        ASSERT_EQ(FinishNodes().size(), 1u);
        vzFinish* finish = FinishNodes()[0];
        ASSERT_EQ(finish->Records.size(), wreck ? 2u : 1u);
        vzCar* player = FindCar(game->container.get(), entity->racers[0].car);
        ASSERT_NE(player, nullptr);
        vzRushEndGame* won = EndNode(true);
        vzRushEndGame* lost = EndNode(false);
        ASSERT_NE(won, nullptr);
        ASSERT_NE(lost, nullptr);
        vzRaceRecord* mine = finish->PlayerRecord();
        ASSERT_NE(mine, nullptr);

        if (wreck) {
            Drive(player, 5.0f);
            player->Wreck(nullptr);
            Drive(player, demodata::kRaceEndDelay - 0.5f);
            EXPECT_EQ(lost->waiting, 0);
            Drive(player, 1.0f);
            EXPECT_EQ(lost->waiting, 1);
            EXPECT_EQ(won->waiting, 0);
        } else {
            Drive(player, 200.0f, [&] { return mine->Finished != 0; });
            ASSERT_EQ(mine->Finished, 1);
            EXPECT_EQ(mine->Place, 0);
            EXPECT_EQ(finish->Result, 1);
            // The results show for the fixed while, then the scores wait for Enter.
            Drive(player, demodata::kRaceEndDelay - 0.5f);
            EXPECT_EQ(won->waiting, 0);
            Drive(player, 1.0f);
            EXPECT_EQ(won->waiting, 1);
            EXPECT_EQ(lost->waiting, 0);
        }
        ReleaseSteering();
    }
}

// The pack of four (the player in the Truck driven well, and the three rivals) through the course's
// first turn: the first checkpoint whose way from the one before (from the grid, for the first)
// turns away from the grid's heading by 45 degrees or more lies past it. Until each car has passed
// that checkpoint, no car takes damage and none spends three seconds or more against another car:
// no pile-up.
TEST_F(RaceMissionTest, ThePackGetsRoundTheFirstTurnWithoutAPileUp) {
    PutRacers();
    vzScriptGame* entity = StartRace();
    ASSERT_EQ(FinishNodes().size(), 1u);
    vzFinish* finish = FinishNodes()[0];
    vzCar* player = FindCar(game->container.get(), entity->racers[0].car);
    ASSERT_NE(player, nullptr);
    std::vector<vzCar*> cars;
    vzVec3 grid{};
    for (const vzRaceRecord& record : finish->Records) {
        cars.push_back(FindCar(game->container.get(), record.Car));
        ASSERT_NE(cars.back(), nullptr);
        grid = grid + cars.back()->GetPosition() * 0.25f;
    }
    ASSERT_EQ(cars.size(), 4u);
    ASSERT_FALSE(player->checkpoints.empty());
    const vzVec3 heading = carmath::Rotate({0.0f, 0.0f, -1.0f}, player->GetOrientation());

    // The checkpoints in the order of the lap, up to the one past the first turn.
    int32_t pastTurn = 0;
    vzVec3 from = grid;
    auto* checkpoint = dynamic_cast<vzCheckpoint*>(game->container->Find(player->checkpoints[0]));
    for (int32_t k = 1; checkpoint != nullptr && pastTurn == 0 && k < 20; ++k) {
        const float dx = checkpoint->position.x - from.x, dz = checkpoint->position.z - from.z;
        if ((dx * heading.x + dz * heading.z) < std::cos(0.7853982f) * std::hypot(dx, dz)) pastTurn = k;
        from = checkpoint->position;
        vzCheckpoint* next = nullptr;
        for (int32_t link : checkpoint->links)
            if (auto* c = dynamic_cast<vzCheckpoint*>(game->container->Find(link))) next = c;
        checkpoint = next;
    }
    ASSERT_GT(pastTurn, 0) << "the course never turns";

    // Steps in which each car touched another, until it was past the turn.
    std::vector<int32_t> touching(cars.size(), 0);
    int32_t step = 0;
    std::vector<int32_t> counted(cars.size(), -1);
    const auto previous = CarHooks().carHit;
    CarHooks().carHit = [&](vzCar* car, vzObject* other) {
        if (previous) previous(car, other);
        for (size_t c = 0; c < cars.size(); ++c)
            if (cars[c] == car && counted[c] != step && car->checkpointsPassed < pastTurn) {
                counted[c] = step;
                ++touching[c];
            }
    };
    const auto through = [&] {
        for (vzCar* car : cars)
            if (car->checkpointsPassed < pastTurn) return false;
        return true;
    };
    for (; step < 60 * testsupport::MissionGame::kStepsPerSecond && !through(); ++step) {
        game->world.Step(kStep);
        Steer(player);
    }
    ReleaseSteering();
    CarHooks().carHit = previous;
    for (size_t c = 0; c < cars.size(); ++c) {
        SCOPED_TRACE("car " + std::to_string(c));
        EXPECT_GE(cars[c]->checkpointsPassed, pastTurn) << "not through the first turn within a minute";
        EXPECT_FLOAT_EQ(cars[c]->health, cars[c]->maxHealth);
        EXPECT_LT(touching[c], 3 * testsupport::MissionGame::kStepsPerSecond);
    }
}

}  // namespace
