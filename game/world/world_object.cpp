// World objects and dynamic objects: visibility answers, occlusion data and drawing, the
// attachment chain, hits, bodies from the pool and the way home.
#include "game/world/world_object.h"

#include <algorithm>

#include "engine/core/logger.h"
#include "engine/physics/body.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/quad_tree_space.h"
#include "engine/render/camera.h"
#include "engine/render/model_instance.h"
#include "engine/render/shader.h"
#include "engine/main/engine.h"
#include "engine/render/video.h"
#include "game/effects/entity_messages.h"
#include "game/world/game_mlp.h"
#include "game/world/water.h"
#include "game/world/world_render.h"

namespace {

// Category bits of what breaks a breakable object: 0x200 (detail hits), 0x08 (the boxes of
// other dynamic objects), 0x40 and 0x80.
constexpr uint32_t kDetailCategory = 0x200;
// Kept apart from kDetailCategory because OnContact tests that bit on its own. OnCollision ors the
// two into 0x2C8, and a geom that shares no bit with it leaves the object standing.
constexpr uint32_t kBreakCategories = 0xC8;
// Chained hits join in this many levels deep at most.
constexpr int32_t kMaxHitDepth = 3;
// The body of a hit object: mass, and the least half extent of its inertia box.
constexpr float kBodyMass = 100.0f;
constexpr float kLeastInertiaHalf = 5.0f;
// A ground pool widens the visibility box this much sideways and downwards.
constexpr float kPoolWiden = 225.0f;
constexpr float kPoolDrop = 100.0f;
// Water kills: the damage amount and kind.
constexpr float kWaterDamage = 5000000.0f;
constexpr int32_t kWaterDamageKind = 4;
// A kind-3 object's timer on its first touch.
constexpr float kFirstTouch = 0.0001f;

// The visibility grid of the renderer's world (null without one).
vzOcclusionGrid* GridOf(const vzWorldRender* renderer) {
    return renderer != nullptr && renderer->world != nullptr ? &renderer->world->grid : nullptr;
}

vzVideo* VideoOf(const vzWorldRender* renderer) {
    if (renderer != nullptr && renderer->video != nullptr) return renderer->video;
    return nullptr;
}

}  // namespace

// Built on the first call, so code that runs during the static initialisation of another source
// file still gets a finished object.
vzWorldObjectSettings& WorldObjectSettings() {
    static vzWorldObjectSettings settings;
    return settings;
}

// -- World object -------------------------------------------------------------------------------

vzWorldObject::vzWorldObject() {
    VZ_ON(msg::vzOcclusionData, OnOcclusionData);
    VZ_ON(msg::vzVisTest, OnVisTest);
    VZ_ON(msg::vzOcclusionRender, OnOcclusionRender);
}

vzWorldObject::~vzWorldObject() {
    // The lists and the batch entries hold plain pointers, so the object takes itself out of them
    // before it goes. vzWorldRender::Clear sets renderer to null first, which skips Forget; it has
    // emptied its own lists by then.
    if (renderer != nullptr) renderer->Forget(this);
    for (vzVisibleSet* set : vzVisibleSet::All()) set->Forget(this);
}

vzMatrix vzWorldObject::PoseMatrix() const {
    vzMatrix pose;
    pose.FromQuatAndPosition(orientation, position);
    return pose;
}

void vzWorldObject::UpdatePose() {
    const vzMatrix pose = PoseMatrix();
    // The box is carried through the untransposed pose; just the copy for the shaders is
    // transposed. Without a mesh worldBox keeps its former value.
    pose.Transpose(worldMatrix);
    if (mesh != nullptr) TransformBox(vzBox{mesh->centre, mesh->halfExtents}, pose, worldBox);
}

void vzWorldObject::AddToBatches() {
    vzVisibleSet* set = CurrentVisibleSet();
    if (set == nullptr || mesh == nullptr) return;
    // Batches are indexed by material number, so a set with a different count is laid out again
    // first. That drops the entries it had.
    if (renderer != nullptr && set->batches.size() != renderer->materials.size()) renderer->PrepareVisibleSet(*set);
    const int32_t batches = static_cast<int32_t>(set->batches.size());
    const int32_t parts = static_cast<int32_t>(mesh->parts.size());
    for (int32_t i = 0; i < parts; ++i) {
        // A part without a material has no batch and is never drawn.
        const int32_t material = mesh->parts[i].material;
        if (material < 0 || material >= batches) continue;
        AddBatchEntry(set->batches[material], this, i, 1.0f);
    }
}

void vzWorldObject::AnswerVisible(vzVisTestInfo* query, const vzBox& box) {
    query->visible = 0;
    if (query->camera == nullptr || !query->camera->frustum.IsBoxVisible(box)) return;
    // The entries go into whichever set is current, not into one named by the query, so the set
    // meant for query->camera has to be current when the message arrives.
    AddToBatches();
    query->visible = 1;
    query->renderCall = 0;
}

void vzWorldObject::OnVisTest(vzVisTestInfo* query, int32_t size, uint32_t) {
    // Messages arrive as a pointer and a byte count. A block shorter than the struct is dropped
    // before a field is touched, and the handlers below follow the same rule.
    if (query == nullptr || size < static_cast<int32_t>(sizeof(vzVisTestInfo))) return;
    if (hidden || outOfRange) {
        query->visible = 0;
        return;
    }
    AnswerVisible(query, worldBox);
}

void vzWorldObject::OnOcclusionData(vzOcclusionDataInfo* info, int32_t size, uint32_t) {
    if (info == nullptr || size < static_cast<int32_t>(sizeof(vzOcclusionDataInfo)) || mesh == nullptr) return;
    info->centre = mesh->centre;
    info->halfExtents = mesh->halfExtents;
    // The box stays in mesh space and this matrix carries it, so the pose is built afresh from the
    // stored values. worldMatrix would not do: it is transposed, and UpdateDynamicObjects
    // overwrites it while a body moves.
    info->world = PoseMatrix();
    info->range = 1.0f;
}

void vzWorldObject::OnOcclusionRender(vzOcclusionRenderInfo* info, int32_t size, uint32_t) {
    if (info == nullptr || size < static_cast<int32_t>(sizeof(vzOcclusionRenderInfo))) return;
    if (hidden || mesh == nullptr || renderer == nullptr) return;
    const int32_t parts = static_cast<int32_t>(mesh->parts.size());
    for (int32_t i = 0; i < parts; ++i) {
        const vzWorldMeshPart& part = mesh->parts[i];
        // A negative chunk marks a pool part, whose vertices are drawn from the rings that
        // StreamPoolParts fills. It has no chunk buffers for DrawObjectPart to bind.
        if (part.chunk < 0) {
            LogPrint("ERROR IN RENDERING OCCLUSION FROM STREAMING BUFFER");
            continue;
        }
        // A part without a material has no shader to draw with.
        if (part.shader == nullptr) continue;
        part.shader->SelectStyle(u"OcclusionTest");
        // The mask is asked for style 0, the style DrawObjectPart is then given, so a shader with
        // no bit in common is passed over before anything is bound.
        if ((part.shader->GetPassMask(0) & static_cast<uint32_t>(info->mask)) == 0) continue;
        renderer->DrawObjectPart(i, this, info->pass, 0);
    }
}

// -- Dynamic object -----------------------------------------------------------------------------

vzDynamicObject::vzDynamicObject() : box(std::make_unique<vzGeomBox>(vzVec3{1.0f, 1.0f, 1.0f})) {
    VZ_ON(msg::vzGameReset, OnGameReset);
    VZ_ON(msg::vzCollisionCull, OnCollisionCull);
    VZ_ON(msg::vzCollision, OnCollision);
    VZ_ON(msg::vzContact, OnContact);
    // Collision code gets from a geom back to its object through the owner; the water case of
    // OnCollision finds its victim that way.
    box->SetOwner(this);
}

vzDynamicObject::~vzDynamicObject() {
    if (body != nullptr) {
        // The body may live on in the pool while the box dies with this object, so it lets go of
        // the box first. Without a renderer there is no pool and the body is deleted here.
        body->SetGeom(nullptr);
        if (renderer != nullptr) {
            body->Disable();
            renderer->ReturnBody(body);
        } else {
            delete body;
        }
        body = nullptr;
    }
    // The space must drop the box before the unique_ptr frees it. The base destructor runs
    // afterwards and leaves the renderer's lists.
    if (renderer != nullptr && renderer->dynamicSpace != nullptr) renderer->dynamicSpace->Remove(box.get());
}

// While a body exists it holds the live pose, and the stored fields keep the home place that
// ResetToStatic returns to. StreamPoolParts reads the pose through these getters, so streamed
// parts follow the body.
vzVec3 vzDynamicObject::GetPosition() { return body != nullptr ? body->GetPosition() : position; }

vzQuat vzDynamicObject::GetOrientation() { return body != nullptr ? body->GetOrientation() : orientation; }

// With a body this moves the body alone and the home place stays. Without one it changes the home
// place, but worldMatrix, worldBox and the box geom stay as they were until UpdatePose and
// PlaceBox run.
void vzDynamicObject::SetPosition(const vzVec3& p) {
    if (body != nullptr)
        body->SetPosition(p);
    else
        position = p;
}

void vzDynamicObject::SetOrientation(const vzQuat& q) {
    if (body != nullptr)
        body->SetOrientation(q);
    else
        orientation = q;
}

void vzDynamicObject::OnOcclusionData(vzOcclusionDataInfo* info, int32_t size, uint32_t flags) {
    if (hidden) return;
    vzWorldObject::OnOcclusionData(info, size, flags);
    if (kind != kStatic && info != nullptr && size >= static_cast<int32_t>(sizeof(vzOcclusionDataInfo)))
        info->range = 0.3f;
}

void vzDynamicObject::OnVisTest(vzVisTestInfo* query, int32_t size, uint32_t flags) {
    if (query == nullptr || size < static_cast<int32_t>(sizeof(vzVisTestInfo))) return;
    query->visible = 0;
    if (query->noWater != 0 && kind == kWater) return;
    if (detail) {
        const vzVideo* video = VideoOf(renderer);
        const bool hardware = video != nullptr && (video->flags & vzVideo::FlagHardwareVertexProcessing) != 0;
        if (!hardware || WorldObjectSettings().detail == 0) return;
    }
    if (kind == kStatic) {
        vzWorldObject::OnVisTest(query, size, flags);
    } else {
        if (hidden || outOfRange) return;
        if (PlayerModeHook()) {
            const int32_t mode = PlayerModeHook()();
            // Mode 1 pairs with hiddenWhileDriving and mode 2 with hiddenOnFoot; another mode, or
            // no hook, hides nothing here.
            if ((mode == 1 && hiddenWhileDriving) || (mode == 2 && hiddenOnFoot)) return;
        }
        vzBox visBox = worldBox;
        if (groundPool) {
            vzVec3 lo = worldBox.centre - worldBox.halfExtents;
            vzVec3 hi = worldBox.centre + worldBox.halfExtents;
            // With half extents 20, 10, 20 and the centre at height 0, the height now runs from
            // -110 to 10: the new centre is at -50 and the half extents are 245, 60, 245. worldBox
            // itself is not changed.
            lo += vzVec3{-kPoolWiden, -kPoolDrop, -kPoolWiden};
            hi += vzVec3{kPoolWiden, 0.0f, kPoolWiden};
            visBox.centre = (lo + hi) * 0.5f;
            visBox.halfExtents = (hi - lo) * 0.5f;
        }
        AnswerVisible(query, visBox);
        // Attachments are told for the game's own camera alone, so a visibility test made for
        // another camera does not run their Render.
        if (query->visible && attachments != nullptr && GameModule() != nullptr && GameModule()->camera != nullptr &&
            query->camera == static_cast<vzCamera*>(GameModule()->camera))
            NotifyVisible();
    }
    if (kind == kWater && query->visible && mesh != nullptr) {
        WaterMark() = Engine().frameNumber;
        const vzWorldObjectSettings& settings = WorldObjectSettings();
        for (vzWorldMeshPart& part : mesh->parts)
            if (part.shader != nullptr) part.shader->SelectStyleIndex(settings.waterReflection ? 1 : 2);
    }
}

void vzDynamicObject::OnOcclusionRender(vzOcclusionRenderInfo* info, int32_t size, uint32_t flags) {
    if (kind == kStatic) {
        vzWorldObject::OnOcclusionRender(info, size, flags);
        return;
    }
    if (info == nullptr || size < static_cast<int32_t>(sizeof(vzOcclusionRenderInfo)) || hidden || mesh == nullptr)
        return;
    vzGameMLP* game = GameModule();
    if (game == nullptr || game->unitBox == nullptr) return;
    // The unit box scaled to the mesh box, turned by the orientation and placed at the position
    // plus the turned mesh centre.
    vzMatrix m;
    // The unit box has edges of 1, so half extents 10, 20, 5 give the factors 20, 40, 10. Scaling
    // has to come before the turn, or a turned box would be skewed.
    m.Scale(mesh->halfExtents * 2.0f);
    vzMatrix rotation;
    rotation.FromQuat(orientation);
    m.MultiplyBy(rotation);
    const vzVec3 centre = position + mesh->centre.Transform(rotation);
    m.m[3][0] = centre.x;
    m.m[3][1] = centre.y;
    m.m[3][2] = centre.z;
    game->unitBox->Draw(m, info->pass, 0);
}

void vzDynamicObject::OnCollisionCull(vzCollisionData* data, int32_t size, uint32_t) {
    if (data == nullptr || size < static_cast<int32_t>(sizeof(vzCollisionData))) return;
    if (hidden) data->accept = 0;
}

void vzDynamicObject::OnContact(vzContactData* data, int32_t size, uint32_t) {
    if (data == nullptr || size < static_cast<int32_t>(sizeof(vzContactData))) return;
    data->friction = 0.0f;
    data->friction2 = 0.0f;
    if (detail && data->other != nullptr && (data->other->GetCategoryBits() & kDetailCategory) != 0) data->yield = 1;
}

void vzDynamicObject::OnCollision(vzCollisionData* data, int32_t size, uint32_t) {
    if (data == nullptr || size < static_cast<int32_t>(sizeof(vzCollisionData))) return;
    switch (kind) {
    case kWater: {
        vzObject* victim = data->other != nullptr ? data->other->GetOwner() : nullptr;
        if (victim == nullptr) return;
        vzDamageMessage damage;
        damage.Init(kWaterDamage, kWaterDamageKind);
        damage.force = 1;
        victim->HandleMessage(msg::vzDamageMessage.id, &damage, sizeof(damage), 0);
        return;
    }
    case kTouchTimed:
        // Zero means untouched. The tiny start value makes the timer non-zero at once, so a second
        // touch does not enter the object in the active list again; UpdateDynamicObjects adds the
        // frame times from there.
        if (touchTimer == 0.0f) {
            touchTimer = kFirstTouch;
            if (renderer != nullptr) renderer->Activate(this);
        }
        data->accept = 0;
        return;
    case kBreakable:
    case kBreakableNoGround: {
        // An object that has a body or waits for one has been hit already; a further touch must
        // not queue or activate it twice.
        if (body != nullptr || hitPending || renderer == nullptr || renderer->world == nullptr || mesh == nullptr)
            return;
        const uint32_t bits = data->other != nullptr ? data->other->GetCategoryBits() : 0u;
        if ((bits & (kDetailCategory | kBreakCategories)) == 0) return;
        NotifyHit(position);
        // The box sits in a space that the collision pass holds locked: it takes its body once the
        // pass is over (vzWorldRender::AttachPendingBodies).
        hitPending = 1;
        renderer->pendingHits.push_back(this);
        restTimer = 0.0f;
        renderer->Activate(this);
        // The test can hit neighbours, whose OnCollision comes back here. Starting at depth 0, the
        // first object, its neighbour and the next one each run a test; a fourth, reached at depth
        // 3, still queues for a body but tests no further. hitPending is set before the test, so
        // the chain cannot return to an object already in it.
        if (renderer->hitDepth < kMaxHitDepth && renderer->dynamicSpace != nullptr) {
            box->flags |= vzGeom::Active;
            ++renderer->hitDepth;
            vzPhysicsWorld::TestPair(&renderer->world->physics, box.get(), renderer->dynamicSpace.get());
            --renderer->hitDepth;
            box->flags &= ~vzGeom::Active;
        }
        // While it moves the grid tests it every frame.
        if (vzOcclusionGrid* grid = GridOf(renderer)) grid->AddTestedEntity(this);
        return;
    }
    default: return;
    }
}

void vzDynamicObject::TakeBody() {
    hitPending = 0;
    if (body != nullptr || renderer == nullptr || mesh == nullptr) return;
    body = renderer->TakeBody();
    body->SetGeom(box.get());
    body->SetMass(kBodyMass);
    body->SetOffset(mesh->centre);
    body->SetOrientation(orientation);
    body->SetPosition(position);
    const vzVec3& h = mesh->halfExtents;
    // A thin pole with half extents 1, 40, 1 counts as 5, 40, 5 here, which keeps a small push
    // from spinning it wildly about its long axis. The box geom keeps its own size.
    body->SetBoxInertia(
        {std::max(h.x, kLeastInertiaHalf), std::max(h.y, kLeastInertiaHalf), std::max(h.z, kLeastInertiaHalf)});
    body->Enable();
}

void vzDynamicObject::OnGameReset() { ResetToStatic(); }

void vzDynamicObject::PlaceBox() {
    if (mesh == nullptr) return;
    box->SetPosition(mesh->centre.Transform(PoseMatrix()));
    box->SetOrientation(orientation);
}

void vzDynamicObject::ResetToStatic() {
    // Taken off the queue, or AttachPendingBodies would give a body to an object that has just
    // gone home. The active list is left alone: UpdateDynamicObjects erases the entry itself after
    // this call.
    if (hitPending && renderer != nullptr) std::erase(renderer->pendingHits, this);
    hitPending = 0;
    if (body != nullptr) {
        body->SetGeom(nullptr);
        body->Disable();
        if (renderer != nullptr)
            renderer->ReturnBody(body);
        else
            delete body;
        body = nullptr;
    }
    // A moving body has overwritten worldMatrix, so it is rebuilt from the home pose. The body has
    // let go of the box by now, so PlaceBox sets a free geom.
    UpdatePose();
    PlaceBox();
    // Home again: the grid's blocks list it as before.
    if (vzOcclusionGrid* grid = GridOf(renderer)) grid->RemoveTestedEntity(this);
    outOfRange = 0;
    touchTimer = 0.0f;
    restTimer = 0.0f;
}

void vzDynamicObject::AddAttachment(vzAttachment* a) {
    if (a == nullptr) return;
    if (attachments == nullptr) {
        attachments = a;
        return;
    }
    // The end of a's own chain, where an old tail is hung.
    auto tailOf = [](vzAttachment* chain) {
        while (chain->next != nullptr) chain = chain->next;
        return chain;
    };
    if (attachments->chainable) {
        vzAttachment* before = nullptr;
        vzAttachment* last = attachments;
        while (last->next != nullptr) {
            before = last;
            last = last->next;
        }
        if (last->chainable) {
            last->next = a;
            return;
        }
        if (!a->chainable) {
            LogPrint("Extension loop not possible!!");
            return;
        }
        // The new chain goes in before the non-chainable tail: lamp A, then tail S, plus B gives
        // A, B, S. before is not null here, since the head is chainable and last is not, so they
        // differ.
        tailOf(a)->next = last;
        before->next = a;
        return;
    }
    if (!a->chainable) {
        LogPrintLevel3("Extension loop not possible!!");
        return;
    }
    tailOf(a)->next = attachments;
    attachments = a;
}

void vzDynamicObject::NotifyVisible() {
    for (vzAttachment* a = attachments; a != nullptr; a = a->next) a->Render();
}

void vzDynamicObject::NotifyHit(const vzVec3& at) {
    // The next pointer is read after Hide and Play, so neither may delete the attachment it is
    // called on.
    for (vzAttachment* a = attachments; a != nullptr; a = a->next) {
        a->Hide();
        a->Play(at);
    }
}
