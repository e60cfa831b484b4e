#include "engine/physics/body.h"

#include <cmath>

#include "engine/core/logger.h"
#include "engine/physics/geom.h"
#include "engine/physics/ode_convert.h"
#include "engine/physics/physics_world.h"

namespace {

bool IsZero(const vzVec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// A value the caller gives the body (a position, velocity, force, torque) that is not finite would
// break the step (ODE aborts the process on an undefined turn or torque): it is refused, logged.
// The logging of a refusal is kept out of line: the callers' common path, a usable value, then
// needs no stack frame for it.
[[gnu::noinline, gnu::cold]] void RefuseVector(const vzVec3& v, vzPhysicsWorld* world, vzRefusal kind,
                                               const char* what) {
    if (FirstRefusal(world, kind)) LogPrint("vzBody: %s %f, %f, %f refused", what, v.x, v.y, v.z);
}

bool Usable(const vzVec3& v, vzPhysicsWorld* world, vzRefusal kind, const char* what) {
    if (IsFinite(v)) [[likely]]
        return true;
    RefuseVector(v, world, kind, what);
    return false;
}

[[gnu::noinline, gnu::cold]] void RefuseRotation(vzPhysicsWorld* world) {
    if (FirstRefusal(world, vzRefusal::BodyRotation)) LogPrint("vzBody: rotation refused");
}

[[gnu::noinline, gnu::cold]] void RefuseMass(vzPhysicsWorld* world, float mass) {
    if (FirstRefusal(world, vzRefusal::BodyMass)) LogPrint("vzBody: mass %f refused", mass);
}

// ODE builds a body's rotation from the first two rows of its matrix and aborts the process when
// either has no length or they are parallel.
bool IsUsableRotation(const dMatrix3 r) {
    for (int i = 0; i < 12; ++i)
        if ((i & 3) != 3 && !std::isfinite(r[i])) return false;
    const dReal cx = r[1] * r[6] - r[2] * r[5];
    const dReal cy = r[2] * r[4] - r[0] * r[6];
    const dReal cz = r[0] * r[5] - r[1] * r[4];
    return cx != 0 || cy != 0 || cz != 0;
}

// What ODE demands of a mass: positive and finite, with a positive definite inertia tensor
// (leading principal minors above zero). ODE aborts the process on anything else.
bool IsUsableMass(const dMass& m) {
    if (!(m.mass > 0) || !std::isfinite(m.mass)) return false;
    const dReal* I = m.I;
    for (int i = 0; i < 12; ++i)
        if (!std::isfinite(I[i])) return false;
    const dReal a = I[0], b = I[1], c = I[2];
    const dReal d = I[4], e = I[5], f = I[6];
    const dReal g = I[8], h = I[9], k = I[10];
    const dReal minor2 = a * e - b * d;
    const dReal det = a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
    return a > 0 && minor2 > 0 && det > 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// vzBody

vzBody::vzBody(vzPhysicsWorld* world) : world_(world) {
    body_ = dBodyCreate(world->GetOdeWorld());
    dMass m;
    dBodyGetMass(body_, &m);
    mass_ = m.mass;
    dBodySetData(body_, this);
    dBodyDisable(body_);
    flags = 0;
    world->AddBody(this);
}

vzBody::~vzBody() {
    if (geom_) geom_->SetBody(nullptr);
    geom_ = nullptr;
    // Geometry attached without SetGeom lets go of the body too.
    if (body_) {
        while (dGeomID g = dBodyGetFirstGeom(body_)) dGeomSetBody(g, nullptr);
        dBodyDestroy(body_);
    }
    body_ = nullptr;
    if (world_) world_->RemoveBody(this);
}

void vzBody::SetGeom(vzGeom* geom) {
    if (geom_) geom_->SetBody(nullptr);
    geom_ = nullptr;
    if (!body_) return;  // detached from its world: carries nothing
    geom_ = geom;
    if (geom) geom->SetBody(this);
}

vzGeom* vzBody::GetGeom() { return geom_; }

void vzBody::SetLinearVelocity(const vzVec3& v) {
    if (Usable(v, world_, vzRefusal::BodyLinearVelocity, "linear velocity")) dBodySetLinearVel(body_, v.x, v.y, v.z);
}

vzVec3 vzBody::GetPointVelocity(const vzVec3& point) {
    const vzVec3 shift = FrameShift();
    dVector3 out;
    dBodyGetRelPointVel(body_, dReal(point.x) - shift.x, dReal(point.y) - shift.y, dReal(point.z) - shift.z, out);
    return ToVec3(out);
}

vzVec3 vzBody::GetLinearVelocity() { return ToVec3(dBodyGetLinearVel(body_)); }

void vzBody::SetAngularVelocity(const vzVec3& v) {
    if (Usable(v, world_, vzRefusal::BodyAngularVelocity, "angular velocity")) dBodySetAngularVel(body_, v.x, v.y, v.z);
}

vzVec3 vzBody::GetAngularVelocity() { return ToVec3(dBodyGetAngularVel(body_)); }

vzVec3 vzBody::Rotate(const vzVec3& v) const { return RotateByOde(dBodyGetRotation(body_), v); }

vzVec3 vzBody::OdePosition() const { return ToVec3(dBodyGetPosition(body_)); }

void vzBody::SetPosition(const vzVec3& p) {
    if (!Usable(p, world_, vzRefusal::BodyPosition, "position")) return;
    if (!shifted_) {
        dBodySetPosition(body_, p.x, p.y, p.z);
        return;
    }
    const vzVec3 s = Rotate(shift_);
    dBodySetPosition(body_, dReal(p.x) + s.x, dReal(p.y) + s.y, dReal(p.z) + s.z);
}

vzVec3 vzBody::GetPosition() {
    if (!shifted_) return OdePosition();
    const dReal* p = dBodyGetPosition(body_);
    const vzVec3 s = Rotate(shift_);
    return {static_cast<float>(p[0] - s.x), static_cast<float>(p[1] - s.y), static_cast<float>(p[2] - s.z)};
}

bool vzBody::UsableRotation(const dMatrix3 r) {
    if (IsUsableRotation(r)) return true;
    if (FirstRefusal(world_, vzRefusal::BodyRotation)) LogPrint("vzBody: rotation refused");
    return false;
}

void vzBody::SetOdeRotation(const dReal* r, const dReal* q) {
    const auto turn = [&] {
        if (r)
            dBodySetRotation(body_, r);
        else
            dBodySetQuaternion(body_, q);
    };
    if (!shifted_) {
        turn();
        return;
    }
    // Turn about the body frame's origin: that point stays where it is. ODE's pose arrays stay
    // where they are while the body lives: read once, before and after the turn.
    const dReal* p = dBodyGetPosition(body_);
    const dReal* rotation = dBodyGetRotation(body_);
    const vzVec3 before = RotateByOde(rotation, shift_);
    const dReal origin[3] = {p[0] - before.x, p[1] - before.y, p[2] - before.z};
    turn();
    const vzVec3 after = RotateByOde(rotation, shift_);
    dBodySetPosition(body_, origin[0] + after.x, origin[1] + after.y, origin[2] + after.z);
}

void vzBody::SetOrientation(const vzQuat& q) {
    dQuaternion oq;
    ToOdeQuat(q, oq);
    // ODE turns the body by its quaternion made unit length: any finite one of some length will do
    // (in ODE's precision the sum of four squared floats neither overflows nor vanishes).
    const dReal lengthSquared = oq[0] * oq[0] + oq[1] * oq[1] + oq[2] * oq[2] + oq[3] * oq[3];
    if (!(lengthSquared > 0) || !std::isfinite(lengthSquared)) [[unlikely]] {
        RefuseRotation(world_);
        return;
    }
    SetOdeRotation(nullptr, oq);
}

vzQuat vzBody::GetOrientation() { return ToQuat(dBodyGetQuaternion(body_)); }

vzMatrix vzBody::GetTransform() {
    vzMatrix m;
    GetRotationMatrix(m);
    return PoseMatrix(m, GetPosition());
}

void vzBody::GetRotationMatrix(vzMatrix& out) { ToMatrixRotation(dBodyGetRotation(body_), out); }

void vzBody::SetTransform(const vzMatrix& m) {
    SetRotationMatrix(m);
    vzBody::SetPosition({m.m[3][0], m.m[3][1], m.m[3][2]});
}

void vzBody::SetRotationMatrix(const vzMatrix& m) {
    dMatrix3 r;
    ToOdeRotation(m, r);
    if (UsableRotation(r)) SetOdeRotation(r, nullptr);
}

void vzBody::SetMass(float mass) {
    // The inertia tensor was checked where it was set (ODE's own starts usable), and with the
    // centre of mass at the ODE body's origin a positive finite mass is all ODE asks besides.
    if (!(mass > 0.0f) || !std::isfinite(mass)) [[unlikely]] {
        RefuseMass(world_, mass);
        return;
    }
    // The same mass again (the car sets it every step) changes nothing: ODE would only invert the
    // same tensor once more.
    if (mass_ == dReal(mass)) return;
    // ODE's dMass zeroes itself when made; this one is read whole from the body.
    union BodyMass {
        BodyMass() {}
        dMass m;
    } read;
    dMass& m = read.m;
    dBodyGetMass(body_, &m);
    m.mass = mass;
    dBodySetMass(body_, &m);
    mass_ = m.mass;
}

float vzBody::GetMass() {
    dMass m;
    dBodyGetMass(body_, &m);
    return static_cast<float>(m.mass);
}

void vzBody::SetCentreOfMass(const vzVec3& c) {
    if (!Usable(c, world_, vzRefusal::BodyCentreOfMass, "centre of mass")) return;
    const vzVec3 origin = vzBody::GetPosition();
    com_ = c;
    shift_ = offset_ + com_;
    shifted_ = !IsZero(shift_);
    vzBody::SetPosition(origin);
    UpdateGeomOffsets();
}

vzVec3 vzBody::GetCentreOfMass() { return com_; }

void vzBody::UpdateGeomOffsets() {
    for (dGeomID g = dBodyGetFirstGeom(body_); g; g = dBodyGetNextGeom(g)) {
        if (IsZero(com_))
            dGeomClearOffset(g);
        else
            dGeomSetOffsetPosition(g, -com_.x, -com_.y, -com_.z);
    }
}

namespace {

// Sets the diagonal of the body's inertia tensor (mass and the rest stay); refused when ODE
// would not take the result.
bool SetInertiaDiagonal(dBodyID body, vzPhysicsWorld* world, dReal x, dReal y, dReal z) {
    dMass m;
    dBodyGetMass(body, &m);
    m.I[0] = x;
    m.I[5] = y;
    m.I[10] = z;
    if (!IsUsableMass(m)) {
        if (FirstRefusal(world, vzRefusal::BodyInertia))
            LogPrint("vzBody: inertia %f, %f, %f refused", static_cast<double>(x), static_cast<double>(y),
                     static_cast<double>(z));
        return false;
    }
    dBodySetMass(body, &m);
    return true;
}

}  // namespace

vzVec3 vzBody::SetBoxInertia(const vzVec3& h) {
    const float m = GetMass();
    const vzVec3 sq = {4.0f * h.x * h.x, 4.0f * h.y * h.y, 4.0f * h.z * h.z};
    SetInertiaDiagonal(body_, world_, m * (sq.y + sq.z) / 12.0f, m * (sq.x + sq.z) / 12.0f, m * (sq.x + sq.y) / 12.0f);
    return sq;
}

float vzBody::SetSphereInertia(float radius) {
    const float value = 0.4f * GetMass() * radius * radius;
    SetInertiaDiagonal(body_, world_, value, value, value);
    return value;
}

void vzBody::SetScaledInertia(const vzVec3& v) {
    const float m = GetMass();
    SetInertiaDiagonal(body_, world_, m * v.x / 12.0f, m * v.y / 12.0f, m * v.z / 12.0f);
}

void vzBody::AddTorque(const vzVec3& t) {
    if (Usable(t, world_, vzRefusal::BodyTorque, "torque")) dBodyAddTorque(body_, t.x, t.y, t.z);
}
void vzBody::AddRelTorque(const vzVec3& t) {
    if (Usable(t, world_, vzRefusal::BodyTorque, "torque")) dBodyAddRelTorque(body_, t.x, t.y, t.z);
}

void vzBody::AddForceAtPos(const vzVec3& f, const vzVec3& p) {
    if (Usable(f, world_, vzRefusal::BodyForce, "force") && Usable(p, world_, vzRefusal::BodyForce, "force position"))
        dBodyAddForceAtPos(body_, f.x, f.y, f.z, p.x, p.y, p.z);
}

void vzBody::AddForce(const vzVec3& f) {
    if (Usable(f, world_, vzRefusal::BodyForce, "force")) dBodyAddForce(body_, f.x, f.y, f.z);
}

void vzBody::AddRelForceAtPos(const vzVec3& f, const vzVec3& p) {
    if (!Usable(f, world_, vzRefusal::BodyForce, "force") || !Usable(p, world_, vzRefusal::BodyForce, "force position"))
        return;
    const vzVec3 shift = FrameShift();
    dBodyAddRelForceAtRelPos(body_, f.x, f.y, f.z, dReal(p.x) - shift.x, dReal(p.y) - shift.y, dReal(p.z) - shift.z);
}

void vzBody::AddRelForce(const vzVec3& f) {
    if (Usable(f, world_, vzRefusal::BodyForce, "force")) dBodyAddRelForce(body_, f.x, f.y, f.z);
}

void vzBody::Enable() { dBodyEnable(body_); }
void vzBody::Disable() { dBodyDisable(body_); }
bool vzBody::IsEnabled() { return dBodyIsEnabled(body_) != 0; }
bool vzBody::IsValid() { return body_ != nullptr; }
void vzBody::EnableGravity() { dBodySetGravityMode(body_, 1); }
void vzBody::DisableGravity() { dBodySetGravityMode(body_, 0); }

bool vzBody::IsConnectedTo(vzBody* other) {
    if (!other) return false;
    return dAreConnectedExcluding(body_, other->body_, dJointTypeContact) != 0;
}

// ---------------------------------------------------------------------------------------------
// vzOffsetBody

vzOffsetBody::vzOffsetBody(vzPhysicsWorld* world) : vzBody(world) {}

void vzOffsetBody::SetPosition(const vzVec3& p) { vzBody::SetPosition(p); }

vzVec3 vzOffsetBody::GetPosition() {
    lastPosition_ = vzBody::GetPosition();
    return lastPosition_;
}

vzMatrix vzOffsetBody::GetTransform() { return vzBody::GetTransform(); }

void vzOffsetBody::SetTransform(const vzMatrix& m) { vzBody::SetTransform(m); }

void vzOffsetBody::SetOffset(const vzVec3& offset) {
    if (!Usable(offset, world_, vzRefusal::BodyOffset, "offset")) return;
    offset_ = offset;
    shift_ = offset_ + com_;
    shifted_ = !IsZero(shift_);
}
