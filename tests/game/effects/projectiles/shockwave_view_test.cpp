// A blast beside the player's car in the demo city, seen from the chase camera through the real
// driver (headless GL): the shock wave's rings are a faint wave that widens and fades, not solid
// discs. At every size of the wave the rings touch only a small share of the picture, and only
// faintly; the car next to the blast stays in sight. Set QZ_SHOT_DIR to keep the pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/render/model_instance.h"
#include "game/effects/explosion.h"
#include "game/effects/explosion_maker.h"
#include "game/vehicles/car.h"
#include "game/vehicles/vehicle_def.h"
#include "game/world/sky.h"
#include "tests/game/effects/effect_device.h"
#include "tests/support/screen_checks.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr vzColour kSky{0.55f, 0.6f, 0.7f, 1.0f};

// The player's Coupe (62 long, 24 wide) on the west street, facing north (+z, half a turn from a
// car's forward -z), and its near chase camera: 93 behind and 22 above the point of the road the
// car stands on (the car's origin stands above the road there), looking at a point 8 above that
// point.
constexpr vzVec3 kCarAt{-200.0f, 0.0f, -400.0f};
constexpr vzVec3 kEye{-200.0f, 22.0f, -493.0f};
constexpr vzVec3 kLookAt{-200.0f, 8.0f, -400.0f};

// The largest difference of the three colour channels.
int Change(int32_t a, int32_t b) {
    int most = 0;
    for (int shift : {0, 8, 16}) most = std::max(most, std::abs(((a >> shift) & 0xFF) - ((b >> shift) & 0xFF)));
    return most;
}

class ShockwaveView : public effecttest::GameDeviceTest<vzCamera, kWidth, kHeight> {
protected:
    void SetUp() override {
        GameDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        LoadCars();
        LoadCity();
        if (HasFatalFailure()) return;
        ReplaceWorldSky(new vzSky(u"Skies\\Orange1"));  // the story's evening sky and its light
        camera.SetFOV(75.0f * 3.14159265f / 180.0f);
        Aim(kEye, kLookAt);
    }
    void TearDown() override {
        if (car != nullptr && game && game->container) game->container->Delete(car);
        GameDeviceTest::TearDown();
    }

    void AddCar() {
        const vzVehicleDef* coupe = VehicleDefAt(FindVehicleDef(u"Coupe", false));
        ASSERT_NE(coupe, nullptr);
        car = vzCar::Create(coupe, 0);
        ASSERT_NE(car, nullptr);
        car->AddToGame(kCarAt, {0.0f, 1.0f, 0.0f, 0.0f}, {}, 0);
    }

    // Every pass of the game from the chase camera, lit by the sky as a frame of the game is.
    std::vector<int32_t> Picture() {
        DrawFrame(kSky);
        EXPECT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight));
        return pixels;
    }
    // The same picture without the shock-wave rings (everything else of the blast stays).
    std::vector<int32_t> PictureWithoutRings() {
        vzModelInstance* rings = ShockwaveModel();
        EXPECT_NE(rings, nullptr);
        if (rings == nullptr) return {};
        for (vzMeshNode& node : rings->nodes) node.hidden = true;
        std::vector<int32_t> picture = Picture();
        for (vzMeshNode& node : rings->nodes) node.hidden = false;
        return picture;
    }

    vzCar* car = nullptr;
};

TEST_F(ShockwaveView, ABlastBesideTheCarShowsAFaintWaveAndLeavesTheCarInSight) {
    const std::vector<int32_t> street = Picture();
    AddCar();
    const std::vector<int32_t> withCar = Picture();
    testsupport::SavePixelsIfAsked(withCar, kWidth, kHeight, "shockwave_car");
    // Where the car shows: the pixels it changed.
    std::vector<size_t> carPixels;
    for (size_t i = 0; i < withCar.size(); ++i)
        if (Change(withCar[i], street[i]) > 40) carPixels.push_back(i);
    ASSERT_GT(carPixels.size(), 400u) << "the car is in the middle of the picture";

    struct Blast {
        const char* name;
        vzVec3 at;
        vzVec3 direction;  // the rings lie across it
    };
    // On the road at the car's left front wheel: rings flat on the street. A rocket that hits a
    // wall or a car beside the player: rings standing up, facing back along the street toward the
    // camera.
    for (const Blast& blast : {Blast{"flat", {-228.0f, 2.0f, -385.0f}, {0.0f, 1.0f, 0.0f}},
                               Blast{"standing", {-230.0f, 10.0f, -390.0f}, {0.0f, 0.0f, -1.0f}}}) {
        SCOPED_TRACE(blast.name);
        CreateExplosion(nullptr, blast.at, blast.direction, kExplosionRocket, 0, 0);
        ASSERT_FALSE(LiveExplosions().empty());
        vzExplosion* explosion = LiveExplosions().back();
        // The wave from just after the blast until it has nearly faded (the visual radius from
        // 15 grows to 200 within a second; the rings end at 0.7 of it).
        float age = 0.0f;
        for (float at : {0.05f, 0.2f, 0.45f, 0.8f}) {
            float dt = at - age;
            age = at;
            explosion->HandleMessage(msg::vzUpdate.id, &dt, sizeof(dt), 0);
            ASSERT_EQ(LiveExplosions().back(), explosion);
            const std::string name = std::string("shockwave_") + blast.name + "_" + std::to_string(int(at * 100));
            const std::vector<int32_t> seen = Picture();
            const std::vector<int32_t> withoutRings = PictureWithoutRings();
            testsupport::SavePixelsIfAsked(seen, kWidth, kHeight, name);
            int touched = 0, strongest = 0;
            for (size_t i = 0; i < seen.size(); ++i) {
                const int change = Change(seen[i], withoutRings[i]);
                strongest = std::max(strongest, change);
                if (change > 12) ++touched;
            }
            // Faint: no pixel of the picture changes by more than a third of the scale, and the
            // rings touch at most a tenth of the picture noticeably.
            EXPECT_LE(strongest, 85) << "at " << at << " s";
            EXPECT_LE(touched, kWidth * kHeight / 10) << "at " << at << " s";
            // The car stays in sight: nearly all of its pixels keep their colour under the rings.
            int hidden = 0;
            for (size_t i : carPixels)
                if (Change(seen[i], withoutRings[i]) > 40) ++hidden;
            EXPECT_LE(hidden, static_cast<int>(carPixels.size()) / 20) << "at " << at << " s";
        }
        // Its radius past 200: the blast is over and leaves the scene.
        float rest = 1.0f;
        explosion->HandleMessage(msg::vzUpdate.id, &rest, sizeof(rest), 0);
        EXPECT_TRUE(LiveExplosions().empty());
    }
}

}  // namespace
