// vzSparks: streak flight, death and removal, the index budget that keeps the newest streaks,
// and streaks drawn in one draw through the real driver.
#include "game/effects/sparks.h"

#include <gtest/gtest.h>

#include "tests/game/effects/effect_device.h"

namespace {

using effecttest::EffectDeviceTest;

constexpr float kGround[4] = {0.0f, -1.0f, 0.0f, 1000.0f};  // far below: no bounce

class SparksTest : public EffectDeviceTest {
protected:
    // A streak of n points along x at the height y, in the plane z = 0.
    static void Streak(vzSparks& sparks, int n, float y) {
        AddSparks({0, y, 0}, 1.0f, 1.0f, {0, 0, 0}, kGround);
        vzSparks::Streak& s = sparks.streaks.back();
        s.points.clear();
        for (int i = 0; i < n; ++i) s.points.push_back({{-10.0f + 20.0f * i / (n - 1), y, 0}, {1, 0, 0}, 0.25f});
        s.bounds = vzBox{{0, y, 0}, {10, 0.5f, 0.5f}};
    }
};

TEST_F(SparksTest, FirstEmissionFallsFromRestAndAStreakDiesAfterAQuarterSecond) {
    vzSparks sparks(&video, &block);
    EXPECT_EQ(SparkRenderer(), &sparks);
    AddSparks({0, 0, 0}, 1.0f, 1.0f, {0, 0, 0}, kGround);
    ASSERT_EQ(sparks.streaks.size(), 1u);
    Step(sparks, 0.01f);  // below the emission interval: nothing moves
    EXPECT_EQ(sparks.streaks[0].points.size(), 1u);
    Step(sparks, 0.015f);  // timer 0.025
    const vzSparks::Streak& s = sparks.streaks[0];
    EXPECT_NEAR(s.velocity.y, -0.025f * vzSparks::kFall, 1e-3f);
    EXPECT_NEAR(s.head.y, -0.025f * 0.025f * vzSparks::kFall, 1e-4f);
    ASSERT_EQ(s.points.size(), 2u);
    EXPECT_NEAR(s.points[1].direction.y, -1.0f, 1e-6f);

    // Points live 0.25 s, the streak 0.25 s; then its last point fades and it goes.
    const float dt = 0.02f;
    float t = 0.025f;
    while (t < 0.25f - 1e-4f) {
        Step(sparks, dt);
        t += dt;
    }
    ASSERT_EQ(sparks.streaks.size(), 1u);
    EXPECT_LE(sparks.streaks[0].life, 0.0f);
    for (int i = 0; i < 20 && !sparks.streaks.empty(); ++i) Step(sparks, dt);
    EXPECT_TRUE(sparks.streaks.empty());
}

TEST_F(SparksTest, StreakBouncesOffItsPlane) {
    vzSparks sparks(&video, &block);
    const float floor[4] = {0.0f, -1.0f, 0.0f, 0.0f};  // behind it: y below 0
    AddSparks({0, 0.1f, 0}, 1.0f, 1.0f, {0, -50, 0}, floor);
    Step(sparks, 0.02f);
    EXPECT_LT(sparks.streaks[0].head.y, 0.0f);
    EXPECT_GT(sparks.streaks[0].velocity.y, 0.0f) << "the fall turned upward at the plane";
}

TEST_F(SparksTest, IndexBudgetKeepsTheNewestStreaksAndSinglePointsAddNothing) {
    vzSparks sparks(&video, &block);
    Streak(sparks, 1, 0);
    sparks.BuildGeometry(&camera);
    EXPECT_EQ(sparks.indexCount, 0);
    EXPECT_EQ(sparks.vertexCount, 0);

    // 101 points: 600 indices a streak, so 109 streaks fit in 65536.
    sparks.streaks.clear();
    for (int i = 0; i < 120; ++i) Streak(sparks, 101, static_cast<float>(i % 10) - 5.0f);
    const vzVec3 newest = sparks.streaks.back().points[0].position;
    sparks.BuildGeometry(&camera);
    EXPECT_EQ(sparks.indexCount, 109 * 600);
    EXPECT_EQ(sparks.vertexCount, 109 * 202);
    // The streak that did not fit is kept (not drawn); the older ones are gone for good.
    ASSERT_EQ(sparks.streaks.size(), 110u);
    EXPECT_FALSE(sparks.streaks.front().visible);
    EXPECT_EQ(sparks.streaks.back().points[0].position, newest);
}

class SparkLayoutTest : public SparksTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SparkLayoutTest, StreaksGlowInOneDrawOfTheEffectsPass) {
    // The parameter picks the vertex layout: float colours (36 bytes) or packed ones (24).
    if (GetParam())
        video.flags |= vzVideo::FlagHardwareVertexProcessing;
    else
        video.flags &= ~vzVideo::FlagHardwareVertexProcessing;
    vzSparks sparks(&video, &block);
    EXPECT_EQ(sparks.floatColour, GetParam());
    Streak(sparks, 8, 0);
    Streak(sparks, 8, 6);
    Frame(vzColour{0, 0, 0, 1}, [&] { RenderPasses(sparks); });
    EXPECT_EQ(video.stats.drawCalls, 1);
    EXPECT_EQ(video.stats.primitives, 2 * 14);
    const vzIntPoint on = PixelOf({0, 0, 0});
    const vzIntPoint off = PixelOf({0, -8, 0});
    EXPECT_NE(At(on.x, on.y), 0u);
    EXPECT_EQ(At(off.x, off.y), 0u);

    // Off-screen streaks cost nothing.
    sparks.streaks.clear();
    Streak(sparks, 8, 500);
    Frame(vzColour{0, 0, 0, 1}, [&] { RenderPasses(sparks); });
    EXPECT_EQ(sparks.vertexCount, 0);
    EXPECT_EQ(video.stats.drawCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(VertexLayouts, SparkLayoutTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "FloatColour" : "PackedColour";
                         });

}  // namespace
