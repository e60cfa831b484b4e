// vzCarShadow: one lock and one draw per frame for all the cars' quads, through the real driver.
#include "game/effects/car_shadow.h"

#include <gtest/gtest.h>

#include "engine/render/model_instance.h"
#include "tests/game/effects/effect_device.h"

namespace {

using effecttest::EffectDeviceTest;

class CarShadowTest : public EffectDeviceTest {
protected:
    // A square shadow of the half size about the centre, in the plane z = 0.
    static void Square(vzCarShadow& shadow, const vzVec3& c, float h) {
        const vzVec3 corners[4] = {c + vzVec3{-h, h, 0}, c + vzVec3{-h, -h, 0}, c + vzVec3{h, h, 0},
                                   c + vzVec3{h, -h, 0}};
        shadow.AddQuad(corners);
    }
};

TEST_F(CarShadowTest, AllQuadsOfAFrameGoInOneDrawInTheShadersPassOnly) {
    vzCarShadow shadow(&video, &block);
    EXPECT_EQ(CarShadowRenderer(), &shadow);
    Square(shadow, {-5, 0, 0}, 3);
    Square(shadow, {5, 0, 0}, 3);
    EXPECT_EQ(shadow.QuadCount(), 2);
    // (The driver counts each frame from its BeginScene.)
    Frame(vzColour{0.5f, 0.5f, 0.5f, 1}, [&] { RenderPasses(shadow); });
    EXPECT_FALSE(shadow.IsLocked());
    EXPECT_EQ(video.stats.drawCalls, 1);
    EXPECT_EQ(video.stats.primitives, 4);  // 12 indices
    EXPECT_EQ(video.stats.vertices, 8);

    // An update clears the quads: the next frame without cars locks nothing and draws nothing.
    Step(shadow, 1.0f / 75.0f);
    Frame(vzColour{0.5f, 0.5f, 0.5f, 1}, [&] { RenderPasses(shadow); });
    EXPECT_FALSE(shadow.IsLocked());
    EXPECT_EQ(video.stats.drawCalls, 0);
}

TEST_F(CarShadowTest, UpdateWithoutRenderRestartsTheHeldLockAndExtraQuadsAreDropped) {
    vzCarShadow shadow(&video, &block);
    Square(shadow, {0, 0, 0}, 1);
    Square(shadow, {0, 0, 0}, 1);
    Step(shadow, 0.01f);
    EXPECT_TRUE(shadow.IsLocked());
    EXPECT_EQ(shadow.QuadCount(), 0);
    Square(shadow, {0, 0, 0}, 1);
    EXPECT_EQ(shadow.QuadCount(), 1);  // from vertex 0 of the lock it still holds
    for (int i = 0; i < 100; ++i) Square(shadow, {0, 0, 0}, 1);
    EXPECT_EQ(shadow.QuadCount(), vzCarShadow::kQuadsPerLock);
    Frame(vzColour{0, 0, 0, 1}, [&] { RenderPasses(shadow); });
    EXPECT_EQ(video.stats.vertices, 4 * vzCarShadow::kQuadsPerLock);
}

TEST_F(CarShadowTest, ShadowDarkensTheGroundUnderABox) {
    vzCarShadow shadow(&video, &block);
    vzModelInstance box(u"Models\\UnitBox.VZM", u"");
    box.SetParent(&block);
    Square(shadow, {0, 0, 0}, 6);
    vzMatrix boxWorld;
    boxWorld.Scale(vzVec3{4, 4, 4});
    boxWorld.Translate(vzVec3{0, 0, 2});
    Frame(vzColour{0.5f, 0.5f, 0.5f, 1}, [&] {
        for (int32_t pass = 0; pass < 32; ++pass) {
            if (box.Update(0) & (1u << pass)) box.Draw(boxWorld, pass, 0);
            vzRenderInfo info = Info(pass);
            shadow.Render(&info);
        }
    });
    const vzIntPoint centre = PixelOf({0, 0, 0});
    const vzIntPoint rim = PixelOf({5, 0, 0});  // beside the box, inside the shadow
    const vzIntPoint far = PixelOf({12, 12, 0});
    const int ground = Green(far.x, far.y);
    EXPECT_NEAR(ground, 128, 2);
    EXPECT_LT(Green(rim.x, rim.y), ground - 40) << "the shadow darkens the ground beside the box";
    EXPECT_NE(At(centre.x, centre.y), At(rim.x, rim.y)) << "the box is drawn over its shadow";
}

}  // namespace
