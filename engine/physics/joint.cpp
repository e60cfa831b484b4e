#include "engine/physics/joint.h"

#include <cfloat>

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
    if (joint) dJointSetHingeAnchor(joint, p.x, p.y, p.z);
}

void vzHingeJoint::SetAxis(float x, float y, float z) {
    if (joint) dJointSetHingeAxis(joint, x, y, z);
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
        const dReal low = set.enabled ? dReal(set.low) : dReal(-FLT_MAX);
        const dReal high = set.enabled ? dReal(set.high) : dReal(FLT_MAX);
        // The joint refuses a low stop above the high one: open the high stop first.
        dJointSetHingeParam(joint, group[k] + dParamHiStop, dReal(FLT_MAX));
        dJointSetHingeParam(joint, group[k] + dParamLoStop, low);
        dJointSetHingeParam(joint, group[k] + dParamHiStop, high);
        dJointSetHingeParam(joint, group[k] + dParamVel, dReal(set.extra[0]));
        dJointSetHingeParam(joint, group[k] + dParamFMax, dReal(set.extra[1]));
    }
}

// The contact group owns the ODE joint.
vzContactJoint::~vzContactJoint() { joint = nullptr; }
