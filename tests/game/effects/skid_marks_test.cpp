// vzSkidMarks: strips written in place, segment life and fading, the wrap of the buffers, the
// pool, and a strip drawn through the real driver.
#include "game/effects/skid_marks.h"

#include <gtest/gtest.h>

#include "tests/game/effects/effect_device.h"

namespace {

using effecttest::EffectDeviceTest;

class SkidMarksTest : public EffectDeviceTest {
protected:
    // A point of a strip along x in the plane z = 0, the ground normal towards the camera.
    static void Add(vzSkidMarks& marks, float x) {
        EXPECT_TRUE(marks.AddSegment({x, 0, 0}, {1, 0, 0}, {0, 0, 1}, 0.0f));
    }
};

TEST_F(SkidMarksTest, StripStartsWithAPairAndEachNextPointAddsAQuad) {
    vzSkidMarks marks(&video, &block);
    Add(marks, 0);
    EXPECT_EQ(marks.NextVertex(), 2);
    EXPECT_EQ(marks.NextIndex(), 0);
    Add(marks, 10);
    EXPECT_EQ(marks.NextVertex(), 4);
    EXPECT_EQ(marks.NextIndex(), 6);
    // The strip's first pair stays in its segment while the strip grows.
    ASSERT_EQ(marks.Segments().size(), 1u);
    const vzSkidMarks::Segment& s = marks.Segments()[0];
    EXPECT_EQ(s.vertexStart, 0);
    EXPECT_EQ(s.vertexCount, 4);
    EXPECT_EQ(s.indexStart, 0);
    EXPECT_EQ(s.indexCount, 6);

    marks.EndStrip();
    Add(marks, 20);
    EXPECT_EQ(marks.NextVertex(), 6);
    EXPECT_EQ(marks.NextIndex(), 6);
    ASSERT_EQ(marks.Segments().size(), 2u);
    EXPECT_EQ(marks.Segments()[1].vertexStart, 4);
    EXPECT_EQ(marks.Segments()[1].indexCount, 0);
}

TEST_F(SkidMarksTest, SegmentsFadeOverTheirLastTwentySecondsAndGoAtForty) {
    for (const auto& [life, alpha] : {std::pair{40.0f, 1.0f}, {20.0f, 1.0f}, {10.0f, 0.5f}, {2.0f, 0.1f}})
        EXPECT_FLOAT_EQ(vzSkidMarks::SegmentAlpha(life), alpha) << life;

    vzSkidMarks marks(&video, &block);
    Add(marks, 0);
    Add(marks, 5);
    marks.EndStrip();
    Add(marks, 10);
    Add(marks, 15);
    ASSERT_EQ(marks.Segments().size(), 2u);
    Step(marks, 39.5f);
    EXPECT_EQ(marks.Segments().size(), 2u);
    Step(marks, 0.5f);  // both expire in the same step
    EXPECT_TRUE(marks.Segments().empty());
}

TEST_F(SkidMarksTest, StripLeftOpenPastItsSegmentsLifeStartsAfresh) {
    vzSkidMarks marks(&video, &block);
    Add(marks, 0);
    Add(marks, 5);
    Step(marks, 41.0f);  // the holder never ended the strip
    ASSERT_TRUE(marks.Segments().empty());
    Add(marks, 10);
    ASSERT_EQ(marks.Segments().size(), 1u);
    EXPECT_EQ(marks.Segments()[0].vertexStart, 4);
    EXPECT_EQ(marks.Segments()[0].indexCount, 0) << "no quad back to the expired strip";
    Add(marks, 15);
    EXPECT_EQ(marks.Segments()[0].indexCount, 6);
}

TEST_F(SkidMarksTest, FullIndexBufferStartsANewStripAtTheBeginningAndDropsTheOldest) {
    vzSkidMarks marks(&video, &block);
    for (int i = 0; i <= 256; ++i) Add(marks, static_cast<float>(i));
    // The 257th point completed quad 256: the buffers are full, so the point starts a new strip
    // at vertex 0, and the writing has reached the oldest segment.
    EXPECT_EQ(marks.NextVertex(), 2);
    EXPECT_EQ(marks.NextIndex(), 0);
    ASSERT_EQ(marks.Segments().size(), 1u);
    EXPECT_EQ(marks.Segments()[0].vertexStart, 0);
    Add(marks, 300);
    EXPECT_EQ(marks.Segments()[0].indexCount, 6);
}

TEST_F(SkidMarksTest, PoolGivesBackTheLongestReturnedAndResetDestroys) {
    vzSkidMarks* a = AcquireSkidMarks();
    vzSkidMarks* b = AcquireSkidMarks();
    ASSERT_NE(a, b);
    ReleaseSkidMarks(a);
    ReleaseSkidMarks(b);
    EXPECT_EQ(AcquireSkidMarks(), a);
    ReleaseSkidMarks(a);
    uint8_t reset = 1;
    a->HandleMessage(msg::vzGameReset.id, &reset, 1, 0);
    ASSERT_EQ(SkidMarksPool().Returned().size(), 1u);
    EXPECT_EQ(SkidMarksPool().Returned()[0], b);
    b->HandleMessage(msg::vzGameReset.id, &reset, 1, 0);
    EXPECT_TRUE(SkidMarksPool().Returned().empty());
}

TEST_F(SkidMarksTest, StripDarkensTheGroundInOneDrawPerSegment) {
    vzSkidMarks marks(&video, &block);
    for (float x = -12; x <= 12; x += 3) Add(marks, x);
    Frame(vzColour{0.5f, 0.5f, 0.5f, 1}, [&] { RenderPasses(marks); });
    EXPECT_EQ(video.stats.drawCalls, 1);
    const vzIntPoint on = PixelOf({0, 0, 0});
    const vzIntPoint beside = PixelOf({0, 6, 0});
    EXPECT_LT(Green(on.x, on.y), 90);
    EXPECT_NEAR(Green(beside.x, beside.y), 128, 2);

    // Faded to a quarter: lighter than before, still darker than the ground.
    const int full = Green(on.x, on.y);
    Step(marks, 35.0f);
    Frame(vzColour{0.5f, 0.5f, 0.5f, 1}, [&] { RenderPasses(marks); });
    EXPECT_GT(Green(on.x, on.y), full + 20);
    EXPECT_LT(Green(on.x, on.y), 126);
}

}  // namespace
