/*
 * Writes small animation files to a temporary folder, loads them by name and checks the tracks,
 * keys, lengths and sampled poses that come back. The fixture points the shared file sources at
 * its folder, so a file must be put there before the animation naming it is made. Two layouts are
 * covered, one storing matrices and one storing poses with the full length in the header. Damaged
 * files are made by changing or cutting the bytes of a good one, and must load as an animation
 * with no tracks or keys.
 */
#include "engine/render/animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/file_sources.h"
#include "engine/core/logger.h"
#include "engine/render/animation_writer.h"
#include "tests/engine/render/render_expect.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"
#include "tools/demodata/demo_set.h"

namespace {

using rendertest::Bytes;
using rendertest::ExpectNear;

using AnimationLog = testsupport::FullLogCapture;

vzTrackPose Pose(vzVec3 position, float yawDegrees = 0.0f) {
    vzTrackPose p;
    p.position = position;
    p.rotation.RotateY(yawDegrees * 3.14159265f / 180.0f);
    return p;
}

// Two tracks, three keys of 0.1, 0.2 and 0.3 s: "Hips" moves along x and turns about y.
std::vector<vzAnimationKeyDesc> ThreeKeys() {
    // Each key has its duration first, then one pose for each track in the order of kTracks. The
    // steps along x (1, then 2) and in yaw (90, then 30) differ, so blending the wrong pair of
    // keys gives a wrong number.
    return {
        {0.1f, {Pose({0, 0, 0}, 0), Pose({5, 5, 5})}},
        {0.2f, {Pose({1, 0, 0}, 90), Pose({5, 5, 5})}},
        {0.3f, {Pose({3, 0, 0}, 120), Pose({5, 5, 5})}},
    };
}

// Both names have four letters, and the damaged-file test counts on it: a longer name would move
// the byte offsets it patches.
const std::vector<vzString> kTracks = {u"Hips", u"Head"};

class AnimationFiles : public ::testing::Test {
protected:
    void SetUp() override { FileSources::Instance().Reset(folder.Path()); }
    void TearDown() override { FileSources::Instance().Clear(); }

    void PutMatrices(const std::string& name, const std::vector<vzString>& tracks,
                     const std::vector<vzAnimationKeyDesc>& keys) {
        demodata::MemoryWriter w;
        WriteAnimationMatrices(w, tracks, keys);
        folder.Put(name, Bytes(w));
    }

    // A member is built before SetUp and destroyed after TearDown, so the folder exists for as
    // long as the file sources point at it.
    TempFolder folder;
};

// Quaternions q and -q are the same rotation.
void ExpectSameRotation(const vzQuat& expected, const vzQuat& actual, float tolerance = 1e-5f) {
    // For unit quaternions the dot product is the cosine of half the angle between the turns. A
    // tolerance of 1e-5 therefore lets through about half a degree.
    const float dot = expected.x * actual.x + expected.y * actual.y + expected.z * actual.z + expected.w * actual.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, tolerance);
}

}  // namespace

TEST_F(AnimationFiles, MatrixLayoutReadsTracksKeysAndLengths) {
    PutMatrices("Walk.VZA", kTracks, ThreeKeys());
    // Any 4-character extension names the same ".VZA" file.
    for (const char16_t* name : {u"Walk.VZA", u"WALK.ABC"}) {
        vzAnimation a(name, true);
        ASSERT_EQ(a.TrackCount(), 2);
        ASSERT_EQ(a.KeyCount(), 3);
        // The matrix layout's full length is the key durations added up: 0.1 + 0.2 + 0.3 = 0.6.
        EXPECT_FLOAT_EQ(a.GetLength(false), 0.6f);
        EXPECT_FLOAT_EQ(a.GetLength(true), 0.3f);
        EXPECT_EQ(a.FindTrack(u"Head"), 1);
        EXPECT_EQ(a.FindTrack(u"head"), -1);  // names match exactly
        ExpectSameRotation(Pose({}, 90).rotation, a.Keys()[1].poses[0].rotation);
        vzVec3 first, last;
        a.GetTrackEnds(0, first, last);
        ExpectNear({0, 0, 0}, first);
        ExpectNear({3, 0, 0}, last);
    }
}

TEST_F(AnimationFiles, SampleKeyInterpolatesClampsAndWraps) {
    PutMatrices("Walk.VZA", kTracks, ThreeKeys());
    vzAnimation a(u"Walk.VZA", false);
    struct Case {
        int32_t key;
        // Counted from the start of that key, not of the animation. Key 1 lasts 0.2 s, so 0.1 is
        // half way: x between 1 and 3 gives 2, and yaw between 90 and 120 gives 105.
        float time;
        // Matters for the last key, whose successor is key 0 when set: 0.15 of its 0.3 s is half
        // way from x = 3 back to 0, so 1.5, and from yaw 120 to 0, so 60.
        bool wrap;
        vzVec3 position;
        float yaw;
    } cases[] = {
        {0, 0.05f, false, {0.5f, 0, 0}, 45},  // half way from key 0 to key 1
        {1, 0.1f, false, {2, 0, 0}, 105},    {0, 0.5f, false, {1, 0, 0}, 90},  // past the duration: the next key's pose
        {1, -1.0f, false, {1, 0, 0}, 90},  // before the start: the key's own pose
        {2, 0.15f, false, {3, 0, 0}, 120},  // the last key without wrapping stays
        {2, 0.15f, true, {1.5f, 0, 0}, 60},  // with wrapping it heads back to key 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " time " << c.time << " wrap " << c.wrap);
        vzVec3 position;
        vzQuat rotation;
        a.SampleKey(0, c.key, c.time, position, rotation, c.wrap);
        ExpectNear(c.position, position);
        ExpectSameRotation(Pose({}, c.yaw).rotation, rotation);
    }
}

TEST_F(AnimationFiles, KeysWithoutDurationAndSingleKeysSampleFinitePoses) {
    // With a duration of 0, dividing the time by it would give 0 / 0 at time 0, which is NaN, so
    // such keys need a rule of their own.
    PutMatrices("Zero.VZA", {u"A"}, {{0.0f, {Pose({0, 0, 0})}}, {0.0f, {Pose({4, 0, 0})}}});
    PutMatrices("One.VZA", {u"A"}, {{0.5f, {Pose({7, 0, 0})}}});
    vzAnimation zero(u"Zero.VZA", true);
    vzVec3 p;
    vzQuat q;
    zero.SampleKey(0, 0, 0.0f, p, q, false);  // no time passed: the key itself
    ExpectNear({0, 0, 0}, p);
    zero.SampleKey(0, 0, 0.01f, p, q, false);  // any time: the next key
    ExpectNear({4, 0, 0}, p);
    EXPECT_FLOAT_EQ(zero.GetLength(false), 0.0f);

    vzAnimation one(u"One.VZA", true);
    for (bool wrap : {false, true}) {
        // With wrapping, the only key is followed by itself, so both settings give its own pose.
        one.SampleKey(0, 0, 0.3f, p, q, wrap);
        ExpectNear({7, 0, 0}, p);
    }
    // Out of range: the rest pose rather than a read past the keys.
    one.SampleKey(0, 1, 0.0f, p, q, false);
    // The variable still held 7 from the calls before, so reading 0 shows that an out-of-range key
    // writes its outputs and doesn't just return.
    ExpectNear({0, 0, 0}, p);
    one.SampleKey(3, 0, 0.0f, p, q, false);
    ExpectNear({0, 0, 0}, p);
}

TEST_F(AnimationFiles, PoseLayoutTakesTheFullLengthFromItsHeader) {
    demodata::MemoryWriter w;
    // The durations add up to 0.6, so a header length of 2.5 shows which of the two is used.
    WriteAnimationPoses(w, kTracks, ThreeKeys(), 2.5f);
    folder.Put("Idle.VZA", Bytes(w));
    vzAnimation a(u"Idle.VZA", true);
    ASSERT_EQ(a.TrackCount(), 2);
    ASSERT_EQ(a.KeyCount(), 3);
    EXPECT_EQ(a.TrackNames()[1], u"Head");
    EXPECT_FLOAT_EQ(a.GetLength(false), 2.5f);
    // The header gives no second length, so this one stays at the 0.00001 that an animation with
    // nothing loaded reports too.
    EXPECT_FLOAT_EQ(a.GetLength(true), 0.00001f);
    EXPECT_FLOAT_EQ(a.Keys()[2].duration, 0.3f);
    ExpectNear({3, 0, 0}, a.Keys()[2].poses[0].position);
    ExpectSameRotation(Pose({}, 120).rotation, a.Keys()[2].poses[0].rotation);
}

TEST_F(AnimationFiles, MissingShortForeignAndDamagedFiles) {
    demodata::MemoryWriter good;
    WriteAnimationMatrices(good, kTracks, ThreeKeys());
    const std::string valid = Bytes(good);
    // Patches a copy, so each case starts from good bytes. The offsets follow from the layout: the
    // count at 7 takes 4 bytes, and each name 4 letters of 2 bytes, so 7 + 4 + 8 + 8 = 27 for the
    // key count.
    auto withInt = [&](size_t offset, int32_t value) {
        std::string b = valid;
        std::memcpy(b.data() + offset, &value, 4);
        return b;
    };
    // Offsets in the matrix layout: 7 track count; names "Hips" 11..18, "Head" 19..26; 27 key count.
    struct Case {
        const char* what;
        std::string bytes;
        // Of these cases only the short file waits for the flag. A foreign header or a damaged
        // body is logged with either setting.
        bool logged;  // with the log flag clear
        const char16_t* line;
    } cases[] = {
        {"short", "VZ2\x00\x00\x10", false, u"Failed loading animation X.VZA"},
        {"foreign", "RIFF0000000000000000", true, u"X.VZA is NOT a VZA File"},
        {"wrong version", std::string("VZ2\x01\x00\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00", 15) + "0000", true,
         u"X.VZA is NOT a VZA File"},
        {"huge track count", withInt(7, 0x7FFFFFFF), true, u"Failed loading animation X.VZA"},
        {"negative track count", withInt(7, -1), true, u"Failed loading animation X.VZA"},
        {"huge key count", withInt(27, 1000000), true, u"Failed loading animation X.VZA"},
        {"truncated keys", valid.substr(0, valid.size() - 1), true, u"Failed loading animation X.VZA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder.Put("X.VZA", c.bytes);
        for (bool flag : {false, true}) {
            AnimationLog log;
            vzAnimation a(u"X.VZA", flag);
            EXPECT_EQ(a.TrackCount(), 0);
            EXPECT_EQ(a.KeyCount(), 0);
            EXPECT_FLOAT_EQ(a.GetLength(false), 0.00001f);
            const bool expectLine = flag || c.logged;
            // Stops the test if the count is wrong, since lines[0] below would otherwise read from
            // an empty list.
            ASSERT_EQ(log.lines.size(), expectLine ? 1u : 0u);
            if (expectLine) {
                EXPECT_EQ(log.lines[0], c.line);
            }
        }
    }

    AnimationLog log;
    // A file that doesn't exist logs nothing even with the flag set, while a file that is too
    // short does.
    vzAnimation missing(u"Nothing.VZA", true);
    EXPECT_EQ(missing.KeyCount(), 0);
    EXPECT_FLOAT_EQ(missing.GetLength(true), 0.00001f);
    EXPECT_TRUE(log.lines.empty());
}
