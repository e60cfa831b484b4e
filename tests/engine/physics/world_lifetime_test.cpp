// A physics world destroyed while its bodies, joints and geometries still live: they are detached
// from it and can then be destroyed in any order.
#include <memory>

#include "engine/physics/joint.h"
#include "tests/engine/physics/physics_test_util.h"

using namespace physics_test;

namespace {

// Two bodies on a hinge above a ground plane and a mesh, a third body on a hinge of its own, and
// a step's contact joints still in place.
struct LiveScene {
    std::unique_ptr<vzPhysicsWorld> world = std::make_unique<vzPhysicsWorld>();
    std::vector<std::unique_ptr<vzBody>> bodies;
    std::vector<std::unique_ptr<vzGeom>> geoms;
    std::vector<std::unique_ptr<vzJoint>> joints;
    Probe owner;

    LiveScene() {
        world->CreateSpace({0, 0, 0}, {100, 100, 100}, 4);
        world->SetGravity({0, -10, 0});
        auto ground = std::make_unique<vzGeomPlane>(0, 1, 0, 0);
        ground->AddToSpace(world.get());
        geoms.push_back(std::move(ground));

        auto mesh = std::make_unique<vzGeomTriMesh>();
        mesh->Vertices() = {{-5, 0.1f, -5}, {-5, 0.1f, 5}, {5, 0.1f, 0}};
        vzTriMeshTriangle t;
        t.index[1] = 1;
        t.index[2] = 2;
        mesh->Indices() = {t};
        mesh->Build();
        mesh->AddToSpace(world.get());
        geoms.push_back(std::move(mesh));

        for (int i = 0; i < 3; ++i) {
            auto body = std::make_unique<vzBody>(world.get());
            body->Enable();
            body->flags |= vzBody::PoseCheck;
            body->SetMass(2);
            body->SetCentreOfMass({0, 0.1f * static_cast<float>(i), 0});
            std::unique_ptr<vzGeom> shape;
            if (i == 1)
                shape = std::make_unique<vzGeomSphere>(1.0f);
            else
                shape = std::make_unique<vzGeomBox>(vzVec3{1, 1, 1});
            shape->owner = &owner;
            body->SetGeom(shape.get());
            if (i == 2) shape->SetOffset({0, 0.5f, 0});
            body->SetPosition({3.0f * static_cast<float>(i), 0.9f, 0});
            shape->AddToSpace(world.get());
            bodies.push_back(std::move(body));
            geoms.push_back(std::move(shape));
        }
        // A second geometry attached to the first body without SetGeom.
        auto extra = std::make_unique<vzGeomSphere>(0.5f);
        dGeomSetBody(extra->GetOdeGeom(), bodies[0]->GetOdeBody());
        geoms.push_back(std::move(extra));

        auto pair = std::make_unique<vzHingeJoint>(world.get());
        pair->SetBodies(bodies[0].get(), bodies[1].get());
        pair->Attach();
        pair->SetAnchor({1.5f, 1, 0});
        joints.push_back(std::move(pair));
        auto single = std::make_unique<vzHingeJoint>(world.get());
        single->SetBodies(bodies[2].get(), nullptr);
        single->Attach();
        joints.push_back(std::move(single));
        auto loose = std::make_unique<vzHingeJoint>(world.get());  // never attached
        joints.push_back(std::move(loose));

        for (int s = 0; s < 3; ++s) {
            world->Collide();
            world->Step(0.01f);
        }
        world->Collide();
        EXPECT_GT(world->GetJointsUsed(), 0);
    }
};

}  // namespace

TEST(PhysicsWorldLifetime, TheWorldGoesFirstAndLeavesNothingPointingIntoIt) {
    // 0: geometries, joints, bodies; 1: bodies, joints, geometries; 2: joints, bodies, geometries.
    for (int order = 0; order < 3; ++order) {
        SCOPED_TRACE(order);
        LiveScene scene;
        scene.world.reset();

        for (const auto& body : scene.bodies) {
            EXPECT_EQ(body->GetWorld(), nullptr);
            EXPECT_EQ(body->GetOdeBody(), nullptr);
            EXPECT_EQ(body->GetGeom(), nullptr);
            EXPECT_FALSE(body->IsValid());
        }
        for (const auto& joint : scene.joints) EXPECT_EQ(joint->GetOdeJoint(), nullptr);
        for (const auto& geom : scene.geoms) {
            EXPECT_EQ(geom->GetWorld(), nullptr);
            EXPECT_EQ(geom->GetBody(), nullptr);
            EXPECT_EQ(geom->flags & vzGeom::InSpace, 0u);
        }
        // Geometries keep their shapes: without a world a pair is a plain test.
        EXPECT_TRUE(scene.geoms[2]->CollideWith(scene.geoms[0].get()));
        // What a detached wrapper may still be asked does nothing.
        scene.bodies[0]->SetGeom(scene.geoms[2].get());
        EXPECT_EQ(scene.geoms[2]->GetBody(), nullptr);
        scene.bodies[0]->SetGeom(nullptr);
        scene.joints[0]->SetBodies(scene.bodies[1].get(), scene.bodies[2].get());
        scene.geoms[3]->RemoveFromSpace();

        if (order == 0) {
            scene.geoms.clear();
            scene.joints.clear();
            scene.bodies.clear();
        } else if (order == 1) {
            scene.bodies.clear();
            scene.joints.clear();
            scene.geoms.clear();
        } else {
            scene.joints.clear();
            scene.bodies.clear();
            scene.geoms.clear();
        }
    }
}

TEST(PhysicsWorldLifetime, WrappersThatGoFirstLeaveTheWorld) {
    LiveScene scene;
    scene.joints.clear();
    scene.geoms.erase(scene.geoms.begin() + 2);  // the first body's box, in a step's contacts
    scene.bodies.erase(scene.bodies.begin() + 1);
    scene.world->Step(0.01f);
    scene.world->Collide();
    scene.world->Step(0.01f);
    scene.world.reset();
    EXPECT_EQ(scene.bodies[0]->GetWorld(), nullptr);
}
