// The demo race mission played through: the demo city loaded by the game module's loading steps,
// the first story mission's script read and started by a script game, the player's car driven by
// a person through the human driver (synthetic key events through the real input device and the
// default bindings), three race drivers, the spoken countdown, the line and the finish with its
// places and the player's time in the mission's best times, then the end of the mission with its
// scores and the profile's booking.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "frontend/settings/profile.h"
#include "game/drivers/driver.h"
#include "game/drivers/human_driver.h"
#include "game/drivers/player.h"
#include "game/drivers/race_driver.h"
#include "game/modes/race_finish.h"
#include "game/modes/race_services.h"
#include "game/modes/rush_nodes.h"
#include "game/modes/score_records.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_math.h"
#include "game/vehicles/vehicle_def.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"
#include "tests/support/mission_game.h"
#include "tests/support/sdl_events.h"
#include "tools/demodata/demo_set.h"

namespace {

constexpr float kStep = testsupport::MissionGame::kStep;

class RaceMissionTest : public ::testing::Test {
protected:
    void SetUp() override {
        play = std::make_unique<testsupport::MissionGame>(40.0f);
        ASSERT_TRUE(play->loaded);
        game = play->game.get();
    }
    void TearDown() override { play.reset(); }

    // The racers as the select menu chooses them for the first story mission: the player and
    // three computer drivers (or fewer, when it found fewer opponents).
    void PutRacers(int32_t count = 4) {
        const char16_t* cars[4] = {u"Coupe", u"Coupe", u"Buggy", u"Truck"};
        for (int32_t n = 1; n <= count; ++n) {
            auto* parameter = new vzRushCreatePlayerParameter;
            parameter->name = Format("Player %d", n);
            parameter->playerName = n == 1 ? vzString(u"Tester") : Format("AI %d", n - 1);
            parameter->driverName = n == 1 ? vzString() : vzString(u"AI");
            parameter->vehicleName = cars[n - 1];
            parameter->computer = n == 1 ? 0 : 1;
            parameter->AddToScene(game->container.get());
            ASSERT_NE(parameter->scene, nullptr);
            PlayerEntities().push_back(parameter->id);
        }
    }

    // Keeps the player's car on its lane: a key toward the lane when the point 30 units ahead
    // of the car is off it.
    void Steer(vzCar* car, float lane) {
        const vzVec3 forward = carmath::Rotate({0.0f, 0.0f, -1.0f}, car->GetOrientation());
        const float ahead = car->GetPosition().x + forward.x * 30.0f - lane;
        SDL_Scancode want = SDL_SCANCODE_UNKNOWN;
        if (ahead > 4.0f) want = kTowardMinusX;
        if (ahead < -4.0f) want = kTowardPlusX;
        if (want == held_) return;
        if (held_ != SDL_SCANCODE_UNKNOWN) testsupport::PushKey(held_, false);
        if (want != SDL_SCANCODE_UNKNOWN) testsupport::PushKey(want, true);
        held_ = want;
    }
    void ReleaseSteering() {
        if (held_ != SDL_SCANCODE_UNKNOWN) testsupport::PushKey(held_, false);
        held_ = SDL_SCANCODE_UNKNOWN;
    }

    vzScriptGame* StartRace() {
        auto* entity = new vzScriptGame(u"Scripts\\Mission01.vzScript");
        game->container->Add(entity);
        game->scriptGame = entity;
        entity->LoadScript(entity->restartPath);
        entity->Start();
        return entity;
    }
    vzRushEndGame* EndNode() {
        for (const auto& [key, object] : game->container->Objects())
            if (auto* node = dynamic_cast<vzRushEndGame*>(object)) return node;
        return nullptr;
    }
    // Steps the world for `seconds` (the player's car kept on the lane), or until `until` holds.
    void Drive(vzCar* car, float seconds, const std::function<bool()>& until = {}) {
        for (int32_t i = 0; i < static_cast<int32_t>(seconds / kStep) && !(until && until()); ++i) {
            game->world.Step(kStep);
            Steer(car, -170.0f);
        }
    }

    // Facing +z, the left key turns toward +x.
    static constexpr SDL_Scancode kTowardPlusX = SDL_SCANCODE_RIGHT;
    static constexpr SDL_Scancode kTowardMinusX = SDL_SCANCODE_LEFT;

    std::unique_ptr<testsupport::MissionGame> play;
    vzGameMLP* game = nullptr;

private:
    SDL_Scancode held_ = SDL_SCANCODE_UNKNOWN;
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
        if (cars.back() != player) EXPECT_NE(dynamic_cast<vzRaceDriver*>(DriverOfCar(cars.back())), nullptr);
    }
    std::vector<vzVec3> grid;
    for (vzCar* car : cars) grid.push_back(car->GetPosition());

    // The countdown: the player holds the accelerator from the start, yet every car waits.
    testsupport::PushKey(SDL_SCANCODE_UP, true);
    for (int32_t i = 0; i < 220; ++i) {
        game->world.Step(kStep);
        Steer(player, -170.0f);
    }
    EXPECT_GT(start->countdown, 0.0f);
    for (size_t i = 0; i < cars.size(); ++i)
        EXPECT_LT(std::hypot(cars[i]->GetPosition().x - grid[i].x, cars[i]->GetPosition().z - grid[i].z), 3.0f) << i;
    std::vector<std::string> heard;
    for (const auto& shot : play->audio.oneShots) heard.push_back(NarrowFromWide(shot.name));
    EXPECT_EQ(heard, (std::vector<std::string>{"AUDIO\\3.WAV", "AUDIO\\2.WAV", "AUDIO\\1.WAV"}));

    // Go: up the street to the line.
    float offLine = 0.0f;
    for (int32_t i = 0; i < 75 * 60; ++i) {
        game->world.Step(kStep);
        Steer(player, -170.0f);
        offLine = std::max(offLine, std::fabs(player->GetPosition().x + 170.0f));
        if (std::all_of(finish->Records.begin(), finish->Records.end(),
                        [](const vzRaceRecord& r) { return r.Finished != 0; }))
            break;
    }
    ReleaseSteering();
    testsupport::PushKey(SDL_SCANCODE_UP, false);
    heard.clear();
    for (const auto& shot : play->audio.oneShots) heard.push_back(NarrowFromWide(shot.name));
    EXPECT_EQ(std::count(heard.begin(), heard.end(), "AUDIO\\0.WAV"), 1);

    // Everyone crossed the line once and took a place of its own.
    std::vector<int32_t> places;
    for (const vzRaceRecord& record : finish->Records) {
        EXPECT_EQ(record.Finished, 1);
        EXPECT_EQ(record.LapsDone, 1);
        EXPECT_GT(record.TotalTime(), 3.0f);
        places.push_back(record.Place);
    }
    std::sort(places.begin(), places.end());
    EXPECT_EQ(places, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(finish->PlayerOut, 1);
    EXPECT_NE(finish->Result, 0);
    EXPECT_LT(offLine, 30.0f) << "the player kept to the lane";

    // The player's time is the mission's track record.
    const int32_t index = RaceRecords().Find(u"Mission01");
    ASSERT_GE(index, 0);
    const vzScoreList& best = RaceRecords()[index].Scores;
    ASSERT_EQ(best.Size(), 1);
    EXPECT_EQ(best[0].PlayerName, vzString(u"Tester"));
    const vzRaceRecord* mine = finish->PlayerRecord();
    ASSERT_NE(mine, nullptr);
    EXPECT_FLOAT_EQ(best[0].ValueC, mine->TotalTime());

    // The last car across ends the mission: the player's score waits for Enter, which books the
    // race's pay and respect into the profile.
    std::vector<vzRushEndGame*> ends;
    for (const auto& [key, object] : game->container->Objects())
        if (auto* node = dynamic_cast<vzRushEndGame*>(object)) ends.push_back(node);
    ASSERT_EQ(ends.size(), 1u);
    vzRushEndGame* end = ends[0];
    EXPECT_EQ(end->waiting, 1);
    ASSERT_EQ(end->storyScores.Size(), 1);
    EXPECT_EQ(end->storyScores[0].PlayerName, vzString(u"Tester"));
    EXPECT_FLOAT_EQ(Profile().cash, 40.0f);
    testsupport::PushKey(SDL_SCANCODE_RETURN, true);
    for (int32_t i = 0; i < 5 && end->waiting != 0; ++i) {
        play->keys.Poll(kStep);
        end->HandleMessage(msg::vzUserInput.id, nullptr, 0, 0);
    }
    testsupport::PushKey(SDL_SCANCODE_RETURN, false);
    EXPECT_EQ(end->waiting, 0);
    EXPECT_FLOAT_EQ(Profile().cash, 140.0f);
    EXPECT_EQ(Profile().progress, 1);
}

// Fewer racers than the grid holds (the select menu found no opponent for the player's car): the
// race does not wait for crossings that never come. The lone player's crossing wins the race and
// the mission ends a fixed while later; a wrecked player ends it alike.
TEST_F(RaceMissionTest, WithoutEveryRacerTheMissionEndsAWhileAfterThePlayersCrossingOrWreck) {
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
        vzRushEndGame* end = EndNode();
        ASSERT_NE(end, nullptr);
        vzRaceRecord* mine = finish->PlayerRecord();
        ASSERT_NE(mine, nullptr);

        testsupport::PushKey(SDL_SCANCODE_UP, true);
        if (wreck) {
            Drive(player, 5.0f);
            player->Wreck(nullptr);
        } else {
            Drive(player, 75.0f, [&] { return mine->Finished != 0; });
            ASSERT_EQ(mine->Finished, 1);
            EXPECT_EQ(mine->Place, 0);
            EXPECT_EQ(finish->Result, 1);
        }
        // The results show for the fixed while, then the scores wait for Enter.
        Drive(player, demodata::kRaceEndAfterPlayer - 1.0f);
        EXPECT_EQ(end->waiting, 0);
        Drive(player, 2.0f);
        EXPECT_EQ(end->waiting, 1);
        ReleaseSteering();
        testsupport::PushKey(SDL_SCANCODE_UP, false);
    }
}

}  // namespace
