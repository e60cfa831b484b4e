/*
 * Wraps ODE collision geometries so that a geometry leads back to its wrapper through ODE's user
 * data. Shape constructors screen their numbers, create the ODE geometry outside any space and
 * pass it to the base class; AddToSpace then ties the wrapper to a world. Pose, body and filter
 * bits act on geom_, the outer geometry, while changes to the shape itself go to GetShape() and
 * end in InnerChanged(), because the two geometries differ once WrapInTransform() has run. A mesh
 * also carries a store whose arrays ODE reads in place, so that store must not go before the ODE
 * geometry.
 */
#include "engine/physics/geom.h"

#include <algorithm>
#include <cmath>

#include "engine/core/logger.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/physics/body.h"
#include "engine/physics/ode_convert.h"
#include "engine/physics/physics_messages.h"
#include "engine/physics/physics_world.h"

// Geometry transforms are marked deprecated in ODE but remain its way of placing a geometry away
// from its body's origin while the body carries other offsets.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// The length need not be 1: x = y = z = 0 with w = 2 passes, while four zeros fail because they
// describe no rotation.
bool IsUsableTurn(const vzQuat& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w) &&
           (q.x != 0.0f || q.y != 0.0f || q.z != 0.0f || q.w != 0.0f);
}

// Looks at the upper 3x3 part only; SetPosition() checks a transform's translation row itself.
bool IsFiniteRotation(const vzMatrix& m) {
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            if (!std::isfinite(m.m[row][col])) return false;
    return true;
}

// ODE must be initialised before any geometry is made.
template <class F>
dGeomID Make(F make) {
    InitOdeLibrary();
    return make();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// vzGeom

vzGeom::vzGeom(dGeomID geom) : geom_(geom) {
    // Planes and spaces have no pose in ODE, whose pose and body calls require a placeable
    // geometry. The pose and body methods therefore test placeable_ before they reach ODE.
    const int cls = dGeomGetClass(geom);
    isSpace_ = dGeomIsSpace(geom) != 0;
    placeable_ = cls != dPlaneClass && !isSpace_;
    dGeomSetData(geom, this);
}

vzGeom::~vzGeom() {
    // A body that still holds this geometry forgets it.
    if (vzBody* body = GetBody(); body && body->geom_ == this) body->geom_ = nullptr;
    // The ODE geometry may live on until a collision pass ends: nothing may find this wrapper.
    dGeomSetData(geom_, nullptr);
    // The inner shape carries the same pointer as the transform, so both have to be cleared.
    if (flags & Wrapped) dGeomSetData(dGeomTransformGetGeom(geom_), nullptr);
    if (world_) {
        // Leaving the space comes before the geometry is given up, so that the space holds no
        // entry for it.
        if (flags & InSpace) world_->SpaceRemove(this);
        world_->DestroyGeom(this);
        world_->RemoveGeom(this);
    } else {
        // Without a world the geometry ends here at once. It goes before the store, since a mesh
        // geometry still refers to the store's data.
        dGeomDestroy(geom_);
        delete store_;
    }
    store_ = nullptr;
}

vzObject* vzGeom::GetOwner() { return owner; }

namespace {

// Out of line: SetPosition's common path, a finite position, then needs no stack frame for it.
[[gnu::noinline, gnu::cold]] void RefusePosition(vzPhysicsWorld* world, const vzVec3& p) {
    if (FirstRefusal(world, vzRefusal::GeomPosition)) LogPrint("vzGeom: position %f, %f, %f refused", p.x, p.y, p.z);
}

}  // namespace

// On a geometry attached to a body, ODE moves the body along with it.
void vzGeom::SetPosition(const vzVec3& p) {
    if (!placeable_) return;
    if (!IsFinite(p)) [[unlikely]] {
        RefusePosition(world_, p);
        return;
    }
    dGeomSetPosition(geom_, p.x, p.y, p.z);
}

void vzGeom::SetOrientation(const vzQuat& q) {
    if (!placeable_) return;
    if (!IsUsableTurn(q)) {
        if (FirstRefusal(world_, vzRefusal::GeomTurn))
            LogPrint("vzGeom: orientation %f, %f, %f, %f refused", q.x, q.y, q.z, q.w);
        return;
    }
    dQuaternion oq;
    ToOdeQuat(q, oq);
    dGeomSetQuaternion(geom_, oq);
}

vzVec3 vzGeom::GetPosition() {
    if (!placeable_) return {};
    return ToVec3(dGeomGetPosition(geom_));
}

vzQuat vzGeom::GetOrientation() {
    if (!placeable_) return {};
    dQuaternion q;
    dGeomGetQuaternion(geom_, q);
    return ToQuat(q);
}

// Attaching discards the geometry's own pose: from then on ODE derives it from the body. A null
// body detaches, and the geometry stays where it was.
void vzGeom::SetBody(vzBody* body) {
    if (!placeable_) return;
    // A body whose world has gone has no ODE body to carry the geometry.
    if (!body || !body->GetOdeBody()) {
        dGeomSetBody(geom_, nullptr);
        return;
    }
    dGeomSetBody(geom_, body->GetOdeBody());
    // The ODE body sits at the centre of mass; the geometry sits at the body frame.
    const vzVec3 c = body->com_;
    // With com_ = (0, 0.5, 0) the offset is (0, -0.5, 0), which brings the geometry back from the
    // centre of mass to the origin of the body frame.
    if (c.x != 0.0f || c.y != 0.0f || c.z != 0.0f) dGeomSetOffsetPosition(geom_, -c.x, -c.y, -c.z);
}

// Registration with a world happens only when the world changes, while SpaceAdd runs on each call
// with a world.
void vzGeom::AddToSpace(vzPhysicsWorld* world) {
    if (!world) return;
    flags |= InSpace;
    if (world_ != world) {
        if (world_) world_->RemoveGeom(this);
        world->AddGeom(this);
    }
    world_ = world;
    world->SpaceAdd(this);
}

// The geometry stays registered: world_ is kept, so CollideWithWorld() still works and destruction
// still goes through the world.
void vzGeom::RemoveFromSpace(vzPhysicsWorld* world) {
    if (!world) world = world_;
    flags &= ~InSpace;
    if (world) world->SpaceRemove(this);
}

void vzGeom::CollideWithWorld() {
    if (world_) world_->CollideGeom(this);
}

bool vzGeom::CollideWith(vzGeom* other) { return vzPhysicsWorld::TestPair(world_, this, other); }

void vzGeom::Enable() { dGeomEnable(geom_); }
void vzGeom::Disable() { dGeomDisable(geom_); }
bool vzGeom::IsEnabled() const { return dGeomIsEnabled(geom_) != 0; }

void vzGeom::SetCategoryBits(uint32_t bits) { dGeomSetCategoryBits(geom_, bits); }
// ODE stores the bits as unsigned long, which may be wider than 32 bits; the upper ones are
// dropped here.
uint32_t vzGeom::GetCategoryBits() const { return static_cast<uint32_t>(dGeomGetCategoryBits(geom_)); }
void vzGeom::SetCollideBits(uint32_t bits) { dGeomSetCollideBits(geom_, bits); }
uint32_t vzGeom::GetCollideBits() const { return static_cast<uint32_t>(dGeomGetCollideBits(geom_)); }

// ODE orders the six values as minimum and maximum per axis. An x range of 1 to 5 gives centre 3
// and half extent 2.
vzBox vzGeom::GetBounds() const {
    dReal aabb[6];
    dGeomGetAABB(geom_, aabb);
    vzBox box;
    box.centre = {static_cast<float>((aabb[0] + aabb[1]) * 0.5), static_cast<float>((aabb[2] + aabb[3]) * 0.5),
                  static_cast<float>((aabb[4] + aabb[5]) * 0.5)};
    box.halfExtents = {static_cast<float>((aabb[1] - aabb[0]) * 0.5), static_cast<float>((aabb[3] - aabb[2]) * 0.5),
                       static_cast<float>((aabb[5] - aabb[4]) * 0.5)};
    return box;
}

void vzGeom::SetRotationMatrix(const vzMatrix& m) {
    if (!placeable_) return;
    if (!IsFiniteRotation(m)) {
        if (FirstRefusal(world_, vzRefusal::GeomTurn)) LogPrint("vzGeom: a rotation that is not finite refused");
        return;
    }
    dMatrix3 r;
    ToOdeRotation(m, r);
    dGeomSetRotation(geom_, r);
}

// The two halves are judged separately: a refused rotation does not stop a finite position from
// being applied, nor the reverse.
void vzGeom::SetTransform(const vzMatrix& m) {
    SetRotationMatrix(m);
    SetPosition({m.m[3][0], m.m[3][1], m.m[3][2]});
}

void vzGeom::GetRotationMatrix(vzMatrix& out) {
    if (!placeable_) {
        // A geometry without a pose reports the identity, so callers get a usable matrix.
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 4; ++col) out.m[row][col] = row == col ? 1.0f : 0.0f;
        return;
    }
    ToMatrixRotation(dGeomGetRotation(geom_), out);
}

vzMatrix vzGeom::GetTransform() {
    vzMatrix m;
    GetRotationMatrix(m);
    return PoseMatrix(m, GetPosition());
}

// Swaps geom_ for a new transform that holds the old geometry. ODE accepts an inner geometry only
// when it has no body and is in no space, so state is saved, the shape is stripped, and the
// transform then receives what was saved.
void vzGeom::WrapInTransform() {
    if ((flags & Wrapped) || !placeable_) return;
    flags |= Wrapped;
    vzBody* body = GetBody();
    const unsigned long category = dGeomGetCategoryBits(geom_);
    const unsigned long collide = dGeomGetCollideBits(geom_);
    const bool enabled = dGeomIsEnabled(geom_) != 0;
    // The transform's pose is the geometry's current one; the shape starts at its origin.
    dQuaternion q;
    dGeomGetQuaternion(geom_, q);
    const vzVec3 p = ToVec3(dGeomGetPosition(geom_));

    SetBody(nullptr);
    // The inner shape is left open to every category and enabled, which leaves filtering to the
    // transform with the saved bits.
    dGeomSetCategoryBits(geom_, ~0ul);
    dGeomSetCollideBits(geom_, ~0ul);
    dGeomEnable(geom_);
    dSpaceID space = dGeomGetSpace(geom_);
    if (space) dSpaceRemove(space, geom_);

    const dGeomID inner = geom_;
    const dGeomID transform = dCreateGeomTransform(nullptr);
    // Contacts then name the transform instead of the inner shape.
    dGeomTransformSetInfo(transform, 1);
    // Destroying the transform also destroys the inner shape, so the wrapper has one geometry to
    // release.
    dGeomTransformSetCleanup(transform, 1);
    dGeomTransformSetGeom(transform, inner);
    dMatrix3 identity;
    dRSetIdentity(identity);
    // The inner pose is relative to the transform. Left at (5, 0, 0) inside an unrotated transform
    // at (5, 0, 0), the shape would end up at (10, 0, 0).
    dGeomSetPosition(inner, 0, 0, 0);
    dGeomSetRotation(inner, identity);
    // From here SetBody() acts on the transform.
    geom_ = transform;
    dGeomSetPosition(transform, p.x, p.y, p.z);
    dGeomSetQuaternion(transform, q);
    // The body comes after the pose, because setting the pose of an attached geometry would move
    // the body.
    if (body) SetBody(body);
    dGeomSetCategoryBits(transform, category);
    dGeomSetCollideBits(transform, collide);
    if (enabled)
        dGeomEnable(transform);
    else
        dGeomDisable(transform);
    if (space) dSpaceAdd(space, transform);
    dGeomSetData(transform, this);
    // Callbacks on the inner shape, such as the mesh's triangle callback, find the wrapper through
    // this pointer.
    dGeomSetData(inner, this);
}

// A second call replaces the earlier offset and does not add to it. A plane or space cannot be
// wrapped, so the call does nothing for it.
void vzGeom::SetOffset(const vzVec3& offset) {
    WrapInTransform();
    if (!(flags & Wrapped)) return;
    dGeomSetPosition(dGeomTransformGetGeom(geom_), offset.x, offset.y, offset.z);
    InnerChanged();
}

void vzGeom::InnerChanged() {
    if (!placeable_) return;
    // ODE recomputes the bounds of a geometry that moved (a transform does not notice changes of
    // its inner geometry, nor a mesh of new data): put it where it is.
    const dReal* p = dGeomGetPosition(geom_);
    // Copied first because p points into ODE's own storage, which the next call writes.
    const dReal x = p[0], y = p[1], z = p[2];
    dGeomSetPosition(geom_, x, y, z);
}

void vzGeom::BindData() { dGeomSetData(geom_, this); }

// ODE's size, ray and mesh functions require a geometry of their own class, which a transform is
// not.
dGeomID vzGeom::GetShape() const { return (flags & Wrapped) ? dGeomTransformGetGeom(geom_) : geom_; }

// ---------------------------------------------------------------------------------------------
// Shapes

namespace {

// A size as the shape reads it: a finite positive number, else 0.
float SizeOrZero(float v) { return std::isfinite(v) && v > 0.0f ? v : 0.0f; }

// Negative and undefined sizes only come from broken data.
void LogBadSize(float v, const char* shape) {
    // Zero passes silently: it is a readable size, though ODE gets MinimumSize for it.
    if (!std::isfinite(v) || v < 0.0f) LogPrint("%s: size %f refused", shape, v);
}

// A readable size as ODE holds it.
dReal OdeSize(float readable) { return std::max(dReal(readable), dReal(vzGeom::MinimumSize)); }

}  // namespace

// The lambda runs before the base class exists, so it uses the argument and no member. A radius of
// -2 is logged, reads back as 0 and is 0.001 in ODE.
vzGeomSphere::vzGeomSphere(float radius)
    : vzGeom(Make([&] {
          LogBadSize(radius, "vzGeomSphere");
          return dCreateSphere(nullptr, OdeSize(SizeOrZero(radius)));
      })),
      radius_(SizeOrZero(radius)) {}

void vzGeomSphere::SetRadius(float r) {
    LogBadSize(r, "vzGeomSphere");
    radius_ = SizeOrZero(r);
    dGeomSphereSetRadius(GetShape(), OdeSize(radius_));
    InnerChanged();
}

namespace {

vzVec3 HalfExtentsOrZero(const vzVec3& h) { return {SizeOrZero(h.x), SizeOrZero(h.y), SizeOrZero(h.z)}; }

void LogBadHalfExtents(const vzVec3& h) {
    LogBadSize(h.x, "vzGeomBox");
    LogBadSize(h.y, "vzGeomBox");
    LogBadSize(h.z, "vzGeomBox");
}

}  // namespace

// ODE takes full side lengths, hence the doubling. Half extents (1, 0, -3) read back as (1, 0, 0)
// and become sides of 2, 0.002 and 0.002.
vzGeomBox::vzGeomBox(const vzVec3& h)
    : vzGeom(Make([&] {
          LogBadHalfExtents(h);
          const vzVec3 r = HalfExtentsOrZero(h);
          return dCreateBox(nullptr, 2 * OdeSize(r.x), 2 * OdeSize(r.y), 2 * OdeSize(r.z));
      })),
      halfExtents_(HalfExtentsOrZero(h)) {}

void vzGeomBox::SetHalfExtents(const vzVec3& h) {
    // Logged from the raw argument, since the cleaned values would never be reported.
    LogBadHalfExtents(h);
    halfExtents_ = HalfExtentsOrZero(h);
    dGeomBoxSetLengths(GetShape(), 2 * OdeSize(halfExtents_.x), 2 * OdeSize(halfExtents_.y),
                       2 * OdeSize(halfExtents_.z));
    InnerChanged();
}

namespace {

// ODE scales the normal to unit length and d with it, so (0, 2, 0, 4) is the plane y = 2. A zero
// normal cannot be scaled: (0, 0, 0, 3) becomes y = 3.
dGeomID MakePlane(float a, float b, float c, float d) {
    const bool finite = std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
    if (finite && (a != 0.0f || b != 0.0f || c != 0.0f)) return dCreatePlane(nullptr, a, b, c, d);
    LogPrint("vzGeomPlane: plane %f, %f, %f, %f refused", static_cast<double>(a), static_cast<double>(b),
             static_cast<double>(c), static_cast<double>(d));
    return dCreatePlane(nullptr, 0, 1, 0, std::isfinite(d) ? d : 0.0f);
}

// Zero is accepted without a log line. A bad length is replaced, not refused, because the
// constructor must still produce a ray.
float RayLength(float length) {
    if (std::isfinite(length) && length >= 0.0f) return length;
    LogPrint("vzGeomRay: length %f refused", static_cast<double>(length));
    return 0.0f;
}

}  // namespace

vzGeomPlane::vzGeomPlane(float a, float b, float c, float d) : vzGeom(Make([&] { return MakePlane(a, b, c, d); })) {}

vzGeomRay::vzGeomRay(float length) : vzGeom(Make([&] { return dCreateRay(nullptr, RayLength(length)); })) {}

float vzGeomRay::GetLength() const { return static_cast<float>(dGeomRayGetLength(GetShape())); }

void vzGeomRay::SetParams(bool backfaceCull, bool firstContact) {
    // ODE takes these flags in the opposite order to this method.
    dGeomRaySetParams(GetShape(), firstContact ? 1 : 0, backfaceCull ? 1 : 0);
}

// The direction need not have unit length: ODE normalises it, and the ray keeps the length it was
// created with. Inside a transform, origin and direction are relative to that transform.
void vzGeomRay::Set(const vzVec3& origin, const vzVec3& direction) {
    if (!IsFinite(origin) || !IsFinite(direction) ||
        (direction.x == 0.0f && direction.y == 0.0f && direction.z == 0.0f)) {
        if (FirstRefusal(GetWorld(), vzRefusal::RayPlacement))
            LogPrint("vzGeomRay: origin %f, %f, %f and direction %f, %f, %f refused", origin.x, origin.y, origin.z,
                     direction.x, direction.y, direction.z);
        return;
    }
    dGeomRaySet(GetShape(), origin.x, origin.y, origin.z, direction.x, direction.y, direction.z);
    InnerChanged();
}

// ---------------------------------------------------------------------------------------------
// Triangle mesh

vzTriMeshStore::vzTriMeshStore() {
    // The store is built before the mesh geometry, so ODE has to be initialised here.
    InitOdeLibrary();
    data = dGeomTriMeshDataCreate();
    // ODE refuses an empty mesh: until Build gives it one, it holds a single point-sized triangle.
    dGeomTriMeshDataBuildSingle(data, &placeholderVertex, sizeof(vzVec3), 1, &placeholderTriangle, 3,
                                sizeof(vzTriMeshTriangle));
}

// No geometry may still use the data. The arrays are members and outlive this call, so ODE's data
// goes before the memory it points to.
vzTriMeshStore::~vzTriMeshStore() { dGeomTriMeshDataDestroy(data); }

// The base constructor already needs the mesh data, so the store is made first and handed to the
// private constructor.
vzGeomTriMesh::vzGeomTriMesh() : vzGeomTriMesh(new vzTriMeshStore) {}

vzGeomTriMesh::vzGeomTriMesh(vzTriMeshStore* store)
    : vzGeom(dCreateTriMesh(nullptr, store->data, &TriangleCallback, nullptr, nullptr)) {
    store_ = store;
}

// The store goes with the ODE geometry (in the base destructor).
vzGeomTriMesh::~vzGeomTriMesh() = default;

// ODE keeps pointers into both arrays and does not copy them, so after any change to Vertices() or
// Indices() this must run again before the mesh is next tested. The result tells whether the input
// was accepted: empty arrays return true and leave the placeholder in place.
bool vzGeomTriMesh::Build() {
    vzTriMeshStore& s = *store_;
    const uint32_t vertexCount = static_cast<uint32_t>(s.vertices.Count());
    bool ok = true;
    // With 4 vertices, index 3 passes and 4 fails; with none, any triangle fails. One bad triangle
    // refuses the whole mesh.
    for (const vzTriMeshTriangle& t : s.triangles)
        if (t.index[0] >= vertexCount || t.index[1] >= vertexCount || t.index[2] >= vertexCount) ok = false;
    if (!ok)
        LogPrint("vzGeomTriMesh: a triangle index lies outside the %d vertices; the mesh stays empty",
                 s.vertices.Count());
    // A vertex that is not finite gives the mesh undefined bounds and contacts.
    bool finite = true;
    for (const vzVec3& v : s.vertices) finite = finite && IsFinite(v);
    if (!finite) LogPrint("vzGeomTriMesh: a vertex is not finite; the mesh stays empty");
    ok = ok && finite;
    if (!ok) {
        // A refused mesh loses its input, so the caller has to fill both arrays again before
        // another attempt.
        s.vertices.Clear();
        s.triangles.Clear();
    }
    // ODE keeps derived data of the mesh it was given: a rebuilt mesh is a new data object.
    const dTriMeshDataID old = s.data;
    s.data = dGeomTriMeshDataCreate();
    if (s.vertices.IsEmpty() || s.triangles.IsEmpty()) {
        dGeomTriMeshDataBuildSingle(s.data, &s.placeholderVertex, sizeof(vzVec3), 1, &s.placeholderTriangle, 3,
                                    sizeof(vzTriMeshTriangle));
    } else {
        // The counts are vertices and indices: 2 triangles give 6 indices. The stride of 16 bytes
        // steps over each record's extra value.
        dGeomTriMeshDataBuildSingle(s.data, s.vertices.Data(), sizeof(vzVec3), s.vertices.Count(), s.triangles.Data(),
                                    3 * s.triangles.Count(), sizeof(vzTriMeshTriangle));
    }
    dGeomTriMeshSetData(GetShape(), s.data);
    // Destroyed only after the geometry has switched to the new data, so it never refers to freed
    // data.
    dGeomTriMeshDataDestroy(old);
    InnerChanged();
    return ok;
}

// Both owners must accept the triangle. The mesh's owner is asked first, and its refusal ends the
// matter without asking the other. Either wrapper pointer may be null once a wrapper has gone, so
// a receiver can see a null other.
int vzGeomTriMesh::TriangleCallback(dGeomID mesh, dGeomID other, int triangle) {
    vzGeom* self = static_cast<vzGeom*>(dGeomGetData(mesh));
    vzGeom* them = static_cast<vzGeom*>(dGeomGetData(other));
    if (self && self->owner) {
        vzTriangleContactData data;
        data.geom = self;
        data.other = them;
        data.triangle = triangle;
        self->owner->HandleMessage(msg::vzTriangleContact.id, &data, sizeof(data), 0);
        if (!data.accept) return 0;
    }
    if (them && them->owner) {
        // A fresh record with the roles swapped: geom is the receiver's own geometry in both
        // messages, and nothing the first owner wrote carries over.
        vzTriangleContactData data;
        data.geom = them;
        data.other = self;
        data.triangle = triangle;
        them->owner->HandleMessage(msg::vzTriangleContact.id, &data, sizeof(data), 0);
        if (!data.accept) return 0;
    }
    // ODE keeps the triangle on a nonzero result, which is also the outcome when neither side has
    // an owner.
    return 1;
}
