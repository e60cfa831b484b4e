// Shared helpers of the physics tests: a receiver that records and answers the physics messages, and
// a log capture of the lines a test writes itself.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/core/object.h"
#include "engine/physics/body.h"
#include "engine/physics/geom.h"
#include "engine/physics/physics_messages.h"
#include "engine/physics/physics_world.h"
#include "tests/support/log_capture.h"

namespace physics_test {

VZ_REGNAME(vzTestProbe);
VZ_REGNAME(vzTestForceProbe);

class Probe : public vzObject {
    VZ_CLASS(Probe, vzObject, vzTestProbe)
public:
    Probe() {
        VZ_ON(msg::vzCollisionCull, OnCull);
        VZ_ON(msg::vzCollision, OnCollision);
        VZ_ON(msg::vzContact, OnContact);
        VZ_ON(msg::vzTriangleContact, OnTriangle);
    }
    void OnCull(vzCollisionData* d) {
        culls.push_back(*d);
        if (cull) cull(*d);
    }
    void OnCollision(vzCollisionData* d) {
        collisions.push_back(*d);
        if (collision) collision(*d);
    }
    void OnContact(vzContactData* d) {
        contacts.push_back(*d);
        if (contact) contact(*d);
    }
    void OnTriangle(vzTriangleContactData* d) {
        triangles.push_back(*d);
        if (triangle) triangle(*d);
    }

    std::function<void(vzCollisionData&)> cull, collision;
    std::function<void(vzContactData&)> contact;
    std::function<void(vzTriangleContactData&)> triangle;
    std::vector<vzCollisionData> culls, collisions;
    std::vector<vzContactData> contacts;
    std::vector<vzTriangleContactData> triangles;
};

// Also listens to the contact forces.
class ForceProbe : public Probe {
    VZ_CLASS(ForceProbe, Probe, vzTestForceProbe)
public:
    ForceProbe() { VZ_ON(msg::vzPhysicsForce, OnForce); }
    void OnForce(vzPhysicsForceData* d, int32_t size, uint32_t flags) {
        forces.push_back(*d);
        sizes.push_back(size);
        flagWords.push_back(flags);
    }
    std::vector<vzPhysicsForceData> forces;
    std::vector<int32_t> sizes;
    std::vector<uint32_t> flagWords;
};

// A capture of what the test itself writes: the lines the logger held while no sink was attached
// (written by earlier tests of the program) are replayed to the first capture made, and are
// dropped here.
struct FreshLog : testsupport::LogCapture {
    FreshLog() { lines.clear(); }
};

inline void ExpectNear(const vzVec3& a, const vzVec3& b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

}  // namespace physics_test
