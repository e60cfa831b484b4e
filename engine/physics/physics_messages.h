// Payloads of the physics messages. They never leave the process: plain structs, sized with
// sizeof when sent. A receiver answers by changing the payload it was given.
#pragma once

#include <cstdint>

#include "engine/core/math.h"

class vzBody;
class vzContactJoint;
class vzGeom;
class vzObject;

// msg::vzCollisionCull (before a pair is tested) and msg::vzCollision (the pair touches).
struct vzCollisionData {
    vzGeom* geom = nullptr;  // the receiver's side
    vzGeom* other = nullptr;
    uint8_t accept = 1;  // cleared by the receiver to reject the pair
};

// msg::vzContact, one per contact point and side. The defaults are those the sender starts from.
struct vzContactData {
    vzGeom* geom = nullptr;  // the receiver's side
    vzGeom* other = nullptr;
    vzBody* body = nullptr;  // this side's body; a handler may replace it
    vzBody* otherBody = nullptr;
    vzObject* owner = nullptr;
    vzObject* otherOwner = nullptr;
    vzVec3 position;
    vzVec3 normal;  // points from this side towards the other
    float depth = 0.0f;
    uint8_t accept = 1;  // 0: no contact joint for this point
    uint8_t proceed = 1;  // 0 together with accept 0: skip the pair's remaining points
    int32_t hold = 0;  // 1: this contact must not move this side's body
    uint8_t yield = 0;  // non-zero: this contact moves only this side's body
    vzVec3 frictionDir;  // all zero: none
    float friction = 100.0f;
    float friction2 = 100.0f;  // carried for the handlers; has no effect on the contact
    float slip1 = 0.0f;
    float slip2 = 0.0f;
    float softErp = 0.0f;
    float softCfm = 0.0f;
    float bounce = 0.0f;
    float bounceVelocity = 0.0f;
};

// msg::vzTriangleContact: a shape overlaps one triangle of a mesh.
struct vzTriangleContactData {
    vzGeom* geom = nullptr;  // the receiver's side
    vzGeom* other = nullptr;
    int32_t triangle = 0;
    uint8_t accept = 1;  // cleared to drop the triangle
};

// msg::vzPhysicsForce: what one contact joint did during the step, sent after it.
struct vzPhysicsForceData {
    vzContactJoint* joint = nullptr;
    float stepTime = 0.0f;
    vzVec3 force1;  // on the joint's body 1
    vzVec3 torque1;
    vzVec3 force2;  // on body 2
    vzVec3 torque2;
};
