// Reading ".VZSK" skeletons, animation layers and the skinning matrices.
#include "engine/render/skeleton.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/file_sources.h"
#include "engine/core/logger.h"
#include "engine/core/stream.h"
#include "engine/render/animation.h"
#include "engine/render/camera.h"
#include "engine/render/model_instance.h"
#include "platform/d3dx/d3dx9_math.h"
#include "engine/render/render_file_io.h"

namespace {

// Loads a bone hierarchy from a binary file, plays layered animations on it and turns the result
// into one skinning matrix per bone. AddAnimation matches tracks to bones by name and has to come
// first, because PlayAnimation and BlendToAnimation do nothing for an animation without a binding.
// Update then advances each layer, poses the hierarchy per layer from parent to child and blends
// the layers into boneMatrices_, which Render combines with the world matrix and hands to the
// model. The plane, frame and sphere helpers at the end are free functions; BonePivot relies on
// one of them for its bone frame.
constexpr int32_t kSkeletonKind = 4;
// At most this many key steps per layer and update; the rest carries over to the next update.
constexpr int32_t kMaxKeySteps = 1 << 16;

bool IsZero(const vzVec3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// The bone's pivot frame B (rotation only) and its pivot point.
void BonePivot(const vzBone& bone, vzMatrix& frame, vzVec3& point) {
    vzVec3 direction = bone.tail - bone.head;
    direction.Normalize();
    frame = OrientationFromDirection(direction);
    // A zero hint selects the middle of the bone: head (0,0,0) and tail (0,0,4) give (0,0,2).
    // Otherwise the stored pivot is taken as relative to the bone's frame and turned by it.
    if (!IsZero(bone.pivotHint))
        point = bone.pivot.Transform(frame);
    else
        point = (bone.head + bone.tail) * 0.5f;
}

// The rotation part of m applied to v (no translation).
vzVec3 Turn(const vzVec3& v, const vzMatrix& m) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0], v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

// The matrices of a skeleton being drawn; one table serves all skeletons.
vzMatrix* SharedMatrixTable() {
    // Each PrepareRenderMatrices call overwrites this table, so its contents hold only until the
    // next skeleton is prepared, and drawing two skeletons at once would mix their matrices.
    static vzMatrix table[vzSkeleton::MaxBones];
    return table;
}

template <class F>
void ForEachBone(vzBone& bone, const F& f) {
    f(bone);
    for (vzBone& child : bone.children) ForEachBone(child, f);
}

template <class F>
void ForEachBone(const vzBone& bone, const F& f) {
    f(bone);
    for (const vzBone& child : bone.children) ForEachBone(child, f);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Loading

vzSkeleton::vzSkeleton(const vzString& fileName, vzModelInstance* model) : model_(model) {
    if (model_) {
        // The ids are kept by bone index so that Render can set each matrix without another name
        // look-up.
        for (int32_t i = 0; i < MaxBones; ++i)
            worldArrayIds_[i] = model_->Declare(Format("WorldArray[%d]", i), kShaderVarMatrix, true);
    }
    if (!Load(fileName)) {
        // A failed Load can leave some nodes behind. They are dropped together with rootBone_,
        // which points into them.
        nodes_.clear();
        rootBone_ = nullptr;
    }
}

vzSkeleton::~vzSkeleton() = default;

bool vzSkeleton::Load(const vzString& fileName) {
    vzStreamPtr stream = OpenFile(fileName);
    vzStream& s = *stream;
    if (s.size <= 9 || s.ReadByte() != 'V' || s.ReadByte() != 'Z' || s.ReadByte() != '2') {
        LogPrintLevel1("%s is not a valid skeleton", fileName);
        return false;
    }
    s.ReadInt();  // not used
    if (s.ReadInt() != kSkeletonKind) {
        LogPrintLevel1("%s is not a skeleton", fileName);
        return false;
    }
    const int32_t version = s.ReadInt();
    if (version >= 2) s.ReadInt();  // not used
    const int32_t count = s.ReadInt();
    int32_t bonesRead = 0;
    if (count < 0 || count > MaxBones) {
        LogPrintLevel1("%s is not a valid skeleton", fileName);
        return false;
    }
    // Sized once, before any bone is read: rootBone_ and the bindings keep raw pointers into this
    // tree, which a later resize would leave dangling.
    nodes_.resize(static_cast<size_t>(count));
    for (vzBone& node : nodes_) {
        if (!ReadBone(s, node, nullptr, version, bonesRead)) {
            LogPrintLevel1("%s is not a valid skeleton", fileName);
            return false;
        }
        // Reassigned for each top-level node, so the last one decides: rootBone_ is its first
        // child, or null when it has none.
        rootBone_ = node.children.empty() ? nullptr : &node.children[0];
    }

    // Every index names its own slot of the bone arrays.
    bool seen[MaxBones] = {};
    bool valid = true;
    for (const vzBone& node : nodes_) {
        ForEachBone(node, [&](const vzBone& bone) {
            // Bone indexes later address the poses, tracks and matrices without another check, so
            // they must be a permutation of 0 to bonesRead - 1. Three bones with indexes 0, 2, 2
            // are rejected for the repeat, and 0, 1, 3 for the range.
            if (bone.index < 0 || bone.index >= bonesRead || seen[bone.index])
                valid = false;
            else
                seen[bone.index] = true;
        });
    }
    if (!valid) {
        LogPrintLevel1("%s is not a valid skeleton", fileName);
        return false;
    }
    boneMatrices_.Resize(bonesRead, IdentityMatrix);
    loaded_ = true;
    return true;
}

// Reads one bone and then its children, depth first, so bonesRead numbers the bones in file order
// with a parent before its children. It returns false as soon as the remaining bytes or bone slots
// cannot hold what the file announces, and the caller discards the whole tree.
bool vzSkeleton::ReadBone(vzStream& s, vzBone& bone, const vzBone* parent, int32_t version, int32_t& bonesRead) {
    if (bonesRead >= MaxBones) return false;
    const int32_t number = bonesRead++;
    if (s.Remaining() < 8) return false;  // name count and child count at least
    bone.name = s.ReadString();
    if (version < 2) {
        bone.index = number;
        LogPrint("Update your AM exporter");
    } else {
        // Bytes that must follow the name, the child count included: 32 for version 2, 44 for
        // version 3 and 68 from version 4 on.
        const int64_t fixed = 24 + (version >= 3 ? 12 : 0) + 4 + (version >= 4 ? 24 : 0) + 4;
        if (s.Remaining() < fixed) return false;
        bone.head = vzrender::ReadVec3(s);
        bone.tail = vzrender::ReadVec3(s);
        if (version < 3)
            LogPrint("Update your AM exporter");
        else
            bone.thirdPoint = vzrender::ReadVec3(s);
        bone.index = s.ReadInt();
        if (version < 4) {
            LogPrint("Update your AM exporter");
        } else {
            bone.pivot = vzrender::ReadVec3(s);
            bone.pivotHint = vzrender::ReadVec3(s);
        }
    }
    // Measured from the parent's tail, not its head. Top-level nodes have no parent and keep the
    // default offset.
    if (parent) bone.offsetToParent = bone.head - parent->tail;

    if (s.Remaining() < 4) return false;
    const int32_t children = s.ReadInt();
    // Each child takes a slot of the bone arrays and 8 bytes of the file at least.
    if (children < 0 || children > MaxBones - bonesRead || static_cast<int64_t>(children) * 8 > s.Remaining())
        return false;
    bone.children.resize(static_cast<size_t>(children));
    for (vzBone& child : bone.children)
        if (!ReadBone(s, child, &bone, version, bonesRead)) return false;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Animations and layers

void vzSkeleton::AddAnimation(vzAnimation* animation) {
    // The binding maps both ways, track to bone and bone index to track, with null and -1 for no
    // match. Its arrays are sized from the loaded skeleton, and the animation is kept as a raw
    // pointer that must outlive the binding and its layers.
    if (!animation) return;
    auto binding = std::make_unique<vzAnimationBinding>();
    binding->animation = animation;
    binding->bones.assign(static_cast<size_t>(animation->TrackCount()), nullptr);
    binding->trackOfBone.assign(static_cast<size_t>(BoneCount()), -1);
    for (vzBone& node : nodes_) BindBones(*binding, node);
    // Layers point at the binding itself, so it lives behind a unique_ptr and stays put when
    // bindings_ grows.
    bindings_.push_back(std::move(binding));
}

void vzSkeleton::BindBones(vzAnimationBinding& binding, vzBone& node) {
    ForEachBone(node, [&](vzBone& bone) {
        const int32_t track = binding.animation->FindTrack(bone.name);
        if (track < 0) return;
        // If two bones share a name, both play the track, but this slot remembers only the bone
        // visited last.
        binding.bones[static_cast<size_t>(track)] = &bone;
        binding.trackOfBone[static_cast<size_t>(bone.index)] = track;
    });
}

// Appends a layer on top of the existing ones; its place in layers_ is also its place in the blend
// order. The returned pointer is for immediate set-up only, since adding or dropping layers can
// move the elements.
vzSkeletonLayer* vzSkeleton::AddLayer(vzAnimation* animation) {
    vzAnimationBinding* binding = nullptr;
    for (const auto& b : bindings_)
        if (b->animation == animation) {
            binding = b.get();
            break;
        }
    if (!binding) return nullptr;
    vzSkeletonLayer& layer = layers_.emplace_back();
    layer.binding = binding;
    layer.poses.Resize(BoneCount());
    if (rootBone_) {
        const int32_t track = binding->trackOfBone[static_cast<size_t>(rootBone_->index)];
        if (track >= 0) {
            vzVec3 first, last;
            animation->GetTrackEnds(track, first, last);
            // How far the root travels in one pass of the clip. Update adds it once per finished
            // loop, so a walk goes on from where it ended instead of jumping back to the start.
            layer.loopDisplacement = last - first;
            vzQuat rotation;
            animation->SampleKey(track, 0, 0.0f, layer.previousRootPosition, rotation, false);
            // The root starts where it was last taken, so the first update moves it by nothing.
            layer.rootPosition = layer.previousRootPosition;
        }
    }
    return &layer;
}

// A negative loop count repeats for ever, because AdvanceLayer only counts down positive values. A
// count of n plays the clip n times and then stays on the last key, while 0 never steps past the
// first key.
void vzSkeleton::PlayAnimation(vzAnimation* animation, float startTime, int32_t loops, float fadeIn, float speed) {
    vzSkeletonLayer* layer = AddLayer(animation);
    if (!layer) return;
    layer->time = startTime;
    // May be longer than the first key lasts; the next AdvanceLayer walks key by key to the right
    // place.
    layer->keyTime = startTime;
    layer->loopsLeft = loops;
    layer->fadeInLeft = fadeIn;
    layer->fadeInTime = fadeIn;
    layer->speed = speed;
}

// Adds a clip that plays once over the layers below it, fading in at the start and out towards its
// end. Its loop displacement is cleared since it never wraps.
void vzSkeleton::BlendToAnimation(vzAnimation* animation, float fadeIn, float fadeOut, float speed) {
    vzSkeletonLayer* layer = AddLayer(animation);
    if (!layer) return;
    layer->loopDisplacement = {};
    layer->loopsLeft = 1;
    layer->oneShot = true;
    layer->fadeInLeft = fadeIn;
    layer->fadeInTime = fadeIn;
    layer->fadeOutLeft = fadeOut;
    layer->fadeOutTime = fadeOut;
    layer->speed = speed;
}

// Moves one layer on in two stages: first it steps through the keys that earlier updates have used
// up, then it adds dt. The time within a key can therefore exceed that key's duration until the
// next call.
void vzSkeleton::AdvanceLayer(vzSkeletonLayer& layer, float dt) {
    const vzAnimation& animation = *layer.binding->animation;
    const int32_t count = animation.KeyCount();
    if (count > 0 && layer.loopsLeft != 0) {
        const vzArray<vzAnimationKey>& keys = animation.Keys();
        // A loop without duration would wrap for ever; the step bound guards against keys of
        // negative duration.
        const bool loopHasLength = animation.GetLength(true) > 0.0f;
        for (int32_t step = 0; step < kMaxKeySteps && layer.keyTime >= keys[layer.key].duration; ++step) {
            // The remainder carries over, also across a wrap. With three keys, the first two
            // lasting 0.1, a keyTime of 0.25 becomes 0.15 on key 1, then 0.05 on key 2; that is
            // the last key, so a looping clip returns to key 0 with 0.05 already played.
            layer.keyTime -= keys[layer.key].duration;
            ++layer.key;
            if (layer.key < count - 1) continue;
            // The last key (a one-key clip is on it at once): its own duration is never played.
            layer.key = count - 1;
            // The final loop leaves loopsLeft at 0 and the key on the last one, which also skips
            // the stepping in later updates.
            if (layer.loopsLeft > 0 && layer.loopsLeft-- == 1) break;
            layer.key = 0;
            layer.time = 0.0f;
            layer.loopsDone += 1.0f;
            if (!loopHasLength) break;
        }
    }

    layer.time += dt * layer.speed;
    layer.keyTime += dt * layer.speed;

    // Fades run on plain dt, not scaled by the layer's speed. With a fade-in of 0.5, a first
    // update of 0.1 leaves 0.4 and gives weight 0.2; a fade time of 0 gives full weight at once
    // and avoids the division.
    if (!layer.oneShot || layer.fadeInLeft > 0.0f) {
        layer.fadeInLeft = MaxFloat(layer.fadeInLeft - dt, 0.0f);
        layer.weight = layer.fadeInTime > 0.0f ? 1.0f - layer.fadeInLeft / layer.fadeInTime : 1.0f;
    } else if (animation.GetLength(false) - layer.time < layer.fadeOutTime) {
        layer.fadeOutLeft = MaxFloat(layer.fadeOutLeft - dt, 0.0f);
        layer.weight = layer.fadeOutTime > 0.0f ? layer.fadeOutLeft / layer.fadeOutTime : 1.0f;
    } else {
        layer.weight = 1.0f;
    }
}

// Poses a bone and its subtree for one layer. The sampled key is relative to the parent, so the
// parent's finished matrix has to be passed in.
void vzSkeleton::PoseChild(vzSkeletonLayer& layer, const vzBone& bone, const vzMatrix& parent) {
    vzBonePose& pose = layer.poses[bone.index];
    const int32_t track = layer.binding->trackOfBone[static_cast<size_t>(bone.index)];
    if (track >= 0) {
        layer.binding->animation->SampleKey(track, layer.key, layer.keyTime, pose.position, pose.rotation,
                                            layer.loopsLeft != 0);
    } else {
        pose.position = {};
        pose.rotation = {};
    }
    vzMatrix m;
    m.FromQuatAndPosition(pose.rotation, pose.position);
    m.MultiplyBy(parent);
    pose.matrix = m;
    vzMatrix frame;
    vzVec3 pivot;
    BonePivot(bone, frame, pivot);
    // From here position and rotation change meaning: they held the key relative to the parent and
    // now hold the pivot point and bone frame in skeleton space, the form BlendBone mixes. The
    // matrix must be built before this, and the children use the matrix, not these two.
    pose.position = pivot.Transform(m);
    pose.rotation = QuaternionFromMatrix(frame * m);
    for (const vzBone& child : bone.children) PoseChild(layer, child, pose.matrix);
}

void vzSkeleton::BlendBone(const vzBone& bone) {
    for (const vzBone& child : bone.children) BlendBone(child);

    // Layer 0 is the base and counts in full whatever its weight; layers_ must not be empty here.
    const vzBonePose& base = layers_[0].poses[bone.index];
    vzVec3 position = base.position;
    vzQuat rotation = base.rotation;
    for (size_t i = 1; i < layers_.size(); ++i) {
        const vzSkeletonLayer& layer = layers_[i];
        const float weight = Clamp(layer.weight, 0.0f, 1.0f);
        const vzBonePose& pose = layer.poses[bone.index];
        // Each layer is blended over the result so far, so order matters. From 0, a layer at 10
        // with weight 0.5 gives 5, and a next one at 20 with weight 0.25 gives 8.75.
        position = vzVec3::Lerp(position, pose.position, weight);
        QuaternionSlerpClamped(rotation, pose.rotation, weight, rotation);
    }
    vzMatrix blended;
    blended.FromQuatAndPosition(rotation, position);

    // Skinning: R = the bind frame undone, then the blended rotation; the pivot lands on P.
    vzMatrix frame;
    vzVec3 pivot;
    BonePivot(bone, frame, pivot);
    const vzQuat q = QuaternionFromMatrix(blended);
    vzQuat r;
    vzQuat::Multiply(QuaternionFromMatrix(frame).Conjugate(), q, r);
    vzMatrix skin;
    skin.FromQuat(r);
    // The translation row must be zero while the pivot is transformed, so that turned holds the
    // rotated pivot alone.
    skin.m[3][0] = 0.0f;
    skin.m[3][1] = 0.0f;
    skin.m[3][2] = 0.0f;
    const vzVec3 turned = pivot.Transform(skin);
    // Chosen so that the pivot ends exactly on the blended position: if it turns to (1,0,0) and
    // belongs at (5,0,0), the translation is (4,0,0).
    const vzVec3 translation = position - turned;
    skin.m[3][0] = translation.x;
    skin.m[3][1] = translation.y;
    skin.m[3][2] = translation.z;
    skin.m[3][3] = 1.0f;
    boneMatrices_[bone.index] = skin;
}

void vzSkeleton::Update(float dt) {
    for (vzSkeletonLayer& layer : layers_) AdvanceLayer(layer, dt);

    // A looping layer that has faded in completely replaces every layer before it.
    for (size_t i = 1; i < layers_.size(); ++i) {
        const vzSkeletonLayer& layer = layers_[i];
        if (!layer.oneShot && layer.fadeInLeft <= 0.0f) {
            // The surviving layer becomes the new base at index 0, and the scan starts again at 1
            // in case a later layer has faded in too. Finished one-shot layers stay in the list at
            // weight 0 until such a layer removes them.
            layers_.erase(layers_.begin(), layers_.begin() + static_cast<std::ptrdiff_t>(i));
            i = 0;
        }
    }

    rootMovement_ = {};
    // Without layers the bone matrices keep their last values and the root movement is zero.
    if (layers_.empty()) return;

    for (vzSkeletonLayer& layer : layers_) {
        for (const vzBone& node : nodes_) {
            vzBonePose& pose = layer.poses[node.index];
            const int32_t track = layer.binding->trackOfBone[static_cast<size_t>(node.index)];
            if (track >= 0) {
                // The top-level track moves the root; the node itself keeps its pose position.
                layer.binding->animation->SampleKey(track, layer.key, layer.keyTime, layer.rootPosition, pose.rotation,
                                                    false);
                // With a displacement of 3 along z and two loops done, a sampled z of 1 becomes 7,
                // which keeps the path continuous over the wrap.
                layer.rootPosition += layer.loopDisplacement * layer.loopsDone;
            } else {
                pose.position = {};
                pose.rotation = {};
            }
            vzMatrix m;
            m.FromQuatAndPosition(pose.rotation, pose.position);
            pose.matrix = m;
            vzMatrix frame;
            vzVec3 pivot;
            BonePivot(node, frame, pivot);
            pose.position = pivot.Transform(m);
            pose.rotation = QuaternionFromMatrix(frame * m);
            for (const vzBone& child : node.children) PoseChild(layer, child, pose.matrix);
        }
        // Measured from the position last taken, not from the last update, so movement builds up
        // until TakeRootMotion is called. Layers add up by weight: 2 units at weight 1 and 4 units
        // at 0.5 make 4.
        rootMovement_ += (layer.rootPosition - layer.previousRootPosition) * Clamp(layer.weight, 0.0f, 1.0f);
    }

    for (const vzBone& node : nodes_) BlendBone(node);
}

// ---------------------------------------------------------------------------------------------
// Queries

const vzMatrix* vzSkeleton::PrepareRenderMatrices(const vzMatrix& world, bool softwareSkinned) const {
    vzMatrix* table = SharedMatrixTable();
    for (int32_t i = 0; i < boneMatrices_.Count(); ++i) {
        // The bone matrix comes first: vertices are row vectors, skinned and then moved to the
        // world. The transposed form is for shader programs, while software skinning takes the
        // matrices as they are.
        vzMatrix::Multiply(boneMatrices_[i], world, table[i]);
        if (!softwareSkinned) table[i].Transpose(table[i]);
    }
    return table;
}

// Returns the model's pass mask even when nothing is drawn, and 0 without a model. Only the low
// five bits of the pass number select the bit, so pass 33 tests bit 1; the matrices are built only
// after that test.
uint32_t vzSkeleton::Render(const vzMatrix& world, int32_t pass, uint32_t styleId) {
    if (!model_) return 0;
    const uint32_t mask = model_->Update(styleId);
    if ((mask & (1u << (pass & 31))) == 0) return mask;
    const vzMatrix* table = PrepareRenderMatrices(world, model_->softwareSkinned);
    // These addresses lie in the shared table, so the model has to be drawn before another
    // skeleton is prepared.
    for (int32_t i = 0; i < boneMatrices_.Count(); ++i) model_->SetMatrix(worldArrayIds_[i], table[i].m[0]);
    model_->Render(table, pass, styleId);
    return mask;
}

// Call once after each Update. Moving previousRootPosition up restarts the measurement, but
// rootMovement_ itself stands until the next Update, so a second call would return the same
// movement. Height is dropped, leaving motion in the ground plane.
vzVec3 vzSkeleton::TakeRootMotion() {
    for (vzSkeletonLayer& layer : layers_) layer.previousRootPosition = layer.rootPosition;
    vzVec3 movement = rootMovement_;
    movement.y = 0.0f;
    return movement;
}

void vzSkeleton::TransformByBone(const vzBone* bone, vzVec3& point, vzVec3& direction) const {
    if (!bone || bone->index < 0 || bone->index >= boneMatrices_.Count()) return;
    const vzMatrix& m = boneMatrices_[bone->index];
    point = point.Transform(m);
    // A direction has no place, so it gets the rotation without the translation.
    direction = Turn(direction, m);
}

void vzSkeleton::TransformPointByBone(const vzBone* bone, vzVec3& point) const {
    if (!bone || bone->index < 0 || bone->index >= boneMatrices_.Count()) return;
    point = point.Transform(boneMatrices_[bone->index]);
}

namespace {

// Depth first, a bone before its children, so the first of several equal names wins. The name
// passed in must already be in upper case.
vzBone* FindBoneIn(vzBone& bone, const vzString& upperName) {
    if (bone.name.Upper() == upperName) return &bone;
    for (vzBone& child : bone.children)
        if (vzBone* found = FindBoneIn(child, upperName)) return found;
    return nullptr;
}

}  // namespace

// Searches from rootBone_ downwards, so top-level nodes are not found by name.
vzBone* vzSkeleton::FindBone(const vzString& name) {
    if (!rootBone_) return nullptr;
    return FindBoneIn(*rootBone_, name.Upper());
}

vzAnimation* vzSkeleton::GetCurrentAnimation() const {
    // The last layer is the one added most recently, even while it is still fading in.
    return layers_.empty() ? nullptr : layers_.back().binding->animation;
}

float vzSkeleton::GetCurrentAnimationTime() const { return layers_.empty() ? 0.0f : layers_.back().time; }

// ---------------------------------------------------------------------------------------------
// Geometry helpers

vzPlane PlaneFromPoints(const vzVec3& p0, const vzVec3& p1, const vzVec3& p2) {
    const vzVec3 n = vzVec3::Cross(p1 - p0, p2 - p0);
    const float length = n.Length();
    // The plane holds the points p with n · p = d. The points (0,2,0), (0,2,1) and (1,2,0) give
    // the normal (0,1,0) and d = 2.
    vzPlane plane{n.x, n.y, n.z, vzVec3::Dot(n, p0)};
    // Points on one line give a zero normal, and the plane then stays all zero instead of being
    // divided by zero.
    if (length > 0.0f) {
        plane.a /= length;
        plane.b /= length;
        plane.c /= length;
        plane.d /= length;
    }
    return plane;
}

vzPlane PlaneFromPointNormal(const vzVec3& point, const vzVec3& normal) {
    // The normal is used at its given length, and d scales with it.
    return {normal.x, normal.y, normal.z, vzVec3::Dot(normal, point)};
}

vzPlane TransformPlane(const vzPlane& plane, const vzMatrix& m) {
    D3DXMATRIX matrix, inverse;
    std::memcpy(static_cast<void*>(&matrix), &m, sizeof(matrix));
    // Planes transform by the inverse transpose of the point matrix. A matrix without an inverse
    // leaves the plane unchanged; a move by (0,3,0) takes the plane (0,1,0,2) to (0,1,0,5).
    if (!D3DXMatrixInverse(&inverse, nullptr, &matrix)) return plane;
    D3DXMatrixTranspose(&inverse, &inverse);
    // As (a, b, c, -d): the form whose dot product with (p, 1) is 0 on the plane.
    const D3DXPLANE in{plane.a, plane.b, plane.c, -plane.d};
    D3DXPLANE out;
    D3DXPlaneTransform(&out, &in, &inverse);
    return {out.a, out.b, out.c, -out.d};
}

// Builds two vectors that form a right-angled basis with a unit n, v being n × u. Branching at
// 1/√2 keeps a at about one half or more, so the root is never taken of a value near zero: n =
// (0,0,1) gives u = (0,-1,0) and v = (1,0,0).
void PlaneSpace(const vzVec3& n, vzVec3& u, vzVec3& v) {
    if (std::fabs(n.z) > 0.70710677f) {
        // In the y-z plane.
        const float a = n.y * n.y + n.z * n.z;
        const float k = 1.0f / std::sqrt(a);
        u = {0.0f, -n.z * k, n.y * k};
        v = {a * k, -n.x * u.z, n.x * u.y};
    } else {
        // In the x-y plane.
        const float a = n.x * n.x + n.y * n.y;
        const float k = 1.0f / std::sqrt(a);
        u = {-n.y * k, n.x * k, 0.0f};
        v = {-n.z * u.y, n.z * u.x, a * k};
    }
}

namespace {

vzMatrix FrameFromRows(const vzVec3& right, const vzVec3& up, const vzVec3& forward) {
    vzMatrix m;
    const vzVec3* rows[3] = {&right, &up, &forward};
    for (int i = 0; i < 3; ++i) {
        m.m[i][0] = rows[i]->x;
        m.m[i][1] = rows[i]->y;
        m.m[i][2] = rows[i]->z;
        m.m[i][3] = 0.0f;
    }
    return m;
}

}  // namespace

// Keeps direction exactly and bends the up vector to fit. Direction must have unit length and not
// be parallel to upHint, whose cross product with it would be zero. Direction (1,0,0) with up
// (0,1,0) gives right (0,0,-1).
vzMatrix OrientationFromDirectionUp(const vzVec3& direction, const vzVec3& upHint) {
    vzVec3 right = vzVec3::Cross(upHint, direction);
    right.Normalize();
    const vzVec3 up = vzVec3::Cross(direction, right);
    return FrameFromRows(right, up, direction);
}

// The counterpart that keeps up exactly and bends the forward vector, for instance to stand
// something on a slope.
vzMatrix OrientationFromUp(const vzVec3& forwardHint, const vzVec3& up) {
    vzVec3 right = vzVec3::Cross(up, forwardHint);
    right.Normalize();
    vzVec3 forward = vzVec3::Cross(right, up);
    forward.Normalize();
    return FrameFromRows(right, up, forward);
}

vzMatrix OrientationFromDirection(const vzVec3& direction) {
    return OrientationFromDirectionUp(direction, {0.0f, 1.0f, 0.0f});
}

bool SphereContainsPoint(const vzSphere& sphere, const vzVec3& point) {
    // Comparing squares avoids a square root; a point on the surface counts as inside.
    return (point - sphere.centre).LengthSquared() <= sphere.radius * sphere.radius;
}

bool SpheresOverlap(const vzSphere& a, const vzSphere& b) {
    const float r = a.radius + b.radius;
    // Touching counts as overlap: radii 1 and 2 with centres 3 apart compare 9 with 9.
    return (a.centre - b.centre).LengthSquared() <= r * r;
}
