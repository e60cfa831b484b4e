// How the car shows itself: model choice by damage, visibility with the shadow quad and the
// in-car view, light flares, the wheel matrices, the name tag and the projector's detail levels.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "game/vehicles/car_light.h"
#include "game/vehicles/car_payloads.h"
#include "game/world/entity_camera.h"
#include "tests/game/vehicles/car_fixture.h"

namespace {

using cartest::CarTest;

TEST_F(CarTest, ModelFollowsHealthAndGhost) {
    vzCar* car = AddCar(u"Coupe");
    struct Case {
        float health;
        bool ghost;
        int32_t model;  // -1: the wreck
    };
    for (const Case& c : {Case{2000.0f, false, 0}, Case{1501.0f, false, 0}, Case{1500.0f, false, 1},
                          Case{0.0f, false, -1}, Case{0.0f, true, 1}}) {
        car->health = c.health;
        car->ghost = c.ghost ? 1 : 0;
        vzModelInstance* expected = c.model < 0 ? car->wreckModel : car->chassisModels[static_cast<size_t>(c.model)];
        EXPECT_EQ(car->ModelToDraw(), expected) << c.health << " " << c.ghost;
    }
}

class CarViewTest : public CarTest {
protected:
    void SetUp() override {
        CarTest::SetUp();
        game->camera = &camera;
        // The engine's camera looks along -z with the identity rotation.
        camera.SetPosition({0.0f, 30.0f, 300.0f});
        camera.vzCamera::Update();
    }
    void TearDown() override {
        game->camera = nullptr;
        CarTest::TearDown();
    }
    // Asks the car with the camera; returns the visible byte.
    static int32_t Ask(vzCar* car, vzCamera* asking) {
        carmsg::VisTest test;
        test.camera = asking;
        car->HandleMessage(msg::vzVisTest.id, &test, sizeof(test), 0);
        return test.visible;
    }

    vzEntityCamera camera;
};

TEST_F(CarViewTest, VisibilityShadowQuadAndEffects) {
    std::vector<std::array<vzVec3, 4>> quads;
    CarHooks().addShadowQuad = [&quads](const vzVec3 corners[4]) {
        quads.push_back({corners[0], corners[1], corners[2], corners[3]});
    };
    vzCar* car = AddCar(u"Coupe");
    Run(1.0f);
    EXPECT_EQ(Ask(car, &camera), 1);
    EXPECT_EQ(car->effectsOn, 1);
    ASSERT_EQ(quads.size(), 1u);
    // The corners sit 1 above the ground, outside the chassis box.
    for (const vzVec3& c : quads[0]) {
        EXPECT_NEAR(c.y, 1.25f, 1.0f);
        EXPECT_GT(std::fabs(c.x), car->definition->boxHalfExtents.x);
        EXPECT_GT(std::fabs(c.z), car->definition->boxHalfExtents.z * 0.9f);
    }
    // Flares are placed on the undamaged car.
    EXPECT_TRUE(car->headlightFlares[0].visible);
    // Another camera leaves the effects flag and lays no quad.
    vzCamera other;
    other.SetPosition({0.0f, 30.0f, 300.0f});
    other.Update();
    car->effectsOn = 0;
    EXPECT_EQ(Ask(car, &other), 1);
    EXPECT_EQ(car->effectsOn, 0);
    EXPECT_EQ(quads.size(), 1u);
    // Too far, behind the camera, hidden: not visible.
    other.SetPosition({0.0f, 30.0f, 4000.0f});
    other.Update();
    EXPECT_EQ(Ask(car, &other), 0);
    other.SetPosition({0.0f, 30.0f, -300.0f});
    other.Update();
    EXPECT_EQ(Ask(car, &other), 0);
    car->hidden = 1;
    EXPECT_EQ(Ask(car, &camera), 0);
    EXPECT_EQ(car->effectsOn, 0);
    car->hidden = 0;
    // Seen from its own bumper, the followed car is not drawn and makes no effects.
    camera.target = car->id;
    camera.mode = 2;
    EXPECT_EQ(Ask(car, &camera), 0);
    EXPECT_EQ(car->effectsOn, 0);
    camera.mode = 0;
    EXPECT_EQ(Ask(car, &camera), 1);
    // A damaged car shows no flares.
    car->currentModel = car->chassisModels[1];
    Ask(car, &camera);
    EXPECT_FALSE(car->headlightFlares[0].visible);
}

TEST_F(CarViewTest, FlaresRampAndTheFollowingCameraWidens) {
    vzCar* car = AddCar(u"Coupe");
    ASSERT_FALSE(car->reverseLightFlares.empty());
    car->gear = -1;
    car->UpdateFlares(0.05f);
    EXPECT_FLOAT_EQ(car->reverseLightFlares[0].intensity, 0.5f);
    car->gear = 1;
    car->UpdateFlares(0.05f);
    EXPECT_FLOAT_EQ(car->reverseLightFlares[0].intensity, 0.25f);
    car->lightsOn = 0;
    car->headlightFlares[0].intensity = 1.0f;
    car->UpdateFlares(0.1f);
    EXPECT_FLOAT_EQ(car->headlightFlares[0].intensity, 0.5f);
    // The brake lights glow at 0.75 at least.
    car->brakeGlow = 0.0f;
    car->brake = 0.0f;
    car->UpdateFlares(0.1f);
    EXPECT_NEAR(car->brakeGlow, 0.15f, 1e-5f);
    // The followed car sets the camera's field of view by speed.
    camera.target = car->id;
    camera.fov = 0.0f;
    Run(cartest::kStep);
    EXPECT_NEAR(camera.fov, Lerp(0.0f, 40.0f * 3.14159265f / 180.0f, 2.0f * cartest::kStep), 1e-3f);
    camera.mode = 10;
    Run(cartest::kStep);
    EXPECT_NEAR(camera.fov, 75.0f * 3.14159265f / 180.0f, 1e-5f);
}

TEST_F(CarTest, WheelMatricesNameTagsAndLightDetail) {
    vzCar* car = AddCar(u"Coupe");
    vzMatrix m;
    car->wheels[2].shownOffset = 0.5f;
    car->WheelMatrix(m, 2);
    const vzVec3& mount = car->wheels[2].mount;
    EXPECT_NEAR(m.m[3][0], mount.x, 1e-5f);
    EXPECT_NEAR(m.m[3][1], mount.y + 0.5f, 1e-5f);
    EXPECT_NEAR(m.m[3][2], mount.z, 1e-5f);

    EXPECT_FLOAT_EQ(NameTagAlpha(1000.0f), 1.0f);
    EXPECT_FLOAT_EQ(NameTagAlpha(1750.0f), 0.5f);
    EXPECT_FLOAT_EQ(NameTagAlpha(2000.0f), 0.0f);

    vzCarLight light(car);
    light.on = 1;
    vzRenderInfo info;
    info.pass = 6;
    struct Case {
        int32_t detail;
        bool local, draws, shadow;
    };
    for (const Case& c : {Case{0, true, false, false}, Case{1, false, false, false}, Case{1, true, true, false},
                          Case{2, true, true, true}, Case{3, false, true, true}}) {
        CarLightDetail() = c.detail;
        CarHooks().isLocalPlayerCar = [&c](const vzCar*) { return c.local; };
        bool shadow = false;
        EXPECT_EQ(light.Draws(info, shadow), c.draws) << c.detail << c.local;
        EXPECT_EQ(shadow, c.shadow) << c.detail << c.local;
    }
    info.pass = 5;
    bool shadow = false;
    EXPECT_FALSE(light.Draws(info, shadow));
    CarLightDetail() = 1;
    // The projector follows the headlights and is off once the car is damaged.
    light.Follow();
    EXPECT_EQ(light.on, 1);
    car->currentModel = car->chassisModels[1];
    light.Follow();
    EXPECT_EQ(light.on, 0);
}

}  // namespace
