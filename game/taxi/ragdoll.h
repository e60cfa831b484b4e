// The passenger's ragdoll: one rigid body per bone of its skeleton, hinged to the parent bone's
// body with the mass and stops of the pedestrian type's move set, and the two-way coupling with
// the animated skeleton (animated: the bodies follow the bones without simulating; physical: the
// bones follow the smoothed bodies).
//
// A bone's collision box comes from the skeleton file (version 4 and later): the bone record's
// pivot is the box centre in the bone's direction frame (which faces from the bone's start to its
// end), its pivot hint the box's half extents (signs dropped). A bone whose hint is all zero (or
// not finite) has no box: its body rests at the bone's midpoint and has no geometry.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"

class vzBody;
class vzGeomBox;
class vzHingeJoint;
class vzMoveSet;
class vzObject;
class vzPhysicsWorld;
struct vzBone;
struct vzContactData;

// The passenger's body is drawn this much larger than its model; bone positions, boxes and
// joint anchors are scaled by it.
constexpr float PassengerScale = 1.61f;
constexpr uint32_t kRagdollCategory = 1024;
constexpr uint32_t kRagdollCollideAnimated = 1;  // the world only
constexpr uint32_t kRagdollCollidePhysical = 1537;  // 1024 | 512 | 1: limbs, cars, the world
// Degrees of the set-up's stops to radians.
constexpr float kDegreesToRadians = 0.017453293f;

struct RagdollPart {
    RagdollPart();
    ~RagdollPart();
    RagdollPart(RagdollPart&&) noexcept;
    RagdollPart& operator=(RagdollPart&&) noexcept;

    vzBone* bone = nullptr;
    vzVec3 boxSize;  // half extents before scaling; zero: no box
    vzVec3 restPoint;  // the box centre in the bind pose, model units
    vzMatrix frame;  // faces from the bone's start to its end point
    std::unique_ptr<vzGeomBox> geom;
    std::unique_ptr<vzBody> body;
    std::unique_ptr<vzHingeJoint> joint;  // to the parent limb; none for the root
    std::vector<int32_t> children;
    vzVec3 smoothPosition;
    vzQuat smoothRotation;
    uint8_t collide = 0;
};

class vzRagdoll {
public:
    // The geoms' owner receives their contacts (the passenger).
    vzRagdoll(vzPhysicsWorld* world, vzObject* owner);
    ~vzRagdoll();
    vzRagdoll(const vzRagdoll&) = delete;
    vzRagdoll& operator=(const vzRagdoll&) = delete;

    // Appends the bone's limb, then its children's subtrees; returns the limb's index. The
    // skeleton that holds the bones must outlive the ragdoll.
    int32_t BuildRagdoll(vzBone& bone);
    // Hinges every child limb to its parent with the pair's joint set-up (a default one is
    // appended to the move set when it has none).
    void MakeJoints(vzMoveSet& moveSet);

    // ragdollTime <= 0: the bodies follow the bone matrices (only when inRange; otherwise the
    // geoms are merely disabled). Above 0: the bone matrices follow the smoothed bodies. drawn*
    // is where the passenger is drawn.
    void SyncRagdoll(float dt, float ragdollTime, bool inRange, vzArray<vzMatrix>& boneMatrices,
                     const vzVec3& drawnPosition, const vzQuat& drawnRotation);

    void AddToSpace();
    void RemoveFromSpace();

    // What the owner's contact handler does with a contact of one of the limbs: refused against
    // a body the limb is hinged to, otherwise with friction 10.
    static void FilterPartContact(vzContactData& contact);

    std::vector<RagdollPart> parts;

private:
    vzPhysicsWorld* world_;
    vzObject* owner_;
};

// Clamped spherical interpolation from a toward b (t limited to 0..1), the shorter way round.
vzQuat SlerpClamped(const vzQuat& a, const vzQuat& b, float t);
