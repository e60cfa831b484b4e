// The car's effects on the real driver: a car driven through its input message lays tyre marks
// while it slides and speed trails while it is fast, a crash throws spark streaks, and a car the
// game camera sees hands its ground quad to the shadow renderer.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/resource_set.h"
#include "engine/d3d9/d3d9_video.h"
#include "engine/d3d9/d3d9_video_testing.h"
#include "engine/main/engine.h"
#include "engine/render/mesh.h"
#include "engine/render/texture_manager.h"
#include "game/effects/car_shadow.h"
#include "game/effects/skid_marks.h"
#include "game/effects/sparks.h"
#include "game/effects/speed_trail.h"
#include "game/vehicles/car_payloads.h"
#include "game/world/entity_camera.h"
#include "platform/win32/window.h"
#include "tests/game/vehicles/car_fixture.h"
#include "tests/game/vehicles/car_video_fixture.h"
#include "tests/support/demo_data.h"
#include "tests/support/headless_window.h"
#include "tests/support/video_device.h"

namespace {

class CarEffectsTest : public cartest::CarVideoTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(StartVideo());
        testsupport::AddFolderOnce(TextureResources(), u"Textures");
        // The game's effects are made with the engine's video driver.
        Engine().video = &video;
        CarTest::SetUp();
    }
    void TearDown() override {
        CarTest::TearDown();
        Engine().video = nullptr;
        SetMeshVideo(nullptr);
    }

    // One step driven as a player's car is: the controls arrive in the car's input message.
    void DriveByInput(vzCar* car, float throttle, float steering, float handbrake, bool boost = false) {
        const int32_t gear = car->gear > 0 ? car->ChooseGear(0.1f) : 1;
        const vzCarInputRecord r{throttle, 0.0f, steering, handbrake, gear, boost ? kCarInputBoost : 0};
        uint8_t wire[kCarInputSize];
        EncodeCarInput(r, wire);
        car->HandleMessage(msg::vzCarInput.id, wire, kCarInputSize, 0);
        car->effectsOn = 1;  // as the game camera's visibility test sets it
        game->world.Step(cartest::kStep);
    }
    static float Speed(vzCar* car) { return car->GetVelocity().Length(); }
    // The drawn segments of the tyre marks the car's wheels hold.
    static size_t HeldMarkSegments(vzCar* car) {
        size_t n = 0;
        for (const vzCarWheel& w : car->wheels)
            if (w.skidMarks != nullptr) n += w.skidMarks->Segments().size();
        return n;
    }
};

TEST_F(CarEffectsTest, DrivingHardLeavesTyreMarksTrailsAndSparks) {
    ASSERT_NE(SparkRenderer(), nullptr);
    vzCar* car = AddCar(u"Coupe");
    Run(0.5f);
    ASSERT_FALSE(car->speedTrails.empty());

    // Full throttle and boost straight on: no marks while the tyres grip; past speed 400 a trail
    // streams from every trail point.
    int32_t steps = 0;
    while (Speed(car) < 410.0f && steps++ < 75 * 30) DriveByInput(car, 1.0f, 0.0f, 0.0f, true);
    ASSERT_GE(Speed(car), 410.0f);
    for (int32_t i = 0; i < 5; ++i) DriveByInput(car, 1.0f, 0.0f, 0.0f, true);
    EXPECT_EQ(HeldMarkSegments(car), 0u);
    for (vzSpeedTrail* trail : car->speedTrails) {
        ASSERT_NE(trail, nullptr);
        ASSERT_FALSE(trail->Segments().empty());
        EXPECT_GT(trail->NextIndex(), 0);
    }

    // Turning hard with the handbrake: the sliding wheels lay tyre-mark segments.
    size_t marks = 0;
    for (int32_t i = 0; i < 75; ++i) {
        DriveByInput(car, 1.0f, 1.0f, 1.0f);
        marks = std::max(marks, HeldMarkSegments(car));
    }
    EXPECT_GT(marks, 0u);

    // Slow again, the trails go back to their pool and keep drawing what they laid.
    for (int32_t i = 0; i < 75 * 4 && Speed(car) > 300.0f; ++i) DriveByInput(car, 0.0f, 0.0f, 1.0f);
    ASSERT_LT(Speed(car), 400.0f);
    DriveByInput(car, 0.0f, 0.0f, 0.0f);
    for (vzSpeedTrail* trail : car->speedTrails) EXPECT_EQ(trail, nullptr);
    EXPECT_GE(SpeedTrailPool().Returned().size(), 2u);

    // Straight into a wall: the crash throws spark streaks.
    // A wall ahead, across the road.
    auto wall = std::make_unique<vzGeomBox>(vzVec3{4000.0f, 60.0f, 10.0f});
    wall->SetCategoryBits(1);
    wall->SetCollideBits(0);
    wall->SetPosition({0.0f, 60.0f, car->GetPosition().z - 700.0f});
    wall->AddToSpace(&game->world.physics);
    SparkRenderer()->streaks.clear();
    size_t sparks = 0;
    const float healthBefore = car->health;
    for (int32_t i = 0; i < 75 * 10 && car->health == healthBefore; ++i) {
        DriveByInput(car, 1.0f, 0.0f, 0.0f);
        sparks = std::max(sparks, SparkRenderer()->streaks.size());
    }
    for (int32_t i = 0; i < 10; ++i) {
        DriveByInput(car, 0.0f, 0.0f, 0.0f);
        sparks = std::max(sparks, SparkRenderer()->streaks.size());
    }
    EXPECT_LT(car->health, healthBefore);
    EXPECT_GT(sparks, 0u);
    car->chassisBox->RemoveFromSpace();
    wall->RemoveFromSpace();
}

TEST_F(CarEffectsTest, TheSeenCarHandsItsGroundQuadToTheShadow) {
    vzCarShadow* shadow = CarShadowRenderer();
    ASSERT_NE(shadow, nullptr);
    vzEntityCamera camera;
    game->camera = &camera;
    camera.SetPosition({0.0f, 30.0f, 300.0f});
    camera.vzCamera::Update();
    vzCar* car = AddCar(u"Coupe");
    Run(1.0f);
    float dt = 0.0f;
    shadow->Update(&dt);
    carmsg::VisTest test;
    test.camera = &camera;
    car->HandleMessage(msg::vzVisTest.id, &test, sizeof(test), 0);
    EXPECT_EQ(test.visible, 1);
    ASSERT_EQ(shadow->QuadCount(), 1);
    ASSERT_NE(shadow->LockedVertices(), nullptr);
    // The corners sit 1 above the ground, outside the chassis box.
    for (int32_t i = 0; i < 4; ++i) {
        const vzVec3 c = shadow->LockedVertices()[i].position;
        EXPECT_NEAR(c.y, 1.25f, 1.0f);
        EXPECT_GT(std::fabs(c.x), car->definition->boxHalfExtents.x);
        EXPECT_GT(std::fabs(c.z), car->definition->boxHalfExtents.z * 0.9f);
    }
    // Another camera lays no quad.
    vzCamera other;
    other.SetPosition({0.0f, 30.0f, -300.0f});
    other.Update();
    test.camera = &other;
    car->HandleMessage(msg::vzVisTest.id, &test, sizeof(test), 0);
    EXPECT_EQ(shadow->QuadCount(), 1);
    game->camera = nullptr;
}

}  // namespace
