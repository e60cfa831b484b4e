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

void vzHingeJoint::SetLimits(const vzJointLimits& limits) {
    if (!joint) return;
    const dReal low = limits.enabled ? dReal(limits.low) : dReal(-FLT_MAX);
    const dReal high = limits.enabled ? dReal(limits.high) : dReal(FLT_MAX);
    dJointSetHingeParam(joint, dParamLoStop, low);
    dJointSetHingeParam(joint, dParamHiStop, high);
}

// The contact group owns the ODE joint.
vzContactJoint::~vzContactJoint() { joint = nullptr; }
