#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "engine/core/logger.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/physics/body.h"
#include "engine/physics/geom.h"
#include "engine/physics/ode_convert.h"
#include "engine/physics/physics_messages.h"

namespace {

struct OdeLibrary {
    OdeLibrary() { dInitODE2(0); }
    ~OdeLibrary() {
        dCleanupODEAllDataForThread();
        dCloseODE();
    }
};

// Every component 0 (either sign), as v.x == 0.0f && ...: read from the bits, without a branch each.
bool IsZero(const vzVec3& v) {
    uint32_t bits[3];
    std::memcpy(bits, &v, sizeof(bits));
    return ((bits[0] | bits[1] | bits[2]) << 1) == 0;
}

// Not finite, or beyond the limit either way: one comparison, which an undefined value fails.
bool IsBad(float v) { return !(std::fabs(v) <= vzPhysicsWorld::BadValueLimit); }

bool IsBadPose(const vzVec3& p, const vzQuat& q) {
    return IsBad(p.x) || IsBad(p.y) || IsBad(p.z) || IsBad(q.x) || IsBad(q.y) || IsBad(q.z) || IsBad(q.w);
}

bool IsBadVector(const vzVec3& v) { return IsBad(v.x) || IsBad(v.y) || IsBad(v.z); }

// vzVec3::LengthSquared, inlined into the step's check of every body.
float SquaredLength(const vzVec3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

void SetOdeVector(dReal* out, const vzVec3& v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

}  // namespace

void InitOdeLibrary() {
    static OdeLibrary library;
    thread_local bool threadReady = false;
    if (!threadReady) {
        dAllocateODEDataForThread(dAllocateMaskAll);
        threadReady = true;
    }
}

// ---------------------------------------------------------------------------------------------
// Life

vzPhysicsWorld::vzPhysicsWorld() {
    InitOdeLibrary();
    // The quick step shuffles its constraints with ODE's generator: every world starts it afresh so
    // that runs repeat.
    dRandSetSeed(0);
    world_ = dWorldCreate();
    contactGroup_ = dJointGroupCreate(0);
    dWorldSetCFM(world_, 1e-8);
    dWorldSetERP(world_, WorldErp);
    contacts_.resize(ContactBufferSize);  // zero-filled
    pool_.reset(new vzContactJoint[MaxContactJoints]);
}

vzPhysicsWorld::~vzPhysicsWorld() {
    // The contact group owns the ODE contact joints.
    pool_.reset();
    jointsUsed_ = 0;
    collisionDepth_ = 0;
    // Geometry still waiting for its destruction goes now; waiting additions are dropped.
    for (const PendingChange& change : pending_) ApplyChange(change);
    pending_.clear();
    // Wrappers that outlive the world are detached from it (see the header): nothing of theirs may
    // point into the world or its ODE objects afterwards.
    for (vzJoint* joint : joints_) {
        if (joint->joint) dJointDestroy(joint->joint);
        joint->joint = nullptr;
        joint->world_ = nullptr;
        joint->body1 = joint->body2 = nullptr;
        joint->geom1 = joint->geom2 = nullptr;
        joint->listeners.Clear();
    }
    joints_.clear();
    for (const std::unique_ptr<BodyRecord>& record : bodies_) {
        vzBody* body = record->body;
        body->geom_ = nullptr;
        while (dGeomID g = dBodyGetFirstGeom(body->body_)) dGeomSetBody(g, nullptr);
        dBodyDestroy(body->body_);
        body->body_ = nullptr;
        body->world_ = nullptr;
    }
    bodies_.clear();
    for (vzGeom* geom : geoms_) {
        geom->world_ = nullptr;
        geom->flags &= ~vzGeom::InSpace;
    }
    geoms_.clear();
    if (space_) dSpaceDestroy(space_);  // cleanup is off: the wrappers own their geometries
    space_ = nullptr;
    dJointGroupDestroy(contactGroup_);
    dWorldDestroy(world_);
}

dSpaceID CreateQuadTreeSpace(const vzVec3& centre, const vzVec3& extents, int32_t depth) {
    InitOdeLibrary();
    vzVec3 c = centre, e = extents;
    if (!IsFinite(c)) {
        LogPrint("vzPhysicsWorld: space centre %f, %f, %f refused", c.x, c.y, c.z);
        c = {};
    }
    if (!IsFinite(e) || e.x < 0.0f || e.y < 0.0f || e.z < 0.0f) {
        LogPrint("vzPhysicsWorld: space extents %f, %f, %f refused", e.x, e.y, e.z);
        e = {vzPhysicsWorld::BadValueLimit, vzPhysicsWorld::BadValueLimit, vzPhysicsWorld::BadValueLimit};
    }
    const int32_t d = std::clamp(depth, int32_t{1}, MaxQuadTreeDepth);
    if (d != depth) LogPrint("vzPhysicsWorld: space depth %d bounded to %d", depth, d);
    const dVector3 oc = {c.x, c.y, c.z, 0};
    const dVector3 oe = {e.x, e.y, e.z, 0};
    return dQuadTreeSpaceCreate(nullptr, oc, oe, d);
}

void vzPhysicsWorld::CreateSpace(const vzVec3& centre, const vzVec3& extents, int32_t depth) {
    if (space_) return;
    space_ = CreateQuadTreeSpace(centre, extents, depth);
    dSpaceSetCleanup(space_, 0);
    dGeomSetData(reinterpret_cast<dGeomID>(space_), this);
    // Requests made before the space existed.
    ApplySpaceChanges();
}

void vzPhysicsWorld::SetGravity(const vzVec3& g) { dWorldSetGravity(world_, g.x, g.y, g.z); }

vzVec3 vzPhysicsWorld::GetGravity() const {
    dVector3 g;
    dWorldGetGravity(world_, g);
    return ToVec3(g);
}

// ---------------------------------------------------------------------------------------------
// Bodies

void vzPhysicsWorld::AddBody(vzBody* body) {
    auto record = std::make_unique<BodyRecord>();
    record->body = body;
    bodies_.push_back(std::move(record));
}

void vzPhysicsWorld::RemoveBody(vzBody* body) {
    for (size_t i = 0; i < bodies_.size(); ++i) {
        if (bodies_[i]->body == body) {
            bodies_.erase(bodies_.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    for (int32_t i = 0; i < jointsUsed_; ++i) {
        vzContactJoint& joint = pool_[i];
        if (joint.body1 == body || joint.body2 == body) {
            joint.listeners.Clear();
            if (joint.body1 == body) joint.body1 = nullptr;
            if (joint.body2 == body) joint.body2 = nullptr;
        }
    }
}

void vzPhysicsWorld::AddGeom(vzGeom* geom) {
    if (std::find(geoms_.begin(), geoms_.end(), geom) == geoms_.end()) geoms_.push_back(geom);
}

void vzPhysicsWorld::RemoveGeom(vzGeom* geom) {
    geoms_.erase(std::remove(geoms_.begin(), geoms_.end(), geom), geoms_.end());
}

void vzPhysicsWorld::AddJoint(vzJoint* joint) { joints_.push_back(joint); }

void vzPhysicsWorld::RemoveJoint(vzJoint* joint) {
    joints_.erase(std::remove(joints_.begin(), joints_.end(), joint), joints_.end());
}

int32_t vzPhysicsWorld::GetPoseCount(const vzBody* body) const {
    for (const std::unique_ptr<BodyRecord>& record : bodies_)
        if (record->body == body) return record->poseCount;
    return 0;
}

// One bit of refusalsLogged_ per kind; Contact is the last.
static_assert(static_cast<uint32_t>(vzRefusal::Contact) < 32);

bool vzPhysicsWorld::FirstRefusal(vzRefusal kind) {
    const uint32_t bit = 1u << static_cast<uint32_t>(kind);
    if (refusalsLogged_ & bit) return false;
    refusalsLogged_ |= bit;
    return true;
}

bool FirstRefusal(vzPhysicsWorld* world, vzRefusal kind) { return !world || world->FirstRefusal(kind); }

// ---------------------------------------------------------------------------------------------
// Step

void vzPhysicsWorld::Step(float dt) {
    lastStepTime_ = dt;
    dWorldSetQuickStepNumIterations(world_, 3);
    // ODE refuses a step that is not positive; such a step only runs the checks.
    if (dt > 0.0f && std::isfinite(dt)) dWorldQuickStep(world_, dt);

    for (const std::unique_ptr<BodyRecord>& record : bodies_)
        if (record->body->flags & vzBody::PoseCheck) CheckBody(*record, dt);

    const int32_t used = jointsUsed_;
    for (int32_t i = 0; i < used; ++i) {
        vzContactJoint& joint = pool_[i];
        // A listener may end bodies (and so empty this list): the count is read every time.
        for (int32_t k = 0; k < joint.listeners.count; ++k) {
            vzPhysicsForceData data;
            data.joint = &joint;
            data.stepTime = dt;
            data.force1 = ToVec3(joint.feedback.f1);
            data.torque1 = ToVec3(joint.feedback.t1);
            data.force2 = ToVec3(joint.feedback.f2);
            data.torque2 = ToVec3(joint.feedback.t2);
            joint.listeners.items[k]->HandleMessage(msg::vzPhysicsForce.id, &data, sizeof(data), 0);
        }
    }
    for (int32_t i = 0; i < used; ++i) pool_[i].joint = nullptr;
    jointsUsed_ = 0;
    dJointGroupEmpty(contactGroup_);
}

void vzPhysicsWorld::CheckBody(BodyRecord& record, float dt) {
    vzBody* body = record.body;
    const dBodyID ode = body->GetOdeBody();
    const vzVec3 position = body->GetPosition();
    const vzQuat orientation = ToQuat(dBodyGetQuaternion(ode));
    const bool enabled = dBodyIsEnabled(ode) != 0;
    vzVec3 velocity = ToVec3(dBodyGetLinearVel(ode));
    vzVec3 spin = ToVec3(dBodyGetAngularVel(ode));
    bool bad = IsBadPose(position, orientation);
    if (enabled && !bad) bad = IsBadVector(velocity) || IsBadVector(spin);

    if (bad && record.poseCount > 0 && enabled) {
        const int32_t last = (record.writeIndex - 1 + record.poseCount) % record.poseCount;
        const vzBodyPose pose = record.poses[last];
        body->SetOrientation(pose.orientation);
        body->SetPosition(pose.position);
        body->SetLinearVelocity({});
        body->SetAngularVelocity({});
        dBodySetForce(ode, 0, 0, 0);
        dBodySetTorque(ode, 0, 0, 0);
        LogPrint("Fixing body. Resetting to:");
        LogPrint("Pos = %.2f, %.2f, %.2f", pose.position.x, pose.position.y, pose.position.z);
        LogPrint("Rot = %.2f, %.2f, %.2f", pose.orientation.x, pose.orientation.y, pose.orientation.z);
        velocity = spin = {};
    } else if (!bad) {
        // Only good poses are kept: a reset must never lead back to a broken one.
        if (record.poseCount < PoseRingSize) {
            record.poses[record.poseCount++] = {position, orientation};
        } else {
            record.poses[record.writeIndex] = {position, orientation};
            record.writeIndex = record.writeIndex + 1 < PoseRingSize ? record.writeIndex + 1 : 0;
        }
    }

    if (!enabled) {
        record.slowTime = 0.0f;
        return;
    }
    if (SquaredLength(velocity) < 1.0f && SquaredLength(spin) < 1.0f) {
        record.slowTime += dt;
        if (record.slowTime > 1.0f) {
            body->Disable();
            record.slowTime = 0.0f;
        }
    } else {
        record.slowTime = 0.0f;
    }
}

// ---------------------------------------------------------------------------------------------
// Space changes

vzPhysicsWorld::PendingChange& vzPhysicsWorld::Pending(dGeomID geom) {
    for (PendingChange& change : pending_)
        if (change.geom == geom) return change;
    pending_.push_back({0, geom, nullptr});
    return pending_.back();
}

void vzPhysicsWorld::SpaceAdd(vzGeom* geom) {
    if (!geom) return;
    if (CanChangeSpaceNow()) {
        ApplyChange({ChangeAdd, geom->geom_, nullptr});
        return;
    }
    // The latest of add and remove wins.
    PendingChange& change = Pending(geom->geom_);
    change.flags = (change.flags | ChangeAdd) & ~ChangeRemove;
}

void vzPhysicsWorld::SpaceRemove(vzGeom* geom) {
    if (!geom) return;
    if (CanChangeSpaceNow()) {
        ApplyChange({ChangeRemove, geom->geom_, nullptr});
        return;
    }
    PendingChange& change = Pending(geom->geom_);
    change.flags = (change.flags | ChangeRemove) & ~ChangeAdd;
}

void vzPhysicsWorld::DestroyGeom(vzGeom* geom) {
    if (!geom) return;
    if (CanChangeSpaceNow()) {
        ApplyChange({ChangeDestroy, geom->geom_, geom->store_});
    } else {
        PendingChange& change = Pending(geom->geom_);
        change.flags |= ChangeDestroy;
        change.store = geom->store_;
    }
    geom->store_ = nullptr;
}

void vzPhysicsWorld::ApplyChange(const PendingChange& change) {
    if (change.flags & ChangeDestroy) {
        dGeomDestroy(change.geom);  // leaves its space first
        delete change.store;
        return;
    }
    if (!space_) return;
    const dSpaceID current = dGeomGetSpace(change.geom);
    if ((change.flags & ChangeAdd) && !current) dSpaceAdd(space_, change.geom);
    if ((change.flags & ChangeRemove) && current == space_) dSpaceRemove(space_, change.geom);
}

void vzPhysicsWorld::ApplySpaceChanges() {
    if (collisionDepth_ > 0 || !space_) return;
    for (const PendingChange& change : pending_) ApplyChange(change);
    pending_.clear();
}

void vzPhysicsWorld::CleanSpace() {
    ApplySpaceChanges();
    if (space_) dSpaceClean(space_);
}

// ---------------------------------------------------------------------------------------------
// Collision pass

void vzPhysicsWorld::Collide() {
    ++collisionDepth_;
    stats_ = {};
    if (space_) dSpaceCollide(space_, this, &NearCallback);
    --collisionDepth_;
    ApplySpaceChanges();
}

void vzPhysicsWorld::CollideGeom(vzGeom* geom) {
    if (!geom) return;
    ++collisionDepth_;
    if (space_) dSpaceCollide2(geom->geom_, reinterpret_cast<dGeomID>(space_), this, &NearCallback);
    --collisionDepth_;
    ApplySpaceChanges();
}

// The owners of a pair's two sides as the collision pass asks them: each one with its exact map
// (vzObject::ExactMessageMap), through which a message the owner does not handle costs one look-up
// and no call, and one it handles goes straight to its handler. A handler may give a geometry
// another owner: a side is read from its geometry again when it is asked after anything may have
// run (a handler, or a mesh's triangle callback in ODE's collider).
struct vzPhysicsWorld::PairOwners {
    struct Side {
        vzObject* owner = nullptr;
        const vzMessageMap* map = nullptr;
    };

    PairOwners(vzGeom* a, vzGeom* b) : geoms{a, b} {}

    // The side's owner and map as its geometry has them now.
    Side Of(int32_t i) {
        if (!(current & (1u << i))) {
            vzObject* owner = geoms[i]->owner;
            sides[i] = {owner, owner ? owner->ExactMessageMap() : nullptr};
            current |= 1u << i;
        }
        return sides[i];
    }
    // What side.owner->HandleMessage(id, payload, size, 0) returns, and does.
    int32_t Send(const Side& side, int32_t id, void* payload, int32_t size) {
        if (side.map) {
            const vzMessageMap::Entry* e = side.map->Find(id);
            if (!e) return 0;
            current = 0;
            e->handler(side.owner, payload, size, 0);
            return 1;
        }
        current = 0;
        return side.owner->HandleMessage(id, payload, size, 0);
    }
    // What side.owner->CanHandle(id) returns.
    static bool Handles(const Side& side, int32_t id) {
        return side.map ? side.map->Find(id) != nullptr : side.owner->CanHandle(id);
    }
    // After something may have run.
    void Forget() { current = 0; }

    vzGeom* geoms[2];
    Side sides[2];
    uint32_t current = 0;  // one bit a side: read since anything last ran
};

bool vzPhysicsWorld::TestPair(vzPhysicsWorld* world, vzGeom* a, vzGeom* b) {
    if (!a || !b || a == b) return false;
    if (world) {
        world->ApplySpaceChanges();
        // Handlers may ask for space changes while ODE walks a space of the pair.
        ++world->collisionDepth_;
        PairOwners owners(a, b);
        const int32_t count = world->CollidePair(a, b, owners);
        --world->collisionDepth_;
        world->ApplySpaceChanges();
        return count > 0;
    }
    if (dGeomIsSpace(a->geom_) || dGeomIsSpace(b->geom_)) return false;
    thread_local std::vector<dContactGeom> buffer(ContactBufferSize);
    return dCollide(a->geom_, b->geom_, ContactBufferSize, buffer.data(), sizeof(dContactGeom)) > 0;
}

// Asked for every pair ODE offers: inlined into NearCallback.
[[gnu::always_inline]] inline bool vzPhysicsWorld::ShouldTest(const vzGeom* a, const vzGeom* b) {
    const uint32_t fa = a->flags;
    const uint32_t fb = b->flags;
    if ((fa | fb) & vzGeom::AlwaysTest) return true;
    const bool activeA = fa & vzGeom::Active;
    const bool activeB = fb & vzGeom::Active;
    const bool yieldingA = fa & vzGeom::Yielding;
    const bool yieldingB = fb & vzGeom::Yielding;
    if (activeA && (activeB || !yieldingB)) return true;
    if (activeB && !yieldingA) return true;
    if (yieldingA && yieldingB && !activeA && !activeB) return false;
    const vzBody* bodyA = a->GetBody();
    if (bodyA && dBodyIsEnabled(bodyA->GetOdeBody())) return true;
    const vzBody* bodyB = b->GetBody();
    return bodyB && dBodyIsEnabled(bodyB->GetOdeBody());
}

void vzPhysicsWorld::NearCallback(void* data, dGeomID o1, dGeomID o2) {
    vzPhysicsWorld* world = static_cast<vzPhysicsWorld*>(data);
    ++world->stats_.nearCalls;
    vzGeom* a = static_cast<vzGeom*>(dGeomGetData(o1));
    vzGeom* b = static_cast<vzGeom*>(dGeomGetData(o2));
    // Geometry whose wrapper is gone (destruction waiting for the pass to end) takes no part.
    if (!a || !b || a == b) return;
    if (!ShouldTest(a, b)) return;
    PairOwners owners(a, b);
    if (const PairOwners::Side side = owners.Of(0); side.owner) {
        vzCollisionData cull;
        cull.geom = a;
        cull.other = b;
        owners.Send(side, msg::vzCollisionCull.id, &cull, sizeof(cull));
        if (!cull.accept) return;
    }
    if (const PairOwners::Side side = owners.Of(1); side.owner) {
        vzCollisionData cull;
        cull.geom = b;
        cull.other = a;
        owners.Send(side, msg::vzCollisionCull.id, &cull, sizeof(cull));
        if (!cull.accept) return;
    }
    world->CollidePair(a, b, owners);
}

// Inlined into NearCallback, which runs it for every pair ODE offers that passes the culls.
[[gnu::always_inline]] inline int32_t vzPhysicsWorld::CollidePair(vzGeom* a, vzGeom* b, PairOwners& owners) {
    ++stats_.pairs;
    const dGeomID ga = a->geom_;
    const dGeomID gb = b->geom_;
    if (a->isSpace_ || b->isSpace_) {
        dSpaceCollide2(ga, gb, this, &NearCallback);
        return 0;
    }
    // Each pair being processed holds its own slice of the buffer, so a handler may test pairs too.
    if (contactTop_ + MaxPairContacts > ContactBufferSize) return 0;
    dContact* contacts = contacts_.data() + contactTop_;
    const int count = dCollide(ga, gb, MaxPairContacts, &contacts[0].geom, sizeof(dContact));
    // A mesh (the only geometry with a store) asks the owners about its triangles.
    if (a->store_ || b->store_) owners.Forget();
    if (count <= 0) return 0;
    contactTop_ += MaxPairContacts;
    const int32_t result = ProcessContacts(a, b, contacts, count, owners);
    contactTop_ -= MaxPairContacts;
    return result;
}

namespace {

// The payload of one side of a contact point, with the defaults: who takes part here, the point
// itself in FillPoint. A payload is only made for a side whose owner is asked.
void FillSides(vzContactData& data, vzGeom* self, vzGeom* other, vzBody* selfBody, vzBody* otherBody) {
    data.geom = self;
    data.other = other;
    data.body = selfBody;
    data.otherBody = otherBody;
    data.owner = self->owner;
    data.otherOwner = other->owner;
}

void FillPoint(vzContactData& data, const dContactGeom& point, float normalSign) {
    data.position = ToVec3(point.pos);
    data.normal = ToVec3(point.normal) * normalSign;
    data.depth = static_cast<float>(point.depth);
}

// What stands for the payload of a side whose owner is not asked: the defaults, which its part of
// the surface is made of.
const vzContactData UnaskedSide{};

// Room for a side's payload, made (with its defaults) only when the side's owner is asked.
union PayloadRoom {
    PayloadRoom() {}
    vzContactData data;
};

// Writes what a handler left in the payload back into the point.
void TakeContact(dContactGeom& point, const vzContactData& data, float normalSign) {
    SetOdeVector(point.pos, data.position);
    SetOdeVector(point.normal, data.normal * normalSign);
    point.depth = data.depth;
}

// x - x is 0 for a finite x and undefined otherwise: the sum is 0 exactly when all are finite.
bool AllFinite(dReal a, dReal b, dReal c, dReal d, dReal e, dReal f, dReal g) {
    return (a - a) + (b - b) + (c - c) + (d - d) + (e - e) + (f - f) + (g - g) == 0;
}

// A contact joint takes every value of the contact into the step: one that is not finite (from an
// owner's answer gone wrong, or the surface made of two answers) would spread to the bodies, and
// ODE aborts the process on an undefined turn. What ODE's collider gives for shapes of usable
// sizes and places, with the payloads' defaults, needs no check. Asked of a surface that
// CombineSurface made.
bool IsFiniteContact(const dContact& c) {
    const dSurfaceParameters& s = c.surface;
    // Friction may be infinite (dInfinity is ODE's own "no slip"), not undefined. The slips, soft
    // ERP and CFM and the bounce are sums kept only when above 0, which an undefined sum is not:
    // the products are the values that can be undefined here.
    if (std::isnan(s.mu) || std::isnan(s.bounce_vel)) return false;
    const dContactGeom& g = c.geom;
    if (!AllFinite(g.pos[0], g.pos[1], g.pos[2], g.normal[0], g.normal[1], g.normal[2], g.depth)) return false;
    if ((s.mode & dContactFDir1) &&
        !(std::isfinite(c.fdir1[0]) && std::isfinite(c.fdir1[1]) && std::isfinite(c.fdir1[2])))
        return false;
    // ODE derives the friction directions from the normal: it needs a length.
    return g.normal[0] != 0 || g.normal[1] != 0 || g.normal[2] != 0;
}

}  // namespace

void BoundCorrection(dContact& contact, float stepTime) {
    if (!(stepTime > 0.0f)) return;
    // The solver closes erp x depth in one step; a deeper overlap than MaxCorrectingSpeed allows is
    // taken for a shallower one (the world's own error reduction where the contact names none).
    const float erp = (contact.surface.mode & dContactSoftERP) ? contact.surface.soft_erp : WorldErp;
    if (!(erp > 0.0f)) return;
    const float deepest = vzPhysicsWorld::MaxCorrectingSpeed * stepTime / erp;
    if (contact.geom.depth > deepest) contact.geom.depth = deepest;
}

namespace {

// CombineContactSurface, inlined into the collision pass's loop over the contact points. Every
// value of the surface is written, those its mode leaves unused 0, as in a surface made afresh.
[[gnu::always_inline]] inline void CombineSurface(const vzContactData& a, const vzContactData& b, dContact& contact) {
    static_assert(sizeof(dSurfaceParameters) == offsetof(dSurfaceParameters, mu) + 14 * sizeof(dReal),
                  "every value of the surface is written below");
    dSurfaceParameters& surface = contact.surface;
    surface.mu2 = surface.rho = surface.rho2 = surface.rhoN = 0;
    surface.bounce = surface.bounce_vel = surface.soft_erp = surface.soft_cfm = 0;
    surface.motion1 = surface.motion2 = surface.motionN = surface.slip1 = surface.slip2 = 0;
    int mode = 0;
    surface.mu = a.friction * b.friction;
    if (!IsZero(a.frictionDir)) {
        mode |= dContactFDir1;
        SetOdeVector(contact.fdir1, a.frictionDir);
    } else if (!IsZero(b.frictionDir)) {
        mode |= dContactFDir1;
        SetOdeVector(contact.fdir1, b.frictionDir);
    }
    const float slip1 = a.slip1 + b.slip1;
    if (slip1 > 0.0f) {
        mode |= dContactSlip1;
        surface.slip1 = slip1;
    }
    const float slip2 = a.slip2 + b.slip2;
    if (slip2 > 0.0f) {
        mode |= dContactSlip2;
        surface.slip2 = slip2;
    }
    // Above 1 a contact would push its bodies apart faster than it closes the overlap: it would add
    // energy with every step. Two sides that each ask for nearly full correction get full correction.
    const float softErp = std::min(a.softErp + b.softErp, MaxContactErp);
    if (softErp > 0.0f) {
        mode |= dContactSoftERP;
        surface.soft_erp = softErp;
    }
    const float softCfm = a.softCfm + b.softCfm;
    if (softCfm > 0.0f) {
        mode |= dContactSoftCFM;
        surface.soft_cfm = softCfm;
    }
    const float bounce = a.bounce + b.bounce;
    if (bounce > 0.0f) {
        mode |= dContactBounce;
        surface.bounce = bounce;
        surface.bounce_vel = a.bounceVelocity * b.bounceVelocity;
    }
    surface.mode = mode;
}

}  // namespace

void CombineContactSurface(const vzContactData& a, const vzContactData& b, dContact& contact) {
    CombineSurface(a, b, contact);
}

// Inlined with CollidePair into NearCallback: nearly every pair that touches has one point.
[[gnu::always_inline]] inline int32_t vzPhysicsWorld::ProcessContacts(vzGeom* a, vzGeom* b, dContact* contacts,
                                                                      int32_t count, PairOwners& owners) {
    ++stats_.touching;
    vzForceListeners listeners;
    bool rejected = false;
    // The collision to each side's owner, who hears of the joints' forces when it handles them.
    const auto sendCollision = [&](int32_t i, vzGeom* self, vzGeom* other) {
        const PairOwners::Side side = owners.Of(i);
        if (!side.owner) return;
        vzCollisionData data;
        data.geom = self;
        data.other = other;
        owners.Send(side, msg::vzCollision.id, &data, sizeof(data));
        if (PairOwners::Handles(side, msg::vzPhysicsForce.id)) listeners.Append(side.owner);
        if (!data.accept) rejected = true;
    };
    if (!((b->flags & vzGeom::Yielding) && !(a->flags & vzGeom::Active))) sendCollision(0, a, b);
    if (!((a->flags & vzGeom::Yielding) && !(b->flags & vzGeom::Active))) sendCollision(1, b, a);
    if (rejected) return 0;

    for (int32_t i = 0; i < count; ++i) {
        ++stats_.points;
        dContact& contact = contacts[i];

        vzBody* bodyOfA = a->GetBody();
        vzBody* bodyOfB = b->GetBody();
        bool answered = false;
        PayloadRoom roomA;
        vzContactData* side = nullptr;
        if (const PairOwners::Side asked = owners.Of(0); asked.owner) {
            vzContactData& data = *(side = new (&roomA.data) vzContactData);
            FillSides(data, a, b, bodyOfA, bodyOfB);
            FillPoint(data, contact.geom, 1.0f);
            if (owners.Send(asked, msg::vzContact.id, &data, sizeof(data))) {
                answered = true;
                TakeContact(contact.geom, data, 1.0f);
                if (!data.accept) {
                    if (data.proceed) continue;
                    return count;
                }
                // The handler may have moved geometry between bodies. Only the other side's
                // payload names this side's body.
                if (b->owner) bodyOfA = a->GetBody();
                bodyOfB = b->GetBody();
            }
        }
        PayloadRoom roomB;
        vzContactData* other = nullptr;
        if (const PairOwners::Side asked = owners.Of(1); asked.owner) {
            vzContactData& data = *(other = new (&roomB.data) vzContactData);
            FillSides(data, b, a, bodyOfB, bodyOfA);
            FillPoint(data, contact.geom, -1.0f);
            if (owners.Send(asked, msg::vzContact.id, &data, sizeof(data))) {
                answered = true;
                TakeContact(contact.geom, data, -1.0f);
                if (!data.accept) {
                    if (data.proceed) continue;
                    return count;
                }
            }
        }
        const vzContactData& surfaceA = side ? *side : UnaskedSide;
        const vzContactData& surfaceB = other ? *other : UnaskedSide;

        vzBody* bodyA = side ? side->body : bodyOfA;
        vzBody* bodyB = other ? other->body : bodyOfB;
        int32_t holdA = surfaceA.hold;
        int32_t holdB = surfaceB.hold;
        if (holdA == 1 && holdB == 1) holdA = holdB = 0;
        if ((a->flags & vzGeom::Yielding) || surfaceA.yield) {
            if (bodyA) bodyA->Enable();
            bodyB = nullptr;
        }
        if ((b->flags & vzGeom::Yielding) || surfaceB.yield) {
            if (bodyB) bodyB->Enable();
            bodyA = nullptr;
        }
        if (holdA == 1 && bodyA) {
            bodyA = nullptr;
            if (bodyB) bodyB->Enable();
        }
        if (holdB == 1 && bodyB) {
            bodyB = nullptr;
            if (bodyA) bodyA->Enable();
        }
        if (bodyA == bodyB) continue;

        // The defaults of a side whose owner is not asked are known here.
        if (other)
            CombineSurface(surfaceA, *other, contact);
        else
            CombineSurface(surfaceA, UnaskedSide, contact);
        if (bodyA != nullptr && bodyB != nullptr)
            BoundCorrection(contact, lastStepTime_ > 0.0f ? lastStepTime_ : FirstStepTime);

        if (answered && !IsFiniteContact(contact)) {
            if (FirstRefusal(vzRefusal::Contact)) LogPrint("vzPhysicsWorld: a contact that is not finite refused");
            continue;
        }
        ++stats_.jointsRequested;
        if (jointsUsed_ >= MaxContactJoints) continue;
        vzContactJoint& entry = pool_[jointsUsed_];
        const dJointID joint = dJointCreateContact(world_, contactGroup_, &contact);
        dJointSetData(joint, &entry);
        dJointAttach(joint, bodyA ? bodyA->GetOdeBody() : nullptr, bodyB ? bodyB->GetOdeBody() : nullptr);
        entry.joint = joint;
        if (bodyA) {
            entry.body1 = bodyA;
            entry.body2 = bodyB;
            entry.geom1 = a;
            entry.geom2 = b;
        } else {
            entry.body1 = bodyB;
            entry.body2 = nullptr;
            entry.geom1 = b;
            entry.geom2 = a;
        }
        entry.flags |= vzJoint::Attached;
        if (listeners.IsEmpty()) {
            entry.listeners.Clear();
            dJointSetFeedback(joint, nullptr);
        } else {
            dJointSetFeedback(joint, &entry.feedback);
            entry.listeners = listeners;
        }
        ++jointsUsed_;
    }
    return count;
}
