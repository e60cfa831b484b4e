// The world's collision geometry with its safety plane, the impact sound sets and the street
// lights' ground pools.
#include "game/world/world_geometry.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio.h"
#include "engine/core/file_sources.h"
#include "engine/core/logger.h"
#include "engine/core/rand.h"
#include "engine/main/engine.h"
#include "engine/physics/body.h"
#include "engine/physics/joint.h"
#include "engine/render/camera.h"
#include "engine/render/video.h"
#include "game/world/effect_sounds.h"
#include "game/world/game_mlp.h"
#include "game/world/world.h"

namespace {

// Shots start a fire on the city one time in 32, and only this close to the camera.
constexpr int32_t kFireChance = 32;
// A squared distance, 1000 units, so the comparison needs no square root.
constexpr float kFireRangeSq = 1000000.0f;
constexpr float kFireLift = 15.0f;  // the fire stands this far off the hit surface
constexpr float kFireLife = 3.0f;
// Impulses are settled every tenth engine frame.
constexpr int32_t kImpulseFrames = 10;

}  // namespace

// The console command flips this one flag through the reference and OnRender() reads it, so it is
// shared by every geometry object.
bool& ShowCollision() {
    static bool show = false;
    return show;
}

// -- World geometry -----------------------------------------------------------------------------

vzWorldGeometry::vzWorldGeometry(vzWorld* world) : world_(world) {
    // Both geoms name this object as owner, so contacts of the mesh and of the plane reach the
    // same handlers; OnCollision() has to tell them apart.
    vzGeom::owner = this;
    SetCategoryBits(kMeshCategory);
    SetCollideBits(0);
    safetyPlane.owner = this;
    safetyPlane.SetCategoryBits(kPlaneCategory);
    safetyPlane.SetCollideBits(kPlaneCollide);
    safetyPlane.flags |= vzGeom::Active;
    VZ_ON(msg::vzRender, OnRender);
    VZ_ON(msg::vzExtDamageMessage, OnExtDamage);
    VZ_ON(msg::vzCollision, OnCollision);
    VZ_ON(msg::vzPhysicsForce, OnPhysicsForce);
    if (vzGameMLP* game = GameModule()) game->AddCommand(&command_);
}

vzWorldGeometry::~vzWorldGeometry() {
    // The command is a member of this object, so it must leave the module's list before its memory
    // goes.
    if (command_.owner != nullptr) command_.owner->RemoveCommand(&command_);
    if (world_ != nullptr) {
        // Each pointer is cleared only while it still points here, so a geometry that has already
        // taken this one's place is kept.
        if (world_->worldGeometry == this) world_->worldGeometry = nullptr;
        if (world_->collisionGeometry == this) world_->collisionGeometry = nullptr;
    }
}

bool vzWorldGeometry::BuildMesh(const std::vector<vzVec3>& vertices, const std::vector<vzWorldTriangle>& triangles) {
    vzArray<vzVec3>& v = Vertices();
    vzArray<vzTriMeshTriangle>& t = Indices();
    // Clearing first makes a second call replace the mesh instead of adding to it.
    v.Clear();
    t.Clear();
    v.Reserve(static_cast<int32_t>(vertices.size()));
    for (const vzVec3& p : vertices) v.Append(p);
    t.Reserve(static_cast<int32_t>(triangles.size()));
    for (const vzWorldTriangle& tri : triangles) {
        vzTriMeshTriangle out;
        // A negative index turns into a huge unsigned one (-1 becomes 4294967295), so a single
        // upper-bound test catches it, as in OnRender().
        for (int32_t k = 0; k < 3; ++k) out.index[k] = static_cast<uint32_t>(tri.index[k]);
        out.extra = static_cast<uint32_t>(tri.word);
        t.Append(out);
    }
    return Build();
}

void vzWorldGeometry::AddToPhysics() {
    if (world_ == nullptr) return;
    AddToSpace(&world_->physics);
    safetyPlane.AddToSpace(&world_->physics);
}

void vzWorldGeometry::ShowCollisionCommand::Execute(const vzString&) {
    // The counts below are logged on every toggle, when switching off as well as on.
    ShowCollision() = !ShowCollision();
    LogPrint("VertexCount = %d", geometry_->Vertices().Count());
    LogPrint("TriangleCount = %d", geometry_->Indices().Count());
}

void vzWorldGeometry::OnRender(vzRenderInfo* info) {
    if (!ShowCollision() || info == nullptr || info->pass != 16 || info->camera == nullptr) return;
    vzVideo* video = Engine().video;
    if (video == nullptr) return;
    const vzFrustum& frustum = info->camera->frustum;
    const vzArray<vzVec3>& v = Vertices();
    const vzColour white{1.0f, 1.0f, 1.0f, 1.0f};
    for (const vzTriMeshTriangle& t : Indices()) {
        // A triangle with an index outside the vertices is skipped, since it would read past the
        // array.
        if (t.index[0] >= static_cast<uint32_t>(v.Count()) || t.index[1] >= static_cast<uint32_t>(v.Count()) ||
            t.index[2] >= static_cast<uint32_t>(v.Count()))
            continue;
        const vzVec3& a = v[static_cast<int32_t>(t.index[0])];
        const vzVec3& b = v[static_cast<int32_t>(t.index[1])];
        const vzVec3& c = v[static_cast<int32_t>(t.index[2])];
        const vzVec3 centre = (a + b + c) * (1.0f / 3.0f);
        // The sphere around the centroid reaches the farthest corner, so it encloses the whole
        // triangle.
        const float r = std::sqrt(
            std::max({(a - centre).LengthSquared(), (b - centre).LengthSquared(), (c - centre).LengthSquared()}));
        bool inside = true;
        // A triangle is dropped only when its sphere lies wholly behind one plane: with r = 5, a
        // signed distance of -6 drops it and -4 keeps it. Some triangles just out of view
        // therefore still pass.
        for (const vzFrustumPlane& plane : frustum.planes)
            if (vzVec3::Dot(plane.normal, centre) - plane.distance <= -r) inside = false;
        if (!inside) continue;
        video->DrawDebugLine(a, b, white);
        video->DrawDebugLine(b, c, white);
        video->DrawDebugLine(c, a, white);
    }
}

void vzWorldGeometry::OnExtDamage(vzExtDamageMessage* damage) {
    if (damage == nullptr || damage->damage.kind != 0) return;
    // The cheap roll comes before the camera test, so 31 of 32 hits on average end here.
    if (vzRand() % kFireChance != 0) return;
    const vzCamera* camera = world_ != nullptr ? world_->camera : nullptr;
    if (camera == nullptr || (damage->hitPoint - camera->Position()).LengthSquared() >= kFireRangeSq) return;
    lastFirePoint = damage->hitPoint + damage->hitDirection * kFireLift;
    // The point and the count are recorded even when no fire starter is set.
    ++firesStarted;
    if (FireStarter()) FireStarter()(lastFirePoint, kFireLife);
}

void vzWorldGeometry::OnCollision(vzCollisionData* collision) {
    // Ordinary contacts with the city mesh arrive here too; without the comparison with the plane,
    // touching a street would deal the fatal damage.
    if (collision == nullptr || collision->geom != &safetyPlane || collision->other == nullptr) return;
    vzObject* victim = collision->other->GetOwner();
    if (victim == nullptr) return;
    vzDamageMessage damage;
    damage.Init(kFallDamage, kFallDamageKind);
    damage.force = 1;
    // The victim gets an ordinary damage message, so its own handler decides how it is destroyed;
    // nothing is deleted from inside the collision callback.
    victim->HandleMessage(msg::vzDamageMessage.id, &damage, sizeof(damage), 0);
}

void vzWorldGeometry::OnPhysicsForce(vzPhysicsForceData* force) {
    if (force == nullptr || force->joint == nullptr) return;
    // The city has no body: whichever side of the joint has one is the body pushing on it.
    struct Side {
        vzBody* body;
        vzVec3 force;
    };
    // Each body is paired with the force on its own side of the joint. If both sides have bodies,
    // both are recorded.
    for (const Side& side :
         {Side{force->joint->GetBody1(), force->force1}, Side{force->joint->GetBody2(), force->force2}}) {
        if (side.body == nullptr) continue;
        vzGeom* geom = side.body->GetGeom();
        vzObject* owner = geom != nullptr ? geom->GetOwner() : nullptr;
        if (owner == nullptr) continue;
        // There is one record per body, so several contacts of the same body add up in a single
        // sum.
        auto it = std::find_if(impulses.begin(), impulses.end(), [&](const Impulse& i) { return i.body == side.body; });
        if (it == impulses.end()) {
            impulses.push_back(Impulse{owner->id, side.body, vzVec3{}});
            // push_back may move the storage and invalidate the old iterator, so it is taken again
            // from the new end.
            it = impulses.end() - 1;
        }
        // The scale is 1/15000: a contact force of 30000 along an axis adds 2 to the sum.
        it->sum += side.force * kImpulseScale;
    }
}

void vzWorldGeometry::FlushImpulses() {
    // The list is emptied at frames 0, 10, 20 and so on; a call on another frame leaves the sums
    // to grow.
    if (Engine().frameNumber % kImpulseFrames != 0) return;
    // Each record would become a damage of kind 3 (amount the length of the sum, direction the
    // normalised sum); nothing receives them, so the list is only emptied.
    impulses.clear();
}

void vzWorldGeometry::DrawDecalMarks(vzCamera* camera) {
    if (camera == nullptr) return;
    std::function<bool(uint32_t, vzCamera*)>& drawer = DecalMarkDrawer();
    // The predicate does the drawing itself: each mark is offered to the drawer once, and a false
    // answer removes it in the same pass.
    std::erase_if(decalMarks, [&](int32_t mark) { return !drawer || !drawer(static_cast<uint32_t>(mark), camera); });
}

// -- Impact sound sets --------------------------------------------------------------------------

vzSoundSet::vzSoundSet(const vzString& setName) : name(setName) {
    vzString pattern;
    // For "Hit_Wood" the pattern is "Audio\Hit_Wood*.WAV", so the set names double as file name
    // prefixes.
    FormatString(pattern, "Audio\\%s*.WAV", name);
    const vzArray<vzString> files = FindFiles(pattern);
    if (files.IsEmpty()) {
        LogPrint("%s not found", name);
        return;
    }
    vzAudio* audio = Audio();
    if (audio == nullptr) return;
    for (int32_t i = 0; i < kVariants; ++i) {
        // The early return above guarantees at least one file, so the modulo never divides by
        // zero. Each variant is drawn on its own; a single file simply fills all the places.
        const vzString& file = files[vzRand() % files.Count()];
        vzString path;
        FormatString(path, "Audio\\%s", file);
        vzSound* sound = audio->LoadSound(path, true, false, false);
        // A file that does not load is left out, so the set can hold fewer than kVariants sounds;
        // Play() allows for that.
        if (sound == nullptr) continue;
        sound->Set3DDistances(kMinDistance, kMaxDistance);
        sound->SetVolume(1.0f);
        GameEffectsGroup().Add(sound);
        sounds.push_back(sound);
    }
}

vzSoundSet::~vzSoundSet() {
    vzAudio* audio = Audio();
    // The set owns its sounds: they go back through the audio device, or are deleted directly when
    // there is none any more.
    for (vzSound* sound : sounds) {
        if (audio != nullptr)
            audio->DestroySound(sound);
        else
            delete sound;
    }
}

void vzSoundSet::Play(const vzVec3& position) {
    const int32_t frame = Engine().frameNumber;
    // The frame test covers the whole set, so a second hit in the same frame is dropped even at
    // another place.
    if (sounds.empty() || frame == lastFrame) return;
    lastFrame = frame;
    // nextIndex counts to kVariants whatever was loaded, so this modulo keeps it in range: with
    // five sounds, index 6 plays sound 1.
    vzSound* sound = sounds[static_cast<size_t>(nextIndex) % sounds.size()];
    // A variant still sounding from an earlier round is cut off before it moves to the new place.
    sound->Stop();
    sound->Set3DPosition(position);
    sound->Play(false);
    nextIndex = (nextIndex + 1) % kVariants;
}

std::vector<std::unique_ptr<vzSoundSet>>& ImpactSoundSets() {
    static std::vector<std::unique_ptr<vzSoundSet>> sets;
    return sets;
}

void MakeImpactSoundSets() {
    std::vector<std::unique_ptr<vzSoundSet>>& sets = ImpactSoundSets();
    // Clearing destroys the old sets with their sounds, so pointers obtained from ImpactSoundSet()
    // before this call must not be used afterwards.
    sets.clear();
    for (int32_t i = 0; i < kImpactSetCount; ++i)
        sets.push_back(std::make_unique<vzSoundSet>(WideFromNarrow(kImpactSetNames[i])));
}

vzSoundSet* ImpactSoundSet(int32_t index) {
    std::vector<std::unique_ptr<vzSoundSet>>& sets = ImpactSoundSets();
    // Before the first MakeImpactSoundSets() the list is empty, so every index gives null and
    // callers must check.
    return index >= 0 && index < static_cast<int32_t>(sets.size()) ? sets[index].get() : nullptr;
}

// -- Street-light pools -------------------------------------------------------------------------

vzLightDecal::~vzLightDecal() {
    // Only halos that really hold a particle are given back; entries attached without halos have
    // none.
    vzLampEffects& effects = LampEffects();
    for (Halo& halo : halos)
        if (halo.particle.particle != nullptr && effects.releaseHalo) effects.releaseHalo(halo.particle);
}

void vzLightDecal::Attach(vzAttachmentHost* host, bool withHalos) {
    object = host;
    if (host == nullptr) return;
    // The light joins the chain even when no halos are wanted or available, because its ground
    // pool is drawn through Render() as well.
    host->AddAttachment(this);
    vzLampEffects& effects = LampEffects();
    if (!withHalos || !effects.takeHalo) return;
    // The pose is read once, so the halos are placed where the object stands at this moment; the
    // object must have its final position before the call.
    const vzMatrix pose = host->AttachmentPose();
    for (Halo& halo : halos)
        halo.particle = effects.takeHalo(u"StreetHalo.VZT", halo.local.Transform(pose), ColourWhite);
}

void vzLightDecal::PlaceGroundPool(const vzVec3& point, const vzMatrix& orientation) {
    poolPresent = 1;
    if (object != nullptr) {
        vzBox& box = object->AttachmentBox();
        vzVec3 low = box.centre - box.halfExtents;
        const vzVec3 high = box.centre + box.halfExtents;
        // Only the lower edge moves: a box from y 0 to 100 becomes -100 to 100, with centre 0 and
        // half extent 100. Every further call lowers it by another kPoolDepth.
        low.y -= kPoolDepth;
        box.centre = (low + high) * 0.5f;
        box.halfExtents = (high - low) * 0.5f;
    }
    // The same square pool as a traffic lamp's: half side in [150, 225).
    const float s = (RandomRange(0.0f, 25.0f) + 50.0f) * 3.0f;
    // Corners and texture coordinates are matched by index: (-s, -s) takes (0, 0) and (s, s) takes
    // (1, 1), so changing one order means changing the other.
    const vzVec3 local[4] = {{-s, 0.0f, -s}, {-s, 0.0f, s}, {s, 0.0f, -s}, {s, 0.0f, s}};
    const vzVec2 uv[4] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};
    vzMatrix rotation = orientation;
    // The translation row is cleared so the matrix only turns the corners; their position comes
    // from the point, and would otherwise be added twice.
    rotation.m[3][0] = rotation.m[3][1] = rotation.m[3][2] = 0.0f;
    for (int32_t i = 0; i < 4; ++i) {
        pool.corners[i] = point + local[i].Transform(rotation);
        pool.uv[i] = uv[i];
    }
    // One decal type serves every street light's pool.
    if (LampEffects().poolType) pool.type = LampEffects().poolType(u"Lightmap.VZT");
}

// The parameter hides the member of the same name, which this call does not change.
bool vzLightDecal::PlaceOnGround(vzWorld& world, const vzVec3& lightPoint) {
    if (world.collisionGeometry == nullptr) return false;
    vzLightCallback sink;
    vzGeomRay ray(kGroundRayLength);
    // The local sink receives the hit as the ray's owner, and its held flag below tells whether
    // there was one.
    ray.owner = &sink;
    ray.SetCategoryBits(16);
    // This is the mesh's category bit, kMeshCategory; the two must change together for the ray to
    // find the ground.
    ray.SetCollideBits(1);
    ray.Set(lightPoint, vzVec3{0.0f, -1.0f, 0.0f});
    // Only the ray and the city mesh are tested, so an object standing under the lamp cannot catch
    // the pool.
    vzPhysicsWorld::TestPair(&world.physics, &ray, world.collisionGeometry);
    if (!sink.held) return false;
    vzMatrix frame;
    // The frame of the hit turns the pool to the surface it landed on, so it follows sloping
    // ground.
    sink.GetHitFrame(frame);
    PlaceGroundPool(sink.point, frame);
    return true;
}

void vzLightDecal::Render() {
    vzLampEffects& effects = LampEffects();
    // Hiding the light affects its halos only; the ground pool depends on poolPresent and keeps
    // being drawn.
    if (hidden == 0 && effects.showHalo)
        for (const Halo& halo : halos)
            if (halo.particle.particle != nullptr) effects.showHalo(halo.particle, ColourWhite);
    // RemoveGroundPool() only clears the flag, so corners and type remain; the type is still null
    // if no poolType was set when the pool was laid.
    if (poolPresent != 0 && pool.type != nullptr && effects.drawPool) effects.drawPool(pool);
}
