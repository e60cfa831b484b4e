// Values from files and messages that ODE would abort the process on, or that would break the
// step, never reach it: shapes, bodies, hinges and contacts take them as documented in their
// headers, and the world steps on.
#include <cfloat>
#include <cmath>
#include <functional>
#include <string>

#include "engine/physics/joint.h"
#include "engine/physics/quad_tree_space.h"
#include "tests/engine/physics/physics_test_util.h"

using namespace physics_test;

namespace {

// INFINITY passes a bare greater-than-zero test, and NaN makes every ordered comparison false, so
// a check written as "reject if size <= 0" lets both through. The list holds one value for each
// way a size can fail.
const float kBadSizes[] = {NAN, INFINITY, -INFINITY, -1.0f, 0.0f};

bool IsFiniteVec(const vzVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// How many of the captured lines hold the text.
size_t LinesWith(const testsupport::LineRecorder& log, const std::string& part) {
    // Counts lines, not occurrences: a line that holds the text twice still adds 1. The once-only
    // checks below depend on that.
    size_t n = 0;
    for (const std::string& line : log.Narrow()) n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
}

// The shape's bounds are a small finite box at its place.
void ExpectPointSized(const vzGeom& g, const std::string& what) {
    // The getters may report 0 for such a shape while its bounds show the size ODE was really
    // given, so the bounds are what prove it has some extent.
    const vzBox b = g.GetBounds();
    EXPECT_TRUE(IsFiniteVec(b.centre) && IsFiniteVec(b.halfExtents)) << what;
    for (const float h : {b.halfExtents.x, b.halfExtents.y, b.halfExtents.z}) {
        // One percent either way leaves room for float rounding in the bounds, yet still fails a
        // half extent of exactly 0.
        EXPECT_GE(h, 0.99f * vzGeom::MinimumSize) << what;
        EXPECT_LE(h, 1.01f * vzGeom::MinimumSize) << what;
    }
}

// A ray straight down through the shape's centre meets it (ODE aborts on a ray through a sphere
// of no size).
void ExpectRayThroughMeetsIt(vzGeom& g, const std::string& what) {
    // The ray starts at y = 5 and is 10 long, so it ends at y = -5 and passes through the origin.
    // The shape has to be still at the origin, where a new one starts.
    vzGeomRay ray(10.0f);
    ray.Set({0, 5, 0}, {0, -1, 0});
    EXPECT_TRUE(ray.CollideWith(&g)) << what;
}

}  // namespace

// A bad size is replaced, not refused: the getter reads 0 and the shape handed to ODE gets the
// minimum size. Poses and rays behave differently, and keep their last good value.
TEST(Geom, SizesOdeCannotHoldReadAsZeroAndMakePointSizedShapes) {
    for (const float bad : kBadSizes) {
        const std::string what = "size " + std::to_string(bad);
        vzGeomSphere made(bad);
        EXPECT_EQ(made.GetRadius(), 0.0f) << what;
        ExpectPointSized(made, what);
        ExpectRayThroughMeetsIt(made, what);
        // Starting from a good radius of 2 tells replacing apart from refusing: a refused call
        // would leave 2 here, while the expected reading is 0.
        vzGeomSphere set(2.0f);
        set.SetRadius(bad);
        EXPECT_EQ(set.GetRadius(), 0.0f) << what;
        ExpectPointSized(set, what);

        vzGeomBox box({bad, bad, bad});
        EXPECT_EQ(box.GetHalfExtents(), vzVec3{}) << what;
        ExpectPointSized(box, what);
        ExpectRayThroughMeetsIt(box, what);
        // One bad side: the others stay.
        vzGeomBox partly({2.0f, 3.0f, 4.0f});
        // Sides are judged one by one. With {2, bad, 4} the getter gives {2, 0, 4}, and the bounds
        // give the minimum size in y and the full 4 in z.
        partly.SetHalfExtents({2.0f, bad, 4.0f});
        EXPECT_EQ(partly.GetHalfExtents(), (vzVec3{2.0f, 0.0f, 4.0f})) << what;
        EXPECT_NEAR(partly.GetBounds().halfExtents.y, vzGeom::MinimumSize, 1e-6f) << what;
        EXPECT_NEAR(partly.GetBounds().halfExtents.z, 4.0f, 1e-5f) << what;

        // For a ray only the reported length is checked.
        vzGeomRay ray(bad);
        EXPECT_EQ(ray.GetLength(), 0.0f) << what;
    }
    // Good sizes are kept exactly.
    vzGeomBox box({0.3f, 7.0f, 1e-4f});
    EXPECT_EQ(box.GetHalfExtents(), (vzVec3{0.3f, 7.0f, 1e-4f}));
    vzGeomSphere sphere(0.25f);
    EXPECT_EQ(sphere.GetRadius(), 0.25f);
    EXPECT_NEAR(sphere.GetBounds().halfExtents.x, 0.25f, 1e-6f);
}

TEST(Geom, ShapesOfBadSizesInAWorldLetItStep) {
    vzPhysicsWorld world;
    world.CreateSpace({0, 0, 0}, {200, 200, 200}, 4);
    world.SetGravity({0, -10, 0});
    std::vector<std::unique_ptr<vzBody>> bodies;
    std::vector<std::unique_ptr<vzGeom>> geoms;
    vzGeomBox floor({50, 1, 50});
    // The floor's half height is 1, so with its centre at y = -1 the top face lies at y = 0 and
    // the bottom at y = -2.
    floor.SetPosition({0, -1, 0});
    floor.AddToSpace(&world);
    // Five values with two shapes each make ten bodies, 4 apart, from x = -20 to x = 16. They stay
    // over the floor and out of each other's reach, so the floor is what each one rests on.
    float x = -20;
    for (const float bad : kBadSizes) {
        for (int shape = 0; shape < 2; ++shape) {
            if (shape == 0)
                geoms.push_back(std::make_unique<vzGeomSphere>(bad));
            else
                geoms.push_back(std::make_unique<vzGeomBox>(vzVec3{bad, 1.0f, bad}));
            bodies.push_back(std::make_unique<vzBody>(&world));
            bodies.back()->SetMass(1);
            bodies.back()->SetGeom(geoms.back().get());
            bodies.back()->SetPosition({x, 0.5f, 0});
            bodies.back()->Enable();
            geoms.back()->AddToSpace(&world);
            x += 4;
        }
    }
    // Fifty steps of 0.02 s are one second. A body with nothing under it would drop about 5 units
    // in that time, from y = 0.5 to about -4.6, far below the -1 checked next.
    for (int s = 0; s < 50; ++s) {
        world.Collide();
        world.Step(0.02f);
    }
    for (size_t i = 0; i < bodies.size(); ++i) {
        auto& b = bodies[i];
        EXPECT_TRUE(IsFiniteVec(b->GetPosition())) << i;
        EXPECT_GT(b->GetPosition().y, -1.0f) << i;  // held up by the floor
    }
    // The shapes are declared after the bodies and so are destroyed before them. Unhooking them
    // here means no body still holds a shape that is gone.
    for (auto& b : bodies) b->SetGeom(nullptr);
}

TEST(Geom, APlaneOfBadValuesIsTheGroundPlane) {
    struct Case {
        float a, b, c, d;
        // The height at which the replacement plane must lie: the case's own d where that is
        // finite (3, 2, -5), and 0 where it is not. A good normal with an infinite d is replaced
        // too.
        float groundY;
    };
    const Case cases[] = {
        {0, 0, 0, 3, 3},        {NAN, 1, 0, 0, 0},   {INFINITY, 1, 0, 2, 2},
        {0, 1, 0, INFINITY, 0}, {0, NAN, 0, NAN, 0}, {0, -INFINITY, 0, -5, -5},
    };
    for (const Case& c : cases) {
        const std::string what =
            std::to_string(c.a) + " " + std::to_string(c.b) + " " + std::to_string(c.c) + " " + std::to_string(c.d);
        // Made anew for each case, and before the plane, because the constructor does the logging.
        // A line left by an earlier case can't satisfy the check.
        testsupport::LogCapture log;
        vzGeomPlane plane(c.a, c.b, c.c, c.d);
        EXPECT_TRUE(log.Contains(u"vzGeomPlane")) << what;
        // Far out along x, just below the ground, and high above it.
        vzGeomSphere under(1.0f), over(1.0f);
        under.SetPosition({50, c.groundY + 0.5f, 50});
        over.SetPosition({50, c.groundY + 5.0f, -50});
        // The first ball's centre is 0.5 above the ground with radius 1, so it reaches 0.5 below
        // the surface. The second clears it by 4. At 50 out along x and z, even a slight tilt of
        // the normal would upset one of the answers.
        EXPECT_TRUE(under.CollideWith(&plane)) << what;
        EXPECT_FALSE(over.CollideWith(&plane)) << what;
    }
    // A plane of good values is left as it is (ODE scales its normal to unit length).
    vzGeomPlane tilted(0, 0, 2, 4);
    // The plane 2z = 4 is the surface z = 2, and this ball spans z = 1.5 to 3.5, so the two meet.
    vzGeomSphere near(1.0f);
    near.SetPosition({0, 0, 2.5f});
    EXPECT_TRUE(near.CollideWith(&tilted));
}

TEST(Geom, PosesAndRaysOdeCannotTakeAreRefused) {
    vzGeomSphere target(1.0f);
    vzGeomRay ray(10.0f);
    ray.Set({0, 5, 0}, {0, -1, 0});
    // Without this baseline the later hits would prove nothing. The cases below reuse the same
    // ray, so each relies on the earlier bad calls having left it alone.
    ASSERT_TRUE(ray.CollideWith(&target));
    struct Case {
        vzVec3 origin, direction;
    };
    const Case cases[] = {{{0, 5, 0}, {0, 0, 0}},
                          {{0, 5, 0}, {NAN, -1, 0}},
                          {{0, 5, 0}, {0, -INFINITY, 0}},
                          {{NAN, 5, 0}, {0, -1, 0}},
                          {{0, INFINITY, 0}, {0, -1, 0}}};
    for (const Case& c : cases) {
        testsupport::LogCapture log;
        ray.Set(c.origin, c.direction);
        EXPECT_TRUE(log.Contains(u"vzGeomRay")) << c.origin.x << " " << c.direction.y;
        // Still where it was.
        EXPECT_TRUE(ray.CollideWith(&target));
    }

    // Places and turns of a shape.
    target.SetPosition({1, 2, 3});
    // A bad place is refused as a whole. Taking over just the finite parts would move the shape to
    // y = 0 and z = 0 here, instead of leaving it at {1, 2, 3}.
    target.SetPosition({NAN, 0, 0});
    target.SetPosition({0, -INFINITY, 0});
    EXPECT_EQ(target.GetPosition(), (vzVec3{1, 2, 3}));
    vzGeomBox box({1, 2, 3});
    // Three kinds of bad turn follow, a zero quaternion, an undefined one and a matrix with an
    // infinite entry. Comparing once after them is enough, since any one taking effect would show.
    const vzQuat before = box.GetOrientation();
    box.SetOrientation({0, 0, 0, 0});
    box.SetOrientation({NAN, 0, 0, 1});
    vzMatrix broken;
    broken.m[1][1] = INFINITY;
    box.SetRotationMatrix(broken);
    EXPECT_EQ(box.GetOrientation(), before);
    EXPECT_TRUE(IsFiniteVec(box.GetBounds().halfExtents));
}

TEST(GeomTriMesh, AVertexThatIsNotFiniteLeavesTheMeshEmpty) {
    for (const float bad : {NAN, INFINITY, -INFINITY}) {
        vzGeomTriMesh mesh;
        mesh.Vertices().Append({-10, 0, -10});
        mesh.Vertices().Append({10, 0, -10});
        // Two of the three vertices are good. One bad coordinate is enough to refuse the whole
        // mesh.
        mesh.Vertices().Append({0, bad, 10});
        vzTriMeshTriangle t;
        t.index[0] = 0;
        t.index[1] = 1;
        t.index[2] = 2;
        mesh.Indices().Append(t);
        testsupport::LogCapture log;
        EXPECT_FALSE(mesh.Build()) << bad;
        EXPECT_TRUE(log.Contains(u"vzGeomTriMesh")) << bad;
        EXPECT_TRUE(IsFiniteVec(mesh.GetBounds().halfExtents)) << bad;
        // The ball sits at the origin, inside the triangle's outline as seen from above. It would
        // touch a mesh built with a finite height near 0, so a miss shows that nothing was left to
        // hit.
        vzGeomSphere sphere(1.0f);
        EXPECT_FALSE(sphere.CollideWith(&mesh)) << bad;
    }
}

namespace {

// One awake body of unit mass, turning, with a hinge to the world, stepped after `act`.
struct Rig {
    // The world is declared first because the body and the hinge are made from its address.
    // Members are destroyed in reverse order, so both are gone before the world is.
    vzPhysicsWorld world;
    vzBody body{&world};
    vzHingeJoint hinge{&world};

    Rig() {
        world.SetGravity({0, -10, 0});
        body.SetMass(1);
        body.SetSphereInertia(1);
        body.SetPosition({1, 2, 3});
        // ODE skips disabled bodies when it steps, so a bad value on a sleeping one could go
        // unnoticed.
        body.Enable();
        body.SetAngularVelocity({0, 2, 0});
        hinge.body1 = &body;
        // ODE keeps a hinge's anchor and axis relative to the bodies it joins, so the hinge is
        // attached before either is set. With only body1 filled in, the other side is the world.
        hinge.Attach();
        hinge.SetAnchor({1, 2, 3});
        hinge.SetAxis(0, 1, 0);
    }
    void Steps() {
        // Several steps give a bad force or velocity time to work its way into the position and
        // orientation, where Sane looks for it.
        for (int s = 0; s < 10; ++s) world.Step(0.02f);
    }
    bool Sane() {
        const vzQuat q = body.GetOrientation();
        return IsFiniteVec(body.GetPosition()) && IsFiniteVec(body.GetLinearVelocity()) &&
               IsFiniteVec(body.GetAngularVelocity()) && std::isfinite(q.x) && std::isfinite(q.y) &&
               std::isfinite(q.z) && std::isfinite(q.w);
    }
};

}  // namespace

TEST(Body, ValuesThatAreNotFiniteAreRefusedAndTheStepGoesOn) {
    const vzVec3 nan{NAN, 0, 0}, inf{0, INFINITY, 0};
    vzMatrix zero;
    for (int i = 0; i < 4; ++i) zero.m[i][i] = 0.0f;
    vzMatrix parallel;  // first two columns alike: ODE cannot make a rotation of it
    parallel.m[0][0] = 1;
    parallel.m[0][1] = 1;
    parallel.m[1][1] = 0;
    vzMatrix undefined;
    undefined.m[2][0] = NAN;
    const std::pair<const char*, std::function<void(vzBody&)>> cases[] = {
        {"position", [&](vzBody& b) { b.SetPosition(nan); }},
        {"linear velocity", [&](vzBody& b) { b.SetLinearVelocity(inf); }},
        {"angular velocity nan", [&](vzBody& b) { b.SetAngularVelocity(nan); }},
        {"angular velocity inf", [&](vzBody& b) { b.SetAngularVelocity(inf); }},
        {"torque", [&](vzBody& b) { b.AddTorque(nan); }},
        {"relative torque", [&](vzBody& b) { b.AddRelTorque(inf); }},
        {"force", [&](vzBody& b) { b.AddForce(nan); }},
        {"relative force", [&](vzBody& b) { b.AddRelForce(inf); }},
        {"force at an undefined point",
         [&](vzBody& b) {
             // The force itself is good, but the torque is the offset crossed with the force. An
             // undefined x in the point gives NaN * 0, which is NaN, so the point has to be
             // checked as well.
             b.AddForceAtPos({1, 0, 0}, nan);
         }},
        {"relative force at an infinite point",
         [&](vzBody& b) {
             b.AddRelForceAtPos({1, 0, 0}, inf);
         }},
        {"centre of mass", [&](vzBody& b) { b.SetCentreOfMass(nan); }},
        {"undefined quaternion",
         [&](vzBody& b) {
             b.SetOrientation({NAN, 0, 0, 1});
         }},
        {"infinite quaternion",
         [&](vzBody& b) {
             b.SetOrientation({0, INFINITY, 0, 1});
         }},
        {"zero quaternion",
         [&](vzBody& b) {
             b.SetOrientation({0, 0, 0, 0});
         }},
        {"zero rotation", [&](vzBody& b) { b.SetRotationMatrix(zero); }},
        {"parallel rotation", [&](vzBody& b) { b.SetRotationMatrix(parallel); }},
        {"undefined rotation", [&](vzBody& b) { b.SetRotationMatrix(undefined); }},
    };
    for (const auto& [what, act] : cases) {
        // Each case gets a rig of its own, so a value that slipped through in one can't spoil the
        // next.
        Rig rig;
        const vzVec3 position = rig.body.GetPosition();
        const vzQuat orientation = rig.body.GetOrientation();
        testsupport::LogCapture log;
        act(rig.body);
        EXPECT_TRUE(log.Contains(u"vzBody")) << what;
        // Compared before stepping, because the body is turning and its orientation changes with
        // the first step.
        EXPECT_EQ(rig.body.GetPosition(), position) << what;
        EXPECT_EQ(rig.body.GetOrientation(), orientation) << what;
        rig.Steps();
        // Bad forces, torques and velocities don't touch the pose at once, so for those cases this
        // check after the steps is the one that counts.
        EXPECT_TRUE(rig.Sane()) << what;
    }
}

TEST(Body, AQuaternionFarFromUnitLengthStillTurnsTheBody) {
    vzPhysicsWorld world;
    vzBody body(&world);
    // Half a turn about (0, 1, 1), at length 0.7: as a matrix its first row has no length.
    body.SetOrientation({0, 0.5f, 0.5f, 0});
    // The length is sqrt(0.25 + 0.25) = 0.7071, so scaling to unit length turns each 0.5 into 0.5
    // / 0.7071 = 0.7071. Left unscaled, the first matrix entry would be 1 - 2 * (0.25 + 0.25) = 0,
    // like the rest of its row.
    const vzQuat q = body.GetOrientation();
    // A quaternion and its negative are the same turn, so y and z are compared with the sign that
    // makes y positive. The other two are near 0 either way.
    const float sign = q.y < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(q.x, 0.0f, 1e-5f);
    EXPECT_NEAR(sign * q.y, 0.70710678f, 1e-5f);
    EXPECT_NEAR(sign * q.z, 0.70710678f, 1e-5f);
    EXPECT_NEAR(q.w, 0.0f, 1e-5f);
}

TEST(HingeJoint, ValuesThatAreNotFiniteNeverReachTheStep) {
    const auto limits = [](float low, float high, float velocity, float force) {
        vzJointLimits l;
        l.enabled = true;
        l.low = low;
        l.high = high;
        // The first extra value ends up as ODE's motor velocity and the second as its maximum
        // force, as the parameters read back at the end of this test show.
        l.extra[0] = velocity;
        l.extra[1] = force;
        return l;
    };
    const std::pair<const char*, std::function<void(vzHingeJoint&)>> cases[] = {
        {"undefined anchor",
         [](vzHingeJoint& j) {
             j.SetAnchor({NAN, 0, 0});
         }},
        {"infinite anchor",
         [](vzHingeJoint& j) {
             j.SetAnchor({0, 0, INFINITY});
         }},
        {"zero axis", [](vzHingeJoint& j) { j.SetAxis(0, 0, 0); }},
        {"undefined axis", [](vzHingeJoint& j) { j.SetAxis(0, NAN, 0); }},
        {"infinite axis", [](vzHingeJoint& j) { j.SetAxis(INFINITY, 1, 0); }},
        {"low stop +inf", [&](vzHingeJoint& j) { j.SetLimits(limits(INFINITY, 1, 0, 0)); }},
        {"high stop -inf", [&](vzHingeJoint& j) { j.SetLimits(limits(-1, -INFINITY, 0, 0)); }},
        {"undefined stops", [&](vzHingeJoint& j) { j.SetLimits(limits(NAN, NAN, 0, 0)); }},
        {"undefined motor velocity", [&](vzHingeJoint& j) { j.SetLimits(limits(-1, 1, NAN, 5)); }},
        {"infinite motor", [&](vzHingeJoint& j) { j.SetLimits(limits(-1, 1, INFINITY, INFINITY)); }},
        {"undefined motor force", [&](vzHingeJoint& j) { j.SetLimits(limits(-1, 1, 3, NAN)); }},
        {"second set", [&](vzHingeJoint& j) { j.SetLimits(limits(-1, 1, 0, 0), limits(INFINITY, -INFINITY, NAN, 1)); }},
    };
    for (const auto& [what, act] : cases) {
        Rig rig;
        dVector3 axis;
        // The axis is read back from ODE, not from the wrapper, so the comparison is with what the
        // solver works on. The body spins about y, the hinge's own axis, so stepping shouldn't
        // tilt it.
        dJointGetHingeAxis(rig.hinge.GetOdeJoint(), axis);
        act(rig.hinge);
        rig.Steps();
        EXPECT_TRUE(rig.Sane()) << what;
        dVector3 after;
        dJointGetHingeAxis(rig.hinge.GetOdeJoint(), after);
        EXPECT_TRUE(std::isfinite(after[0]) && std::isfinite(after[1]) && std::isfinite(after[2])) << what;
        EXPECT_NEAR(after[1], axis[1], 1e-3) << what;  // the axis stays about y
    }
    // The bounded values as ODE holds them.
    Rig rig;
    const dJointID j = rig.hinge.GetOdeJoint();
    // Four bad values at once: the low stop +inf is bounded to FLT_MAX, the undefined high stop
    // becomes FLT_MAX as well, the undefined velocity becomes 0, and the force -2, finite but
    // negative, becomes 0, which in ODE means no motor.
    rig.hinge.SetLimits(limits(INFINITY, NAN, NAN, -2));
    EXPECT_EQ(dJointGetHingeParam(j, dParamLoStop), dReal(FLT_MAX));
    EXPECT_EQ(dJointGetHingeParam(j, dParamHiStop), dReal(FLT_MAX));
    EXPECT_EQ(dJointGetHingeParam(j, dParamVel), 0.0);
    EXPECT_EQ(dJointGetHingeParam(j, dParamFMax), 0.0);
    EXPECT_TRUE(std::isnan(rig.hinge.Limits(0).high));  // what the caller gave is kept as given
}

TEST(PhysicsWorld, EachKindOfRefusedOrBoundedValueIsLoggedOnceAWorld) {
    const auto limits = [](float low, float high, float velocity, float force) {
        vzJointLimits l;
        l.enabled = true;
        l.low = low;
        l.high = high;
        l.extra[0] = velocity;
        l.extra[1] = force;
        return l;
    };
    vzMatrix zero;
    for (int i = 0; i < 4; ++i) zero.m[i][i] = 0.0f;
    // Each kind given three bad values, on the rig's own body and hinge and on a second pair.
    struct Case {
        const char* logged;
        std::function<void(vzBody&, vzHingeJoint&, int)> act;
    };
    const Case cases[] = {
        {"vzHingeJoint: stops",
         [&](vzBody&, vzHingeJoint& j, int i) {
             // The three rounds give an undefined low stop, then a high stop of +inf, then one of
             // -inf. They count as one kind, so they share a single line.
             j.SetLimits(i == 0 ? limits(NAN, 1, 0, 0) : limits(-1, i == 1 ? INFINITY : -INFINITY, 0, 0));
         }},
        {"vzHingeJoint: motor",
         [&](vzBody&, vzHingeJoint& j, int i) {
             // The bad motor is in the second set of limits while the first is good: velocity NaN
             // in round 0, then infinite force in rounds 1 and 2. Either counts as the same kind.
             j.SetLimits(limits(-1, 1, 0, 0), limits(-1, 1, i == 0 ? NAN : 2, i == 0 ? 1 : INFINITY));
         }},
        {"vzHingeJoint: anchor",
         [](vzBody&, vzHingeJoint& j, int i) {
             j.SetAnchor({0, i == 1 ? NAN : INFINITY, 0});
         }},
        {"vzHingeJoint: axis", [](vzBody&, vzHingeJoint& j, int) { j.SetAxis(0, 0, 0); }},
        {"vzBody: force",
         [](vzBody& b, vzHingeJoint&, int i) {
             // The z part changes with each round, so a repeat must be recognised by its kind and
             // not by its numbers.
             b.AddForce({NAN, 0, static_cast<float>(i)});
         }},
        {"vzBody: linear velocity",
         [](vzBody& b, vzHingeJoint&, int) {
             b.SetLinearVelocity({0, INFINITY, 0});
         }},
        {"vzBody: mass", [](vzBody& b, vzHingeJoint&, int i) { b.SetMass(i == 0 ? NAN : -1.0f); }},
        {"vzBody: rotation", [&](vzBody& b, vzHingeJoint&, int) { b.SetRotationMatrix(zero); }},
    };
    for (const Case& c : cases) {
        // The second round builds a new world, which must log its own line: the memory of what was
        // logged belongs to the world, not to the process.
        for (int world = 0; world < 2; ++world) {
            Rig rig;
            // The second pair shares the rig's world, so its bad values must add no line. This
            // hinge is never attached, which shows the setters cope with that too.
            vzBody body(&rig.world);
            vzHingeJoint hinge(&rig.world);
            FreshLog log;
            // Good values log nothing.
            rig.hinge.SetLimits(limits(-1, 1, 2, 3));
            rig.body.AddForce({1, 2, 3});
            EXPECT_TRUE(log.lines.empty()) << c.logged;
            for (int i = 0; i < 3; ++i) {
                c.act(rig.body, rig.hinge, i);
                // Three rounds on two pairs make six bad calls, with thirty steps between and
                // after them, and one line is expected from all that.
                c.act(body, hinge, i);
                rig.Steps();
            }
            // The total and the matching count are both needed: together they say that there is
            // one line, that it is of the right kind, and that no other kind was logged beside it.
            EXPECT_EQ(log.lines.size(), 1u) << c.logged << ", world " << world;
            EXPECT_EQ(LinesWith(log, c.logged), 1u) << c.logged << ", world " << world;
            EXPECT_TRUE(rig.Sane()) << c.logged;
        }
    }
}

TEST(PhysicsWorld, ContactsThatAreNotFiniteMakeNoJoint) {
    struct Case {
        const char* what;
        std::function<void(vzContactData&)> spoil;
    };
    const Case cases[] = {
        {"undefined position", [](vzContactData& c) { c.position.y = NAN; }},
        {"undefined normal",
         [](vzContactData& c) {
             c.normal = {NAN, NAN, NAN};
         }},
        {"zero normal", [](vzContactData& c) { c.normal = {}; }},
        {"infinite depth", [](vzContactData& c) { c.depth = INFINITY; }},
        {"undefined friction", [](vzContactData& c) { c.friction = NAN; }},
        {"undefined friction direction",
         [](vzContactData& c) {
             c.frictionDir = {NAN, 0, 0};
         }},
        // Each answer finite, but not what the surface makes of the two (the ball's bounce velocity
        // is 0: 0 times infinity).
        {"infinite bounce velocity",
         [](vzContactData& c) {
             c.bounce = 0.5f;
             c.bounceVelocity = INFINITY;
         }},
    };
    for (const Case& c : cases) {
        vzPhysicsWorld world;
        world.CreateSpace({0, 0, 0}, {200, 200, 200}, 4);
        world.SetGravity({0, -10, 0});
        Probe probe;
        // The probe owns the floor, and its function spoils the contact data of the ball on the
        // floor before a joint would be made from it.
        probe.contact = c.spoil;
        vzGeomBox floor({10, 1, 10});
        floor.SetPosition({0, -1, 0});
        floor.owner = &probe;
        floor.AddToSpace(&world);
        vzBody body(&world);
        body.SetMass(1);
        body.SetSphereInertia(1);
        vzGeomSphere ball(1.0f);
        body.SetGeom(&ball);
        // With radius 1 at y = 0.9 the ball overlaps the floor by 0.1 from the start. Refused
        // contacts don't hold it, so it falls about 0.84 in the 20 steps and still touches the
        // floor throughout.
        body.SetPosition({0.3f, 0.9f, 0});
        body.SetAngularVelocity({1, 2, 3});
        body.Enable();
        ball.AddToSpace(&world);
        FreshLog log;
        for (int s = 0; s < 20; ++s) {
            world.Collide();
            world.Step(0.02f);
        }
        // Shows that contacts were really offered. Without any, the finite position below would
        // say nothing about refusing them.
        EXPECT_FALSE(probe.contacts.empty()) << c.what;
        // Refused at every step, logged once.
        EXPECT_EQ(LinesWith(log, "not finite"), 1u) << c.what;
        EXPECT_TRUE(IsFiniteVec(body.GetPosition()) && IsFiniteVec(body.GetAngularVelocity())) << c.what;
        body.SetGeom(nullptr);
    }
}

TEST(PhysicsWorld, ASpaceOfBadExtentsStillHoldsTheShapes) {
    struct Case {
        vzVec3 centre, extents;
        int32_t depth;
        const char* logged;  // the line that names the replaced value; null for good values
    };
    // The third row has two bad sides, one infinite and one zero, and still gives one line. Depth
    // is held between 1 and 8, so 1000 becomes 8 and -3 becomes 1.
    const Case cases[] = {{{0, 0, 0}, {NAN, 100, 100}, 4, "vzPhysicsWorld: space extents"},
                          {{0, 0, 0}, {100, -1, 100}, 4, "vzPhysicsWorld: space extents"},
                          {{0, 0, 0}, {INFINITY, 0, 1}, 4, "vzPhysicsWorld: space extents"},
                          {{NAN, 0, 0}, {100, 100, 100}, 4, "vzPhysicsWorld: space centre"},
                          {{0, 0, 0}, {100, 100, 100}, 1000, "vzPhysicsWorld: space depth 1000 bounded to 8"},
                          {{0, 0, 0}, {100, 100, 100}, -3, "vzPhysicsWorld: space depth -3 bounded to 1"},
                          {{0, 0, 0}, {100, 100, 100}, 4, nullptr}};
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.centre.x) + " " + std::to_string(c.extents.x) + " " +
                                 std::to_string(c.extents.y) + " " + std::to_string(c.depth);
        vzPhysicsWorld world;
        FreshLog log;
        world.CreateSpace(c.centre, c.extents, c.depth);
        // Each space made of such values says so, the world's and a nested one alike.
        EXPECT_EQ(log.lines.size(), c.logged ? 1u : 0u) << what;
        // The guard matters: LinesWith takes a std::string, which can't be made from the null of
        // the good row.
        if (c.logged) EXPECT_EQ(LinesWith(log, c.logged), 1u) << what;
        Probe probe;
        vzGeomSphere a(1.0f), b(1.0f);
        vzBody body(&world);
        body.SetGeom(&a);
        body.SetPosition({5, 0, 5});
        body.Enable();
        a.owner = &probe;
        // The centres are 1 apart and the radii add up to 2, so the pair overlaps. A space that
        // lost either shape because of its bad extents would report no collision.
        b.SetPosition({6, 0, 5});
        a.AddToSpace(&world);
        b.AddToSpace(&world);
        world.Collide();
        EXPECT_FALSE(probe.collisions.empty()) << what;
        // A nested space of the same values.
        vzQuadTreeSpace nested(c.centre, c.extents, c.depth);
        // The count goes from 1 to 2, so a space reports its bad values each time one is made,
        // unlike the values above that are logged once a world.
        if (c.logged) EXPECT_EQ(LinesWith(log, c.logged), 2u) << what;
        vzGeomSphere inner(1.0f);
        nested.Add(&inner);
        nested.Clean();
        // The inner shape is declared after the space and is destroyed first, so it is taken out
        // before that.
        nested.Remove(&inner);
        body.SetGeom(nullptr);
    }
}
