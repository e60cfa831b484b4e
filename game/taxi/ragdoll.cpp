// The passenger's ragdoll: limbs, hinges from the move set and the skeleton coupling.
#include "game/taxi/ragdoll.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/body.h"
#include "engine/physics/geom.h"
#include "engine/physics/joint.h"
#include "engine/physics/physics_messages.h"
#include "engine/render/skeleton.h"
#include "game/taxi/move_set.h"
#include "game/vehicles/car_math.h"

namespace {

// Builds a jointed set of physics bodies from a skeleton and carries poses between the two.
// BuildRagdoll makes one part per bone, and MakeJoints then hinges each child to its parent, so it
// has to run second and while the bodies still stand in the rest pose. SyncRagdoll chooses the
// direction by the ragdoll time: at zero or below the animation places the bodies, above it the
// smoothed bodies write the bone matrices. Body positions are scaled by PassengerScale, bone
// matrices are not.
vzVec3 BoneDirection(const vzBone& bone) {
    vzVec3 d = bone.tail - bone.head;
    d.Normalize();
    return d;
}

bool Finite(const vzVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Whether the upper 3x3 block is (close to) a rotation: finite, with a determinant near 1.
bool IsRotation(const vzMatrix& m) {
    // A matrix of zeros gives 0 and a mirrored one gives -1, so both fail. A uniform scale of 1.05
    // gives about 1.158 and fails as well.
    const float(*a)[4] = m.m;
    const float det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                      a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                      a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    return std::isfinite(det) && std::fabs(det - 1.0f) < 0.1f;
}

}  // namespace

vzQuat SlerpClamped(const vzQuat& a, const vzQuat& b, float t) {
    // Callers pass dt * 5, which exceeds 1 on a long frame; the clamp then lands on b instead of
    // overshooting.
    t = Clamp(t, 0.0f, 1.0f);
    float cosine = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    vzQuat to = b;
    // A quaternion and its negative are the same rotation. Flipping b when the dot product is
    // negative makes the blend take the shorter way round.
    if (cosine < 0.0f) {
        cosine = -cosine;
        to = {-b.x, -b.y, -b.z, -b.w};
    }
    float wa = 1.0f - t;
    float wb = t;
    // Close to equal rotations would divide by a sine near zero, and rounding can push the cosine
    // past 1, where acos has no result. Such pairs keep the linear weights, and the normalizing
    // below corrects the length.
    if (cosine < 0.9999f) {
        const float angle = std::acos(cosine);
        const float s = std::sin(angle);
        wa = std::sin((1.0f - t) * angle) / s;
        wb = std::sin(t * angle) / s;
    }
    vzQuat out{a.x * wa + to.x * wb, a.y * wa + to.y * wb, a.z * wa + to.z * wb, a.w * wa + to.w * wb};
    out.Normalize();
    return out;
}

// The unique_ptr members need complete types to destroy what they own, and the physics headers are
// included here. They also rule out copying, so parts enter the vector by move.
RagdollPart::RagdollPart() = default;
RagdollPart::~RagdollPart() = default;
RagdollPart::RagdollPart(RagdollPart&&) noexcept = default;
RagdollPart& RagdollPart::operator=(RagdollPart&&) noexcept = default;

vzRagdoll::vzRagdoll(vzPhysicsWorld* world, vzObject* owner) : world_(world), owner_(owner) {}

vzRagdoll::~vzRagdoll() {
    // Hinges first (they hold two bodies each), then the geoms with their bodies.
    for (RagdollPart& part : parts) part.joint.reset();
    RemoveFromSpace();
    parts.clear();
}

// Works depth first: a part is stored before its children and the return value is its place in
// parts. Each part keeps the address of its bone, so the bone tree must stay in place as long as
// the parts do.
int32_t vzRagdoll::BuildRagdoll(vzBone& bone) {
    const int32_t index = static_cast<int32_t>(parts.size());
    {
        RagdollPart part;
        part.bone = &bone;
        // The bone's box from the skeleton file (the bone record's pivot and pivot hint are its
        // box centre, in the bone's direction frame, and its box size); a bone without a box
        // size rests at its midpoint and has no geometry.
        part.frame = OrientationFromDirection(BoneDirection(bone));
        const vzVec3& boxCentre = bone.pivot;
        const vzVec3& boxSize = bone.pivotHint;
        const bool box =
            (boxSize.x != 0.0f || boxSize.y != 0.0f || boxSize.z != 0.0f) && Finite(boxSize) && Finite(boxCentre);
        if (box) {
            part.boxSize = {std::fabs(boxSize.x), std::fabs(boxSize.y), std::fabs(boxSize.z)};
            part.restPoint = boxCentre.Transform(part.frame);
        } else {
            part.restPoint = (bone.head + bone.tail) * 0.5f;
        }
        part.body = std::make_unique<vzBody>(world_);
        if (box) {
            part.geom = std::make_unique<vzGeomBox>(part.boxSize * PassengerScale);
            part.geom->SetOwner(owner_);
            part.geom->SetCategoryBits(kRagdollCategory);
            part.geom->SetCollideBits(kRagdollCollideAnimated);
            part.body->SetGeom(part.geom.get());
        }
        part.smoothPosition = part.restPoint * PassengerScale;
        part.smoothRotation = QuaternionFromMatrix(part.frame);
        part.body->SetPosition(part.smoothPosition);
        part.body->SetOrientation(part.smoothRotation);
        parts.push_back(std::move(part));
    }
    for (vzBone& child : bone.children) {
        const int32_t childIndex = BuildRagdoll(child);
        // The parent is looked up again by index because the recursion appends to parts, which may
        // move its elements; a reference taken earlier would dangle.
        parts[static_cast<size_t>(index)].children.push_back(childIndex);
    }
    return index;
}

// The hinge is stored in the child, as a part has one parent but may have several children. The
// root is nobody's child and gets neither a hinge nor a mass here.
void vzRagdoll::MakeJoints(vzMoveSet& moveSet) {
    for (RagdollPart& parent : parts) {
        for (int32_t c : parent.children) {
            RagdollPart& child = parts[static_cast<size_t>(c)];
            // The move set names a pair by the parent's upper-cased name and the child's own.
            const vzJointSetup setup = moveSet.JointOf(parent.bone->name.Upper(), child.bone->name);
            child.joint = std::make_unique<vzHingeJoint>(world_);
            child.joint->SetBodies(parent.body.get(), child.body.get());
            child.joint->Attach();
            // Anchor and axis are rest pose values, matching where BuildRagdoll put the bodies.
            child.joint->SetAnchor(child.bone->head * PassengerScale);
            vzVec3 axis = vzVec3::Cross(BoneDirection(*parent.bone), BoneDirection(*child.bone));
            // Bones in one line have no common normal: the child's own sideways axis serves.
            if (axis.Length() < 1e-4f) axis = {child.frame.m[0][0], child.frame.m[0][1], child.frame.m[0][2]};
            axis.Normalize();
            child.joint->SetAxis(axis.x, axis.y, axis.z);
            // A set-up mass that is not a positive number would leave the body unmovable or wild.
            const float mass = std::isfinite(setup.mass) && setup.mass > 0.0f ? setup.mass : 10.0f;
            child.body->SetMass(mass);
            // A part without a box has size zero; the floor of 1 keeps its inertia from being
            // zero.
            child.body->SetSphereInertia(std::max(1.0f, child.boxSize.Length()));
            // Both limit sets of the set-up, stops in radians, with their two further values.
            vzJointLimits limits[2];
            for (int32_t k = 0; k < 2; ++k) {
                const vzJointLimitSet& set = setup.limits[k];
                limits[k].enabled = set.enable != 0;
                limits[k].low = set.low * kDegreesToRadians;
                limits[k].high = set.high * kDegreesToRadians;
                limits[k].extra[0] = set.extra[0];
                limits[k].extra[1] = set.extra[1];
            }
            child.joint->SetLimits(limits[0], limits[1]);
        }
    }
}

// Expects the bone matrices of the current pose, and overwrites those of the simulated parts.
// drawnPosition and drawnRotation place the skeleton in the world.
void vzRagdoll::SyncRagdoll(float dt, float ragdollTime, bool inRange, vzArray<vzMatrix>& boneMatrices,
                            const vzVec3& drawnPosition, const vzQuat& drawnRotation) {
    for (RagdollPart& part : parts) {
        const int32_t boneIndex = part.bone->index;
        const bool hasMatrix = boneIndex >= 0 && boneIndex < boneMatrices.Count();
        if (ragdollTime <= 0.0f) {
            if (part.geom) part.geom->Disable();
            if (!inRange || !hasMatrix) continue;
            const vzMatrix& boneMatrix = boneMatrices[boneIndex];
            const vzVec3 localPosition = part.restPoint.Transform(boneMatrix) * PassengerScale;
            // A pose the animations left without a rotation (no layer weighs in) moves nothing.
            if (!IsRotation(boneMatrix)) continue;
            vzMatrix localFrame;
            part.frame.Multiply3x3(boneMatrix, localFrame);
            vzQuat localRotation = QuaternionFromMatrix(localFrame);
            localRotation.Normalize();
            const vzVec3 position = drawnPosition + carmath::Rotate(localPosition, drawnRotation);
            vzQuat rotation;
            vzQuat::Multiply(localRotation, drawnRotation, rotation);
            // The old position must be read before the body is moved, as the velocity comes from
            // the difference. A move of 2 units in 0.02 seconds gives 100 units per second, which
            // the body still has when the ragdoll takes over; a dt of zero gives no velocity.
            const vzVec3 old = part.body->GetPosition();
            part.body->SetPosition(position);
            part.body->SetOrientation(rotation);
            part.smoothPosition = position;
            part.smoothRotation = rotation;
            part.body->SetLinearVelocity(dt > 0.0f ? (position - old) * (1.0f / dt) : vzVec3{});
            part.body->SetAngularVelocity({});
            part.body->Disable();
            if (part.geom) {
                part.geom->SetCategoryBits(kRagdollCategory);
                part.geom->SetCollideBits(part.collide ? kRagdollCollidePhysical : kRagdollCollideAnimated);
            }
            continue;
        }
        if (part.geom) part.geom->Enable();
        const vzVec3 bodyPosition = part.body->GetPosition();
        // A body position that is not finite is ignored, so the part holds its last smoothed pose
        // and the bad values do not reach the bone matrix.
        if (Finite(bodyPosition)) {
            // Each call closes a share of the gap to the body: with dt = 0.02 it is a tenth. The
            // first call starts from the pose the animated branch stored last, so the change shows
            // no jump.
            part.smoothPosition = vzVec3::Lerp(part.smoothPosition, bodyPosition, dt * 5.0f);
            part.smoothRotation = SlerpClamped(part.smoothRotation, part.body->GetOrientation(), dt * 5.0f);
        }
        if (hasMatrix) {
            // The inverse of the animated branch: relative to the drawn pose, unscaled, less the
            // bone's rest frame.
            const vzQuat inverseDrawn = drawnRotation.Conjugate();
            vzQuat relative;
            vzQuat::Multiply(part.smoothRotation, inverseDrawn, relative);
            const vzVec3 relativePosition =
                carmath::Rotate(part.smoothPosition - drawnPosition, inverseDrawn) * (1.0f / PassengerScale);
            vzMatrix local;
            local.FromQuatAndPosition(relative, relativePosition);
            vzMatrix rest = part.frame;
            rest.m[3][0] = part.restPoint.x;
            rest.m[3][1] = part.restPoint.y;
            rest.m[3][2] = part.restPoint.z;
            vzMatrix restInverse;
            rest.InvertRigid(restInverse);
            // Undoing the rest frame first leaves only the movement away from rest: for a part
            // still in its rest pose local equals rest and the product is the identity.
            boneMatrices[boneIndex] = restInverse * local;
        }
        part.body->Enable();
        if (part.geom) {
            part.geom->SetCategoryBits(kRagdollCategory);
            part.geom->SetCollideBits(kRagdollCollidePhysical);
        }
    }
}

// The flag check skips geoms already in the space, so a repeated call adds nothing twice.
// RemoveFromSpace mirrors it, which lets the destructor call it in either state.
void vzRagdoll::AddToSpace() {
    for (RagdollPart& part : parts)
        if (part.geom && !(part.geom->flags & vzGeom::InSpace)) part.geom->AddToSpace(world_);
}

void vzRagdoll::RemoveFromSpace() {
    for (RagdollPart& part : parts)
        if (part.geom && (part.geom->flags & vzGeom::InSpace)) part.geom->RemoveFromSpace();
}

void vzRagdoll::FilterPartContact(vzContactData& contact) {
    // Limbs joined by a hinge meet at the anchor, so their contact is refused; otherwise it would
    // push against the hinge. Other contacts, including those with only one body, go on with a
    // friction of 10.
    if (contact.body && contact.otherBody && contact.body->IsConnectedTo(contact.otherBody)) {
        contact.accept = 0;
        return;
    }
    contact.friction = 10.0f;
}
