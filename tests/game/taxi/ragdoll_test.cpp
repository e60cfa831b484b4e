// The passenger ragdoll over the demo passenger's skeleton: parts and hinges from the move set,
// the animated coupling (bodies follow the drawn pose), its exact inverse (bones follow the
// bodies) and a fall onto the ground that comes to rest with the limbs still hinged together.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/file_sources.h"
#include "engine/physics/body.h"
#include "engine/physics/geom.h"
#include "engine/physics/joint.h"
#include "engine/physics/physics_world.h"
#include "engine/render/skeleton.h"
#include "engine/render/skeleton_writer.h"
#include "game/taxi/move_set.h"
#include "game/taxi/ragdoll.h"
#include "tests/engine/physics/physics_test_util.h"
#include "tests/support/temp_folder.h"

namespace {

constexpr float kGravity = -98.1f;  // world units per second squared

void ExpectNear(const vzVec3& a, const vzVec3& b, float tolerance) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

class Ragdolls : public ::testing::Test {
protected:
    void SetUp() override {
        FileSources::Instance().Reset(QZ_DEMO_DATA);
        world.CreateSpace({0, 0, 0}, {1000, 1000, 1000}, 4);
        world.SetGravity({0, kGravity, 0});
        ground = std::make_unique<vzGeomPlane>(0.0f, 1.0f, 0.0f, 0.0f);
        ground->SetCategoryBits(1);
        ground->AddToSpace(&world);
    }
    void TearDown() override {
        ragdoll.reset();
        ground.reset();
        FileSources::Instance().Clear();
    }

    // The demo passenger with its move set's joints.
    void BuildDemo() {
        moveSet.LoadSetup(u"Pedestrians\\PedDemo.VZC");
        ASSERT_NE(moveSet.skeleton->RootBone(), nullptr);
        moveSet.skeleton->Update(0.0f);
        owner.contact = [](vzContactData& d) { vzRagdoll::FilterPartContact(d); };
        ragdoll = std::make_unique<vzRagdoll>(&world, &owner);
        ragdoll->BuildRagdoll(*moveSet.skeleton->RootBone());
        ragdoll->MakeJoints(moveSet);
        ragdoll->AddToSpace();
    }
    vzArray<vzMatrix>& Bones() { return moveSet.skeleton->BoneMatrices(); }

    // How far apart the hinge's anchor is as seen from the parent body and from the child.
    static float HingeGap(RagdollPart& child) {
        dVector3 a1, a2;
        dJointGetHingeAnchor(child.joint->GetOdeJoint(), a1);
        dJointGetHingeAnchor2(child.joint->GetOdeJoint(), a2);
        const vzVec3 d{static_cast<float>(a1[0] - a2[0]), static_cast<float>(a1[1] - a2[1]),
                       static_cast<float>(a1[2] - a2[2])};
        return d.Length();
    }

    vzPhysicsWorld world;
    physics_test::Probe owner;  // the limbs' contacts go through the passenger's filter
    std::unique_ptr<vzGeomPlane> ground;
    vzMoveSet moveSet;
    std::unique_ptr<vzRagdoll> ragdoll;
};

TEST_F(Ragdolls, PartsFollowTheBoneTreeWithDefaultJoints) {
    vzMoveSet empty;  // no set-up at all: every pair gets the default joint
    moveSet.LoadSetup(u"Pedestrians\\PedDemo.VZC");
    moveSet.skeleton->Update(0.0f);
    ragdoll = std::make_unique<vzRagdoll>(&world, nullptr);
    ragdoll->BuildRagdoll(*moveSet.skeleton->RootBone());
    ragdoll->MakeJoints(empty);
    ASSERT_EQ(ragdoll->parts.size(), 9u);
    EXPECT_EQ(ragdoll->parts[0].bone, moveSet.skeleton->RootBone());
    EXPECT_EQ(ragdoll->parts[0].joint, nullptr);
    EXPECT_EQ(ragdoll->parts[0].children.size(), 3u);  // spine and both thighs
    EXPECT_EQ(empty.joints.size(), 8u);
    for (size_t i = 1; i < ragdoll->parts.size(); ++i) {
        const RagdollPart& part = ragdoll->parts[i];
        ASSERT_NE(part.joint, nullptr) << i;
        EXPECT_FLOAT_EQ(part.body->GetMass(), 10.0f);
        const dReal low = dJointGetHingeParam(part.joint->GetOdeJoint(), dParamLoStop);
        EXPECT_LT(low, -1e30) << "no stops without a set-up";
    }
}

TEST_F(Ragdolls, SetupMassesAndStopsReachTheHinges) {
    vzMoveSet set;
    set.LoadSetup(u"PedDemo.VZC", u"Pedestrians");  // the demo set-up's records, no skeleton
    moveSet.LoadSetup(u"Pedestrians\\PedDemo.VZC");
    ragdoll = std::make_unique<vzRagdoll>(&world, nullptr);
    ragdoll->BuildRagdoll(*moveSet.skeleton->RootBone());
    ragdoll->MakeJoints(set);
    for (RagdollPart& part : ragdoll->parts) {
        if (part.bone->name != u"LeftShin") continue;
        EXPECT_FLOAT_EQ(part.body->GetMass(), 5.0f);
        EXPECT_NEAR(dJointGetHingeParam(part.joint->GetOdeJoint(), dParamLoStop), -120.0 * 0.017453293, 1e-5);
        EXPECT_NEAR(dJointGetHingeParam(part.joint->GetOdeJoint(), dParamHiStop), 0.0, 1e-6);
        // The second set, in radians as well.
        const vzJointLimits& second = part.joint->Limits(1);
        EXPECT_TRUE(second.enabled);
        EXPECT_NEAR(second.low, -10.0f * 0.017453293f, 1e-6f);
        EXPECT_NEAR(second.high, 10.0f * 0.017453293f, 1e-6f);
    }
    // A zero or negative mass from a set-up keeps the default instead.
    vzMoveSet bad;
    vzJointSetup& spine = bad.JointOf(u"HIPS", u"Spine");
    spine.mass = -3.0f;
    // The further values of each set reach the hinge as they stand.
    spine.limits[0].extra[0] = 0.5f;
    spine.limits[0].extra[1] = 7.0f;
    spine.limits[1].extra[1] = 2.0f;
    vzRagdoll other(&world, nullptr);
    other.BuildRagdoll(*moveSet.skeleton->RootBone());
    other.MakeJoints(bad);
    EXPECT_FLOAT_EQ(other.parts[1].body->GetMass(), 10.0f);
    EXPECT_DOUBLE_EQ(dJointGetHingeParam(other.parts[1].joint->GetOdeJoint(), dParamVel), 0.5);
    EXPECT_DOUBLE_EQ(dJointGetHingeParam(other.parts[1].joint->GetOdeJoint(), dParamFMax), 7.0);
    EXPECT_FLOAT_EQ(other.parts[1].joint->Limits(1).extra[1], 2.0f);
}

TEST_F(Ragdolls, AnimatedBodiesFollowTheDrawnPoseAndTheInverseRestoresTheBones) {
    BuildDemo();
    vzQuat turn;
    turn.RotateY(1.5707964f);
    const vzVec3 at{100.0f, 0.0f, 50.0f};
    const std::vector<vzMatrix> before(Bones().begin(), Bones().end());
    ragdoll->SyncRagdoll(0.0f, 0.0f, true, Bones(), at, turn);
    vzMatrix turnMatrix;
    turnMatrix.FromQuat(turn);
    for (RagdollPart& part : ragdoll->parts) {
        SCOPED_TRACE(NarrowFromWide(part.bone->name));
        const vzVec3 expected = at + (part.restPoint * PassengerScale).RotateByMatrix(turnMatrix);
        ExpectNear(part.body->GetPosition(), expected, 1e-3f);
        EXPECT_FALSE(part.body->IsEnabled());
        ASSERT_NE(part.geom, nullptr);
        EXPECT_FALSE(part.geom->IsEnabled());
        EXPECT_EQ(part.geom->GetCollideBits(), kRagdollCollideAnimated);
    }
    // Moving the drawn pose gives the bodies the velocity of the move.
    ragdoll->SyncRagdoll(0.1f, 0.0f, true, Bones(), at + vzVec3{1.0f, 0.0f, 0.0f}, turn);
    ExpectNear(ragdoll->parts[3].body->GetLinearVelocity(), {10.0f, 0.0f, 0.0f}, 1e-2f);

    // The physical branch with no time passed rebuilds the very bone matrices it started from.
    ragdoll->SyncRagdoll(0.0f, 3.0f, true, Bones(), at + vzVec3{1.0f, 0.0f, 0.0f}, turn);
    for (int32_t b = 0; b < Bones().Count(); ++b)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(Bones()[b].m[r][c], before[b].m[r][c], 1e-3f) << b;
    EXPECT_TRUE(ragdoll->parts[0].body->IsEnabled());
    EXPECT_TRUE(ragdoll->parts[0].geom->IsEnabled());
    EXPECT_EQ(ragdoll->parts[0].geom->GetCollideBits(), kRagdollCollidePhysical);
}

TEST_F(Ragdolls, OutOfRangeOnlyDisablesTheGeoms) {
    BuildDemo();
    ragdoll->SyncRagdoll(0.0f, 3.0f, true, Bones(), {}, {});
    RagdollPart& spine = ragdoll->parts[1];
    spine.body->SetLinearVelocity({0.0f, 5.0f, 0.0f});
    const vzVec3 position = spine.body->GetPosition();
    ragdoll->SyncRagdoll(0.1f, 0.0f, false, Bones(), {500.0f, 0.0f, 0.0f}, {});
    EXPECT_FALSE(spine.geom->IsEnabled());
    EXPECT_TRUE(spine.body->IsEnabled());
    ExpectNear(spine.body->GetPosition(), position, 1e-5f);
    ExpectNear(spine.body->GetLinearVelocity(), {0.0f, 5.0f, 0.0f}, 1e-5f);
}

TEST_F(Ragdolls, ThrownRagdollFallsAndSettlesHinged) {
    BuildDemo();
    const vzVec3 at{0.0f, 40.0f, 0.0f};
    ragdoll->SyncRagdoll(0.0f, 0.0f, true, Bones(), at, {});
    ragdoll->parts[0].body->SetLinearVelocity({30.0f, 0.0f, 0.0f});
    constexpr float dt = 1.0f / 75.0f;
    for (int i = 0; i < 75 * 5; ++i) {
        ragdoll->SyncRagdoll(dt, 3.0f, true, Bones(), at, {});
        world.Collide();
        world.Step(dt);
        owner.contacts.clear();
    }
    for (size_t i = 0; i < ragdoll->parts.size(); ++i) {
        RagdollPart& part = ragdoll->parts[i];
        SCOPED_TRACE(NarrowFromWide(part.bone->name));
        const vzVec3 p = part.body->GetPosition();
        EXPECT_GT(p.y, -1.0f) << "fell through the ground";
        EXPECT_LT(p.y, 15.0f) << "did not come down";
        EXPECT_LT(part.body->GetLinearVelocity().Length(), 5.0f);
        if (part.joint) {
            // Still hinged where the bones meet (the figure stands 29 units high).
            EXPECT_LT(HingeGap(part), 2.0f);
            dVector3 anchor;
            dJointGetHingeAnchor2(part.joint->GetOdeJoint(), anchor);
            const vzVec3 a{static_cast<float>(anchor[0]), static_cast<float>(anchor[1]), static_cast<float>(anchor[2])};
            EXPECT_NEAR((a - p).Length(), (part.bone->head - part.restPoint).Length() * PassengerScale, 0.05f);
        }
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) EXPECT_TRUE(std::isfinite(Bones()[part.bone->index].m[r][c]));
    }
}

// The limbs' boxes come from the skeleton file: a bone's box size gives the half extents and
// its box centre (in the bone's direction frame) the rest point; a bone without a box has a body
// but no geom, is hinged and still follows the pose from its midpoint.
TEST_F(Ragdolls, LimbBoxesComeFromTheBoneRecords) {
    TempFolder folder;
    vzBone root;
    root.name = u"Root";
    root.index = 1;
    root.head = {0, 0, 0};
    root.tail = {0, 10, 0};
    root.pivot = {0, 0, 3};  // 3 up the bone, below its midpoint
    root.pivotHint = {1, 2, 5};
    vzBone tip;
    tip.name = u"Tip";
    tip.index = 2;
    tip.head = {0, 10, 0};
    tip.tail = {0, 14, 0};
    root.children.push_back(tip);
    vzBone top;
    top.name = u"Top";
    top.children.push_back(root);
    FileSources::Instance().Reset(folder.Path());
    folder.MakeFolder("Stick");
    ASSERT_TRUE(WriteSkeletonFile(folder.Wide("Stick\\Body.VZSK"), 4, {top}));
    vzSkeleton skeleton(u"Stick\\Body.VZSK");
    ASSERT_NE(skeleton.RootBone(), nullptr);
    EXPECT_EQ(skeleton.RootBone()->pivotHint, (vzVec3{1, 2, 5})) << "the box size is read and kept";
    skeleton.Update(0.0f);
    vzMoveSet set;
    ragdoll = std::make_unique<vzRagdoll>(&world, nullptr);
    ragdoll->BuildRagdoll(*skeleton.RootBone());
    ragdoll->MakeJoints(set);
    ASSERT_EQ(ragdoll->parts.size(), 2u);
    RagdollPart& limb = ragdoll->parts[0];
    ASSERT_NE(limb.geom, nullptr);
    ExpectNear(limb.geom->GetHalfExtents(), vzVec3{1, 2, 5} * PassengerScale, 1e-4f);
    ExpectNear(limb.restPoint, {0, 3, 0}, 1e-5f);
    RagdollPart& stub = ragdoll->parts[1];
    EXPECT_EQ(stub.geom, nullptr) << "a bone without box size has no geometry";
    ASSERT_NE(stub.joint, nullptr);
    ragdoll->SyncRagdoll(0.0f, 0.0f, true, skeleton.BoneMatrices(), {5.0f, 0.0f, 0.0f}, {});
    ExpectNear(limb.body->GetPosition(), {5.0f, 3.0f * PassengerScale, 0.0f}, 1e-3f);
    ExpectNear(stub.body->GetPosition(), {5.0f, 12.0f * PassengerScale, 0.0f}, 1e-3f);
}

}  // namespace
