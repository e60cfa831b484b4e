// The physics world: the ODE world, its quad-tree collision space, the contact joints of one step
// and the bodies that live in it.
//
// A fixed step of the game runs the collision pass (Collide) and then Step. The collision pass
// asks and informs the geometries' owners through msg::vzCollisionCull, msg::vzCollision,
// msg::vzContact and msg::vzTriangleContact and turns the accepted contact points into contact
// joints; Step integrates, repairs bodies that blew up, puts resting bodies to sleep and reports the
// contact forces with msg::vzPhysicsForce. A contact's soft error reduction never exceeds 1, and a
// contact between two bodies pushes them apart at MaxCorrectingSpeed at most, however deep they
// overlap; a body against static geometry (the world, a blast's sphere) is corrected in full. A
// contact point that an owner answered is refused when the answers leave a value that is not
// finite or a normal of no length (from one answer, or the surface made of both); the points ODE's
// collider gives for shapes of usable sizes and places are taken as they are.
//
// Geometry enters and leaves the space through SpaceAdd/SpaceRemove/DestroyGeom. While a collision
// pass runs (or before the space exists) those requests wait in a list and are applied in request
// order when the pass ends, so the space never changes under ODE's traversal.
//
// Lifetime: bodies, joints and geometries are best destroyed before their world. A world destroyed
// first detaches those that still live, so none of them keeps a pointer into it: the ODE bodies and
// hinge joints end with the world (a body lets go of its geometries, a joint of its bodies), and
// geometries leave its space but keep their shapes. A detached body answers IsValid() false and
// holds no geometry; it may then only be destroyed or asked IsValid, GetWorld, GetOdeBody, GetGeom
// and SetGeom (which keeps nothing). A detached joint ignores every call. A detached geometry works
// as one that never entered a world. Each of them can then be destroyed in any order.
//
// Runs repeat exactly: each world seeds ODE's random generator, and geometry enters the space in
// request order.
#pragma once

#include <ode/ode.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/physics/joint.h"

class vzBody;
class vzGeom;
class vzObject;
struct vzTriMeshStore;

// Makes sure ODE is initialised for this process (once) and for the calling thread.
void InitOdeLibrary();

// Counters of the last collision pass.
struct vzCollisionStats {
    int32_t nearCalls = 0;  // pairs ODE offered
    int32_t pairs = 0;  // pairs collided
    int32_t touching = 0;  // pairs with contact points
    int32_t points = 0;  // contact points examined
    int32_t jointsRequested = 0;  // contact joints asked for (made or not)
};

struct vzContactData;

// The most a contact's two sides' soft error reductions add up to.
constexpr float MaxContactErp = 1.0f;
// The world's error reduction, used by contacts that name no soft one.
constexpr float WorldErp = 0.1f;

// The surface of a contact from its two sides' payloads: friction product; the first side's
// friction direction, else the second's; slips, soft ERP and CFM and bounce summed and used when
// above 0 (the soft ERP sum capped at MaxContactErp), bounce velocity the product.
void CombineContactSurface(const vzContactData& a, const vzContactData& b, dContact& contact);

// Bounds a contact's depth so that its error reduction closes it at
// vzPhysicsWorld::MaxCorrectingSpeed at most in a step of stepTime (no bound without a step time).
void BoundCorrection(dContact& contact, float stepTime);

// The kinds of values the wrappers refuse or bound before they reach ODE (body.h, geom.h, joint.h,
// the contacts of the collision pass). Each kind is logged the first time it meets a world: a data
// author learns that a value was refused or bounded, and a value computed afresh every step does
// not fill the log. Where no world is known yet (a geometry outside any space) each one is logged.
enum class vzRefusal : uint32_t {
    BodyPosition,
    BodyLinearVelocity,
    BodyAngularVelocity,
    BodyRotation,
    BodyMass,
    BodyInertia,
    BodyCentreOfMass,
    BodyForce,
    BodyTorque,
    BodyOffset,
    GeomPosition,
    GeomTurn,
    RayPlacement,
    HingeAnchor,
    HingeAxis,
    HingeStop,
    HingeMotor,
    Contact,
};

// True when a refusal of this kind is to be logged now (see vzRefusal).
bool FirstRefusal(vzPhysicsWorld* world, vzRefusal kind);

// One pose kept for the repair of a body.
struct vzBodyPose {
    vzVec3 position;
    vzQuat orientation;
};

class vzPhysicsWorld {
public:
    static constexpr int32_t MaxContactJoints = 4096;  // contact joints per step
    static constexpr int32_t ContactBufferSize = 4096;  // contact records of the collision pass
    static constexpr int32_t MaxPairContacts = 50;  // contact points per pair
    static constexpr int32_t PoseRingSize = 50;
    static constexpr float BadValueLimit = 1000000.0f;
    // The fastest a contact between two bodies pushes them apart, units per second: above what
    // resting contacts and springs use, far below what a deep overlap would give unbounded.
    static constexpr float MaxCorrectingSpeed = 250.0f;
    // The step length the contacts before the first step are bounded for (the game's usual step).
    static constexpr float FirstStepTime = 1.0f / 75.0f;

    // Pending space change flags.
    static constexpr uint32_t ChangeAdd = 1;
    static constexpr uint32_t ChangeRemove = 2;
    static constexpr uint32_t ChangeDestroy = 4;

    vzPhysicsWorld();
    ~vzPhysicsWorld();
    vzPhysicsWorld(const vzPhysicsWorld&) = delete;
    vzPhysicsWorld& operator=(const vzPhysicsWorld&) = delete;

    // The quad-tree space (centre and extents of its root block, depth); once.
    void CreateSpace(const vzVec3& centre, const vzVec3& extents, int32_t depth);

    void SetGravity(const vzVec3& gravity);
    vzVec3 GetGravity() const;

    // Integrates by dt (quick step, 3 iterations), repairs and puts to sleep the bodies under the
    // pose check, sends msg::vzPhysicsForce and ends the step's contact joints.
    void Step(float dt);

    // The collision pass over the whole space.
    void Collide();
    // One geometry against the whole space.
    void CollideGeom(vzGeom* geom);
    // One pair: with a world, through the whole pipeline (messages and contact joints); without a
    // world, a plain ODE collide with no messages. True when the pair touches.
    static bool TestPair(vzPhysicsWorld* world, vzGeom* a, vzGeom* b);

    void SpaceAdd(vzGeom* geom);
    void SpaceRemove(vzGeom* geom);
    // For the geometry's destructor: its ODE geometry (and mesh data) end now or when the pass
    // ends; the wrapper must not use them afterwards.
    void DestroyGeom(vzGeom* geom);
    void ApplySpaceChanges();
    // Applies the pending changes, then lets ODE clean the space.
    void CleanSpace();

    // Called by a body's constructor and destructor.
    void AddBody(vzBody* body);
    void RemoveBody(vzBody* body);
    // Called when a geometry enters the world (AddToSpace) and by its destructor.
    void AddGeom(vzGeom* geom);
    void RemoveGeom(vzGeom* geom);
    // Called by a joint's constructor and destructor (the contact joints of a step are not listed).
    void AddJoint(vzJoint* joint);
    void RemoveJoint(vzJoint* joint);

    dWorldID GetOdeWorld() const { return world_; }
    dSpaceID GetSpace() const { return space_; }
    bool IsColliding() const { return collisionDepth_ > 0; }
    float GetLastStepTime() const { return lastStepTime_; }
    int32_t GetJointsUsed() const { return jointsUsed_; }
    vzContactJoint& GetContactJoint(int32_t index) { return pool_[index]; }
    const vzCollisionStats& GetStats() const { return stats_; }
    int32_t GetPendingChangeCount() const { return static_cast<int32_t>(pending_.size()); }
    // Number of poses kept for a body (0 when it is not in this world).
    int32_t GetPoseCount(const vzBody* body) const;
    // True the first time a refusal of this kind is reported in this world.
    bool FirstRefusal(vzRefusal kind);

private:
    struct BodyRecord {
        vzBody* body = nullptr;
        vzBodyPose poses[PoseRingSize];
        int32_t poseCount = 0;
        int32_t writeIndex = 0;
        float slowTime = 0.0f;
    };
    struct PendingChange {
        uint32_t flags = 0;
        dGeomID geom = nullptr;
        vzTriMeshStore* store = nullptr;
    };

    struct PairOwners;

    static void NearCallback(void* data, dGeomID o1, dGeomID o2);
    static bool ShouldTest(const vzGeom* a, const vzGeom* b);
    int32_t CollidePair(vzGeom* a, vzGeom* b, PairOwners& owners);
    int32_t ProcessContacts(vzGeom* a, vzGeom* b, dContact* contacts, int32_t count, PairOwners& owners);
    bool CanChangeSpaceNow() const { return space_ && collisionDepth_ == 0; }
    PendingChange& Pending(dGeomID geom);
    void ApplyChange(const PendingChange& change);
    void CheckBody(BodyRecord& record, float dt);

    std::unique_ptr<vzContactJoint[]> pool_;
    int32_t jointsUsed_ = 0;
    std::vector<std::unique_ptr<BodyRecord>> bodies_;
    std::vector<vzGeom*> geoms_;  // geometries that entered the world and still live
    std::vector<vzJoint*> joints_;  // joints made in the world that still live
    dSpaceID space_ = nullptr;
    dWorldID world_ = nullptr;
    dJointGroupID contactGroup_ = nullptr;
    int32_t collisionDepth_ = 0;
    vzCollisionStats stats_;
    float lastStepTime_ = 0.0f;
    std::vector<PendingChange> pending_;
    std::vector<dContact> contacts_;  // the contact buffer of the collision pass
    int32_t contactTop_ = 0;  // records in use by pairs being processed (nested passes)
    uint32_t refusalsLogged_ = 0;  // one bit per vzRefusal kind already logged
};
