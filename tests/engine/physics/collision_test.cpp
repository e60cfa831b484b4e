/*
 * Drives the pair handling of the physics world, by whole Collide passes or by single TestPair
 * calls, and checks which messages reach the geometry owners and which contact joints come out. A
 * pair passes through cull, then collision, then contact, and the owners' answers at each stage
 * decide whether it goes on. Contact joints pile up until Step uses them, so the tests collide
 * first and step afterwards. Probes store a copy of each message before their callback edits it,
 * so the recorded values are the ones the world sent.
 */
#include <memory>

#include "engine/physics/quad_tree_space.h"
#include "tests/engine/physics/physics_test_util.h"

using namespace physics_test;

namespace {

// Bodies with one geometry each in a world with a space.
struct SceneData {
    // Declared first so that it is destroyed last: the bodies are built with a pointer to it.
    vzPhysicsWorld world;
    std::vector<std::unique_ptr<vzBody>> bodies;
    std::vector<std::unique_ptr<vzGeom>> geoms;

    SceneData() {
        // The space must exist before Add is used, because without one AddToSpace leaves its
        // request pending.
        world.CreateSpace({0, 0, 0}, {200, 200, 200}, 4);
        world.SetGravity({0, -10, 0});
    }
    // Geometries go before the bodies they are attached to, and the world goes last as a member.
    ~SceneData() {
        geoms.clear();
        bodies.clear();
    }

    // Takes ownership and returns a plain pointer that stays valid until the entry in geoms is
    // cleared or reset. The flags are added to those the constructor set, not put in their place.
    template <class G>
    G* Add(std::unique_ptr<G> geom, const vzVec3& position, bool withBody, bool awake, uint32_t flags = 0) {
        // Fetched before the move below, which leaves geom empty.
        G* g = geom.get();
        geoms.push_back(std::move(geom));
        g->flags |= flags;
        if (withBody) {
            bodies.push_back(std::make_unique<vzBody>(&world));
            vzBody* body = bodies.back().get();
            // There is no call for the other case: a new body is expected to start asleep, and the
            // sleeper rows and the crate test depend on it.
            if (awake) body->Enable();
            body->SetGeom(g);
        }
        // Set after the body is attached, so that the body is placed along with its geometry; the
        // crate test reads the position back from the body.
        g->SetPosition(position);
        g->AddToSpace(&world);
        return g;
    }
    // The radius is 1, so two of these overlap when their centres are less than 2 apart; the tests
    // use 1 or 1.5.
    vzGeomSphere* Sphere(const vzVec3& p, bool withBody, bool awake, uint32_t flags = 0) {
        return Add(std::make_unique<vzGeomSphere>(1.0f), p, withBody, awake, flags);
    }
    // The box reaches 1 from its centre along each axis, so one at height 0.9 dips 0.1 below y =
    // 0.
    vzGeomBox* Box(const vzVec3& p, bool withBody, bool awake, uint32_t flags = 0) {
        return Add(std::make_unique<vzGeomBox>(vzVec3{1, 1, 1}), p, withBody, awake, flags);
    }
};

// Kept apart from SceneData so that table tests can build a fresh scene for each row instead of
// sharing the fixture's world.
struct Scene : ::testing::Test, SceneData {};

// Answers every message by hand and handles none: it hears each one all the same.
class Listener : public vzObject {
public:
    void GetClassName(vzString& out) const override { out.clear(); }
    int32_t GetClassId() const override { return 0; }
    bool CanHandle(int32_t) override { return false; }
    // Leaves the message data untouched, so the answer preset by the sender stands and the pair
    // goes on.
    int32_t HandleMessage(int32_t messageId, void*, int32_t, uint32_t) override {
        heard.push_back(messageId);
        return 0;
    }
    std::vector<int32_t> heard;
};

}  // namespace

TEST_F(Scene, ARejectedCullStopsThePairBeforeTheOtherSideIsAsked) {
    Probe p1, p2;
    Sphere({0, 0, 0}, true, true)->owner = &p1;
    Sphere({1, 0, 0}, true, true)->owner = &p2;
    p1.cull = p2.cull = [](vzCollisionData& d) { d.accept = 0; };
    world.Collide();
    // The sum is tested because the order in which the two sides are asked is not fixed.
    EXPECT_EQ(p1.culls.size() + p2.culls.size(), 1u);  // whichever was asked first said no
    EXPECT_TRUE(p1.collisions.empty() && p2.collisions.empty());

    // The first asked accepts, the second rejects: both asked, nothing collided.
    p1.culls.clear();
    p2.culls.clear();
    int asked = 0;
    // Both callbacks share the counter by reference: the first call sees 0 and accepts, the second
    // sees 1 and rejects, whichever side comes first.
    p1.cull = p2.cull = [&](vzCollisionData& d) { d.accept = asked++ == 0 ? 1 : 0; };
    world.Collide();
    EXPECT_EQ(p1.culls.size(), 1u);
    EXPECT_EQ(p2.culls.size(), 1u);
    EXPECT_TRUE(p1.contacts.empty());
    EXPECT_EQ(world.GetJointsUsed(), 0);
    // A pair turned down at the cull does not count as a pair in the statistics either.
    EXPECT_EQ(world.GetStats().pairs, 0);
}

TEST_F(Scene, AnOwnerThatAnswersByHandHearsEveryMessageOfThePair) {
    Listener listener;
    Probe probe;
    Sphere({0, 0, 0}, true, true)->owner = &listener;
    Sphere({1, 0, 0}, true, true)->owner = &probe;
    world.Collide();
    // The whole list is compared, so order and number both matter. Two spheres touch at one point,
    // hence a single contact message.
    const std::vector<int32_t> heard = {msg::vzCollisionCull.id, msg::vzCollision.id, msg::vzContact.id};
    EXPECT_EQ(listener.heard, heard);
    EXPECT_EQ(probe.contacts.size(), 1u);
}

// The owner is looked up again for each message, not remembered from the start of the pair. The
// first owner therefore hears the cull alone, and the collision, contact and force go to the
// second.
TEST_F(Scene, AGeometryHandedToAnotherOwnerDuringThePairIsAskedOfTheNewOne) {
    Probe first;
    ForceProbe second;
    Sphere({0, 0, 0}, true, true)->owner = &first;
    Sphere({1, 0, 0}, true, true);
    // The geom field is the receiver's own side, here the sphere at the origin.
    first.cull = [&](vzCollisionData& d) { d.geom->owner = &second; };
    world.Collide();
    EXPECT_EQ(first.culls.size(), 1u);
    EXPECT_TRUE(first.collisions.empty() && first.contacts.empty());
    EXPECT_EQ(second.collisions.size(), 1u);
    ASSERT_EQ(second.contacts.size(), 1u);
    EXPECT_EQ(second.contacts[0].owner, &second);
    // Contact forces are known after the solver has run, so the force message comes with the step.
    world.Step(0.01f);
    EXPECT_EQ(second.forces.size(), 1u);
}

// The two spheres overlap in every row, so flags and body state alone decide the outcome.
TEST_F(Scene, WhichPairsAreTested) {
    struct Case {
        const char* name;
        uint32_t flagsA;
        bool bodyA, awakeA;
        uint32_t flagsB;
        bool bodyB, awakeB;
        bool tested;
    };
    // Some neighbouring rows differ in one point. Active against plain Yielding is skipped without
    // bodies, but tested once the yielding side has an awake body. Two sleepers are skipped, but
    // tested once one of them is awake.
    const Case cases[] = {
        {"two yielding, awake", vzGeom::Yielding, true, true, vzGeom::Yielding, true, true, false},
        {"active yielding vs a sleeper", vzGeom::Yielding | vzGeom::Active, false, false, 0, true, false, true},
        {"active vs active yielding", vzGeom::Active, false, false, vzGeom::Yielding | vzGeom::Active, false, false,
         true},
        {"active vs plain yielding, no bodies", vzGeom::Active, false, false, vzGeom::Yielding, false, false, false},
        {"active vs plain yielding, awake body", vzGeom::Active, false, false, vzGeom::Yielding, true, true, true},
        {"two sleepers", 0, true, false, 0, true, false, false},
        {"sleeper vs awake", 0, true, false, 0, true, true, true},
        {"no bodies", 0, false, false, 0, false, false, false},
    };
    for (const Case& c : cases) {
        SceneData scene;
        Probe probe;
        scene.Sphere({0, 0, 0}, c.bodyA, c.awakeA, c.flagsA)->owner = &probe;
        scene.Sphere({1, 0, 0}, c.bodyB, c.awakeB, c.flagsB);
        scene.world.Collide();
        // The cull is the first message of a pair, so its arrival is the sign that the pair was
        // tested.
        EXPECT_EQ(!probe.culls.empty(), c.tested) << c.name;
    }
}

TEST_F(Scene, AContactHandlerStopsTheRestOfThePair) {
    Probe boxOwner, groundOwner;
    // The four lower corners lie 0.1 below the ground plane, which gives four contact points.
    vzGeomBox* box = Box({0, 0.9f, 0}, true, true);
    // The plane y = 0 facing up. It is never added to the space, so it meets the box through the
    // direct TestPair calls alone.
    auto ground = std::make_unique<vzGeomPlane>(0, 1, 0, 0);
    ground->owner = &groundOwner;
    box->owner = &boxOwner;

    // Clearing accept drops this point; clearing proceed also ends the pair, so neither the other
    // three points nor the ground's owner get their turn.
    boxOwner.contact = [](vzContactData& d) {
        d.accept = 0;
        d.proceed = 0;
    };
    // The result is true although no joint was made: it tells that the geometries touch, not that
    // a contact was accepted.
    EXPECT_TRUE(vzPhysicsWorld::TestPair(&world, box, ground.get()));
    EXPECT_EQ(boxOwner.contacts.size(), 1u);
    EXPECT_TRUE(groundOwner.contacts.empty());
    EXPECT_EQ(world.GetJointsUsed(), 0);

    // Rejecting but going on: every point is offered, none becomes a joint.
    boxOwner.contacts.clear();
    boxOwner.contact = [](vzContactData& d) { d.accept = 0; };
    EXPECT_TRUE(vzPhysicsWorld::TestPair(&world, box, ground.get()));
    EXPECT_EQ(boxOwner.contacts.size(), 4u);
    EXPECT_EQ(world.GetJointsUsed(), 0);

    // Accepted: each point goes to A, then to B with the sides swapped and the normal negated.
    boxOwner.contacts.clear();
    boxOwner.contact = nullptr;
    EXPECT_TRUE(vzPhysicsWorld::TestPair(&world, box, ground.get()));
    ASSERT_EQ(boxOwner.contacts.size(), 4u);
    // This list was not cleared between the calls, so a size of 4 also shows that the ground heard
    // nothing while the box was rejecting.
    ASSERT_EQ(groundOwner.contacts.size(), 4u);
    const vzContactData& a = boxOwner.contacts[0];
    const vzContactData& b = groundOwner.contacts[0];
    EXPECT_EQ(a.geom, box);
    EXPECT_EQ(a.other, ground.get());
    EXPECT_EQ(a.body, box->GetBody());
    EXPECT_EQ(a.otherBody, nullptr);
    EXPECT_EQ(a.owner, &boxOwner);
    EXPECT_EQ(a.otherOwner, &groundOwner);
    EXPECT_EQ(b.geom, ground.get());
    EXPECT_EQ(b.body, nullptr);
    EXPECT_EQ(b.otherBody, box->GetBody());
    ExpectNear(b.normal, -a.normal);
    EXPECT_NEAR(a.depth, 0.1f, 1e-4f);
    // The default of one side; CombineContactSurface multiplies the two, 100 * 100 = 10000.
    EXPECT_EQ(a.friction, 100.0f);
    EXPECT_EQ(world.GetJointsUsed(), 4);
    // One collision message for each of the three TestPair calls, as this list is never cleared.
    EXPECT_EQ(boxOwner.collisions.size(), 3u);
    // Uses up the joints, which point to their geometries, before the local ground is destroyed.
    world.Step(0.01f);
}

// Unlike the cull, where the first refusal ends the asking, both owners hear the collision before
// the answers are weighed. One refusal is enough to make TestPair return false.
TEST_F(Scene, ARejectedCollisionDropsThePair) {
    Probe p1, p2;
    vzGeomSphere* a = Sphere({0, 0, 0}, true, true);
    vzGeomSphere* b = Sphere({1, 0, 0}, true, true);
    a->owner = &p1;
    b->owner = &p2;
    p1.collision = [](vzCollisionData& d) { d.accept = 0; };
    EXPECT_FALSE(vzPhysicsWorld::TestPair(&world, a, b));
    EXPECT_EQ(p2.collisions.size(), 1u);  // still told
    EXPECT_TRUE(p1.contacts.empty() && p2.contacts.empty());
}

TEST_F(Scene, AYieldingCrateIsPushedAndWokenWhileTheCarIsLeftOut) {
    Probe carOwner, crateOwner;
    vzGeomBox* car = Box({0, 0, 0}, true, true);
    // The centres are 1.5 apart and each box reaches 1, so they overlap by 0.5 along x. The crate
    // starts asleep and must be woken by the pair itself.
    vzGeomBox* crate = Box({1.5f, 0, 0}, true, false, vzGeom::Yielding);
    car->owner = &carOwner;
    crate->owner = &crateOwner;
    ASSERT_TRUE(vzPhysicsWorld::TestPair(&world, car, crate));
    EXPECT_TRUE(carOwner.collisions.empty());  // not told about a yielding geometry
    EXPECT_EQ(crateOwner.collisions.size(), 1u);
    EXPECT_TRUE(crate->GetBody()->IsEnabled());
    ASSERT_GT(world.GetJointsUsed(), 0);
    // The crate is body 1 although the car was passed first. With no second body the joint treats
    // the car as fixed surroundings, so the solver has nothing to push back on.
    for (int32_t i = 0; i < world.GetJointsUsed(); ++i) {
        const vzContactJoint& j = world.GetContactJoint(i);
        EXPECT_EQ(j.GetBody1(), crate->GetBody());
        EXPECT_EQ(j.GetBody2(), nullptr);
        EXPECT_EQ(j.GetGeom(), crate);
        EXPECT_EQ(j.GetGeom2(), car);
    }
    world.Step(0.01f);
    EXPECT_GT(crate->GetBody()->GetPosition().x, 1.5f);  // pushed away
    // Exact comparison works because gravity acts along y and no contact touches the car's body.
    EXPECT_EQ(car->GetBody()->GetPosition().x, 0.0f);  // not pushed
}

TEST_F(Scene, HoldAndYieldRequests) {
    struct Case {
        const char* name;
        int32_t holdA, holdB;
        uint8_t yieldA;
        bool body1IsA;  // which body the joint's body 1 is
        bool twoBodies;
    };
    // A side that holds is left out of the joint, so the other body takes it alone: A holding
    // gives B as body 1 and no body 2. A side that yields takes the contact alone itself. Two
    // holds cancel out and both bodies take part, as with no request.
    const Case cases[] = {
        {"both hold: cancelled", 1, 1, 0, true, true},
        {"A holds", 1, 0, 0, false, false},
        {"B holds", 0, 1, 0, true, false},
        {"A yields", 0, 0, 1, true, false},
        {"nothing", 0, 0, 0, true, true},
    };
    for (const Case& c : cases) {
        SceneData scene;
        Probe pa, pb;
        vzGeomSphere* a = scene.Sphere({0, 0, 0}, true, true);
        vzGeomSphere* b = scene.Sphere({1.5f, 0, 0}, true, false);
        a->owner = &pa;
        b->owner = &pb;
        pa.contact = [&](vzContactData& d) {
            d.hold = c.holdA;
            d.yield = c.yieldA;
        };
        pb.contact = [&](vzContactData& d) { d.hold = c.holdB; };
        ASSERT_TRUE(vzPhysicsWorld::TestPair(&scene.world, a, b)) << c.name;
        // Two spheres give one contact point, so joint 0 is the whole result.
        ASSERT_EQ(scene.world.GetJointsUsed(), 1) << c.name;
        const vzContactJoint& j = scene.world.GetContactJoint(0);
        EXPECT_EQ(j.GetBody1(), c.body1IsA ? a->GetBody() : b->GetBody()) << c.name;
        // In the rows with two bodies A is body 1, so the second one must be B.
        EXPECT_EQ(j.GetBody2(), c.twoBodies ? b->GetBody() : nullptr) << c.name;
        // A holding wakes the sleeping B, which takes the contact alone.
        if (c.holdA == 1 && c.holdB == 0) {
            EXPECT_TRUE(b->GetBody()->IsEnabled()) << c.name;
        }
        scene.world.Step(0.01f);
    }
}

TEST_F(Scene, TheContactJointsOfAStepAreBounded) {
    Probe owner;
    vzGeomBox* box = Box({0, 0.9f, 0}, true, true);
    box->owner = &owner;
    auto ground = std::make_unique<vzGeomPlane>(0, 1, 0, 0);
    int contacts = 0;
    owner.contact = [&](vzContactData&) { ++contacts; };
    // 1025 * 4 = 4100 requests. The test needs MaxContactJoints to stay below that, or the limit
    // is never reached.
    for (int i = 0; i < 1025; ++i) vzPhysicsWorld::TestPair(&world, box, ground.get());  // 4 points each
    EXPECT_EQ(contacts, 4100);  // every point was still offered
    EXPECT_EQ(world.GetStats().jointsRequested, 4100);
    // Requests past the limit are counted but get no joint.
    EXPECT_EQ(world.GetJointsUsed(), vzPhysicsWorld::MaxContactJoints);
    world.Step(0.001f);
    // The step empties the pool, so the limit applies to each step anew.
    EXPECT_EQ(world.GetJointsUsed(), 0);
}

TEST(ContactSurface, CombinesBothSides) {
    dContact c{};
    vzContactData a, b;
    CombineContactSurface(a, b, c);
    EXPECT_EQ(c.surface.mode, 0);
    // The product of the two default frictions, 100 * 100. With nothing else requested, no mode
    // bit is set.
    EXPECT_DOUBLE_EQ(c.surface.mu, 10000.0);

    // Friction is multiplied, 0.5 * 4 = 2, while the slips below are added, 0.25 + 0.5 = 0.75.
    a.friction = 0.5f;
    b.friction = 4.0f;
    b.frictionDir = {0, 0, 1};
    a.slip1 = 0.25f;
    b.slip1 = 0.5f;
    a.slip2 = -1.0f;  // a sum below zero is not used
    b.softErp = 0.2f;
    a.softCfm = 0.01f;
    // Bounce is added, 0.25 + 0.5 = 0.75, but the bounce velocity is multiplied, 2 * 3 = 6.
    a.bounce = 0.25f;
    b.bounce = 0.5f;
    a.bounceVelocity = 2.0f;
    b.bounceVelocity = 3.0f;
    CombineContactSurface(a, b, c);
    EXPECT_DOUBLE_EQ(c.surface.mu, 2.0);
    // Compared as a whole, so that an extra bit fails too: dContactSlip2 must be absent because of
    // the negative sum.
    EXPECT_EQ(c.surface.mode, dContactFDir1 | dContactSlip1 | dContactSoftERP | dContactSoftCFM | dContactBounce);
    EXPECT_DOUBLE_EQ(c.fdir1[2], 1.0);
    EXPECT_DOUBLE_EQ(c.surface.slip1, 0.75);
    // A tolerance is needed because 0.2f is not exactly 0.2 as a double; 0.75 and 6 are exact.
    EXPECT_NEAR(c.surface.soft_erp, 0.2, 1e-7);
    EXPECT_NEAR(c.surface.soft_cfm, 0.01, 1e-7);
    EXPECT_DOUBLE_EQ(c.surface.bounce, 0.75);
    EXPECT_DOUBLE_EQ(c.surface.bounce_vel, 6.0);

    a.frictionDir = {1, 0, 0};  // the first side's direction wins
    CombineContactSurface(a, b, c);
    EXPECT_DOUBLE_EQ(c.fdir1[0], 1.0);
    // The same dContact is used again, so the direction left by the previous call must be
    // overwritten.
    EXPECT_DOUBLE_EQ(c.fdir1[2], 0.0);
}

TEST_F(Scene, SpaceChangesDuringAPassWaitForItsEnd) {
    Probe p1;
    Sphere({0, 0, 0}, true, true)->owner = &p1;
    Sphere({1, 0, 0}, true, true);
    auto late = std::make_unique<vzGeomSphere>(1.0f);
    // This sphere and the next are far from the colliding pair, so they take part through the
    // callback's changes alone.
    vzGeomSphere* doomed = Sphere({50, 0, 0}, false, false);
    vzGeomSphere* flicker = Sphere({-50, 0, 0}, false, false);
    // Both flags start with the value that fails, so the test cannot pass if the callback never
    // runs.
    bool wasInSpaceDuringPass = true;
    bool doomedDuringPass = false;
    p1.collision = [&](vzCollisionData&) {
        // The pass is still walking the space here, so the request is queued and the ODE geometry
        // has no space yet.
        late->AddToSpace(&world);
        wasInSpaceDuringPass = dGeomGetSpace(late->GetOdeGeom()) != nullptr;
        // Removed and added again in the same pass: it stays.
        flicker->RemoveFromSpace();
        flicker->AddToSpace(&world);
        // Destroyed during the pass: the ODE geometry lives on, unseen, until the pass ends.
        for (auto& g : geoms)
            if (g.get() == doomed) g.reset();
        // One change per geometry: late, flicker and doomed. The removal and re-adding of flicker
        // count as one.
        doomedDuringPass = world.GetPendingChangeCount() == 3;
    };
    world.Collide();
    EXPECT_FALSE(wasInSpaceDuringPass);
    EXPECT_TRUE(doomedDuringPass);
    EXPECT_EQ(dGeomGetSpace(late->GetOdeGeom()), world.GetSpace());
    EXPECT_EQ(dGeomGetSpace(flicker->GetOdeGeom()), world.GetSpace());
    // Four were in the space before; doomed has left and late has joined, which makes four again.
    EXPECT_EQ(dSpaceGetNumGeoms(world.GetSpace()), 4);
    EXPECT_EQ(world.GetPendingChangeCount(), 0);
}

TEST(PhysicsWorld, RequestsBeforeTheSpaceExistWait) {
    vzPhysicsWorld world;
    vzGeomSphere a(1.0f);
    {
        vzGeomSphere gone(1.0f);
        gone.AddToSpace(&world);  // pending; its destruction too
    }
    a.AddToSpace(&world);
    // One entry for each geometry: the destruction of gone does not add a second entry to its
    // request.
    EXPECT_EQ(world.GetPendingChangeCount(), 2);
    world.CreateSpace({0, 0, 0}, {10, 10, 10}, 2);
    EXPECT_EQ(world.GetPendingChangeCount(), 0);
    // Of the two entries only a becomes a member, since gone no longer exists when the space is
    // made.
    EXPECT_EQ(dSpaceGetNumGeoms(world.GetSpace()), 1);
    EXPECT_EQ(dGeomGetSpace(a.GetOdeGeom()), world.GetSpace());
}

// The first offset wraps the box, and bits, enabled state, body and space membership must all
// survive that. They are set to telling values beforehand, so that a lost one shows.
TEST_F(Scene, SetOffsetKeepsBitsStateAndBody) {
    vzGeomBox* box = Box({0, 0, 0}, true, true);
    vzBody* body = box->GetBody();
    body->SetPosition({10, 0, 0});
    box->SetCategoryBits(0x204);
    box->SetCollideBits(7);
    box->Disable();
    box->SetOffset({0, 2, 0});
    EXPECT_TRUE(box->flags & vzGeom::Wrapped);
    EXPECT_EQ(box->GetCategoryBits(), 0x204u);
    EXPECT_EQ(box->GetCollideBits(), 7u);
    EXPECT_FALSE(box->IsEnabled());
    EXPECT_EQ(box->GetBody(), body);
    EXPECT_EQ(dGeomGetSpace(box->GetOdeGeom()), world.GetSpace());
    // The body stands at x = 10 and the offset raises the box by 2, giving (10, 2, 0).
    ExpectNear(box->GetBounds().centre, {10, 2, 0});
    ExpectNear(box->GetHalfExtents(), {1, 1, 1});
    box->SetHalfExtents({2, 1, 1});  // shape operations reach the inner box
    ExpectNear(box->GetBounds().halfExtents, {2, 1, 1});
    box->SetOffset({0, 3, 0});  // wrapping happens once; the offset moves
    // A new offset replaces the old one: the height is 3, not 2 + 3 = 5.
    ExpectNear(box->GetBounds().centre, {10, 3, 0});
}

// With no world there is no joint to make and no owner is asked, even though one is set. Two
// spheres of radius 1 touch at a distance of 1.5 and not at 2.5.
TEST(TestPair, WithoutAWorldOnlyTellsWhetherThePairTouches) {
    Probe owner;
    vzGeomSphere a(1.0f), b(1.0f);
    a.owner = &owner;
    b.SetPosition({1.5f, 0, 0});
    EXPECT_TRUE(a.CollideWith(&b));
    b.SetPosition({2.5f, 0, 0});
    EXPECT_FALSE(vzPhysicsWorld::TestPair(nullptr, &a, &b));
    // A geometry never collides with itself.
    EXPECT_FALSE(vzPhysicsWorld::TestPair(nullptr, &a, &a));
    EXPECT_TRUE(owner.culls.empty() && owner.collisions.empty() && owner.contacts.empty());
}

namespace {

// A 20 x 20 square at y = 0 made of two triangles.
void FillGround(vzGeomTriMesh& mesh) {
    mesh.Vertices() = {{-10, 0, -10}, {10, 0, -10}, {10, 0, 10}, {-10, 0, 10}};
    vzTriMeshTriangle t0, t1;
    // Both triangles share the diagonal from vertex 0 to vertex 2 and are wound to face up. For
    // this one the edges (20, 0, 20) and (20, 0, 0) have the cross product (0, 400, 0).
    t0.index[0] = 0, t0.index[1] = 2, t0.index[2] = 1;
    t1.index[0] = 0, t1.index[1] = 3, t1.index[2] = 2;
    t1.extra = 0xDEADBEEF;
    mesh.Indices() = {t0, t1};
}

}  // namespace

TEST_F(Scene, TrianglesAreOfferedToBothOwners) {
    Probe meshOwner, ballOwner;
    auto meshPtr = std::make_unique<vzGeomTriMesh>();
    vzGeomTriMesh* mesh = meshPtr.get();
    FillGround(*mesh);
    ASSERT_TRUE(mesh->Build());
    Add(std::move(meshPtr), {0, 0, 0}, false, false);
    mesh->owner = &meshOwner;
    // The ball reaches 0.5 below the ground. Its centre is right above the shared diagonal, so the
    // checks ask for at least one triangle, not for an exact number.
    vzGeomSphere* ball = Sphere({2, 0.5f, 2}, true, true);
    ball->owner = &ballOwner;

    EXPECT_TRUE(vzPhysicsWorld::TestPair(&world, ball, mesh));
    ASSERT_FALSE(meshOwner.triangles.empty());
    // Each owner sees its own geometry as geom, whatever the order of the arguments to TestPair.
    EXPECT_EQ(meshOwner.triangles[0].geom, mesh);
    EXPECT_EQ(meshOwner.triangles[0].other, ball);
    ASSERT_FALSE(ballOwner.triangles.empty());
    EXPECT_EQ(ballOwner.triangles[0].geom, ball);
    EXPECT_EQ(ballOwner.triangles[0].triangle, meshOwner.triangles[0].triangle);

    // A triangle the mesh's owner drops is not offered to the other owner and gives no contact.
    meshOwner.triangles.clear();
    ballOwner.triangles.clear();
    meshOwner.triangle = [](vzTriangleContactData& d) { d.accept = 0; };
    // With every triangle dropped no contact is left, so the pair counts as not touching.
    EXPECT_FALSE(vzPhysicsWorld::TestPair(&world, ball, mesh));
    EXPECT_FALSE(meshOwner.triangles.empty());
    EXPECT_TRUE(ballOwner.triangles.empty());
    world.Step(0.01f);
}

TEST(GeomTriMesh, EmptyOrBrokenMeshesCollideWithNothing) {
    vzGeomSphere ball(1.0f);
    vzGeomTriMesh unbuilt;
    EXPECT_FALSE(vzPhysicsWorld::TestPair(nullptr, &ball, &unbuilt));

    vzGeomTriMesh broken;
    FillGround(broken);
    // Valid indices run from 0 to 3.
    broken.Indices()[1].index[2] = 4;  // past the four vertices
    EXPECT_FALSE(broken.Build());
    // A failed Build empties the mesh, so no half-valid data stays behind.
    EXPECT_EQ(broken.Vertices().Count(), 0);
    // Here the ball would touch the intact ground, as the last check shows, so the miss is due to
    // the broken mesh and not to the distance.
    ball.SetPosition({2, 0.5f, 2});
    EXPECT_FALSE(vzPhysicsWorld::TestPair(nullptr, &ball, &broken));

    FillGround(broken);
    EXPECT_TRUE(broken.Build());
    EXPECT_TRUE(vzPhysicsWorld::TestPair(nullptr, &ball, &broken));
}

TEST_F(Scene, AQuadTreeSpaceIsVisitedWhenItsOwnerAgrees) {
    Probe spaceOwner, inner;
    auto sub = std::make_unique<vzQuadTreeSpace>(vzVec3{0, 0, 0}, vzVec3{100, 100, 100}, 3);
    vzQuadTreeSpace* space = sub.get();
    EXPECT_TRUE(space->flags & vzGeom::AlwaysTest);
    space->owner = &spaceOwner;
    // Stored directly instead of through Add, which would also set a position.
    geoms.push_back(std::move(sub));
    space->AddToSpace(&world);

    auto staticBox = std::make_unique<vzGeomBox>(vzVec3{1, 1, 1});
    staticBox->owner = &inner;
    // The box is known to the inner space alone, so the world reaches it by visiting that space.
    // Ownership stays with the test.
    space->Add(staticBox.get());
    Sphere({1.5f, 0, 0}, true, true);

    spaceOwner.cull = [](vzCollisionData& d) { d.accept = 0; };
    world.Collide();
    // The refusal concerns the space as a whole: the box inside is never reached, although the
    // sphere overlaps it by 0.5.
    EXPECT_EQ(spaceOwner.culls.size(), 1u);
    EXPECT_TRUE(inner.collisions.empty());

    spaceOwner.cull = nullptr;
    world.Collide();
    EXPECT_EQ(inner.collisions.size(), 1u);
    EXPECT_GT(world.GetJointsUsed(), 0);
    world.Step(0.01f);
    // The local box dies before the space, which the fixture owns, so it is taken out first.
    space->Remove(staticBox.get());
}

TEST_F(Scene, BodiesRestOnAMeshInTheSpace) {
    auto meshPtr = std::make_unique<vzGeomTriMesh>();
    FillGround(*meshPtr);
    meshPtr->Build();
    Add(std::move(meshPtr), {0, 0, 0}, false, false);
    vzGeomBox* box = Box({1, 3, 1}, true, true);
    // 120 steps of 1/60 make 2 seconds. The fall from 3 to 1 at gravity 10 takes about 0.63
    // seconds, which leaves time to settle.
    for (int i = 0; i < 120; ++i) {
        // Needed before each step, because the step uses up the joints that carry the box.
        world.Collide();
        world.Step(1.0f / 60.0f);
    }
    // At rest the centre is one half extent above the ground.
    EXPECT_NEAR(box->GetPosition().y, 1.0f, 0.05f);
}
