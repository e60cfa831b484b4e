// Joints between bodies: the hinge, and the contact joints that the collision pass makes for one
// step (a pool owned by the physics world).
#pragma once

#include <ode/ode.h>

#include <cstdint>

#include "engine/core/math.h"

class vzBody;
class vzGeom;
class vzObject;
class vzPhysicsWorld;

// The receivers that hear of a contact joint's force after the step: the owners of the pair.
struct vzForceListeners {
    static constexpr int32_t Capacity = 2;

    vzObject* items[Capacity] = {nullptr, nullptr};
    int32_t count = 0;

    void Clear() { count = 0; }
    void Append(vzObject* listener) {
        if (count < Capacity) items[count++] = listener;
    }
    bool IsEmpty() const { return count == 0; }
};

class vzJoint {
public:
    static constexpr uint32_t Attached = 0x01;

    vzJoint() = default;
    vzJoint(const vzJoint&) = delete;
    vzJoint& operator=(const vzJoint&) = delete;
    // Destroys the ODE joint.
    virtual ~vzJoint();

    // Stores the bodies; an attached joint is attached again to their ODE bodies.
    virtual void SetBodies(vzBody* body1, vzBody* body2);

    // Once: attaches the ODE joint to the bodies (null for a missing body).
    void Attach();
    vzBody* GetBody1() const { return body1; }
    vzBody* GetBody2() const { return body2; }
    // The geometry on body 1's side.
    vzGeom* GetGeom() const { return geom1; }
    vzGeom* GetGeom2() const { return geom2; }
    dJointID GetOdeJoint() const { return joint; }
    // Null for the contact joints of a step and once the world has gone (physics_world.h).
    vzPhysicsWorld* GetWorld() const { return world_; }

    dJointID joint = nullptr;
    vzForceListeners listeners;
    dJointFeedback feedback{};
    vzBody* body1 = nullptr;
    vzBody* body2 = nullptr;
    vzGeom* geom1 = nullptr;
    vzGeom* geom2 = nullptr;
    uint32_t flags = 0;

protected:
    vzPhysicsWorld* world_ = nullptr;

    friend class vzPhysicsWorld;
};

// A limit set of a hinge: its stops (without `enabled` the hinge turns freely) and two further
// values, the motor's target velocity and the largest force it may use (0: no motor). An undefined
// stop is open and an infinite one the furthest finite stop; an undefined velocity is 0 and an
// infinite one the fastest finite velocity; a force that is not a finite positive number is no
// motor.
struct vzJointLimits {
    bool enabled = false;
    float low = 0.0f;
    float high = 0.0f;
    float extra[2] = {0.0f, 0.0f};
};

class vzHingeJoint : public vzJoint {
public:
    explicit vzHingeJoint(vzPhysicsWorld* world);

    // An anchor that is not finite, or an axis that is not finite or has no length, is refused.
    // Refusals and the bounded values of SetLimits (undefined or infinite ones, vzJointLimits) are
    // logged once a world for each kind: anchors, axes, stops, motors (vzRefusal, physics_world.h).
    void SetAnchor(const vzVec3& point);
    void SetAxis(float x, float y, float z);
    // Has no effect.
    void SetDirection(float x, float y, float z);
    // Enabled: the given stops; otherwise -FLT_MAX and +FLT_MAX. The first set goes to the
    // joint's first axis parameters (stops, motor velocity and force), the second to the second
    // axis parameters (which a hinge of one axis does not act on). Both are kept.
    void SetLimits(const vzJointLimits& limits);
    void SetLimits(const vzJointLimits& first, const vzJointLimits& second);
    const vzJointLimits& Limits(int32_t set) const { return limits_[set == 0 ? 0 : 1]; }

private:
    vzJointLimits limits_[2];
};

// A contact joint of the current step. The ODE joint belongs to the world's contact group, which
// ends it after the step.
class vzContactJoint : public vzJoint {
public:
    ~vzContactJoint() override;
};
