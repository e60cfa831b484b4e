// How the car shows itself: model choice by damage, visibility and the in-car view, light flares, the wheel matrices, the name tag and the projector's detail levels.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>

#include "game/effects/game_effects.h"
#include "game/effects/particles.h"
#include "game/vehicles/car_light.h"
#include "game/vehicles/car_payloads.h"
#include "game/world/entity_camera.h"
#include "tests/game/vehicles/car_fixture.h"
#include "tests/game/world/world_fake_video.h"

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

TEST_F(CarViewTest, VisibilityAndEffects) {
    vzCar* car = AddCar(u"Coupe");
    Run(1.0f);
    EXPECT_EQ(Ask(car, &camera), 1);
    EXPECT_EQ(car->effectsOn, 1);
    EXPECT_EQ(car->mainCameraVisible, 1);
    // Flares are placed on the undamaged car.
    EXPECT_TRUE(car->headlightFlares[0].visible);
    // Another camera leaves the effects flag.
    vzCamera other;
    other.SetPosition({0.0f, 30.0f, 300.0f});
    other.Update();
    car->effectsOn = 0;
    car->mainCameraVisible = 0;
    EXPECT_EQ(Ask(car, &other), 1);
    EXPECT_EQ(car->effectsOn, 0);
    EXPECT_EQ(car->mainCameraVisible, 0);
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
    EXPECT_EQ(car->mainCameraVisible, 0);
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

// The driver's door swings open and shut once while the car fades in, and again over the time a
// passenger takes to get in or out; a bad length leaves the door shut.
TEST_F(CarTest, DoorSwingsForTheFadeAndForAPassenger) {
    vzCar* car = AddCar(u"Coupe");
    car->fade = 0.5f;
    EXPECT_NEAR(car->DoorSwing(), 1.0f, 1e-5f);
    Run(1.0f);
    EXPECT_NEAR(car->DoorSwing(), 0.0f, 1e-5f);

    car->SetPassenger(42, 0.8f);
    EXPECT_EQ(car->passenger, 42);
    EXPECT_NEAR(car->DoorSwing(), 0.0f, 1e-5f);
    Run(0.4f);
    EXPECT_NEAR(car->passengerDoorTime, 0.4f, 0.02f);
    EXPECT_GT(car->DoorSwing(), 0.99f);
    Run(0.6f);
    EXPECT_FLOAT_EQ(car->passengerDoorTime, 0.8f) << "the door time stops at the length";
    EXPECT_NEAR(car->DoorSwing(), 0.0f, 1e-5f);

    for (float bad : {-1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        car->SetPassenger(0, bad);
        EXPECT_EQ(car->passengerDoorLength, 0.0f) << bad;
        Run(0.1f);
        EXPECT_NEAR(car->DoorSwing(), 0.0f, 1e-5f) << bad;
    }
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

TEST_F(CarViewTest, FlaresAreHaloParticlesWhileTheCarIsInTheGame) {
    ASSERT_EQ(HaloGroups().size(), std::size(kHaloTextures));
    vzParticleGroupImpl* white = HaloGroups()[0];  // head and reversing lights
    vzParticleGroupImpl* red = HaloGroups()[3];  // brake lights
    vzCar* car = AddCar(u"Coupe");
    Run(0.5f);
    ASSERT_FALSE(car->headlightFlares.empty());
    ASSERT_FALSE(car->rearLightFlares.empty());
    const size_t flares = car->headlightFlares.size() + car->reverseLightFlares.size();
    EXPECT_EQ(white->Live().size(), flares);
    EXPECT_EQ(red->Live().size(), car->rearLightFlares.size());
    vzParticle* head = car->headlightFlares[0].particle;
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(car->headlightFlares[0].group, white);
    EXPECT_EQ(car->rearLightFlares[0].group, red);
    // Unseen, the halo is not drawn; the game camera's look places it for one frame.
    EXPECT_EQ(head->flags & vzParticle::FlagVisible, 0);
    carmsg::VisTest test;
    test.camera = &camera;
    car->HandleMessage(msg::vzVisTest.id, &test, sizeof(test), 0);
    ASSERT_EQ(test.visible, 1);
    EXPECT_NE(head->flags & vzParticle::FlagVisible, 0);
    EXPECT_NE(head->flags & vzParticle::FlagDrawOnce, 0);
    EXPECT_EQ(head->position, car->headlightFlares[0].position);
    // The light's intensity is the halo's glow, its size the sprite's.
    car->lightsOn = 1;
    car->headlightFlares[0].intensity = 0.0f;
    car->UpdateFlares(0.05f);
    EXPECT_FLOAT_EQ(head->colour.r, 0.5f);
    EXPECT_FLOAT_EQ(head->colour.a, 0.5f);
    ASSERT_EQ(head->quads.size(), 1u);
    EXPECT_FLOAT_EQ(head->quads[0].w, car->headlightFlares[0].size);
    EXPECT_FLOAT_EQ(head->quads[0].x0, -0.5f * car->headlightFlares[0].size);
    // Out of the game, the particles go back to their groups.
    game->container->Delete(car);
    cars.clear();
    EXPECT_TRUE(white->Live().empty());
    EXPECT_TRUE(red->Live().empty());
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
    const vzVec2 tag = NameTagPlace({400.0f, 300.0f}, 60.0f, 14.0f);
    EXPECT_FLOAT_EQ(tag.x, 370.0f);
    EXPECT_FLOAT_EQ(tag.y, 264.0f) << "up by 50, down by the line height";

    vzCarLight light(car);
    light.on = 1;
    vzRenderInfo info;
    info.pass = 6;
    worldfake::Video video;
    video.flags = vzVideo::FlagHardwareFixedFunction;
    Engine().video = &video;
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
    Engine().video = nullptr;
    // The projector follows the headlights and is off once the car is damaged.
    light.Follow();
    EXPECT_EQ(light.on, 1);
    car->currentModel = car->chassisModels[1];
    light.Follow();
    EXPECT_EQ(light.on, 0);
}

// The fake device, noting the render-target textures it makes (the shadow map is one: the lit
// pass samples it).
class TargetVideo : public worldfake::Video {
public:
    vzTexture* CreateTexture(const vzTextureDesc& desc) override {
        if (desc.renderTarget == 0) return worldfake::Video::CreateTexture(desc);
        if (!makeTargets) return nullptr;
        targetDesc = desc;
        return worldfake::Video::CreateTexture(desc);
    }
    vzTexture* CreateRenderTarget(const vzTextureDesc&) override { return nullptr; }
};

// An entity in the light's view: it answers every visibility test and notes each draw with the
// camera, style and render target of the moment.
class LitProbe : public vzObject {
    VZ_CLASS(LitProbe, vzObject, kName)
public:
    static constexpr vzRegName kName = MakeRegName("vzTestLitProbe");
    struct Draw {
        vzCamera* camera;
        uint32_t style;
        vzTexture* target;
    };
    explicit LitProbe(vzVideo* device) : video(device) {
        VZ_ON(msg::vzVisTest, OnVisTest);
        VZ_ON(msg::vzRender, OnRender);
    }
    void OnVisTest(vzVisTestInfo* test, int32_t, uint32_t) {
        test->visible = 1;
        test->renderCall = 1;
    }
    void OnRender(vzRenderInfo* info, int32_t, uint32_t) {
        draws.push_back({info->camera, info->style, video->GetRenderTarget()});
    }
    vzVideo* video;
    std::vector<Draw> draws;
};

TEST_F(CarTest, ProjectorDrawsTheShadowMapThenTheLitWorld) {
    TargetVideo video;
    video.flags = vzVideo::FlagHardwareFixedFunction;
    video.makeTargets = true;
    Engine().video = &video;
    vzCar* car = AddCar(u"Coupe");
    LitProbe probe(&video);
    vzCamera gameCamera;
    {
        vzCarLight light(car);
        light.on = 1;
        CarHooks().isLocalPlayerCar = [](const vzCar*) { return true; };
        vzRenderInfo info;
        info.camera = &gameCamera;
        info.pass = 6;
        info.mask = 1u << 6;
        const uint32_t genShadow = static_cast<uint32_t>(StyleIdFromName(u"GenShadow"));
        const uint32_t lit = static_cast<uint32_t>(StyleIdFromName(u"CarLight"));
        const uint32_t simple = static_cast<uint32_t>(StyleIdFromName(u"CarLightSimple"));

        // Nothing in the light's view (the hidden car does not answer either): no pass at all.
        CarLightDetail() = 2;
        car->hidden = 1;
        light.OnRender(&info, sizeof(info), 0);
        EXPECT_EQ(light.draws, 0);
        EXPECT_TRUE(video.clears.empty());
        car->hidden = 0;

        game->world.grid.AddTestedEntity(&probe);
        light.OnRender(&info, sizeof(info), 0);
        ASSERT_EQ(probe.draws.size(), 2u);
        // The depths from the light into the 512 x 512 map cleared to white ...
        ASSERT_EQ(video.clears.size(), 1u);
        vzTexture* map = video.clears[0].target;
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(video.targetDesc.width, 512);
        EXPECT_EQ(video.clears[0].colour.r, 1.0f);
        EXPECT_EQ(probe.draws[0].camera, &light.lightCamera);
        EXPECT_EQ(probe.draws[0].style, genShadow);
        EXPECT_EQ(probe.draws[0].target, map);
        // ... then the lit world from the game camera into the previous target.
        EXPECT_EQ(probe.draws[1].camera, &gameCamera);
        EXPECT_EQ(probe.draws[1].style, lit);
        EXPECT_EQ(probe.draws[1].target, nullptr);
        EXPECT_EQ(video.target, nullptr);
        EXPECT_EQ(car->hidden, 0);
        EXPECT_NEAR(light.rangeScale, 1.0f / 500.0f, 1e-9f);

        // Without shadow only the simple lit pass.
        probe.draws.clear();
        CarLightDetail() = 1;
        light.OnRender(&info, sizeof(info), 0);
        ASSERT_EQ(probe.draws.size(), 1u);
        EXPECT_EQ(probe.draws[0].style, simple);
        EXPECT_EQ(video.clears.size(), 1u);

        // A device without the shadow capability draws no light.
        probe.draws.clear();
        video.flags = 0;
        light.OnRender(&info, sizeof(info), 0);
        EXPECT_TRUE(probe.draws.empty());
        game->world.grid.RemoveTestedEntity(&probe);
    }
    CarLightDetail() = 1;
    Engine().video = nullptr;
}

}  // namespace
