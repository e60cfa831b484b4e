/*
 * Checks bodies, joints, contacts and the world that steps them, mostly by writing through the
 * engine's classes and reading the result back both there and from ODE itself. The pose check
 * tests share a fixture with one awake body and no gravity, so that only what a test sets can move
 * it. The contact tests call Collide and then Step, because the first makes the contact joints and
 * the second uses them up and reports their forces. Geometry is often declared after its body and
 * so destroyed first, which is why several tests detach it before they end.
 */
#include <cfloat>
#include <cmath>

#include "engine/physics/joint.h"
#include "tests/engine/physics/physics_test_util.h"
#include "tests/support/log_capture.h"

using namespace physics_test;

namespace {

// A world without gravity and one body under the pose check, awake.
struct CheckedBody : ::testing::Test {
    vzPhysicsWorld world;
    // Declared after the world, so it is destroyed while the world it belongs to still exists.
    vzBody body{&world};

    void SetUp() override {
        world.SetGravity({0, 0, 0});
        body.flags |= vzBody::PoseCheck;
        body.Enable();
    }
};

}  // namespace

TEST_F(CheckedBody, SleepsAfterMoreThanOneSecondBelowTheThresholds) {
    // Both speeds are below 1, so both count as slow. Quarter seconds add up exactly in binary:
    // four steps give 1.0, which is not yet more than a second, and the fifth gives 1.25.
    body.SetLinearVelocity({0.5f, 0, 0});
    body.SetAngularVelocity({0, 0.9f, 0});
    for (int i = 0; i < 4; ++i) world.Step(0.25f);  // 1 s exactly: not yet
    EXPECT_TRUE(body.IsEnabled());
    world.Step(0.25f);
    EXPECT_FALSE(body.IsEnabled());
}

TEST_F(CheckedBody, NeverSleepsAtSpeedOneAndRestartsTheClockWhenFast) {
    // A speed of exactly 1 is not below the threshold, so even 40 steps, 10 s in all, leave the
    // body awake.
    body.SetLinearVelocity({1, 0, 0});
    for (int i = 0; i < 40; ++i) world.Step(0.25f);
    EXPECT_TRUE(body.IsEnabled());

    // Slow for 0.75 s, one fast step, then slow again: the clock starts from zero.
    vzBody spinner(&world);
    spinner.flags |= vzBody::PoseCheck;
    spinner.Enable();
    for (int i = 0; i < 3; ++i) world.Step(0.25f);
    // Had this fast step not cleared the 0.75 s gathered so far, the second slow step after it
    // would reach 1.25 s and put the body to sleep. With the clock at zero, four slow steps give
    // exactly 1.0 s and only the fifth goes past it.
    spinner.SetAngularVelocity({0, 0, 1});
    world.Step(0.25f);
    spinner.SetAngularVelocity({0, 0, 0});
    for (int i = 0; i < 4; ++i) world.Step(0.25f);
    EXPECT_TRUE(spinner.IsEnabled());
    world.Step(0.25f);
    EXPECT_FALSE(spinner.IsEnabled());
}

TEST_F(CheckedBody, BodiesWithoutThePoseCheckAreLeftAlone) {
    vzBody plain(&world);
    plain.Enable();
    // At rest for 2.5 s, well past the limit that puts a checked body to sleep.
    for (int i = 0; i < 10; ++i) world.Step(0.25f);
    EXPECT_TRUE(plain.IsEnabled());
    EXPECT_EQ(world.GetPoseCount(&plain), 0);
}

TEST_F(CheckedBody, RunawayBodyIsPutBackToItsLastGoodPose) {
    FreshLog log;

    vzQuat turned;
    turned.RotateY(0.5f);
    body.SetOrientation(turned);
    // The later repair must bring back a turned and shifted pose, so a reset to the origin or to
    // no rotation could not pass.
    body.SetPosition({1.5f, 2.25f, -3.0f});
    world.Step(0.125f);
    EXPECT_EQ(world.GetPoseCount(&body), 1);

    // Exactly 1,000,000 is accepted.
    body.SetPosition({1000000.0f, 0, 0});
    world.Step(0.125f);
    EXPECT_EQ(world.GetPoseCount(&body), 2);
    EXPECT_TRUE(log.lines.empty());

    // Makes the good pose the newest one again. Without this step the repair would go back to the
    // pose at 1,000,000, which was accepted and stored as well.
    body.SetPosition({1.5f, 2.25f, -3.0f});
    world.Step(0.125f);
    // Floats hold whole numbers of this size exactly, so this really is one past the accepted
    // limit.
    body.SetPosition({1000001.0f, 0, 0});
    // The repair has to stop the body too, or the motion that carried it away would go on from the
    // restored pose.
    body.SetLinearVelocity({0, 3, 0});
    body.SetAngularVelocity({0, 0, 2});
    body.AddForce({100, 0, 0});
    world.Step(0.125f);

    ExpectNear(body.GetPosition(), {1.5f, 2.25f, -3.0f});
    EXPECT_NEAR(body.GetOrientation().y, turned.y, 1e-6f);
    EXPECT_EQ(body.GetLinearVelocity(), vzVec3{});
    EXPECT_EQ(body.GetAngularVelocity(), vzVec3{});
    const dReal* force = dBodyGetForce(body.GetOdeBody());
    EXPECT_EQ(force[0], 0.0);
    const std::vector<std::string> lines = log.Narrow();
    // An assertion rather than an expectation, since the lines below index into the vector.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Fixing body. Resetting to:");
    EXPECT_EQ(lines[1], "Pos = 1.50, 2.25, -3.00");
    EXPECT_EQ(lines[2], NarrowFromWide(Format("Rot = %.2f, %.2f, %.2f", turned.x, turned.y, turned.z)));
    // The three are the first pose, the one at the limit and the first one stored again.
    EXPECT_EQ(world.GetPoseCount(&body), 3);  // the broken pose is not kept

    // A position that is not a number (as a step that blew up leaves it) is repaired the same way,
    // every step it appears.
    dBodySetPosition(body.GetOdeBody(), NAN, 0, 0);
    world.Step(0.125f);
    ExpectNear(body.GetPosition(), {1.5f, 2.25f, -3.0f});
    // Three lines from the first repair and three more from this one.
    EXPECT_EQ(log.lines.size(), 6u);
}

TEST_F(CheckedBody, BrokenBodyWithoutStoredPoseIsLeftAsItIs) {
    // The very first step already sees the broken position, so no good pose has been stored to go
    // back to.
    body.SetPosition({2000000.0f, 0, 0});
    world.Step(0.125f);
    EXPECT_EQ(world.GetPoseCount(&body), 0);
    EXPECT_FLOAT_EQ(body.GetPosition().x, 2000000.0f);
}

TEST_F(CheckedBody, PoseRingKeepsTheNewestFifty) {
    for (int i = 0; i < 60; ++i) {
        // The body is moved by position alone and has no speed, so at 0.125 s a step it would
        // otherwise fall asleep after little more than a second and the later poses would not be
        // stored.
        body.Enable();  // only awake bodies are checked
        body.SetPosition({static_cast<float>(i), 0, 0});
        world.Step(0.125f);
    }
    // Sixty poses went in, so the ten oldest, x = 0 to 9, have been overwritten and x = 10 to 59
    // remain.
    EXPECT_EQ(world.GetPoseCount(&body), vzPhysicsWorld::PoseRingSize);
    body.Enable();
    body.SetPosition({5000000.0f, 0, 0});
    world.Step(0.125f);
    EXPECT_FLOAT_EQ(body.GetPosition().x, 59.0f);  // the most recent pose, past the wrap
}

TEST(Body, MassAndInertia) {
    vzPhysicsWorld world;
    vzBody body(&world);
    body.SetMass(1);
    // A solid sphere has a moment of 2/5 m r², here 0.4 x 1 x 1, and the call returns it.
    EXPECT_FLOAT_EQ(body.SetSphereInertia(1), 0.4f);
    body.SetMass(10);  // the tensor stays
    dMass m;
    dBodyGetMass(body.GetOdeBody(), &m);
    EXPECT_DOUBLE_EQ(m.mass, 10.0);
    // ODE stores the tensor as three rows of four values, so the diagonal sits at indices 0, 5 and
    // 10.
    EXPECT_NEAR(m.I[0], 0.4, 1e-6);
    EXPECT_FLOAT_EQ(body.SetSphereInertia(1), 4.0f);  // now with the new mass

    // The argument holds half extents, and the result is the squares of the full edges: 2, 4 and 6
    // give 4, 16 and 36. The moment about each axis takes the other two squares, so about x it is
    // 10 x (16 + 36) / 12, roughly 43.3.
    const vzVec3 squares = body.SetBoxInertia({1, 2, 3});
    EXPECT_EQ(squares, (vzVec3{4, 16, 36}));
    dBodyGetMass(body.GetOdeBody(), &m);
    EXPECT_NEAR(m.I[0], 10 * (16 + 36) / 12.0, 1e-4);
    EXPECT_NEAR(m.I[5], 10 * (4 + 36) / 12.0, 1e-4);
    EXPECT_NEAR(m.I[10], 10 * (4 + 16) / 12.0, 1e-4);

    // Each value is multiplied by the mass and divided by 12, so with mass 10 the 12, 24 and 36
    // become 10, 20 and 30.
    body.SetScaledInertia({12, 24, 36});
    dBodyGetMass(body.GetOdeBody(), &m);
    EXPECT_NEAR(m.I[0], 10.0, 1e-5);
    EXPECT_NEAR(m.I[5], 20.0, 1e-5);
    EXPECT_NEAR(m.I[10], 30.0, 1e-5);

    // What ODE would abort on is refused and leaves the body as it was.
    body.SetMass(0);
    body.SetMass(-1);
    body.SetMass(NAN);
    body.SetBoxInertia({0, 0, 0});
    // Still the mass set before the refused calls, and the tensor below is still the one from
    // SetScaledInertia.
    EXPECT_FLOAT_EQ(body.GetMass(), 10.0f);
    dBodyGetMass(body.GetOdeBody(), &m);
    EXPECT_NEAR(m.I[0], 10.0, 1e-5);
}

TEST(Body, MatricesAndQuaternionsFollowTheEngineConventions) {
    vzPhysicsWorld world;
    vzBody body(&world);
    vzQuat q;
    q.RotateAxisAngle({0, 0, 1}, 0.5f);
    body.SetOrientation(q);
    body.SetPosition({1, 2, 3});

    vzMatrix expected;
    // Built from the same pose without the body, so a transposed or mirrored rotation on the way
    // into ODE or back would show in the comparison.
    expected.FromQuatAndPosition(q, {1, 2, 3});
    const vzMatrix m = body.GetTransform();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(m.m[r][c], expected.m[r][c], 1e-6f) << r << "," << c;

    // A point in the body frame lands where the engine's own transform puts it.
    const vzVec3 local{1, 0, 0};
    const vzVec3 world1 = local.Transform(m);
    // ODE turns the same body-frame point into world space by its own rotation, independent of the
    // matrix read above.
    dVector3 out;
    dBodyGetRelPointPos(body.GetOdeBody(), 1, 0, 0, out);
    ExpectNear(world1, {static_cast<float>(out[0]), static_cast<float>(out[1]), static_cast<float>(out[2])});

    vzBody other(&world);
    // Writes the matrix into a second body to check the way back from matrix to quaternion. The
    // turn is about z, so z and w are the parts that carry it.
    other.SetTransform(m);
    ExpectNear(other.GetPosition(), {1, 2, 3});
    EXPECT_NEAR(other.GetOrientation().z, q.z, 1e-6f);
    EXPECT_NEAR(other.GetOrientation().w, q.w, 1e-6f);

    vzMatrix partial;
    partial.m[3][0] = 7;
    // Fills in only the rotation, so a caller can keep a position already in the matrix.
    other.GetRotationMatrix(partial);
    EXPECT_EQ(partial.m[3][0], 7.0f);  // the translation row is the caller's
}

TEST(OffsetBody, ReadsAndWritesItsOwnOriginWhileTheOdeBodySitsAtTheOffset) {
    vzPhysicsWorld world;
    vzOffsetBody body(&world);
    body.SetOffset({0, 0, 1});
    body.SetPosition({0, 0, 0});
    // This points into ODE's body and is not a copy, so the checks further down read the current
    // position through it.
    const dReal* ode = dBodyGetPosition(body.GetOdeBody());
    EXPECT_DOUBLE_EQ(ode[2], 1.0);
    ExpectNear(body.GetPosition(), {0, 0, 0});

    // Turned a quarter about y, the offset turns with the body.
    vzQuat q;
    // The quarter turn moves the offset from the z axis onto the x axis, so an offset added
    // without turning it would be clearly wrong.
    q.RotateY(static_cast<float>(M_PI / 2));
    body.SetOrientation(q);
    body.SetPosition({10, 0, 0});
    // Transforming the offset and taking the position away leaves just the turned offset, which
    // must equal the distance from the body's origin to ODE's body.
    vzVec3 turned = vzVec3{0, 0, 1}.Transform(body.GetTransform()) - body.GetPosition();
    ExpectNear({static_cast<float>(ode[0]) - 10, static_cast<float>(ode[1]), static_cast<float>(ode[2])}, turned);
    ExpectNear(body.GetPosition(), {10, 0, 0});
    ExpectNear(body.GetLastPosition(), {10, 0, 0});

    // Its box sits at the offset point.
    vzGeomBox box({1, 1, 1});
    body.SetGeom(&box);
    ExpectNear(box.GetPosition(), {static_cast<float>(ode[0]), static_cast<float>(ode[1]), static_cast<float>(ode[2])});

    // A transform written is the transform read back.
    vzMatrix m;
    m.FromQuatAndPosition(q, {3, 4, 5});
    body.SetTransform(m);
    ExpectNear(body.GetPosition(), {3, 4, 5});
    // The box is declared after the body and goes first, so the body lets go of it here.
    body.SetGeom(nullptr);
}

TEST(Body, CentreOfMassAwayFromTheOrigin) {
    vzPhysicsWorld world;
    world.SetGravity({0, 0, 0});
    vzBody body(&world);
    vzGeomBox box({1, 1, 1});
    body.SetGeom(&box);
    body.SetPosition({5, 20, 0});
    // The centre is given in the body's frame: with the frame at (5, 20, 0) it lies at (5, 10, 0),
    // and ODE's body moves there while the frame and its box stay.
    body.SetCentreOfMass({0, -10, 0});
    EXPECT_EQ(body.GetCentreOfMass(), (vzVec3{0, -10, 0}));
    ExpectNear(body.GetPosition(), {5, 20, 0});  // the frame stays
    const dReal* ode = dBodyGetPosition(body.GetOdeBody());
    EXPECT_NEAR(ode[1], 10.0, 1e-6);  // ODE's body is the centre of mass
    ExpectNear(box.GetPosition(), {5, 20, 0});  // the geometry stays with the frame

    // Turning keeps the frame's origin; spinning turns about the centre of mass.
    vzQuat q;
    q.RotateAxisAngle({0, 0, 1}, 0.3f);
    body.SetOrientation(q);
    ExpectNear(body.GetPosition(), {5, 20, 0});
    // Back to no rotation, so that the spin starts with the frame's origin straight above the
    // centre.
    body.SetOrientation(vzQuat{});
    body.Enable();
    body.SetAngularVelocity({0, 0, static_cast<float>(M_PI)});
    // 100 steps of 0.005 s at pi radians a second make half of pi. The arm from the centre to the
    // origin turns from (0, 10, 0) to (-10, 0, 0), which puts the origin at (-5, 10, 0). Small
    // steps keep the drift of the integration within the tolerance.
    for (int i = 0; i < 100; ++i) world.Step(0.005f);  // a quarter turn about the centre at (5, 10, 0)
    ExpectNear(body.GetPosition(), {-5, 10, 0}, 0.1f);
    ExpectNear(box.GetPosition(), body.GetPosition(), 1e-4f);
    // Without gravity or linear velocity the centre of mass itself has to stay where it was.
    ExpectNear({static_cast<float>(ode[0]), static_cast<float>(ode[1]), static_cast<float>(ode[2])}, {5, 10, 0});

    // A body-frame point's velocity: the frame's origin moves at |w| x 10.
    const vzVec3 v = body.GetPointVelocity({0, 0, 0});
    EXPECT_NEAR(v.Length(), static_cast<float>(M_PI) * 10, 1e-2f);
}

TEST(Body, GeometryAndConnections) {
    vzPhysicsWorld world;
    vzBody a(&world), b(&world);
    vzGeomSphere s1(1), s2(1);
    a.SetGeom(&s1);
    EXPECT_EQ(s1.GetBody(), &a);
    // A geometry and its body point at each other, so replacing the geometry must clear the old
    // one's side as well as set the new one's.
    a.SetGeom(&s2);  // the old geometry lets go
    EXPECT_EQ(s1.GetBody(), nullptr);
    EXPECT_EQ(s2.GetBody(), &a);
    EXPECT_EQ(a.GetGeom(), &s2);

    EXPECT_FALSE(a.IsConnectedTo(&b));
    vzHingeJoint hinge(&world);
    hinge.SetBodies(&a, &b);
    hinge.Attach();
    EXPECT_TRUE(a.IsConnectedTo(&b));
    // With no second body a joint holds the first to the static world, so the two bodies are no
    // longer connected.
    hinge.SetBodies(&a, nullptr);  // attached: follows at once
    EXPECT_FALSE(a.IsConnectedTo(&b));
    a.SetGeom(nullptr);
}

TEST(HingeJoint, LimitsOffMeansNoStops) {
    vzPhysicsWorld world;
    vzHingeJoint hinge(&world);
    hinge.SetLimits({true, -0.5f, 0.25f});
    EXPECT_DOUBLE_EQ(dJointGetHingeParam(hinge.GetOdeJoint(), dParamLoStop), -0.5);
    EXPECT_DOUBLE_EQ(dJointGetHingeParam(hinge.GetOdeJoint(), dParamHiStop), 0.25);
    // The same angles are passed with the limits off, and they must not reach ODE: the stops open
    // to the full float range instead.
    hinge.SetLimits({false, -0.5f, 0.25f});
    EXPECT_DOUBLE_EQ(dJointGetHingeParam(hinge.GetOdeJoint(), dParamLoStop), -FLT_MAX);
    EXPECT_DOUBLE_EQ(dJointGetHingeParam(hinge.GetOdeJoint(), dParamHiStop), FLT_MAX);
}

TEST(HingeJoint, BothLimitSetsAndTheirFurtherValuesAreApplied) {
    vzPhysicsWorld world;
    vzHingeJoint hinge(&world);
    // The first set is the one handed to ODE; the second is kept in the joint and read back
    // through Limits(1). The next call raises the low stop from 0.5 to 1.5, above the old high
    // stop of 1.0, so the stops must not be checked against the old pair.
    hinge.SetLimits({true, 0.5f, 1.0f}, {true, -1.0f, -0.5f, {3.0f, 4.0f}});
    // Stops that lie above the old ones are taken as well.
    hinge.SetLimits({true, 1.5f, 2.0f, {0.5f, 25.0f}}, {true, -0.25f, 0.75f, {3.0f, 4.0f}});
    dJointID j = hinge.GetOdeJoint();
    EXPECT_DOUBLE_EQ(dJointGetHingeParam(j, dParamLoStop), 1.5);
    EXPECT_DOUBLE_EQ(dJointGetHingeParam(j, dParamHiStop), 2.0);
    // The further values of the first set go to the joint's motor: 0.5 as its speed and 25 as its
    // greatest force.
    EXPECT_DOUBLE_EQ(dJointGetHingeParam(j, dParamVel), 0.5);
    EXPECT_DOUBLE_EQ(dJointGetHingeParam(j, dParamFMax), 25.0);
    EXPECT_TRUE(hinge.Limits(1).enabled);
    EXPECT_FLOAT_EQ(hinge.Limits(1).low, -0.25f);
    EXPECT_FLOAT_EQ(hinge.Limits(1).high, 0.75f);
    EXPECT_FLOAT_EQ(hinge.Limits(1).extra[1], 4.0f);
}

TEST(PhysicsWorld, ContactForcesReachTheListenersAfterTheStep) {
    vzPhysicsWorld world;
    world.CreateSpace({0, 0, 0}, {100, 100, 100}, 4);
    world.SetGravity({0, -10, 0});
    ForceProbe boxOwner;
    Probe groundOwner;  // does not listen to forces
    vzGeomPlane ground(0, 1, 0, 0);
    ground.owner = &groundOwner;
    ground.AddToSpace(&world);
    vzBody body(&world);
    body.Enable();
    body.SetMass(2);
    vzGeomBox box({1, 1, 1});
    box.owner = &boxOwner;
    body.SetGeom(&box);
    // The box reaches 1 below its centre, so at 0.99 it sinks 0.01 into the ground and Collide
    // finds contacts.
    body.SetPosition({0, 0.99f, 0});
    box.AddToSpace(&world);

    world.Collide();
    // Read before the step, which gives the joints back and sets the count to 0.
    const int32_t joints = world.GetJointsUsed();
    ASSERT_GT(joints, 0);
    world.Step(0.01f);
    EXPECT_EQ(world.GetJointsUsed(), 0);
    // One message for each contact joint, as only the box's owner listens to forces.
    ASSERT_EQ(static_cast<int32_t>(boxOwner.forces.size()), joints);
    float lift = 0;
    for (size_t i = 0; i < boxOwner.forces.size(); ++i) {
        const vzPhysicsForceData& f = boxOwner.forces[i];
        EXPECT_EQ(f.joint->GetBody1(), &body);
        EXPECT_EQ(f.joint->GetGeom(), &box);
        EXPECT_FLOAT_EQ(f.stepTime, 0.01f);
        EXPECT_EQ(boxOwner.sizes[i], static_cast<int32_t>(sizeof(vzPhysicsForceData)));
        EXPECT_EQ(boxOwner.flagWords[i], 0u);
        // The contacts share the load, so only the sum of their upward parts says something about
        // the whole box.
        lift += f.force1.y;
    }
    EXPECT_GT(lift, 10.0f);  // at least what holds the box's weight
    box.RemoveFromSpace();
    body.SetGeom(nullptr);
}

TEST(PhysicsWorld, RemovingABodySilencesItsContactJoints) {
    vzPhysicsWorld world;
    world.CreateSpace({0, 0, 0}, {100, 100, 100}, 4);
    ForceProbe owner;
    vzGeomPlane ground(0, 1, 0, 0);
    ground.AddToSpace(&world);
    // Made on the heap so that it can be deleted between Collide and Step, while contact joints
    // still refer to it.
    auto* body = new vzBody(&world);
    body->Enable();
    vzGeomBox box({1, 1, 1});
    box.owner = &owner;
    body->SetGeom(&box);
    body->SetPosition({0, 0.9f, 0});
    box.AddToSpace(&world);
    world.Collide();
    ASSERT_GT(world.GetJointsUsed(), 0);
    delete body;
    world.Step(0.01f);
    // The box and its listening owner outlive the body, so an empty list shows that the joints
    // themselves no longer report.
    EXPECT_TRUE(owner.forces.empty());
}

TEST(PhysicsWorld, RunsRepeat) {
    // Builds the whole scene anew in each call, so nothing of the first run is carried over into
    // the second by the scene's own objects.
    auto run = [] {
        vzPhysicsWorld world;
        world.CreateSpace({0, 0, 0}, {200, 200, 200}, 5);
        world.SetGravity({0, -10, 0});
        vzGeomPlane ground(0, 1, 0, 0);
        ground.AddToSpace(&world);
        std::vector<std::unique_ptr<vzBody>> bodies;
        std::vector<std::unique_ptr<vzGeomBox>> boxes;
        for (int i = 0; i < 12; ++i) {
            bodies.push_back(std::make_unique<vzBody>(&world));
            boxes.push_back(std::make_unique<vzGeomBox>(vzVec3{0.5f, 0.5f, 0.5f}));
            bodies.back()->Enable();
            bodies.back()->SetGeom(boxes.back().get());
            // The boxes have edges of 1 and centres 1.05 apart, so they start with gaps of 0.05,
            // the lowest 0.1 above the ground. The sideways shifts of up to 0.6 in x and 0.2 in z
            // make the stack uneven, which gives many contacts in which a difference could grow.
            bodies.back()->SetPosition({0.3f * (i % 3), 0.6f + 1.05f * i, 0.2f * (i % 2)});
            boxes.back()->AddToSpace(&world);
        }
        // 200 steps of 0.02 s, 4 s in all, leave time for the boxes to fall and collide.
        for (int s = 0; s < 200; ++s) {
            world.Collide();
            world.Step(0.02f);
        }
        std::vector<float> out;
        for (auto& b : bodies) {
            const vzVec3 p = b->GetPosition();
            out.insert(out.end(), {p.x, p.y, p.z});
            // The boxes are destroyed before the bodies, being declared later, so each body lets
            // go of its box first.
            b->SetGeom(nullptr);
        }
        return out;
    };
    // Compared without a tolerance: the same scene has to give the same floats to the last bit.
    EXPECT_EQ(run(), run());
}

// A radius from a file or a message may be negative or undefined; ODE would abort on it.
TEST(Geom, ASphereTakesNoNegativeOrUndefinedRadius) {
    // A NaN is not less than zero, so a plain test for negative radii would let it through. Both
    // the constructor and the setter must turn each of these values into 0, and a valid radius
    // must still be taken afterwards.
    for (const float bad : {-3.0f, NAN, INFINITY}) {
        vzGeomSphere made(bad);
        EXPECT_EQ(made.GetRadius(), 0.0f) << bad;
        vzGeomSphere set(2.0f);
        set.SetRadius(bad);
        EXPECT_EQ(set.GetRadius(), 0.0f) << bad;
        set.SetRadius(5.0f);
        EXPECT_EQ(set.GetRadius(), 5.0f);
    }
}
