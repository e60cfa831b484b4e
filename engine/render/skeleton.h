// Skeletons: the bone tree of a skinned body read from a ".VZSK" file, animation layers that fade
// in and out, per-bone blending, the skinning matrices and the root motion of the walk cycle;
// plus the small geometry helpers (planes, orientation frames, spheres) that sit beside them.
//
// ".VZSK" (little-endian; narrow strings are an int32 count and one byte per character):
//   "VZ2", int32 unused, int32 kind 4, int32 version, [version >= 2: int32 unused],
//   int32 top-level node count, then the nodes depth first. A bone:
//   name, [v >= 2: head, tail (3 floats each)], [v >= 3: third point], [v >= 2: int32 index],
//   [v >= 4: pivot, pivot hint], int32 child count, the children.
// Version 1 numbers the bones in file order. At most 100 bones, indices 0 .. count - 1, each once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/string.h"

class vzAnimation;
class vzModelInstance;
class vzStream;

struct vzBone {
    vzString name;
    int32_t index = 0;  // slot in the bone matrices and in each layer's poses
    vzVec3 head;  // bind pose start point
    vzVec3 tail;  // bind pose end point
    vzVec3 thirdPoint;  // version 3 and later; not used here
    vzVec3 offsetToParent;  // head minus the parent's tail
    std::vector<vzBone> children;
    vzVec3 pivot;  // version 4 and later
    vzVec3 pivotHint;  // all zero: the pivot is not used (the midpoint is)
};

struct vzBonePose {
    vzVec3 position;
    vzQuat rotation;
    vzMatrix matrix;
};

// An animation added to a skeleton: the bone of each of its tracks (null when no bone has the
// track's name) and the track of each bone index (-1 when none).
struct vzAnimationBinding {
    vzAnimation* animation = nullptr;
    std::vector<vzBone*> bones;
    std::vector<int32_t> trackOfBone;
};

struct vzSkeletonLayer {
    int32_t key = 0;
    float time = 0.0f;  // since the start of the current loop
    float keyTime = 0.0f;  // inside the current key
    float loopsDone = 0.0f;
    vzVec3 loopDisplacement;
    vzVec3 rootPosition;
    vzVec3 previousRootPosition;
    int32_t loopsLeft = -1;  // negative: endless
    vzAnimationBinding* binding = nullptr;
    vzArray<vzBonePose> poses;  // by bone index
    bool oneShot = false;
    bool weightLocked = false;
    float fadeInLeft = 0.0f;
    float fadeInTime = 0.0f;
    float fadeOutLeft = 0.0f;
    float fadeOutTime = 0.0f;
    float weight = 0.0f;
    float speed = 1.0f;
};

class vzSkeleton {
public:
    static constexpr int32_t MaxBones = 100;

    // Reads the bone tree. A missing, short, foreign or damaged file logs a line and leaves the
    // skeleton empty (no bones, no root bone); every operation then works on nothing.
    // With a model, declares on it the 100 private matrix variables "WorldArray[0]" to
    // "WorldArray[99]" that Render sets. The model must outlive the skeleton.
    explicit vzSkeleton(const vzString& fileName, vzModelInstance* model = nullptr);
    ~vzSkeleton();
    vzSkeleton(const vzSkeleton&) = delete;
    vzSkeleton& operator=(const vzSkeleton&) = delete;

    // Binds the animation's tracks to the bones of exactly the same names. The animation must
    // outlive the skeleton.
    void AddAnimation(vzAnimation* animation);
    // Adds a layer; nothing happens for an animation that was not added. loops -1: endless.
    void PlayAnimation(vzAnimation* animation, float startTime, int32_t loops, float fadeIn, float speed);
    // A one-shot layer that plays once, fading in and fading out at its end.
    void BlendToAnimation(vzAnimation* animation, float fadeIn, float fadeOut, float speed);

    // Advances the layers by dt seconds, drops the layers that a newer looping layer has
    // replaced, then computes the poses, the root movement and the skinning matrices. Key stepping
    // treats the key before the end as the last (one-key clips), stops when a loop has no length
    // and takes at most 65,536 steps per layer and update (the rest carries over). Layers blend
    // pivot positions linearly and rotations by slerp.
    void Update(float dt);

    // The skinning matrices for drawing: bone matrix i x world into the table shared by all
    // skeletons, transposed for the shader unless the model skins on the processor.
    const vzMatrix* PrepareRenderMatrices(const vzMatrix& world, bool softwareSkinned) const;

    // Draws the model: nothing (the pass mask is returned) unless the model draws in the pass;
    // else bone i x world becomes "WorldArray[i]" (transposed for shader skinning) and the
    // model renders with the table. Returns the model's pass mask for the style; 0 without a
    // model.
    uint32_t Render(const vzMatrix& world, int32_t pass, uint32_t styleId);
    vzModelInstance* Model() const { return model_; }

    // Marks the root movement as taken and returns it with its height (y) set to 0.
    vzVec3 TakeRootMotion();

    // point = point through the bone's matrix, direction = direction turned by its rotation.
    // A null bone leaves both unchanged.
    void TransformByBone(const vzBone* bone, vzVec3& point, vzVec3& direction) const;
    void TransformPointByBone(const vzBone* bone, vzVec3& point) const;

    // Depth-first from the root bone, letter case ignored; null when none.
    vzBone* FindBone(const vzString& name);

    // The newest layer's animation (null without layers) and time (0 without layers).
    vzAnimation* GetCurrentAnimation() const;
    float GetCurrentAnimationTime() const;

    bool IsLoaded() const { return loaded_; }
    int32_t BoneCount() const { return boneMatrices_.Count(); }
    vzBone* RootBone() { return rootBone_; }
    const std::vector<vzBone>& Nodes() const { return nodes_; }
    vzArray<vzMatrix>& BoneMatrices() { return boneMatrices_; }
    const vzArray<vzMatrix>& BoneMatrices() const { return boneMatrices_; }
    const std::vector<vzSkeletonLayer>& Layers() const { return layers_; }
    const vzVec3& RootMovement() const { return rootMovement_; }

private:
    bool Load(const vzString& fileName);
    bool ReadBone(vzStream& s, vzBone& bone, const vzBone* parent, int32_t version, int32_t& bonesRead);
    void BindBones(vzAnimationBinding& binding, vzBone& bone);
    vzSkeletonLayer* AddLayer(vzAnimation* animation);
    void AdvanceLayer(vzSkeletonLayer& layer, float dt);
    void PoseChild(vzSkeletonLayer& layer, const vzBone& bone, const vzMatrix& parent);
    void BlendBone(const vzBone& bone);

    std::vector<vzBone> nodes_;
    vzArray<vzMatrix> boneMatrices_;
    vzBone* rootBone_ = nullptr;
    std::vector<std::unique_ptr<vzAnimationBinding>> bindings_;
    std::vector<vzSkeletonLayer> layers_;
    vzVec3 rootMovement_;
    bool loaded_ = false;
    vzModelInstance* model_ = nullptr;
    int32_t worldArrayIds_[MaxBones] = {};
};

// ---------------------------------------------------------------------------------------------
// Geometry helpers

// A plane (a, b, c, d): the points p with (a, b, c) . p = d.
struct vzPlane {
    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 0.0f;
};

struct vzSphere {
    vzVec3 centre;
    float radius = 0.0f;
};

// normal = (p1 - p0) x (p2 - p0), d = normal . p0, all four divided by the normal's length.
vzPlane PlaneFromPoints(const vzVec3& p0, const vzVec3& p1, const vzVec3& p2);
// (normal, normal . point).
vzPlane PlaneFromPointNormal(const vzVec3& point, const vzVec3& normal);
// The plane moved by the matrix (through its inverse transpose); a singular matrix leaves it.
vzPlane TransformPlane(const vzPlane& plane, const vzMatrix& m);
// Two unit vectors perpendicular to the unit vector n (and to each other).
void PlaneSpace(const vzVec3& n, vzVec3& u, vzVec3& v);
// Rotation frames as matrices: rows 0..2 right, up, forward; zero translation.
// right = normalise(upHint x direction), up = direction x right, forward = direction as given.
vzMatrix OrientationFromDirectionUp(const vzVec3& direction, const vzVec3& upHint);
// right = normalise(up x forwardHint), up as given, forward = normalise(right x up).
vzMatrix OrientationFromUp(const vzVec3& forwardHint, const vzVec3& up);
// OrientationFromDirectionUp with the up hint (0, 1, 0).
vzMatrix OrientationFromDirection(const vzVec3& direction);
bool SphereContainsPoint(const vzSphere& sphere, const vzVec3& point);
bool SpheresOverlap(const vzSphere& a, const vzSphere& b);
