// vzSpeedTrail: rings and ring pairs written in place, pair expiry, the wrap after 80 pairs, and
// a tube drawn through the real driver with the vertex program that opens it.
#include "game/effects/speed_trail.h"

#include <gtest/gtest.h>

#include "tests/game/effects/effect_device.h"

namespace {

using effecttest::EffectDeviceTest;

// Every test here writes rings along the x axis through one helper, so the expected counts follow
// from the ring count alone: 15 vertices a ring, and 90 indices (15 quads of six) for each ring
// joined to the one before it.
class SpeedTrailTest : public EffectDeviceTest {
protected:
    static void Ring(vzSpeedTrail& trail, float x) { trail.AddRing({x, 0, 0}, {1, 0, 0}, 2.0f, 1.0f); }
};

TEST_F(SpeedTrailTest, FirstRingWritesVerticesOnlyAndEachNextOneAPairOfQuads) {
    vzSpeedTrail trail(&video, &block);
    Ring(trail, 0);
    EXPECT_EQ(trail.NextVertex(), 15);
    EXPECT_EQ(trail.NextIndex(), 0);
    Ring(trail, 5);
    Ring(trail, 10);
    EXPECT_EQ(trail.NextVertex(), 45);
    EXPECT_EQ(trail.NextIndex(), 180);
    ASSERT_EQ(trail.Segments().size(), 1u);
    EXPECT_EQ(trail.Segments()[0].vertexCount, 45);
    EXPECT_EQ(trail.Segments()[0].indexCount, 180);
    EXPECT_EQ(trail.Segments()[0].expiries.size(), 2u);
    // Ending the trail breaks the join: the ring at 20 opens a second segment and adds vertices
    // but no indices, so the index position stays at 180.
    trail.EndTrail();
    Ring(trail, 20);
    EXPECT_EQ(trail.Segments().size(), 2u);
    EXPECT_EQ(trail.NextIndex(), 180);
}

TEST_F(SpeedTrailTest, StrengthFollowsTheSpeedAbove400) {
    // The four points fit (speed - 400) / 100 held between 0 and 1: 450 gives 0.5, and 900 is
    // capped at 1.
    for (const auto& [speed, strength] : {std::pair{300.0f, 0.0f}, {400.0f, 0.0f}, {450.0f, 0.5f}, {900.0f, 1.0f}})
        EXPECT_FLOAT_EQ(vzSpeedTrail::StrengthForSpeed(speed), strength) << speed;
}

TEST_F(SpeedTrailTest, ASingleRingIsNeverDrawnAndGoesOnceTheClockPassesOne) {
    vzSpeedTrail trail(&video, &block);
    Ring(trail, 0);
    const float dt = 1.0f / 75.0f;
    // The clock runs at 7 a second, so ten steps of 1/75 s give 70/75 = 0.93 and the eleventh
    // gives 77/75 = 1.03.
    for (int i = 0; i < 10; ++i) Step(trail, dt);  // clock 0.93
    ASSERT_EQ(trail.Segments().size(), 1u);
    Frame(vzColour{0, 0, 0, 1}, [&] { RenderPasses(trail); });
    EXPECT_EQ(video.stats.drawCalls, 0);
    Step(trail, dt);  // clock 1.03
    EXPECT_TRUE(trail.Segments().empty());
}

TEST_F(SpeedTrailTest, PairsDueInTheSameStepAllLeaveTheDrawnRange) {
    vzSpeedTrail trail(&video, &block);
    for (int i = 0; i < 3; ++i) Ring(trail, static_cast<float>(i));  // two pairs due at 3.1
    Step(trail, 0.2f);  // clock 1.4
    // A pair is due 3.1 after the clock at which its closing ring was added: 1.4 + 3.1 = 4.5.
    Ring(trail, 3);  // a third pair, due at 4.5
    Step(trail, 0.2f);  // clock 2.8: nothing due yet
    EXPECT_EQ(trail.Segments()[0].indexCount, 270);
    Step(trail, 0.1f);  // clock 3.5: both early pairs go in this step
    ASSERT_EQ(trail.Segments().size(), 1u);
    // Four rings made 60 vertices and 270 indices. Dropping two pairs moves the start on by 2 * 15
    // vertices and 2 * 90 indices; the ring at vertex 30 stays, as the last pair still uses it.
    // The reference is good only until the next step, which removes the segment.
    const vzSpeedTrail::Segment& s = trail.Segments()[0];
    EXPECT_EQ(s.expiries.size(), 1u);
    EXPECT_EQ(s.vertexStart, 30);
    EXPECT_EQ(s.vertexCount, 30);
    EXPECT_EQ(s.indexStart, 180);
    EXPECT_EQ(s.indexCount, 90);
    Step(trail, 0.2f);  // clock 4.9: the last pair goes, and with it the segment
    EXPECT_TRUE(trail.Segments().empty());
}

TEST_F(SpeedTrailTest, TrailLeftStartedPastItsSegmentsLifeStartsAfresh) {
    vzSpeedTrail trail(&video, &block);
    Ring(trail, 0);
    Ring(trail, 1);
    Step(trail, 1.0f);  // the pair and the segment are gone; the trail was never ended
    ASSERT_TRUE(trail.Segments().empty());
    Ring(trail, 2);
    ASSERT_EQ(trail.Segments().size(), 1u);
    // The write position is not rewound on expiry: the two expired rings took vertices 0 to 29.
    EXPECT_EQ(trail.Segments()[0].vertexStart, 30);
    EXPECT_EQ(trail.Segments()[0].indexCount, 0);
}

TEST_F(SpeedTrailTest, EightyPairsFillTheBuffersAndTheNextRingStartsAtVertexZero) {
    vzSpeedTrail trail(&video, &block);
    // 81 rings make 80 pairs. The last ring both closes pair 80 and is written again at vertex 0
    // as the first ring of a new segment, so no pair has to span the wrap.
    for (int i = 0; i < 81; ++i) Ring(trail, static_cast<float>(i));
    ASSERT_EQ(trail.Segments().size(), 2u);
    EXPECT_EQ(trail.Segments()[0].indexCount, vzSpeedTrail::kIndices);
    EXPECT_EQ(trail.Segments()[1].vertexStart, 0);
    EXPECT_EQ(trail.NextVertex(), 15);
    EXPECT_EQ(trail.NextIndex(), 0);
    Ring(trail, 100);
    EXPECT_EQ(trail.Segments()[1].indexCount, 90);
}

TEST_F(SpeedTrailTest, TubeGlowsAroundItsAxisAndOpensAsItAges) {
    vzSpeedTrail trail(&video, &block);
    Ring(trail, -15);
    Ring(trail, 15);
    // Counts the lit pixels in the column through the origin, which crosses the tube because its
    // axis runs along x. The frame is cleared to black, so a nonzero pixel belongs to the trail.
    auto litRows = [&] {
        int rows = 0;
        const int x = PixelOf({0, 0, 0}).x;
        for (int y = 0; y < effecttest::kSize; ++y) rows += At(x, y) != 0 ? 1 : 0;
        return rows;
    };
    Step(trail, 0.02f);
    Frame(vzColour{0, 0, 0, 1}, [&] { RenderPasses(trail); });
    EXPECT_EQ(video.stats.drawCalls, 1);
    const vzIntPoint far = PixelOf({0, 12, 0});
    EXPECT_EQ(At(far.x, far.y), 0u);
    const int young = litRows();
    EXPECT_GT(young, 0);
    // The clock goes from 0.14 to 1.54, still short of 3.1, so the pair is older but still drawn.
    Step(trail, 0.2f);
    Frame(vzColour{0, 0, 0, 1}, [&] { RenderPasses(trail); });
    EXPECT_GT(litRows(), young);
}

}  // namespace
