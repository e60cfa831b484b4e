/*
 * Tests skeleton loading, animation playback and the geometry helpers on files written into a
 * temporary folder. A skeleton file becomes a tree of nodes and a flat array of bone matrices
 * addressed by bone index. Clips must first be added to the skeleton, then played as layers;
 * Update advances the layers, blends them by weight and rewrites the matrices, from which points,
 * root motion and render matrices are taken. Damaged files leave an empty skeleton that must
 * accept the same calls. Expected poses are worked out by hand from turns about the y axis.
 */
#include "engine/render/skeleton.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "engine/core/file_sources.h"
#include "engine/core/logger.h"
#include "engine/render/animation.h"
#include "engine/render/animation_writer.h"
#include "engine/render/skeleton_writer.h"
#include "tests/engine/render/render_expect.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"
#include "tools/demodata/demo_set.h"

namespace {

using rendertest::Bytes;
using rendertest::ExpectNear;

using SkeletonLog = testsupport::FullLogCapture;

// The children come in by value and are moved into place, so nested calls build a whole tree.
// Pivot and pivot hint keep their defaults.
vzBone MakeBone(const char16_t* name, int32_t index, vzVec3 head, vzVec3 tail, std::vector<vzBone> children = {}) {
    vzBone b;
    b.name = name;
    b.index = index;
    b.head = head;
    b.tail = tail;
    b.children = std::move(children);
    return b;
}

// Root (a point at the origin) > Arm (0,0,0)-(1,0,0) > Hand (1,0,0)-(2,0,0). The root bone is Arm.
std::vector<vzBone> ArmTree() {
    return {MakeBone(u"Root", 0, {}, {},
                     {MakeBone(u"Arm", 1, {0, 0, 0}, {1, 0, 0}, {MakeBone(u"Hand", 2, {1, 0, 0}, {2, 0, 0})})})};
}

// Takes degrees, so 90 becomes pi / 2. A positive angle turns +x towards -z, which gives the
// negative z values expected further down.
vzQuat Yaw(float degrees) {
    vzQuat q;
    q.RotateY(degrees * std::numbers::pi_v<float> / 180.0f);
    return q;
}

vzMatrix YawMatrix(float degrees) {
    vzMatrix m;
    m.FromQuat(Yaw(degrees));
    return m;
}

vzTrackPose Still() { return {}; }
// The angle is relative to the parent bone. With no position the turn is about the model's origin,
// not about the bone's own head.
vzTrackPose Turned(float degrees) { return {{}, Yaw(degrees)}; }

class SkeletonFiles : public ::testing::Test {
protected:
    // The file sources are one instance for the whole process. They point at this test's folder
    // only until TearDown, which runs before the folder member is destroyed.
    void SetUp() override { FileSources::Instance().Reset(folder.Path()); }
    void TearDown() override { FileSources::Instance().Clear(); }

    // The version is free so that tests can write old formats as well; an existing file of that
    // name is replaced.
    void PutSkeleton(const std::string& name, int32_t version, const std::vector<vzBone>& nodes) {
        demodata::MemoryWriter w;
        WriteSkeleton(w, version, nodes);
        folder.Put(name, Bytes(w));
    }
    // Each key holds its duration in seconds and one pose per track, in the order of the track
    // names.
    void PutAnimation(const std::string& name, const std::vector<vzString>& tracks,
                      const std::vector<vzAnimationKeyDesc>& keys) {
        demodata::MemoryWriter w;
        WriteAnimationMatrices(w, tracks, keys);
        folder.Put(name, Bytes(w));
    }

    TempFolder folder;
};

void ExpectMatrixNear(const vzMatrix& expected, const vzMatrix& actual, float tolerance = 1e-5f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(expected.m[r][c], actual.m[r][c], tolerance) << r << "," << c;
}

// Points are row vectors, so the translation sits in the fourth row.
vzMatrix WithTranslation(vzMatrix m, const vzVec3& t) {
    m.m[3][0] = t.x;
    m.m[3][1] = t.y;
    m.m[3][2] = t.z;
    return m;
}

}  // namespace

// --- loading ---------------------------------------------------------------------------------

TEST_F(SkeletonFiles, ReadsTheBoneTreeAndFindsBonesBelowTheRootIgnoringCase) {
    std::vector<vzBone> tree = ArmTree();
    // Moved away from Arm's tail at x = 1 so that the offset is not zero: 1.5 - 1 = 0.5.
    tree[0].children[0].children[0].head = {1.5f, 0, 0};
    tree[0].children[0].children[0].pivot = {1, 2, 3};
    tree[0].children[0].children[0].pivotHint = {0, 0, 1};
    PutSkeleton("Body.VZSK", 4, tree);
    SkeletonLog log;
    // The spelling differs from the file's on purpose: file names ignore case too.
    vzSkeleton s(u"BODY.vzsk");
    ASSERT_TRUE(s.IsLoaded());
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(s.BoneCount(), 3);
    ASSERT_NE(s.RootBone(), nullptr);
    // The top-level node is not the root bone, though it still counts as one of the three bones.
    EXPECT_EQ(s.RootBone()->name, u"Arm");
    // Before the first Update every bone is in its rest pose, so the matrices change nothing.
    for (const vzMatrix& m : s.BoneMatrices()) EXPECT_EQ(m, IdentityMatrix);

    vzBone* hand = s.FindBone(u"hAnD");
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(hand->index, 2);
    ExpectNear({0.5f, 0, 0}, hand->offsetToParent);  // head minus the parent's tail
    ExpectNear({1, 2, 3}, hand->pivot);
    EXPECT_EQ(s.FindBone(u"Root"), nullptr);  // the search starts at the root bone
    EXPECT_EQ(s.FindBone(u"Foot"), nullptr);
}

TEST_F(SkeletonFiles, OldVersionsLoadAndAskForANewExporter) {
    // Version 1 numbers the bones in file order, whatever the tree says.
    std::vector<vzBone> tree = {MakeBone(u"A", 7, {}, {}, {MakeBone(u"B", 7, {}, {}), MakeBone(u"C", 7, {}, {})}),
                                MakeBone(u"D", 7, {}, {}, {MakeBone(u"E", 7, {}, {})})};
    // The warning is logged per bone, not per file: version 2 with three bones gives six lines,
    // version 1 with five bones gives five.
    struct Case {
        int32_t version;
        size_t linesPerBone;
    } cases[] = {{1, 1}, {2, 2}, {3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        std::vector<vzBone> t = ArmTree();
        // All indexes in this tree are 7, so the numbers 0 to 4 checked below can only come from
        // the order in the file.
        if (c.version == 1) t = tree;
        PutSkeleton("Old.VZSK", c.version, t);
        SkeletonLog log;
        vzSkeleton s(u"Old.VZSK");
        ASSERT_TRUE(s.IsLoaded());
        EXPECT_EQ(log.Count(u"Update your AM exporter"), c.linesPerBone * static_cast<size_t>(s.BoneCount()));
        if (c.version == 1) {
            ASSERT_EQ(s.BoneCount(), 5);
            const auto& n = s.Nodes();
            EXPECT_EQ(n[0].index, 0);
            EXPECT_EQ(n[0].children[0].index, 1);
            EXPECT_EQ(n[0].children[1].index, 2);
            EXPECT_EQ(n[1].index, 3);
            EXPECT_EQ(n[1].children[0].index, 4);
            EXPECT_EQ(s.RootBone()->name, u"E");  // the last top-level node's first child
        }
    }
}

TEST_F(SkeletonFiles, DamagedFilesAreRefusedWithALogLine) {
    auto file = [](int32_t version, const std::vector<vzBone>& nodes) {
        demodata::MemoryWriter w;
        WriteSkeleton(w, version, nodes);
        return Bytes(w);
    };
    // Works on its own copy and overwrites four bytes; the offset must leave that many before the
    // end.
    auto patched = [](std::string bytes, size_t offset, int32_t value) {
        std::memcpy(bytes.data() + offset, &value, 4);
        return bytes;
    };
    // One root and 100 children make 101 bones in a flat tree; the next case puts the same number
    // into a single chain, which tests the depth as well.
    std::vector<vzBone> tooMany(1, MakeBone(u"R", 0, {}, {}));
    for (int i = 1; i <= 100; ++i) tooMany[0].children.push_back(MakeBone(u"C", i, {}, {}));
    std::vector<vzBone> deep(1, MakeBone(u"D", 0, {}, {}));
    vzBone* tip = &deep[0];
    for (int i = 1; i <= 100; ++i) {
        tip->children.push_back(MakeBone(u"D", i, {}, {}));
        // Moving on is safe for the pointer because the vector it points into does not grow again;
        // later bones go into the new tip's own list.
        tip = &tip->children[0];
    }
    std::vector<vzBone> indexPast = ArmTree();
    // Three bones allow the indexes 0 to 2, so 3 is the first one that would write past the
    // matrices.
    indexPast[0].children[0].index = 3;
    std::vector<vzBone> negativeIndex = ArmTree();
    negativeIndex[0].index = -1;
    std::vector<vzBone> twice = ArmTree();
    // Hand takes Arm's index, so 1 appears twice and 2 is not used; the number of bones alone
    // would not reveal it.
    twice[0].children[0].children[0].index = 1;
    const std::string single = file(1, {MakeBone(u"A", 0, {}, {})});  // child count at 24
    const std::string valid = file(4, ArmTree());

    const vzString invalid = u"X.VZSK is not a valid skeleton";
    struct Case {
        const char* what;
        std::string bytes;
        vzString line;
    } cases[] = {
        {"short", "VZ2\x01\x02", invalid},
        {"foreign", "RIFF0000000000000000000000", invalid},
        {"another kind", patched(valid, 7, 3), u"X.VZSK is not a skeleton"},
        {"101 bones", file(4, tooMany), invalid},
        {"101 bones deep", file(1, deep), invalid},
        {"index past the bones", file(4, indexPast), invalid},
        {"negative index", file(4, negativeIndex), invalid},
        {"index used twice", file(4, twice), invalid},
        {"negative child count", patched(single, 24, -1), invalid},
        {"huge child count", patched(single, 24, 0x7FFFFFFF), invalid},
        {"huge top-level count", patched(single, 15, 1000000), invalid},
        {"truncated", valid.substr(0, valid.size() - 10), invalid},
    };
    // A valid clip that the refused skeletons are asked to play below.
    PutAnimation("Swing.VZA", {u"Arm"}, {{1.0f, {Turned(0)}}, {1.0f, {Turned(90)}}});
    vzAnimation swing(u"Swing.VZA", true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder.Put("X.VZSK", c.bytes);
        SkeletonLog log;
        vzSkeleton s(u"X.VZSK");
        // A refusal leaves nothing half loaded: no bones, no nodes and no root bone, whichever
        // part of the file was bad.
        EXPECT_FALSE(s.IsLoaded());
        EXPECT_EQ(s.BoneCount(), 0);
        EXPECT_EQ(s.RootBone(), nullptr);
        EXPECT_TRUE(s.Nodes().empty());
        // Exactly one line per file, even where the fault sits deep in the tree.
        ASSERT_EQ(log.Count(c.line), 1u);
        // An empty skeleton works on nothing.
        s.AddAnimation(&swing);
        s.PlayAnimation(&swing, 0.0f, -1, 0.0f, 1.0f);
        s.Update(0.5f);
        EXPECT_EQ(s.FindBone(u"Arm"), nullptr);
        EXPECT_EQ(s.TakeRootMotion(), vzVec3{});
    }
}

// --- poses and blending ----------------------------------------------------------------------

TEST_F(SkeletonFiles, OneClipGivesEachBoneItsAnimatedWorldMatrix) {
    PutSkeleton("Arm.VZSK", 4, ArmTree());
    PutAnimation("Swing.VZA", {u"Root", u"Arm", u"Hand"},
                 {{1.0f, {Still(), Turned(0), Still()}}, {1.0f, {Still(), Turned(90), Still()}}});
    vzSkeleton s(u"Arm.VZSK");
    vzAnimation swing(u"Swing.VZA", true);
    s.AddAnimation(&swing);
    // After the clip come the start time, the number of loops (-1 repeats without end), the
    // fade-in time and the speed.
    s.PlayAnimation(&swing, 0.0f, -1, 0.0f, 1.0f);
    EXPECT_EQ(s.GetCurrentAnimation(), &swing);
    // The first key lasts 1 s, so 0.5 s lies half way between 0 and 90 degrees.
    s.Update(0.5f);
    EXPECT_FLOAT_EQ(s.GetCurrentAnimationTime(), 0.5f);

    // Half way: the arm has turned 45 degrees about its joint at the origin, the hand with it.
    ExpectMatrixNear(YawMatrix(45), s.BoneMatrices()[1]);
    // Hand's own track is still, so its matrix equals Arm's: a child inherits the turn of its
    // parent.
    ExpectMatrixNear(YawMatrix(45), s.BoneMatrices()[2]);
    ExpectMatrixNear(IdentityMatrix, s.BoneMatrices()[0]);

    const vzBone* hand = s.FindBone(u"Hand");
    // Given in the rest pose, at Hand's tail. Turned by 45 degrees, a length of 2 splits into 2 *
    // cos 45 = 1.414 along x and the same along -z.
    vzVec3 fingertip{2, 0, 0};
    s.TransformPointByBone(hand, fingertip);
    const float r = std::sqrt(2.0f);
    ExpectNear({r, 0, -r}, fingertip);

    vzVec3 point{1, 0, 0}, direction{0, 0, 1};
    s.TransformByBone(hand, point, direction);
    ExpectNear({r / 2, 0, -r / 2}, point);
    ExpectNear({r / 2, 0, r / 2}, direction);
    s.TransformByBone(nullptr, point, direction);  // a null bone changes nothing
    ExpectNear({r / 2, 0, r / 2}, direction);
}

TEST_F(SkeletonFiles, TwoClipsBlendPivotPositionsAndRotationsByTheWeight) {
    PutSkeleton("Arm.VZSK", 4, ArmTree());
    PutAnimation("Rest.VZA", {u"Arm"}, {{1.0f, {Turned(0)}}, {1.0f, {Turned(0)}}});
    PutAnimation("Side.VZA", {u"Arm"}, {{1.0f, {Turned(90)}}, {1.0f, {Turned(90)}}});
    vzSkeleton s(u"Arm.VZSK");
    vzAnimation rest(u"Rest.VZA", true), side(u"Side.VZA", true);
    s.AddAnimation(&rest);
    s.AddAnimation(&side);
    s.PlayAnimation(&rest, 0.0f, -1, 0.0f, 1.0f);
    // Rest has no fade-in and is at full weight before the second clip starts, so the blend below
    // has a settled base.
    s.Update(0.1f);
    s.PlayAnimation(&side, 0.0f, -1, 1.0f, 1.0f);
    // A quarter second of a one-second fade gives weight 0.25.
    s.Update(0.25f);
    ASSERT_EQ(s.Layers().size(), 2u);
    EXPECT_FLOAT_EQ(s.Layers()[1].weight, 0.25f);

    // Each bone: the rotation goes a quarter of the way (22.5 degrees); its pivot (the bone's
    // midpoint) moves a quarter of the way along the straight line to its turned place.
    for (int bone : {1, 2}) {
        const vzVec3 pivot{bone == 1 ? 0.5f : 1.5f, 0, 0};
        const vzVec3 turned = pivot.Transform(YawMatrix(90));
        // For Arm the pivot (0.5, 0, 0) turns to (0, 0, -0.5); a quarter of the way is (0.375, 0,
        // -0.125). A turn about the origin would keep it on the arc instead, so the matrix needs a
        // translation as well.
        const vzVec3 blended = pivot + (turned - pivot) * 0.25f;
        // The translation is what is left after turning the pivot, so that the finished matrix
        // carries the pivot exactly to its blended place.
        const vzMatrix expected = WithTranslation(YawMatrix(22.5f), blended - pivot.Transform(YawMatrix(22.5f)));
        SCOPED_TRACE(bone);
        ExpectMatrixNear(expected, s.BoneMatrices()[bone]);
    }

    // Once the new layer has faded in completely the old one goes.
    s.Update(0.75f);
    ASSERT_EQ(s.Layers().size(), 1u);
    EXPECT_EQ(s.GetCurrentAnimation(), &side);
    ExpectMatrixNear(YawMatrix(90), s.BoneMatrices()[1]);
}

TEST_F(SkeletonFiles, FadeInIsLinearInFrameTimeWhateverTheSpeed) {
    PutSkeleton("Arm.VZSK", 4, ArmTree());
    // Keys of 10 s keep the clip from looping during the test, so the time checks need no
    // wrap-around.
    PutAnimation("Rest.VZA", {u"Arm"}, {{10.0f, {Turned(0)}}, {10.0f, {Turned(0)}}});
    vzSkeleton s(u"Arm.VZSK");
    vzAnimation rest(u"Rest.VZA", true);
    s.AddAnimation(&rest);
    s.PlayAnimation(&rest, 0.0f, -1, 0.0f, 1.0f);
    s.Update(0.125f);
    // The same clip played again becomes a second layer with its own time and weight. It starts at
    // 0.25 s and fades in over 0.5 s at double speed.
    s.PlayAnimation(&rest, 0.25f, -1, 0.5f, 2.0f);
    // Each step adds 0.125 / 0.5 = 0.25. If the speed counted, the fade would be over after two
    // steps.
    const float weights[] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        s.Update(0.125f);
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(s.Layers().back().weight, weights[i]);
        // The old layer stays until the new one reaches weight 1, which happens in the fourth
        // step.
        EXPECT_EQ(s.Layers().size(), i < 3 ? 2u : 1u);
        // Speed 2 doubles the time advance.
        EXPECT_FLOAT_EQ(s.GetCurrentAnimationTime(), 0.25f + 0.25f * static_cast<float>(i + 1));
    }
}

TEST_F(SkeletonFiles, OneShotFadesOutAtTheEndOfItsClip) {
    PutSkeleton("Arm.VZSK", 4, ArmTree());
    // Full length 1 s (the last key lasts 0 s).
    PutAnimation("Wave.VZA", {u"Arm"}, {{0.5f, {Turned(0)}}, {0.5f, {Turned(30)}}, {0.0f, {Turned(0)}}});
    vzSkeleton s(u"Arm.VZSK");
    vzAnimation wave(u"Wave.VZA", true);
    s.AddAnimation(&wave);
    // The fade time of 0.25 s applies to the end here. With no other layer to blend from, the clip
    // starts at full weight, as the first expected value shows.
    s.BlendToAnimation(&wave, 0.0f, 0.25f, 1.0f);
    ASSERT_EQ(s.Layers().size(), 1u);
    EXPECT_TRUE(s.Layers()[0].oneShot);
    // Layer time 0.125 .. 1.25: weight 1 up to 0.75 s, then down over 0.25 s of frame time.
    const float weights[] = {1, 1, 1, 1, 1, 1, 0.5f, 0, 0, 0};
    for (int i = 0; i < 10; ++i) {
        s.Update(0.125f);
        // The layer can still be read at weight 0: with no other layer to take its place it is not
        // removed.
        EXPECT_FLOAT_EQ(s.Layers()[0].weight, weights[i]) << i;
    }
    EXPECT_EQ(s.Layers()[0].loopsLeft, 0);
    // A finished clip rests on its last key.
    EXPECT_EQ(s.Layers()[0].key, 2);
}

TEST_F(SkeletonFiles, TracksBindToBonesOfExactlyTheirName) {
    PutSkeleton("Arm.VZSK", 4, ArmTree());
    // The track differs from the bone Arm only in case. Unlike FindBone and file names, the
    // binding does not ignore that, and an unbound track is no error.
    PutAnimation("Lower.VZA", {u"arm"}, {{1.0f, {Turned(90)}}, {1.0f, {Turned(90)}}});
    vzSkeleton s(u"Arm.VZSK");
    // Two objects of the same file: a clip is known to the skeleton by the object that was added,
    // not by its name.
    vzAnimation lower(u"Lower.VZA", true), unknown(u"Lower.VZA", true);
    s.AddAnimation(&lower);
    s.PlayAnimation(&unknown, 0.0f, -1, 0.0f, 1.0f);  // not added: ignored
    EXPECT_TRUE(s.Layers().empty());
    EXPECT_EQ(s.GetCurrentAnimation(), nullptr);
    EXPECT_EQ(s.GetCurrentAnimationTime(), 0.0f);
    s.PlayAnimation(&lower, 0.0f, -1, 0.0f, 1.0f);
    s.Update(0.5f);
    ExpectMatrixNear(IdentityMatrix, s.BoneMatrices()[1]);  // the arm keeps its rest pose
}

// --- key stepping and root motion ------------------------------------------------------------

TEST_F(SkeletonFiles, RootMotionFollowsTheLoopsAndLosesItsHeight) {
    // Root (top level) > Hips (the root bone). Both tracks move 1 forward and 0.1 up per key.
    PutSkeleton("Walker.VZSK", 4, {MakeBone(u"Root", 0, {}, {}, {MakeBone(u"Hips", 1, {0, 0, 0}, {0, 1, 0})})});
    std::vector<vzAnimationKeyDesc> keys;
    for (int k = 0; k < 3; ++k) {
        // Key k stands at height 0.1 * k and k forward, so from key 0 to key 2 the clip covers 0.2
        // up and 2 forward.
        const vzTrackPose p{{0, 0.1f * static_cast<float>(k), static_cast<float>(k)}, {}};
        keys.push_back({0.5f, {p, p}});
    }
    PutAnimation("Stride.VZA", {u"Root", u"Hips"}, keys);  // loop length 1 s, 2 forward per loop
    vzAnimation stride(u"Stride.VZA", true);

    struct Case {
        int32_t loops;
        float distance;  // after 5 s
        float loopsDone;
        // Forty steps of 0.125 s make 5 s. Endless looping covers 5 * 2 = 10; the loop that ends
        // exactly at 5 s is not counted yet, so four are done and the key is still 1. Two loops
        // stop after 2 * 2 = 4, with one wrap done and the clip resting on key 2.
        int32_t key;
    } cases[] = {{-1, 10.0f, 4.0f, 1}, {2, 4.0f, 1.0f, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loops);
        vzSkeleton s(u"Walker.VZSK");
        s.AddAnimation(&stride);
        s.PlayAnimation(&stride, 0.0f, c.loops, 0.0f, 1.0f);
        vzVec3 total;
        for (int i = 0; i < 40; ++i) {
            s.Update(0.125f);
            // Each call hands out the motion since the last one and starts again from zero;
            // otherwise the sum would count steps several times.
            const vzVec3 step = s.TakeRootMotion();
            // Compared exactly: the height is dropped, not just small, although both tracks rise.
            EXPECT_EQ(step.y, 0.0f);
            EXPECT_GE(step.z, -1e-5f);  // never back at a loop's end
            total += step;
        }
        EXPECT_NEAR(total.z, c.distance, 1e-3f);
        // The layer itself keeps the height of the loop. The forward part is 2 and not 4, so the
        // travel of the two tracks is not added up.
        ExpectNear({0, 0.2f, 2}, s.Layers()[0].loopDisplacement);
        EXPECT_EQ(s.Layers()[0].loopsDone, c.loopsDone);
        EXPECT_EQ(s.Layers()[0].key, c.key);
    }
}

TEST_F(SkeletonFiles, DegenerateClipsStepWithoutReadingPastTheirKeysOrSpinning) {
    PutSkeleton("Arm.VZSK", 4, ArmTree());
    // A single key has no next key to blend with.
    PutAnimation("One.VZA", {u"Arm", u"Hand"}, {{0.5f, {Turned(30), Turned(10)}}});
    // A first key of no length would divide by zero when its fraction is computed, and time does
    // not advance across it.
    PutAnimation("Zero.VZA", {u"Arm"}, {{0.0f, {Turned(30)}}, {1.0f, {Turned(60)}}});
    // A negative duration must neither send the time backwards for ever nor lead to a key before
    // the first.
    PutAnimation("Back.VZA", {u"Arm"}, {{-1.0f, {Turned(30)}}, {0.5f, {Turned(60)}}, {1.0f, {Turned(0)}}});
    for (const char16_t* name : {u"One.VZA", u"Zero.VZA", u"Back.VZA"}) {
        for (int32_t loops : {-1, 2}) {
            SCOPED_TRACE(testing::Message() << NarrowFromWide(name) << " loops " << loops);
            vzSkeleton s(u"Arm.VZSK");
            vzAnimation a(name, true);
            s.AddAnimation(&a);
            s.PlayAnimation(&a, 0.0f, loops, 0.0f, 1.0f);
            // Three seconds go past the end of each clip, so both the endless and the counted case
            // reach the wrap.
            for (int i = 0; i < 10; ++i) s.Update(0.3f);
            for (const vzMatrix& m : s.BoneMatrices())
                for (const auto& row : m.m)
                    for (float v : row) EXPECT_TRUE(std::isfinite(v));
            EXPECT_GE(s.Layers()[0].key, 0);
            EXPECT_LT(s.Layers()[0].key, a.KeyCount());
        }
    }
    // A one-key clip holds its pose.
    vzSkeleton s(u"Arm.VZSK");
    vzAnimation one(u"One.VZA", true);
    s.AddAnimation(&one);
    s.PlayAnimation(&one, 0.0f, -1, 0.0f, 1.0f);
    // Far beyond the key's 0.5 s, so the pose must hold rather than run on.
    s.Update(2.0f);
    ExpectMatrixNear(YawMatrix(30), s.BoneMatrices()[1]);
    // Hand's 10 degrees come on top of Arm's 30.
    ExpectMatrixNear(YawMatrix(40), s.BoneMatrices()[2]);
}

// --- rendering matrices ----------------------------------------------------------------------

TEST_F(SkeletonFiles, RenderMatricesAreBoneTimesWorldTransposedForTheShader) {
    PutSkeleton("Arm.VZSK", 4, ArmTree());
    PutAnimation("Side.VZA", {u"Arm"}, {{1.0f, {Turned(90)}}, {1.0f, {Turned(90)}}});
    vzSkeleton s(u"Arm.VZSK");
    vzAnimation side(u"Side.VZA", true);
    s.AddAnimation(&side);
    s.PlayAnimation(&side, 0.0f, -1, 0.0f, 1.0f);
    s.Update(0.1f);
    vzMatrix world;
    world.Translate({10, 20, 30});
    // With row vectors the bone acts first and the world second, so the translation stays (10, 20,
    // 30). The other order would turn the translation by the bone's 90 degrees too.
    const vzMatrix expected = s.BoneMatrices()[1] * world;
    // True gives the plain product, false the transposed one for the shader.
    ExpectMatrixNear(expected, s.PrepareRenderMatrices(world, true)[1]);
    vzMatrix transposed;
    expected.Transpose(transposed);
    ExpectMatrixNear(transposed, s.PrepareRenderMatrices(world, false)[1]);
}

// --- geometry helpers ------------------------------------------------------------------------

TEST(SkeletonGeometry, PlanesFramesAndSpheres) {
    // The edges (0, 0, 1) and (1, 0, 0) have the cross product (0, 1, 0), so the order of the
    // points decides the side the normal is on. The plane is kept as a*x + b*y + c*z = d, with d =
    // +2 here.
    const vzPlane p = PlaneFromPoints({0, 2, 0}, {0, 2, 1}, {1, 2, 0});
    EXPECT_NEAR(p.a, 0, 1e-6f);
    EXPECT_NEAR(p.b, 1, 1e-6f);
    EXPECT_NEAR(p.c, 0, 1e-6f);
    EXPECT_NEAR(p.d, 2, 1e-6f);
    const vzPlane q = PlaneFromPointNormal({1, 2, 3}, {0, 0, 2});
    // The normal is taken as given, not scaled to length 1: d = 3 * 2 = 6.
    EXPECT_FLOAT_EQ(q.d, 6);

    // Moving the plane y = 2 up by 3 and turning it a quarter about z gives x = -5.
    vzMatrix m;
    m.Translate({0, 3, 0});
    // The turn is applied after the translation: (7, 2, -4) goes to (7, 5, -4) and then to (-5, 7,
    // -4).
    MatrixRotateAxisPost(m, {0, 0, 1}, std::numbers::pi_v<float> / 2);
    const vzPlane moved = TransformPlane(p, m);
    const vzVec3 onPlane = vzVec3{7, 2, -4}.Transform(m);
    EXPECT_NEAR(moved.a * onPlane.x + moved.b * onPlane.y + moved.c * onPlane.z, moved.d, 1e-4f);
    // Only the size of the component is checked, since x = -5 can be written with either sign of
    // the normal.
    EXPECT_NEAR(std::fabs(moved.a), 1, 1e-5f);
    vzMatrix singular;
    singular.m[0][0] = 0;
    // A matrix without an inverse must not spoil the plane; its distance comes back unchanged.
    EXPECT_FLOAT_EQ(TransformPlane(p, singular).d, p.d);

    // All of length 1, pointing along an axis or between two, so that a helper vector parallel to
    // the normal would fail for one of them.
    for (vzVec3 n : {vzVec3{0, 0, 1}, vzVec3{0.6f, 0, -0.8f}, vzVec3{1, 0, 0}, vzVec3{0, 0.8f, 0.6f}}) {
        vzVec3 u, v;
        PlaneSpace(n, u, v);
        EXPECT_NEAR(u.Length(), 1, 1e-5f);
        EXPECT_NEAR(v.Length(), 1, 1e-5f);
        EXPECT_NEAR(vzVec3::Dot(u, n), 0, 1e-5f);
        EXPECT_NEAR(vzVec3::Dot(v, n), 0, 1e-5f);
        EXPECT_NEAR(vzVec3::Dot(u, v), 0, 1e-5f);
    }

    // Looking along +x with y up: right = -z.
    const vzMatrix f = OrientationFromDirection({1, 0, 0});
    ExpectNear({0, 0, -1}, {f.m[0][0], f.m[0][1], f.m[0][2]});
    ExpectNear({0, 1, 0}, {f.m[1][0], f.m[1][1], f.m[1][2]});
    ExpectNear({1, 0, 0}, {f.m[2][0], f.m[2][1], f.m[2][2]});
    // Straight up still gives a rotation.
    const vzMatrix upward = OrientationFromDirection({0, 1, 0});
    vzVec3 rows[3];
    for (int i = 0; i < 3; ++i) rows[i] = {upward.m[i][0], upward.m[i][1], upward.m[i][2]};
    // The triple product is the determinant: 1 is a proper rotation, -1 a mirrored frame and 0 a
    // collapsed one, which is the risk when the direction is parallel to the usual up vector.
    EXPECT_NEAR(vzVec3::Dot(rows[0], vzVec3::Cross(rows[1], rows[2])), 1, 1e-5f);
    // The direction has length 5, yet the third row must come out with length 1.
    const vzMatrix g = OrientationFromUp({0, 0, 5}, {0, 1, 0});
    ExpectNear({1, 0, 0}, {g.m[0][0], g.m[0][1], g.m[0][2]});
    ExpectNear({0, 0, 1}, {g.m[2][0], g.m[2][1], g.m[2][2]});

    // The surface belongs to the sphere: a distance equal to the radius still counts.
    EXPECT_TRUE(SphereContainsPoint({{0, 0, 0}, 2}, {0, 2, 0}));
    EXPECT_FALSE(SphereContainsPoint({{0, 0, 0}, 2}, {0, 2.01f, 0}));
    // Touching is overlapping: the centres are 3 apart and the radii add up to 1 + 2 = 3.
    EXPECT_TRUE(SpheresOverlap({{0, 0, 0}, 1}, {{3, 0, 0}, 2}));
    EXPECT_FALSE(SpheresOverlap({{0, 0, 0}, 1}, {{3.01f, 0, 0}, 2}));
}
