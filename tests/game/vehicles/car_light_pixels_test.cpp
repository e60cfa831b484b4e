// The headlight beam drawn by the running game through the real driver: the demo Coupe with its
// projector allowed stands on a street of the demo city (away from the street lamps' pools) with
// its lights on, and a game frame seen from above, drawn as the program draws it (the world's
// lighting, the visibility pre-pass and every pass), shows the light on the road ahead of it
// (with the shadow map and without), and nothing beside the cone, behind the car, or while the
// lights are off. Under the night sky (whose dome is drawn round every camera, the light's too)
// the beam lights the road near the car and far on; by day (the city's own lights) it is a soft
// pool just before the car, dimmer, and the road farther on stays as it is.
#include <gtest/gtest.h>

#include <cstdlib>

#include "game/vehicles/car.h"
#include "game/vehicles/car_hooks.h"
#include "game/vehicles/car_light.h"
#include "game/vehicles/vehicle_def.h"
#include "game/world/entity_camera.h"
#include "game/world/sky.h"
#include "tests/game/effects/effect_device.h"

namespace {

using effecttest::kSize;

// The parameter names the sky folder a mission loads; empty: none (the city's lights).
class HeadlightPixels : public effecttest::GameDeviceTest<vzEntityCamera>,
                        public ::testing::WithParamInterface<const char16_t*> {
protected:
    void SetUp() override {
        GameDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        LoadCars();
        LoadCity();
        game->camera = &camera;
        if (*GetParam() != u'\0') {
            auto* sky = new vzSky(vzString(u"Skies\\") + GetParam());
            game->world.sky = sky;
            game->container->Add(sky);
        }
        savedDetail_ = CarLightDetail();
        CarHooks().isLocalPlayerCar = [](const vzCar*) { return true; };
    }
    void TearDown() override {
        CarHooks() = vzCarHooks{};
        CarLightDetail() = savedDetail_;
        GameDeviceTest::TearDown();
    }

    // A frame of the game module as the program draws it (into the test's target), read back.
    void Draw() {
        video.BeginScene();
        video.PushRenderTarget(target.get());
        game->Render();
        video.PopRenderTarget();
        video.EndScene();
        ASSERT_TRUE(video.ReadRenderTarget(target.get(), pixels));
    }

    // The brightness (sum of the channels) of the pixel a ground point lands on; -1 off the picture.
    int Brightness(const vzVec3& p) const {
        const vzIntPoint at = camera.Project(p).ToPoint();
        EXPECT_TRUE(at.x >= 0 && at.x < kSize && at.y >= 0 && at.y < kSize) << at.x << " " << at.y;
        if (at.x < 0 || at.x >= kSize || at.y < 0 || at.y >= kSize) return -1;
        const uint32_t c = At(at.x, at.y);
        return static_cast<int>((c >> 16) & 0xFF) + static_cast<int>((c >> 8) & 0xFF) + static_cast<int>(c & 0xFF);
    }

    int32_t savedDetail_ = 1;
};

TEST_P(HeadlightPixels, TheBeamLightsTheRoadAheadOfTheCar) {
    // The street along x = -200, 300 north of the first start point and clear of the lamps.
    ASSERT_GT(game->world.missionHelpers.Count(), 0);
    const vzVec3 spot = game->world.missionHelpers[0].point + vzVec3{0, 0, 500};
    vzCar* car = vzCar::Create(VehicleDefAt(FindVehicleDef(u"Coupe", false)), 0);
    ASSERT_NE(car, nullptr);
    car->hasHeadlight = 1;  // what the create-car node's flag sets
    car->AddToGame(spot, {}, {}, 0);  // facing -z
    ASSERT_NE(car->headlight, nullptr);
    for (int i = 0; i < 20; ++i) game->world.Step(1.0f / 75.0f);

    vzMatrix look;  // looking straight down, world +x to the right and +z up on the screen
    look.m[0][0] = -1, look.m[0][1] = 0, look.m[0][2] = 0;
    look.m[1][0] = 0, look.m[1][1] = 0, look.m[1][2] = 1;
    look.m[2][0] = 0, look.m[2][1] = 1, look.m[2][2] = 0;
    camera.orientation = QuaternionFromMatrix(look);
    camera.SetPosition(car->GetPosition() + vzVec3{0, 250, 0});
    const vzVec3 ground{car->GetPosition().x, 0.0f, car->GetPosition().z};
    // In the cone 40 (where it meets the road, just past the car seen from above), 60 and 120
    // ahead; beside it (the cone is 45 degrees wide: 25 to each side 60 ahead); behind the car.
    const vzVec3 near = ground + vzVec3{0, 0, -40}, ahead = ground + vzVec3{0, 0, -60},
                 farAhead = ground + vzVec3{0, 0, -120}, beside = ground + vzVec3{45, 0, -60},
                 behind = ground + vzVec3{0, 0, 60};
    const bool night = *GetParam() != u'\0';

    car->lightsOn = 0;
    game->world.Step(1.0f / 75.0f);
    ASSERT_EQ(car->headlight->on, 0);
    Draw();
    const int darkNear = Brightness(near), darkAhead = Brightness(ahead), darkFar = Brightness(farAhead), darkBeside = Brightness(beside),
              darkBehind = Brightness(behind);
    EXPECT_GT(darkAhead, 0) << "the street itself";


    car->lightsOn = 1;
    game->world.Step(1.0f / 75.0f);
    ASSERT_EQ(car->headlight->on, 1);
    for (int32_t detail : {1, 2}) {
        SCOPED_TRACE(detail);
        CarLightDetail() = detail;
        const int32_t draws = car->headlight->draws;
        Draw();
        EXPECT_GT(car->headlight->draws, draws);
        if (night) {
            EXPECT_GT(Brightness(ahead), darkAhead + 150) << "the lit cone on the road ahead";
            EXPECT_GT(Brightness(farAhead), darkFar + 100) << "the lit cone farther on";
        } else {
            EXPECT_GT(Brightness(near), darkNear + 30) << "the pool of light before the car";
            EXPECT_LT(Brightness(near), darkNear + 150) << "the pool glares";
            EXPECT_LE(std::abs(Brightness(farAhead) - darkFar), 6) << "the light reaches far by day";
        }
        EXPECT_LE(std::abs(Brightness(beside) - darkBeside), 6) << "nothing beside the cone";
        EXPECT_LE(std::abs(Brightness(behind) - darkBehind), 6) << "nothing behind the car";
    }
    // Without the projector's detail setting there is no beam, nor with the lights off.
    CarLightDetail() = 0;
    Draw();
    EXPECT_LE(std::abs(Brightness(near) - darkNear), 6);
    EXPECT_LE(std::abs(Brightness(ahead) - darkAhead), 6);
    CarLightDetail() = 2;
    car->lightsOn = 0;
    game->world.Step(1.0f / 75.0f);
    Draw();
    EXPECT_LE(std::abs(Brightness(near) - darkNear), 6);
    EXPECT_LE(std::abs(Brightness(ahead) - darkAhead), 6);
    game->container->Delete(car);
}

INSTANTIATE_TEST_SUITE_P(Skies, HeadlightPixels, ::testing::Values(u"", u"Night"),
                         [](const auto& info) { return *info.param == u'\0' ? "CityLights" : "NightSky"; });

}  // namespace
