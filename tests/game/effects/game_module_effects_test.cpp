// The running game's effects through the real driver: the game module makes the spark and
// car-shadow renderers and the view ray, its first loading step the lens flare, and after the
// demo city has loaded a car shadow, a skid mark, a speed trail and sparks draw in the game's
// passes.
#include <gtest/gtest.h>

#include "game/effects/car_shadow.h"
#include "game/effects/game_effects.h"
#include "game/effects/lens_flare.h"
#include "game/effects/skid_marks.h"
#include "game/effects/sparks.h"
#include "game/effects/speed_trail.h"
#include "game/effects/view_ray.h"
#include "game/world/game_mlp.h"
#include "tests/game/effects/effect_device.h"

namespace {

class GameModuleEffectsTest : public effecttest::GameDeviceTest<> {
protected:
    void SetUp() override {
        GameDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        camera.SetPosition({0, 0, 40});
        camera.Update();
    }
    void Draw() { DrawGame(vzColour{0.5f, 0.5f, 0.5f, 1}); }
};

TEST_F(GameModuleEffectsTest, GameMakesTheRenderersTheViewRayAndAtItsFirstStepTheLensFlare) {
    ASSERT_NE(SparkRenderer(), nullptr);
    ASSERT_NE(CarShadowRenderer(), nullptr);
    ASSERT_NE(ViewRay(), nullptr);
    EXPECT_EQ(SparkRenderer()->scene, game->container.get());
    EXPECT_EQ(CarShadowRenderer()->scene, game->container.get());
    EXPECT_EQ(ViewRay()->scene, nullptr) << "the ray stays outside the container";
    EXPECT_EQ(LensFlare(), nullptr);
    LoadCity();
    ASSERT_NE(LensFlare(), nullptr);
    EXPECT_EQ(LensFlare()->scene, game->container.get());
    vzLensFlare* flare = LensFlare();
    LoadCity();  // a second level load keeps the one flare
    EXPECT_EQ(LensFlare(), flare);

    game.reset();
    EXPECT_EQ(SparkRenderer(), nullptr);
    EXPECT_EQ(CarShadowRenderer(), nullptr);
    EXPECT_EQ(ViewRay(), nullptr);
    EXPECT_EQ(LensFlare(), nullptr);
}

TEST_F(GameModuleEffectsTest, ShadowSkidMarkTrailAndSparksDrawInTheDemoCity) {
    LoadCity();
    // Looking down -z from z = 40: world +x shows on the left of the image.
    const vzVec3 shadowAt{15, 10, 0}, skidAt{-15, 10, 0}, trailAt{15, -12, 0}, sparksAt{-15, -12, 0};
    const vzVec3 corners[4] = {shadowAt + vzVec3{-5, 5, 0}, shadowAt + vzVec3{-5, -5, 0}, shadowAt + vzVec3{5, 5, 0},
                               shadowAt + vzVec3{5, -5, 0}};
    CarShadowRenderer()->AddQuad(corners);
    vzSkidMarks* skid = AcquireSkidMarks();
    for (float y = 0; y <= 20; y += 4) skid->AddSegment({-15, y, 0}, {0, 1, 0}, {0, 0, 1}, 0.0f);
    vzSpeedTrail* trail = AcquireSpeedTrail();
    trail->AddRing({8, -12, 0}, {1, 0, 0}, 2.0f, 1.0f);
    trail->AddRing({22, -12, 0}, {1, 0, 0}, 2.0f, 1.0f);
    const float plane[4] = {0, -1, 0, 1000};
    AddSparks({-22, -12, 0}, 1.0f, 1.0f, {600, 0, 0}, plane);
    SparkRenderer()->streaks[0].points.push_back({{-8, -12, 0}, {1, 0, 0}, 0.25f});
    SparkRenderer()->streaks[0].bounds = vzBox{{-15, -12, 0}, {7, 1, 1}};
    float dt = 0.05f;
    trail->Update(&dt);

    Draw();
    EXPECT_NEAR(Green({0, 25, 0}), 128, 2) << "untouched ground";
    EXPECT_LT(Green(shadowAt), 100) << "car shadow";
    EXPECT_LT(Green(skidAt), 100) << "skid mark";
    EXPECT_GT(Green(trailAt), 140) << "speed trail";
    EXPECT_GT(Green(sparksAt), 140) << "sparks";
    ReleaseSkidMarks(skid);
    ReleaseSpeedTrail(trail);
}

TEST_F(GameModuleEffectsTest, TheViewRayMeetsTheCitysDynamicObjectsWhenAsked) {
    LoadCity();
    vzViewRay* ray = ViewRay();
    ASSERT_NE(ray, nullptr);
    ASSERT_EQ(ray->dynamicObjects, nullptr) << "the world's own space is used";
    // Along the street toward the crate at (-250, 0, -80), 40 ahead; the dynamic space meets
    // only what is near the game's camera, which stands at the ray's start.
    camera.SetPosition({-250.0f, 3.0f, -40.0f});
    camera.Update();
    game->world.camera = &camera;
    ray->ray.Set({-250.0f, 3.0f, -40.0f}, {0.0f, 0.0f, -1.0f});
    ray->Cast(false, 100.0f);
    const float staticHit = ray->hitDistance;
    ASSERT_TRUE(ray->Cast(true, 100.0f));
    EXPECT_LT(ray->hitDistance, staticHit);
    EXPECT_GT(ray->hitPoint.z, -80.0f);
    EXPECT_LT(ray->hitPoint.z, -70.0f);
    game->world.camera = nullptr;
}

}  // namespace
