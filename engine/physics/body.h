// Rigid bodies.
//
// Frames: the position and orientation that callers read and write are those of the body's own
// frame. The ODE body sits at the centre of mass, which may lie away from that frame's origin
// (SetCentreOfMass; ODE itself only knows bodies whose centre of mass is their origin): the
// wrapper shifts the ODE body by the centre of mass turned by the orientation, and places attached
// geometry back at the body frame's origin. Rotations (SetOrientation, SetRotationMatrix) turn
// the body about its frame's origin. Linear velocity is that of the centre of mass; point
// velocities and body-relative forces take body-frame points.
//
// Values that are not finite (positions, turns, velocities, forces, torques, offsets) are refused
// and leave the body as it was: ODE would abort the process on some of them in its step. Each kind
// of refusal is logged once a world (vzRefusal, physics_world.h).
//
// vzOffsetBody additionally moves the body frame by `offset` (in its local frame) from the point
// where its geometry sits: an object whose mesh centre is not its origin gives its box the mesh
// centre and reads and writes its own origin.
#pragma once

#include <ode/ode.h>

#include <cstdint>

#include "engine/core/math.h"

class vzGeom;
class vzPhysicsWorld;

class vzBody {
public:
    // Flag bit 0: the world's step checks and repairs this body and puts it to sleep.
    static constexpr uint32_t PoseCheck = 0x01;

    // Creates the ODE body, disabled, and enters the world's body list.
    explicit vzBody(vzPhysicsWorld* world);
    vzBody(const vzBody&) = delete;
    vzBody& operator=(const vzBody&) = delete;
    // Detaches the geometry, destroys the ODE body and leaves the world's body list.
    virtual ~vzBody();

    virtual void SetGeom(vzGeom* geom);
    virtual vzGeom* GetGeom();
    virtual void SetLinearVelocity(const vzVec3& v);
    // Velocity in world coordinates of a point given in body coordinates.
    virtual vzVec3 GetPointVelocity(const vzVec3& point);
    virtual vzVec3 GetLinearVelocity();
    virtual void SetAngularVelocity(const vzVec3& v);
    virtual vzVec3 GetAngularVelocity();
    virtual void SetPosition(const vzVec3& p);
    virtual vzVec3 GetPosition();
    virtual void SetOrientation(const vzQuat& q);
    virtual vzQuat GetOrientation();
    // Rotation as GetRotationMatrix, translation row = GetPosition(), last element 1.
    virtual vzMatrix GetTransform();
    // Fills rows 0..2 (fourth column 0); row 3 stays as the caller's matrix had it.
    virtual void GetRotationMatrix(vzMatrix& out);
    // SetRotationMatrix, then the position from the translation row.
    virtual void SetTransform(const vzMatrix& m);
    // The upper 3x3 block.
    virtual void SetRotationMatrix(const vzMatrix& m);
    // Replaces the total mass only: centre and inertia tensor stay. A mass that is not a positive
    // finite number is refused (logged). The inertia setters refuse a tensor ODE cannot take.
    virtual void SetMass(float mass);
    virtual float GetMass();
    // In body coordinates; the body frame stays where it is.
    virtual void SetCentreOfMass(const vzVec3& c);
    virtual vzVec3 GetCentreOfMass();
    // Full sizes l = 2h: diagonal m(ly²+lz²)/12, m(lx²+lz²)/12, m(lx²+ly²)/12; returns the
    // squared sizes. Off-diagonal entries stay.
    virtual vzVec3 SetBoxInertia(const vzVec3& halfExtents);
    // Diagonal 0.4 m r²; returns that value.
    virtual float SetSphereInertia(float radius);
    // Diagonal m v / 12.
    virtual void SetScaledInertia(const vzVec3& v);
    virtual void AddTorque(const vzVec3& t);
    virtual void AddRelTorque(const vzVec3& t);
    // Force and position in world coordinates.
    virtual void AddForceAtPos(const vzVec3& force, const vzVec3& position);
    virtual void AddForce(const vzVec3& f);
    // Force and position in body coordinates.
    virtual void AddRelForceAtPos(const vzVec3& force, const vzVec3& position);
    virtual void AddRelForce(const vzVec3& f);
    virtual void Enable();
    virtual void Disable();
    virtual bool IsEnabled();
    // False once the body's world has gone before it (physics_world.h).
    virtual bool IsValid();
    virtual void EnableGravity();
    virtual void DisableGravity();
    // True when a joint other than a contact joint connects the two bodies.
    virtual bool IsConnectedTo(vzBody* other);

    dBodyID GetOdeBody() const { return body_; }
    vzPhysicsWorld* GetWorld() const { return world_; }

    uint32_t flags = 0;

protected:
    // From the body frame's origin to the ODE body, in the body frame: the frame offset and the
    // centre of mass, summed when either is set (both were checked there).
    vzVec3 FrameShift() const { return shift_; }
    // Places every geometry attached to the ODE body at the body frame.
    void UpdateGeomOffsets();
    // Whether ODE can take the rotation (refused and logged otherwise).
    bool UsableRotation(const dMatrix3 r);
    // Sets a rotation ODE can take, the matrix r or else the quaternion q, keeping the body frame's
    // origin where it is.
    void SetOdeRotation(const dReal* r, const dReal* q);
    vzVec3 Rotate(const vzVec3& v) const;  // body to world direction
    vzVec3 OdePosition() const;

    vzGeom* geom_ = nullptr;
    vzPhysicsWorld* world_ = nullptr;
    dBodyID body_ = nullptr;
    vzVec3 com_;
    vzVec3 offset_;  // the frame offset of a vzOffsetBody
    vzVec3 shift_;  // offset_ + com_
    bool shifted_ = false;  // shift_ is not zero: the ODE body lies away from the body frame's origin
    dReal mass_ = 0;  // the ODE body's total mass, which only SetMass changes

    friend class vzGeom;
    friend class vzPhysicsWorld;
};

class vzOffsetBody : public vzBody {
public:
    explicit vzOffsetBody(vzPhysicsWorld* world);

    void SetPosition(const vzVec3& p) override;
    vzVec3 GetPosition() override;
    vzMatrix GetTransform() override;
    void SetTransform(const vzMatrix& m) override;

    // In the body's local frame, from the body's origin to where its geometry sits.
    void SetOffset(const vzVec3& offset);
    vzVec3 GetOffset() const { return offset_; }
    vzVec3 GetLastPosition() const { return lastPosition_; }

private:
    vzVec3 lastPosition_;
};
