// vzLensFlare: the fade rates, the pass it acts in, the occlusion query through the real driver
// and which sprites are drawn for a sun on and just off the screen.
#include "game/effects/lens_flare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/main/engine.h"
#include "engine/render/model_instance.h"
#include "engine/ui/sprite_renderer.h"
#include "tests/game/effects/effect_device.h"

namespace {

using effecttest::EffectDeviceTest;

class LensFlareTest : public EffectDeviceTest {
protected:
    void SetUp() override {
        EffectDeviceTest::SetUp();
        sprites = std::make_unique<vzSpriteRenderer>(&video);
        Engine().spriteRenderer = sprites.get();
        box = std::make_unique<vzModelInstance>(u"Models\\UnitBox.VZM", u"");
        box->SetParent(&block);
    }
    void TearDown() override {
        Engine().spriteRenderer = nullptr;
        box.reset();
        sprites.reset();
        EffectDeviceTest::TearDown();
    }
    // The smallest signed distance of the point from the camera's frustum planes.
    float Inside(const vzVec3& p) const {
        float least = 1e30f;
        for (const vzFrustumPlane& plane : camera.frustum.planes)
            least = MinFloat(least, vzVec3::Dot(plane.normal, p) - plane.distance);
        return least;
    }
    void Pass28(vzLensFlare& flare) {
        Frame(vzColour{0, 0, 0, 1}, [&] { RenderPasses(flare, vzLensFlare::kPass, 1); });
    }

    std::unique_ptr<vzSpriteRenderer> sprites;
    std::unique_ptr<vzModelInstance> box;
};

TEST_F(LensFlareTest, FadesOutInAFifthOfASecondAndInInATenth) {
    vzLensFlare flare(&video, box.get());
    const float dt = 0.01f;
    for (int i = 0; i < 10; ++i) Step(flare, dt);
    EXPECT_FLOAT_EQ(flare.fade, 1.0f);
    flare.query.OnResult(true);
    EXPECT_EQ(flare.query.age, vzLensFlare::kPollsBetweenQueries);
    for (int i = 0; i < 10; ++i) Step(flare, dt);
    EXPECT_NEAR(flare.fade, 0.5f, 1e-5f);
    for (int i = 0; i < 10; ++i) Step(flare, dt);
    EXPECT_FLOAT_EQ(flare.fade, 0.0f);
    flare.query.OnResult(false);
    for (int i = 0; i < 5; ++i) Step(flare, dt);
    EXPECT_NEAR(flare.fade, 0.5f, 1e-5f);
}

TEST_F(LensFlareTest, SunInViewIssuesTheQueryInPass28AndDrawsAllSprites) {
    vzLensFlare flare(&video, box.get());
    ASSERT_NE(flare.query.deviceQuery, nullptr) << "the driver gives occlusion queries";
    flare.sunDirection = {0.0f, 0.0f, -1.0f};  // straight ahead: the middle of the screen
    flare.fade = 1.0f;
    Frame(vzColour{0, 0, 0, 1}, [&] {
        for (int32_t pass = 0; pass < 32; ++pass)
            if (pass != vzLensFlare::kPass) RenderPasses(flare, pass, 1);
    });
    EXPECT_EQ(flare.query.issued, 0) << "other passes do nothing";
    EXPECT_EQ(flare.spritesDrawn, 0);
    Pass28(flare);
    EXPECT_EQ(flare.query.issued, 1);
    EXPECT_EQ(flare.spritesDrawn, vzLensFlare::kSprites);
    EXPECT_NE(At(effecttest::kSize / 2, effecttest::kSize / 2), 0u);
    video.PollQueries(true);
    EXPECT_EQ(flare.query.issued, 0);
    EXPECT_EQ(flare.query.age, vzLensFlare::kPollsBetweenQueries);
    Pass28(flare);
    EXPECT_EQ(flare.query.issued, 0) << "no new query until ten polls have passed";
}

TEST_F(LensFlareTest, QueryCountsTheSunBoxUnlessSomethingStandsInFront) {
    // A narrow view, so that the sun's box covers pixels 10000 units away.
    camera.SetFOV(0.01f);
    UpdateCamera();
    vzLensFlare flare(&video, box.get());
    flare.sunDirection = {0.0f, 0.0f, -1.0f};
    Pass28(flare);
    video.PollQueries(true);
    EXPECT_EQ(flare.query.hidden, 0);

    // A wall between the camera and the sun, drawn before the flare's pass.
    vzMatrix wall;
    wall.Scale(vzVec3{100, 100, 1});
    wall.Translate(vzVec3{0, 0, -100});
    for (int i = 0; i < vzLensFlare::kPollsBetweenQueries; ++i) video.PollQueries(false);
    ASSERT_EQ(flare.query.age, 0);
    Frame(vzColour{0, 0, 0, 1}, [&] {
        if (box->Update(0) & 2u) box->Draw(wall, 1, 0);
        vzRenderInfo info = Info(vzLensFlare::kPass);
        flare.Render(&info);
    });
    video.PollQueries(true);
    EXPECT_EQ(flare.query.hidden, 1);
    Step(flare, 0.1f);
    EXPECT_EQ(flare.fade, 0.0f);
}

TEST_F(LensFlareTest, SunJustOffScreenDrawsOnlyTheFirstSprite) {
    vzLensFlare flare(&video, box.get());
    flare.fade = 1.0f;
    // Turn the sun from straight ahead towards the side until it leaves the frustum by less
    // than the margin.
    bool found = false;
    for (float a = 0.5f; a < 1.5f && !found; a += 0.0001f) {
        const vzVec3 dir{std::sin(a), 0.0f, -std::cos(a)};
        const float inside = Inside(camera.Position() + dir * vzLensFlare::kSunDistance);
        if (inside < -1.0f && inside > -vzLensFlare::kFrustumMargin) {
            flare.sunDirection = dir;
            found = true;
        }
    }
    ASSERT_TRUE(found);
    Pass28(flare);
    EXPECT_EQ(flare.spritesDrawn, 1);
    // In the picture: the sun's glow reaches in at the edge, and nothing lies on the line through
    // the middle, where the other sprites would be.
    const int middle = effecttest::kSize / 2;
    EXPECT_EQ(At(middle, middle), 0u);
    const vzVec2 sun = camera.Project(camera.Position() + flare.sunDirection * vzLensFlare::kSunDistance);
    const int edge = sun.x < 0.0f ? 0 : effecttest::kSize - 1;
    EXPECT_NE(At(edge, TruncateToInt(sun.y)), 0u) << "the glow around the sun at " << sun.x << ", " << sun.y;
    EXPECT_EQ(At(effecttest::kSize - 1 - edge, middle), 0u) << "nothing at the opposite edge";

    // Further out, nothing at all.
    flare.sunDirection = {1.0f, 0.0f, 0.0f};
    Pass28(flare);
    EXPECT_EQ(flare.spritesDrawn, 0);
    EXPECT_EQ(std::count_if(pixels.begin(), pixels.end(), [](int32_t p) { return (p & 0xFFFFFF) != 0; }), 0);
}

TEST_F(LensFlareTest, WithoutADeviceQueryThereIsNoFlare) {
    vzLensFlare flare(&video, box.get());
    video.ReleaseQuery(&flare.query);
    ASSERT_EQ(flare.query.deviceQuery, nullptr);
    flare.sunDirection = {0.0f, 0.0f, -1.0f};
    flare.fade = 1.0f;
    Pass28(flare);
    EXPECT_EQ(flare.spritesDrawn, 0);
    EXPECT_EQ(At(effecttest::kSize / 2, effecttest::kSize / 2), 0u);
}

}  // namespace
