// A human driver with the default keyboard bindings drives the demo car down a street of the demo
// city (loaded by the game module's loading steps from the built data set) from synthetic key
// events through the real input device: throttle, steering, boost and the brake; and in a test
// start the I key sends the player's car back to its first checkpoint.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/core/file_sources.h"
#include "engine/input/di8_input.h"
#include "engine/main/engine.h"
#include "game/links/install.h"
#include "settings/profile.h"
#include "game/drivers/human_driver.h"
#include "game/drivers/player.h"
#include "game/effects/game_effects.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_math.h"
#include "game/vehicles/car_payloads.h"
#include "game/vehicles/vehicle_def.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"
#include "tests/game/drivers/driver_fixture.h"
#include "tests/support/keyboard_controls.h"
#include "tests/support/sdl_events.h"

namespace {

using testsupport::PushKey;

constexpr float kStep = 1.0f / 75.0f;

class CityDriveTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(keyboard.Open("city")) << SDL_GetError();
        FileSources::Instance().Reset(QZ_DEMO_DATA);
        VehicleDefs().clear();
        LoadVehicleDefs(true);
        InstallGameLinks(kEffectsLinks);
        CarHooks() = vzCarHooks{};
        InstallGameLinks(kDriverLinks);
        keyboard.Attach();
        game = gametest::MakeEngineGame();
        ASSERT_TRUE(gametest::LoadDemoCity(*game));
    }
    void TearDown() override {
        vzEngine& engine = Engine();
        engine.SetModule(nullptr, false);
        game.reset();
        keyboard.Close();
        CarHooks() = vzCarHooks{};
        RespawnService() = vzRespawnService{};
        EffectsService() = vzEffectsService{};
        VehicleDefs().clear();
        FileSources::Instance().Clear();
        keyboard.RestoreControls();
    }
    void Run(float seconds) {
        const int32_t steps = static_cast<int32_t>(seconds * 75.0f + 0.5f);
        for (int32_t i = 0; i < steps; ++i) game->world.Step(kStep);
    }
    static float ForwardSpeed(vzCar* car) {
        return -carmath::RotateInverse(car->GetVelocity(), car->GetOrientation()).z;
    }

    testsupport::KeyboardControls keyboard;
    std::unique_ptr<vzGameMLP> game;
};

TEST_F(CityDriveTest, KeysDriveTheCarDownAStreet) {
    // The car at the first start point on the street x = -200, turned to face +z (a car faces -z).
    vzCar* car = vzCar::Create(VehicleDefAt(FindVehicleDef(u"Coupe", false)), 0);
    ASSERT_NE(car, nullptr);
    vzQuat facing;
    facing.RotateAxisAngle({0.0f, 1.0f, 0.0f}, 3.14159265f);
    car->AddToGame({-200.0f, 5.0f, -400.0f}, facing, {}, 0);
    auto* player = new vzPlayer;
    game->container->Add(player);
    player->SetCar(car->id);
    auto* driver = new vzHumanDriver;
    game->container->Add(driver);
    driver->Attach(player, nullptr);
    Run(1.0f);  // settle on the street
    const vzVec3 start = car->GetPosition();

    PushKey(SDL_SCANCODE_UP, true);
    Run(1.5f);
    const float cruising = ForwardSpeed(car);
    EXPECT_GT(cruising, 30.0f);
    EXPECT_GT(car->GetPosition().z, start.z + 20.0f) << "down the street";

    // The boost (Left Ctrl) pushes harder than the plain throttle.
    PushKey(SDL_SCANCODE_LCTRL, true);
    Run(0.5f);
    EXPECT_EQ(car->boost->boosting, 1);
    PushKey(SDL_SCANCODE_LCTRL, false);

    // A touch of Right turns it.
    const vzVec3 before = carmath::Rotate({0.0f, 0.0f, -1.0f}, car->GetOrientation());
    PushKey(SDL_SCANCODE_RIGHT, true);
    Run(0.3f);
    PushKey(SDL_SCANCODE_RIGHT, false);
    const vzVec3 after = carmath::Rotate({0.0f, 0.0f, -1.0f}, car->GetOrientation());
    EXPECT_GT(std::fabs(std::atan2(after.x, after.z) - std::atan2(before.x, before.z)), 0.02f);

    // Down brakes it to a stop.
    PushKey(SDL_SCANCODE_UP, false);
    PushKey(SDL_SCANCODE_DOWN, true);
    Run(0.3f);
    EXPECT_EQ(car->brake, 1.0f);
    const float braking = ForwardSpeed(car);
    Run(1.0f);
    EXPECT_LT(ForwardSpeed(car), braking);
    PushKey(SDL_SCANCODE_DOWN, false);
    // Still on the ground of the city (not below the street or through a wall).
    EXPECT_GT(car->GetPosition().y, -5.0f);
    EXPECT_LT(car->GetPosition().y, 30.0f);
    EXPECT_GT(car->health, 0.0f);
}

TEST_F(CityDriveTest, InATestStartTheIKeyPutsThePlayersCarAtItsFirstCheckpoint) {
    // The game entity's own player proxy drives the car; a walker stands in for the checkpoint.
    auto* entity = new vzScriptGame(u"x");
    game->container->Add(entity);
    game->scriptGame = entity;
    vzPlayer* player = LocalPlayer();
    ASSERT_NE(player, nullptr);
    vzCar* car = vzCar::Create(VehicleDefAt(FindVehicleDef(u"Coupe", false)), 0);
    ASSERT_NE(car, nullptr);
    car->AddToGame({-200.0f, 5.0f, -400.0f}, vzQuat{}, {}, 0);
    player->SetCar(car->id);
    auto* checkpoint = new drivertest::Walker;
    game->container->Add(checkpoint);
    checkpoint->position = {-200.0f, 3.0f, -250.0f};
    Run(0.5f);
    const vzVec3 start = car->GetPosition();
    const auto pressI = [this] {
        PushKey(SDL_SCANCODE_I, true);
        keyboard.keys.Poll(kStep);
        game->HandleInput();
        PushKey(SDL_SCANCODE_I, false);
        keyboard.keys.Poll(kStep);
    };
    const auto movedBy = [&] { return (car->GetPosition() - start).Length(); };

    // Without checkpoints, and outside a test start, the key does nothing.
    game->testStart = true;
    pressI();
    EXPECT_LT(movedBy(), 0.5f);
    carmsg::AddCheckpoint add{checkpoint->id, 0.0f};
    car->HandleMessage(msg::vzAddCheckpoint.id, &add, static_cast<int32_t>(sizeof(add)), 0);
    game->testStart = false;
    pressI();
    EXPECT_LT(movedBy(), 0.5f);

    game->testStart = true;
    pressI();
    EXPECT_NEAR(car->GetPosition().x, -200.0f, 0.01f);
    EXPECT_NEAR(car->GetPosition().z, -250.0f, 0.01f);
    EXPECT_NEAR(car->GetPosition().y, 3.0f + car->definition->groundOffset, 0.01f);
    EXPECT_LT(car->GetVelocity().Length(), 0.01f);
    game->testStart = false;
}

}  // namespace
