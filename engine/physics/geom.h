// Collision geometry: wrappers over ODE geometries, each naming an owner that the collision pass
// asks and informs (msg::vzCollisionCull, msg::vzCollision, msg::vzContact, msg::vzTriangleContact,
// msg::vzPhysicsForce; payloads in physics_messages.h). A geometry without owner is never asked
// and never told.
#pragma once

#include <ode/ode.h>

#include <cstdint>
#include <memory>

#include "engine/core/math.h"

class vzBody;
class vzObject;
class vzPhysicsWorld;

class vzGeom {
public:
    // Flag bits.
    static constexpr uint32_t InSpace = 0x01;  // added to its world's space by AddToSpace
    static constexpr uint32_t Yielding = 0x02;  // its contacts act on its own body only
    static constexpr uint32_t AlwaysTest = 0x08;  // always tested (spaces)
    static constexpr uint32_t Wrapped = 0x10;  // the ODE geometry sits in a geometry transform
    static constexpr uint32_t Active = 0x20;  // tested whether or not a body is awake

    // The smallest size (radius, half extent) that a shape hands to ODE. ODE aborts the process on
    // a negative or undefined size, and in some of its tests on a shape of no size, while a file
    // or a message may give any of them: such sizes read as 0 and ODE holds this one.
    static constexpr float MinimumSize = 0.001f;

    vzGeom(const vzGeom&) = delete;
    vzGeom& operator=(const vzGeom&) = delete;
    // Leaves the space and destroys the ODE geometry (when the collision pass ends, if one runs).
    virtual ~vzGeom();

    virtual vzObject* GetOwner();
    // A position or turn that is not finite, or a quaternion of no length, is refused (logged once a
    // world for each kind, vzRefusal in physics_world.h; every time outside a world): the
    // geometry stays where it was.
    virtual void SetPosition(const vzVec3& p);
    virtual void SetOrientation(const vzQuat& q);
    virtual vzVec3 GetPosition();
    virtual vzQuat GetOrientation();
    // Attaches the geometry to the body (null: detaches it).
    virtual void SetBody(vzBody* body);

    void SetOwner(vzObject* newOwner) { owner = newOwner; }
    vzPhysicsWorld* GetWorld() const { return world_; }

    // Sets InSpace, remembers the world and adds the geometry to its space.
    void AddToSpace(vzPhysicsWorld* world);
    // Clears InSpace and removes the geometry from the world's space (null: its own world).
    void RemoveFromSpace(vzPhysicsWorld* world = nullptr);
    // Against the whole space of its world.
    void CollideWithWorld();
    // One pair through its world's pipeline (a plain test without a world).
    bool CollideWith(vzGeom* other);

    // The body whose ODE body the geometry is attached to, or null. Inline: the collision pass
    // asks for both sides' bodies at every contact point.
    vzBody* GetBody() const {
        if (!placeable_) return nullptr;
        const dBodyID b = dGeomGetBody(geom_);
        return b ? static_cast<vzBody*>(dBodyGetData(b)) : nullptr;
    }
    void Enable();
    void Disable();
    bool IsEnabled() const;
    void SetCategoryBits(uint32_t bits);
    uint32_t GetCategoryBits() const;
    void SetCollideBits(uint32_t bits);
    uint32_t GetCollideBits() const;
    // Centre and half extents of ODE's axis-aligned bounding box.
    vzBox GetBounds() const;

    void SetRotationMatrix(const vzMatrix& m);
    // Rotation, then position from the translation row.
    void SetTransform(const vzMatrix& m);
    // Fills rows 0..2 (fourth column 0); row 3 stays.
    void GetRotationMatrix(vzMatrix& out);
    vzMatrix GetTransform();

    // Once: puts the geometry inside an ODE geometry transform that takes over its body, bits,
    // enabled state and place in the space.
    void WrapInTransform();
    // Wraps, then places the shape at offset from the body (body coordinates).
    void SetOffset(const vzVec3& offset);
    void BindData();

    dGeomID GetOdeGeom() const { return geom_; }
    // The shape itself: the inner geometry of a transform.
    dGeomID GetShape() const;
    bool IsPlaceable() const { return placeable_; }

    vzObject* owner = nullptr;
    uint32_t flags = 0;

protected:
    // Takes the new ODE geometry (outside any space) and points its user data here.
    explicit vzGeom(dGeomID geom);

    // After a change of the shape (a transform's inner geometry, a mesh's data): the bounds are
    // recomputed.
    void InnerChanged();

    // Hands ownership of mesh data to the destructor (see vzGeomTriMesh).
    struct vzTriMeshStore* store_ = nullptr;

private:
    vzPhysicsWorld* world_ = nullptr;
    dGeomID geom_ = nullptr;
    bool placeable_ = true;
    bool isSpace_ = false;  // the ODE geometry is a space (fixed for its life)

    friend class vzPhysicsWorld;
};

class vzGeomSphere : public vzGeom {
public:
    // A radius that is not a finite positive number reads as 0 (logged when negative or undefined).
    explicit vzGeomSphere(float radius);
    void SetRadius(float r);
    float GetRadius() const { return radius_; }

private:
    float radius_ = 0.0f;
};

class vzGeomBox : public vzGeom {
public:
    // Each half extent as a sphere's radius.
    explicit vzGeomBox(const vzVec3& halfExtents);
    void SetHalfExtents(const vzVec3& h);
    vzVec3 GetHalfExtents() const { return halfExtents_; }

private:
    vzVec3 halfExtents_;
};

// The plane a x + b y + c z = d (not placeable). Values that are not finite, or a normal of no
// length, give the plane y = d (y = 0 when d is not finite), logged.
class vzGeomPlane : public vzGeom {
public:
    vzGeomPlane(float a, float b, float c, float d);
};

class vzGeomRay : public vzGeom {
public:
    // A length that is not finite or is negative gives 0 (logged).
    explicit vzGeomRay(float length);
    float GetLength() const;
    void SetParams(bool backfaceCull, bool firstContact);
    // An origin or direction that is not finite, or a direction of no length, is refused (logged):
    // the ray stays where it was.
    void Set(const vzVec3& origin, const vzVec3& direction);
};

// One triangle record: three vertex indices and a value the mesh does not read.
struct vzTriMeshTriangle {
    uint32_t index[3] = {0, 0, 0};
    uint32_t extra = 0;
};
static_assert(sizeof(vzTriMeshTriangle) == 16);
static_assert(sizeof(vzVec3) == 12);

// The mesh's arrays and ODE data. Lives as long as the ODE geometry, which may outlive the
// wrapper until a collision pass ends.
struct vzTriMeshStore {
    vzArray<vzVec3> vertices;
    vzArray<vzTriMeshTriangle> triangles;
    dTriMeshDataID data = nullptr;
    // A single degenerate triangle given to ODE while the mesh is empty.
    vzVec3 placeholderVertex;
    vzTriMeshTriangle placeholderTriangle;

    vzTriMeshStore();
    ~vzTriMeshStore();
    vzTriMeshStore(const vzTriMeshStore&) = delete;
    vzTriMeshStore& operator=(const vzTriMeshStore&) = delete;
};

// A triangle mesh. Fill Vertices() and Indices(), then Build(). Every triangle that another
// geometry overlaps is offered to both owners as msg::vzTriangleContact.
class vzGeomTriMesh : public vzGeom {
public:
    vzGeomTriMesh();
    ~vzGeomTriMesh() override;

    vzArray<vzVec3>& Vertices() { return store_->vertices; }
    vzArray<vzTriMeshTriangle>& Indices() { return store_->triangles; }
    // Hands both arrays to ODE as one mesh. Triangles whose indices lie outside the vertex array,
    // or vertices that are not finite, are refused (logged) and the mesh stays empty.
    bool Build();

private:
    explicit vzGeomTriMesh(vzTriMeshStore* store);
    static int TriangleCallback(dGeomID mesh, dGeomID other, int triangle);
};
