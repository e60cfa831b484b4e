// How hard contacts push: two bodies whose owners each ask for nearly full error reduction (as
// cars do for their chassis) must not fly apart faster than they met.
#include <algorithm>
#include <cmath>
#include <memory>

#include "tests/engine/physics/physics_test_util.h"

using namespace physics_test;

namespace {

constexpr float kStep = 1.0f / 75.0f;
const vzVec3 kHalf{10.0f, 12.0f, 22.0f};  // about a car's chassis

// A chassis-like box whose owner asks what a car asks of every contact.
struct Chassis {
    Probe owner;
    vzGeomBox box{kHalf};
    std::unique_ptr<vzBody> body;

    Chassis(vzPhysicsWorld& world, const vzVec3& position, const vzVec3& velocity) {
        owner.contact = [](vzContactData& c) {
            c.softErp = 0.99f;
            c.softCfm = 0.00000001f;
        };
        box.owner = &owner;
        body = std::make_unique<vzBody>(&world);
        body->SetGeom(&box);
        body->SetMass(1000.0f);
        body->SetBoxInertia(kHalf);
        body->SetPosition(position);
        body->SetLinearVelocity(velocity);
        body->Enable();
        box.AddToSpace(&world);
    }
    ~Chassis() { box.RemoveFromSpace(); }
};

struct Pair {
    vzPhysicsWorld world;
    std::unique_ptr<Chassis> a, b;

    Pair(float gap, float speed) {
        world.CreateSpace({0, 0, 0}, {2000, 2000, 2000}, 4);
        a = std::make_unique<Chassis>(world, vzVec3{-kHalf.x - gap * 0.5f, 0, 0}, vzVec3{speed, 0, 0});
        b = std::make_unique<Chassis>(world, vzVec3{kHalf.x + gap * 0.5f, 0, 0}, vzVec3{-speed, 0, 0});
    }
    void Step() {
        world.Collide();
        world.Step(kStep);
    }
    // Positive while the two move apart.
    float Separating() { return b->body->GetLinearVelocity().x - a->body->GetLinearVelocity().x; }
};

}  // namespace

TEST(ContactCorrection, TwoSidesNeverAddUpToMoreThanFullErrorReduction) {
    dContact c{};
    vzContactData a, b;
    a.softErp = 0.99f;
    CombineContactSurface(a, b, c);  // one side (a chassis against the world) keeps its value
    EXPECT_NEAR(c.surface.soft_erp, 0.99, 1e-6);
    b.softErp = 0.99f;
    CombineContactSurface(a, b, c);
    EXPECT_EQ(c.surface.mode & dContactSoftERP, dContactSoftERP);
    EXPECT_LE(c.surface.soft_erp, 1.0);
}

// A deep overlap (a car placed into another, a blast's shove) is undone at a bounded speed.
TEST(ContactCorrection, ADeepOverlapSeparatesAtTheBoundedSpeed) {
    for (float overlap : {2.0f, 14.8f}) {
        Pair pair(-overlap, 0.0f);
        pair.Step();
        EXPECT_GT(pair.Separating(), 0.0f) << overlap;
        EXPECT_LE(pair.Separating(), vzPhysicsWorld::MaxCorrectingSpeed + 1.0f) << overlap;
    }
}

// Head on at race speeds: whatever they overlap while meeting, they part no faster than they met.
TEST(ContactCorrection, CarsMeetingHeadOnPartNoFasterThanTheyClosed) {
    for (float speed : {125.0f, 235.0f, 445.0f}) {
        Pair pair(20.0f, speed);
        const float closing = 2.0f * speed;
        float fastest = 0.0f;
        for (int32_t i = 0; i < 150; ++i) {
            pair.Step();
            fastest = std::max(fastest, pair.Separating());
        }
        EXPECT_LE(fastest, closing) << speed;
        EXPECT_LT(pair.a->body->GetPosition().x, pair.b->body->GetPosition().x) << speed;  // never through each other
    }
}
