#include "engine/physics/joint.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/core/logger.h"

#include "engine/physics/body.h"
#include "engine/physics/physics_world.h"

namespace {

dBodyID OdeBodyOf(vzBody* body) { return body ? body->GetOdeBody() : nullptr; }

// ODE refuses a joint between a body and itself: such a joint stays unattached.
void AttachOde(dJointID joint, vzBody* b1, vzBody* b2) {
    if (!joint) return;
    if (b1 && b1 == b2) {
        dJointAttach(joint, nullptr, nullptr);
        return;
    }
    dJointAttach(joint, OdeBodyOf(b1), OdeBodyOf(b2));
}

// A stop as ODE takes it: an undefined stop is open, an infinite one the furthest finite stop
// (ODE aborts the process on an infinite stop on the wrong side).
dReal Stop(float value, float open) {
    if (std::isnan(value)) return open;
    return std::clamp(dReal(value), dReal(-FLT_MAX), dReal(FLT_MAX));
}

// The motor's target velocity and largest force: ODE aborts the process on an undefined velocity
// that a force drives; a force that is not a finite positive number is no motor.
void Motor(float velocity, float force, dReal& outVelocity, dReal& outForce) {
    outForce = std::isfinite(force) && force > 0.0f ? dReal(force) : dReal(0);
    outVelocity = std::isnan(velocity) ? dReal(0) : std::clamp(dReal(velocity), dReal(-FLT_MAX), dReal(FLT_MAX));
}

}  // namespace

vzJoint::~vzJoint() {
    if (world_) world_->RemoveJoint(this);
    if (joint) dJointDestroy(joint);
    joint = nullptr;
}

void vzJoint::SetBodies(vzBody* b1, vzBody* b2) {
    body1 = b1;
    body2 = b2;
    if (flags & Attached) AttachOde(joint, body1, body2);
}

void vzJoint::Attach() {
    if (flags & Attached) return;
    flags |= Attached;
    AttachOde(joint, body1, body2);
}

vzHingeJoint::vzHingeJoint(vzPhysicsWorld* world) {
    joint = dJointCreateHinge(world->GetOdeWorld(), nullptr);
    dJointSetData(joint, this);
    world_ = world;
    world->AddJoint(this);
}

void vzHingeJoint::SetAnchor(const vzVec3& p) {
    if (!joint) return;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
        if (FirstRefusal(world_, vzRefusal::HingeAnchor))
            LogPrint("vzHingeJoint: anchor %f, %f, %f refused", p.x, p.y, p.z);
        return;
    }
    dJointSetHingeAnchor(joint, p.x, p.y, p.z);
}

void vzHingeJoint::SetAxis(float x, float y, float z) {
    if (!joint) return;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || (x == 0.0f && y == 0.0f && z == 0.0f)) {
        if (FirstRefusal(world_, vzRefusal::HingeAxis)) LogPrint("vzHingeJoint: axis %f, %f, %f refused", x, y, z);
        return;
    }
    dJointSetHingeAxis(joint, x, y, z);
}

void vzHingeJoint::SetDirection(float, float, float) {}

void vzHingeJoint::SetLimits(const vzJointLimits& limits) { SetLimits(limits, vzJointLimits{}); }

void vzHingeJoint::SetLimits(const vzJointLimits& first, const vzJointLimits& second) {
    limits_[0] = first;
    limits_[1] = second;
    if (!joint) return;
    const int group[2] = {0, dParamGroup2};
    for (int k = 0; k < 2; ++k) {
        const vzJointLimits& set = limits_[k];
        const dReal low = set.enabled ? Stop(set.low, -FLT_MAX) : dReal(-FLT_MAX);
        const dReal high = set.enabled ? Stop(set.high, FLT_MAX) : dReal(FLT_MAX);
        if (set.enabled && !(std::isfinite(set.low) && std::isfinite(set.high)) &&
            FirstRefusal(world_, vzRefusal::HingeStop))
            LogPrint("vzHingeJoint: stops %f, %f bounded to %f, %f", set.low, set.high, static_cast<double>(low),
                     static_cast<double>(high));
        dReal velocity = 0, force = 0;
        Motor(set.extra[0], set.extra[1], velocity, force);
        if (!(std::isfinite(set.extra[0]) && std::isfinite(set.extra[1])) &&
            FirstRefusal(world_, vzRefusal::HingeMotor))
            LogPrint("vzHingeJoint: motor velocity %f and force %f bounded to %f and %f", set.extra[0], set.extra[1],
                     static_cast<double>(velocity), static_cast<double>(force));
        // The joint refuses a low stop above the high one: open the high stop first.
        dJointSetHingeParam(joint, group[k] + dParamHiStop, dReal(FLT_MAX));
        dJointSetHingeParam(joint, group[k] + dParamLoStop, low);
        dJointSetHingeParam(joint, group[k] + dParamHiStop, high);
        dJointSetHingeParam(joint, group[k] + dParamVel, velocity);
        dJointSetHingeParam(joint, group[k] + dParamFMax, force);
    }
}

// The contact group owns the ODE joint.
vzContactJoint::~vzContactJoint() { joint = nullptr; }
