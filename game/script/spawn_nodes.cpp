// The spawn pedestrians node: its pool, the views it spawns in, placing and taking back ambient
// pedestrians, and its saved fields.
#include "game/script/spawn_nodes.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/logger.h"
#include "engine/core/rand.h"
#include "engine/physics/physics_messages.h"
#include "engine/physics/physics_world.h"
#include "engine/render/camera.h"
#include "game/characters/ambient_ped.h"
#include "game/characters/ped_type.h"
#include "game/effects/detector.h"
#include "game/effects/entity_messages.h"
#include "game/world/entity_camera.h"
#include "game/world/game_mlp.h"

vzSpawnView CameraSpawnView(const vzCamera& camera, float fovScale, float outer, float inner) {
    vzSpawnView view;
    // Works on a copy, so widening the field of view does not disturb the camera being rendered.
    vzCamera wide(camera);
    wide.SetFOV(camera.fov * fovScale);
    // Setting the field of view alone is not relied on to move the planes; the update has to run
    // before the frustum is copied below. The qualified name calls the base version even if Update
    // is virtual.
    wide.vzCamera::Update();
    view.centre = camera.Position();
    // Distances are kept squared so that tests need no square root: an outer distance of 3000
    // becomes 9000000.
    view.outerSq = outer * outer;
    view.innerSq = inner * inner;
    view.usePlanes = true;
    view.wide = wide.frustum;
    view.plain = camera.frustum;
    return view;
}

// The default remove distance, 3500, lies beyond the spawn-in distance, 3000. The gap of 500 keeps
// a pedestrian placed at the outer edge from being taken back at once and placed again.
vzSpawnPedestrians::vzSpawnPedestrians() : vzSpawnRecord(3000.0f, 1000.0f, 3500.0f) {
    VZ_ON(msg::vzUpdate, OnUpdate);
    VZ_ON(msg::vzGetTriggerTarget, OnGetTarget);
    VZ_ON(msg::vzCollisionCull, OnCollisionCull);
    VZ_ON(msg::vzGameReset, OnGameReset);
}

std::unique_ptr<vzGeomSphere> MakeSpotProbe(vzObject* owner, uint32_t flags, uint32_t collide) {
    // Made on first use: nodes are also built where no physics runs (tools writing missions).
    auto probe = std::make_unique<vzGeomSphere>(1.0f);
    probe->flags |= flags;
    // With no category of its own the probe is not what other geometry looks for; the collide bits
    // alone decide what it finds. The owner set below is the object that receives the collision
    // messages.
    probe->SetCategoryBits(0);
    probe->SetCollideBits(collide);
    probe->SetOwner(owner);
    return probe;
}

// Deletes the pooled pedestrians only. Those in active are in the game's container and are left to
// it.
vzSpawnPedestrians::~vzSpawnPedestrians() {
    for (vzAmbientPed* ped : pool) delete ped;
}

// Replaces the whole pool, so loading the node again does not leak the earlier pedestrians.
// Pedestrians already in active are not touched.
void vzSpawnPedestrians::BuildPool() {
    for (vzAmbientPed* ped : pool) delete ped;
    pool.clear();
    if (PedTypes().empty()) LoadPedTypes();
    std::vector<vzPedType*> ordinary;
    for (vzPedType* type : PedTypes())
        if (type->flags & vzPedType::Ordinary) ordinary.push_back(type);
    // Without an ordinary type the modulo below would divide by zero.
    if (ordinary.empty()) return;
    // A negative count becomes 0, since cast to size_t it would ask for an enormous reserve. Only
    // this local size is cut: a count of 1000 builds 256 pedestrians, yet count stays 1000 and is
    // saved as such.
    int32_t size = std::max(count, 0);
    if (size > kMaxPool) {
        LogPrintLevel1("Spawn pedestrians: a pool of %d is cut to %d", size, kMaxPool);
        size = kMaxPool;
    }
    pool.reserve(static_cast<size_t>(size));
    for (int32_t i = 0; i < size; ++i)
        pool.push_back(new vzAmbientPed(ordinary[static_cast<size_t>(std::rand()) % ordinary.size()]));
}

// Rebuilds the views from scratch, because cameras and entities move between updates. Without view
// sources the game camera is the single view and firstFill makes no difference.
void vzSpawnPedestrians::BuildViews(bool firstFill) {
    views.clear();
    vzGameMLP* game = GameModule();
    if (viewSources.empty()) {
        if (game != nullptr && game->camera != nullptr)
            views.push_back(CameraSpawnView(*game->camera, kGameCameraFovScale, spawnIn, spawnOut));
        return;
    }
    // The first fill may use the ring from spawnOut outwards, 1000 to 3000 by default. Later
    // updates start at 0.75 * 3000 = 2250, so newcomers appear only in the far part of the ring.
    const float inner = firstFill ? spawnOut : 0.75f * spawnIn;
    for (int32_t source : viewSources) {
        std::vector<int32_t> entities;
        SendGetTriggerTarget(scene, source, entities);
        for (int32_t handle : entities) {
            vzObject* entity = scene != nullptr ? scene->Find(handle) : nullptr;
            if (entity == nullptr) continue;
            vzCamera* camera = nullptr;
            // The message carries the address of the camera pointer for the entity to fill in; a
            // pointer still null means the entity is no camera.
            vzCamera** answer = &camera;
            entity->HandleMessage(msg::vzGetCamera.id, answer, sizeof(answer), 0);
            if (camera != nullptr) {
                views.push_back(CameraSpawnView(*camera, kSourceFovScale, spawnIn, inner));
                continue;
            }
            // Any other entity gives a plain ring around its position, with no frustum set.
            vzOrientation pose;
            entity->HandleMessage(msg::vzOrientation.id, &pose, sizeof(pose), 0);
            vzSpawnView view;
            view.centre = pose.position;
            view.outerSq = spawnIn * spawnIn;
            view.innerSq = inner * inner;
            views.push_back(view);
        }
    }
}

bool vzSpawnPedestrians::SpawnOne() {
    // Without a view there is nowhere the pedestrian would be seen (and nothing would keep it).
    std::vector<vzPlacement>& graph = PedestrianPathGraph();
    if (views.empty() || pool.empty()) return false;
    const int32_t node = PickSpawnPoint(graph, views, true);
    // A negative index means no path node suits the views, so nothing is placed this time.
    if (node < 0) return false;
    const size_t pick = static_cast<size_t>(std::rand()) % pool.size();
    vzAmbientPed* ped = pool[pick];
    vzPlacement& spot = graph[static_cast<size_t>(node)];
    vzPhysicsWorld* physics = GamePhysics();
    if (physics != nullptr) {
        if (!spotProbe) spotProbe = MakeSpotProbe(this, kProbeFlags, kProbeCollide);
        // The probe reaches three times the length of the type's size: a size of (1, 2, 2) has
        // length 3 and gives radius 9. Without a type the radius is 3.
        spotProbe->SetRadius(3.0f * (ped->type != nullptr ? ped->type->size.Length() : 1.0f));
        spotProbe->SetPosition(spot.position);
        // OnCollisionCull counts up during CollideGeom, so the count must be zeroed just before
        // the call and read just after it. A taken spot ends the attempt; no second node is tried.
        overlapCount = 0;
        physics->CollideGeom(spotProbe.get());
        if (overlapCount != 0) return false;
    }
    ped->Spawn(&spot, RandomRange(5.0f, 10.0f));
    // A scene of null shows the pedestrian did not enter the game. It has not left the pool yet,
    // so nothing needs undoing.
    if (ped->scene == nullptr) return false;
    pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(pick));
    // The handle and type are copied beside the pointer so that DropGone and OnGameReset can work
    // without reading a pedestrian that may already be deleted.
    active.push_back({ped, ped->id, ped->type});
    return true;
}

// Looks up each handle and compares only the address found, so a deleted pedestrian is not read. A
// handle that now names another object counts as gone too. Dropped entries are neither deleted nor
// returned to the pool.
void vzSpawnPedestrians::DropGone() {
    vzGameMLP* game = GameModule();
    vzScene* container = game != nullptr ? game->container.get() : nullptr;
    std::erase_if(active, [container](const Active& a) {
        return container == nullptr || container->Find(a.handle) != static_cast<vzObject*>(a.ped);
    });
}

void vzSpawnPedestrians::Trigger(int32_t) {
    running = 1;
    if (fullStart) {
        BuildViews(true);
        // Makes at most count attempts, and each may fail on a taken spot, so the fill can fall
        // short; OnUpdate then adds the rest one at a time.
        for (int32_t i = 0; i < count && !pool.empty(); ++i) SpawnOne();
    }
    FireLinks();
}

// The order matters: views must be current before the distance tests, and DropGone must run before
// the loop reads the pedestrians through their pointers.
void vzSpawnPedestrians::OnUpdate() {
    if (!running) return;
    BuildViews(false);
    DropGone();
    vzGameMLP* game = GameModule();
    const float removeSq = remove * remove;
    for (size_t i = 0; i < active.size();) {
        vzAmbientPed* ped = active[i].ped;
        const vzVec3 p = ped->GetPosition();
        const vzBox box = ped->body->GetBounds();
        bool keep = false;
        for (const vzSpawnView& view : views) {
            // One view is enough to keep a pedestrian, either by seeing its box in the widened
            // frustum or by being near. With a remove distance of 3500, one at 3400 stays even
            // when out of sight. With no views at all, every one is taken back.
            if ((view.usePlanes && view.wide.IsBoxVisible(box)) || (view.centre - p).LengthSquared() < removeSq) {
                keep = true;
                break;
            }
        }
        if (keep) {
            ++i;
            continue;
        }
        if (game != nullptr && game->container != nullptr) game->container->Remove(ped);
        // The pedestrian is reused, so this depends on Remove leaving it alive. The index is not
        // advanced after the erase, because the next entry has moved into this slot.
        pool.push_back(ped);
        active.erase(active.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // At most one pedestrian is added per update, which spreads the cost of refilling. Once the
    // pool is empty SpawnOne simply returns false.
    if (static_cast<int32_t>(active.size()) < count) SpawnOne();
}

// Here the payload is the list itself, not a pointer to its pointer as in vzGetTriggerSound. Both
// active and pooled pedestrians are appended, so the asker also gets handles of those not walking
// at the moment.
void vzSpawnPedestrians::OnGetTarget(void* payload) {
    if (payload == nullptr) return;
    DropGone();
    auto* out = static_cast<std::vector<int32_t>*>(payload);
    for (const Active& a : active) out->push_back(a.handle);
    for (vzAmbientPed* ped : pool) out->push_back(ped->id);
}

// Called while SpawnOne tests a spot. Refusing the contact keeps the probe from pushing anything;
// the count alone carries the result, and only zero or not zero matters.
void vzSpawnPedestrians::OnCollisionCull(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(vzCollisionData))) return;
    static_cast<vzCollisionData*>(payload)->accept = 0;
    ++overlapCount;
}

void vzSpawnPedestrians::OnGameReset() {
    // Every ambient pedestrian in the game destroys itself on the same reset, whether or not it
    // heard of it before the node: each is made again into the pool, none of them is read.
    for (const Active& a : active)
        if (a.type != nullptr) pool.push_back(new vzAmbientPed(a.type));
    // The pool now holds the replacements, so 56 pooled and 8 active become 64 pooled. The running
    // flag is left alone, and a started node begins placing again on the next update.
    active.clear();
}

// Both population nodes share this record, so its order must match LoadRecord and a change here
// alters the saved form of both.
void vzSpawnRecord::SaveRecord(vzSerialWriter& w) const {
    w.WriteRefList(viewSources);
    w.WriteFloat(spawnIn);
    w.WriteFloat(spawnOut);
    w.WriteFloat(remove);
    w.WriteInt(count);
    w.WriteInt(kind);
    w.WriteByte(fullStart);
    w.WriteByte(instantEmpty);
}

// After a failure the reads return 0, so the fields may end up zeroed; the caller has to check the
// reader before using them.
void vzSpawnRecord::LoadRecord(vzSerialReader& r) {
    viewSources.clear();
    r.ReadRefList(viewSources);
    spawnIn = r.ReadFloat();
    spawnOut = r.ReadFloat();
    remove = r.ReadFloat();
    count = r.ReadInt();
    kind = r.ReadInt();
    fullStart = r.ReadByte();
    instantEmpty = r.ReadByte();
}

void vzSpawnPedestrians::SaveFields(vzSerialWriter& w) { SaveRecord(w); }

void vzSpawnPedestrians::LoadFields(vzSerialReader& r) {
    LoadRecord(r);
    // The pool is built only from a record read whole, as a failed read may leave a meaningless
    // count. Building here means a trigger later only moves pedestrians and does not have to
    // create them.
    if (!r.Failed()) BuildPool();
}
