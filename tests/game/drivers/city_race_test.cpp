// A race in the demo city: a car driven by a person through the human driver (synthetic key
// input through the real input device and the default bindings) and two race drivers start from
// the city's start points, are held through a countdown and race up the west street to the
// city's first checkpoint.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <vector>

#include "engine/input/di8_input.h"
#include "settings/profile.h"
#include "game/drivers/human_driver.h"
#include "game/drivers/race_driver.h"
#include "game/effects/entity_messages.h"
#include "game/vehicles/car_payloads.h"
#include "game/world/game_entity.h"
#include "tests/game/drivers/city_fixture.h"
#include "tests/support/sdl_events.h"

namespace {

// A checkpoint: an entity that answers its position.
class Gate : public vzObject {
    VZ_CLASS(Gate, vzObject, kGateName)
public:
    static constexpr vzRegName kGateName = MakeRegName("vzTestRaceGate");
    explicit Gate(const vzVec3& at) : position(at) { VZ_ON(msg::vzOrientation, OnOrientation); }
    void OnOrientation(vzOrientation* o) { o->position = position; }
    vzVec3 position;
};

class CityRaceTest : public citytest::CityTest {
protected:
    void SetUp() override {
        window_ = testsupport::OpenInputWindow("race", 200, 100);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        savedControls_ = Profile().controlProfiles;
        savedSelection_ = Profile().selectedControlProfile;
        Profile().controlProfiles = {DefaultKeyboardProfile()};
        Profile().selectedControlProfile = 0;
        citytest::CityTest::SetUp();
        record_.window = window_;
        keys.Init(&record_, false);
        Engine().input = &keys;
        entity = new vzScriptGame(u"Scripts\\Mission.vzScript");
        game->container->Add(entity);
        game->scriptGame = entity;
    }
    void TearDown() override {
        citytest::CityTest::TearDown();
        keys.Shutdown();
        SDL_DestroyWindow(window_);
        SDL_Quit();
        Profile().controlProfiles = savedControls_;
        Profile().selectedControlProfile = savedSelection_;
    }
    // The named helper of the demo city's world file.
    vzVec3 Helper(const char16_t* name) {
        vzString rest;
        vzVec3 point, second, direction;
        EXPECT_GT(entity->FindMissionHelper(name, rest, point, second, direction, 0), 0) << NarrowFromWide(name);
        return point;
    }

    DI8Input keys;
    vzScriptGame* entity = nullptr;

private:
    SDL_Window* window_ = nullptr;
    WindowRecord record_;
    std::vector<vzControlProfile> savedControls_;
    int32_t savedSelection_ = 0;
};

TEST_F(CityRaceTest, APersonAndTwoRaceDriversRaceToTheFirstCheckpoint) {
    const vzQuat north = carmath::RotationY(3.14159265f);
    const vzVec3 start = Helper(u"START_2");
    const vzVec3 finish = Helper(u"CHECKPOINT_1");
    auto* gate = new Gate(finish);
    game->container->Add(gate);

    // The person's car on the second start point, the race cars beside and behind it.
    vzCar* human = AddCar(start, north);
    auto* player = new vzPlayer;
    game->container->Add(player);
    player->SetCar(human->id);
    SetLocalPlayer(player);
    auto* person = new vzHumanDriver;
    game->container->Add(person);
    person->Attach(player, game->camera);
    std::vector<vzCar*> racers = {AddCar(start + vzVec3{-50.0f, 0.0f, 0.0f}, north),
                                  AddCar(start + vzVec3{-25.0f, 0.0f, -80.0f}, north)};
    std::vector<vzRaceDriver*> drivers;
    for (vzCar* car : racers) {
        carmsg::AddCheckpoint add{gate->id, 0.0f};
        car->HandleMessage(msg::vzAddCheckpoint.id, &add, static_cast<int32_t>(sizeof(add)), 0);
        auto* driver = new vzRaceDriver();
        driver->SetCar(car);
        driver->SetPath(&FirstPathGraph(), &SecondPathGraph(), 0);
        driver->Deactivate();
        drivers.push_back(driver);
    }
    std::vector<vzCar*> cars = {human, racers[0], racers[1]};
    std::vector<vzVec3> grid;
    for (vzCar* car : cars) grid.push_back(car->GetPosition());

    // The countdown: every car is held.
    human->acceptsInput = 0;
    Run(1.5f);
    for (size_t i = 0; i < cars.size(); ++i) EXPECT_LT(Horizontal(cars[i]->GetPosition(), grid[i]), 2.0f) << i;
    // The person is the player the race drivers see.
    ASSERT_EQ(CarHooks().playerPositions().size(), 1u);

    // Go: the person puts the foot down.
    human->acceptsInput = 1;
    testsupport::PushKey(SDL_SCANCODE_UP, true);
    for (vzRaceDriver* driver : drivers) driver->Activate();
    std::vector<int32_t> order;
    std::vector<vzVec3> last = grid;
    float longestStep = 0.0f, humanOffLine = 0.0f;
    for (int32_t i = 0; i < 75 * 30 && order.size() < cars.size(); ++i) {
        game->world.Step(citytest::kStep);
        for (size_t c = 0; c < cars.size(); ++c) {
            const vzVec3 p = cars[c]->GetPosition();
            longestStep = std::max(longestStep, Horizontal(p, last[c]));
            last[c] = p;
            const bool done = std::find(order.begin(), order.end(), static_cast<int32_t>(c)) != order.end();
            if (!done && Horizontal(p, finish) < 80.0f) order.push_back(static_cast<int32_t>(c));
        }
        humanOffLine = std::max(humanOffLine, std::fabs(human->GetPosition().x - start.x));
    }
    EXPECT_EQ(order.size(), cars.size()) << "cars at the checkpoint: " << order.size();
    // Everyone drove there: nobody was moved by the race's stuck rule with a player watching.
    EXPECT_LT(longestStep, 15.0f);
    // The person drove straight up the street on the accelerator alone, through the car input.
    EXPECT_LT(humanOffLine, 40.0f);
    EXPECT_GE(human->gear, 1);
    testsupport::PushKey(SDL_SCANCODE_UP, false);
}

}  // namespace
