// vzWorld: construction, the fixed-step update, the visibility pre-pass and the render passes;
// the damage-scale table and vzLightCallback.
#include "game/world/world.h"
#include "game/world/path_graph.h"
#include "game/world/world_geometry.h"
#include "game/world/world_object.h"
#include "game/world/world_render.h"

#include <algorithm>

#include "engine/core/logger.h"
#include "engine/input/input.h"
#include "engine/main/engine.h"
#include "engine/render/camera.h"
#include "engine/render/skeleton.h"
#include "engine/render/texture.h"
#include "engine/render/video.h"
#include "game/world/game_mlp.h"

// Zero until a vzWorld is constructed, and the constructor writes the whole table again for each
// new world, so values changed elsewhere last only until then.
float DamageScale[kDamageClasses][kDamageKinds] = {};

float ScaleDamage(float amount, int32_t damageKind, int32_t targetClass) {
    // Both indexes are checked before the table is read, and an unknown class or kind leaves the
    // damage as it is. With the constructor's values, 80 of kind 0 against class 1 gives 80 x
    // 0.125 = 10, while 80 against class 7 stays 80.
    if (targetClass < 0 || targetClass >= kDamageClasses || damageKind < 0 || damageKind >= kDamageKinds) return amount;
    return amount * DamageScale[targetClass][damageKind];
}

float& StepAccumulator() {
    static float accumulator = 0.0f;
    return accumulator;
}

int32_t& StepRate() {
    static int32_t rate = 75;  // steps per second
    return rate;
}

bool& PhysicsPaused() {
    static bool paused = false;
    return paused;
}

namespace {
// -1 until a world has declared its variables. The ids are process-wide, so the world constructed
// last decides them.
int32_t g_worldVarId = -1;
int32_t g_viewVarId = -1;
int32_t g_projVarId = -1;
vzVisibleSet* g_currentSet = nullptr;
}  // namespace

int32_t WorldVarId() { return g_worldVarId; }
int32_t ViewVarId() { return g_viewVarId; }
int32_t ProjVarId() { return g_projVarId; }

vzVisibleSet*& CurrentVisibleSet() { return g_currentSet; }

// -- Visible sets -------------------------------------------------------------------------------

namespace {
std::vector<vzVisibleSet*>& LiveSets() {
    // The constructor of a set calls this, so the vector is complete before any static set is and,
    // destruction running in reverse, outlives it. The set's destructor can therefore still remove
    // itself at exit.
    static std::vector<vzVisibleSet*> sets;
    return sets;
}
}  // namespace

vzVisibleSet::vzVisibleSet() { LiveSets().push_back(this); }

vzVisibleSet::~vzVisibleSet() {
    std::erase(LiveSets(), this);
    if (g_currentSet == this) g_currentSet = nullptr;
}

const std::vector<vzVisibleSet*>& vzVisibleSet::All() { return LiveSets(); }

void vzVisibleSet::Forget(const vzWorldObject* object) {
    // Only the batch lists are searched; the two entity lists keep whatever they hold. A caller
    // that wants the object gone everywhere has to walk All().
    for (vzBatch& batch : batches)
        std::erase_if(batch.entries, [object](const vzBatchEntry& e) { return e.object == object; });
}

vzVisibleSet& DefaultVisibleSet() {
    static vzVisibleSet set;
    return set;
}

void ClearVisibleBatches() {
    if (g_currentSet == nullptr) return;
    for (vzBatch& batch : g_currentSet->batches) batch.entries.clear();
}

void AddBatchEntry(vzBatch& batch, vzWorldObject* object, int32_t part, float weight) {
    // The scan ends at the first entry of weight 1.0, so a duplicate behind it stays. With weights
    // 0.5 (A), 1.0 (B), 0.3 (C), adding A again replaces the first entry, but adding C again
    // leaves two entries for C. The break is needed because the erase invalidates the iterator.
    for (auto it = batch.entries.begin(); it != batch.entries.end() && it->weight != 1.0f; ++it)
        if (it->object == object && it->part == part) {
            batch.entries.erase(it);
            break;
        }
    batch.entries.push_back({object, part, weight});
}

// -- World --------------------------------------------------------------------------------------

vzWorld::vzWorld(vzVideo* video) : video_(video) {
    // Every target class starts with the same row: kinds 0 and 3 do an eighth of their damage, the
    // others all of it.
    for (auto& row : DamageScale) {
        row[0] = 0.125f;
        row[1] = 1.0f;
        row[2] = 1.0f;
        row[3] = 0.125f;
        row[4] = 1.0f;
    }
    physics.SetGravity(vzVec3{0.0f, kGravity, 0.0f});
    g_worldVarId = Declare(u"World", kShaderVarMatrix, true);
    g_viewVarId = Declare(u"View", kShaderVarMatrix, true);
    g_projVarId = Declare(u"Proj", kShaderVarMatrix, true);
    struct TextureVar {
        const char16_t* variable;
        const char16_t* file;
        bool isPrivate;
    };
    static constexpr TextureVar kTextures[4] = {{u"ShadowTex", u"Shadow.VZT", true},
                                                {u"DirtTex", u"Detail.VZT", true},
                                                {u"ShininessTex", u"Shiny.VZT", false},
                                                {u"RockTex", u"RockEffect.VZT", true}};
    // Each variable is declared even without a video driver, so its id exists for whoever inherits
    // the block; only the binding depends on a texture having been obtained.
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t id = Declare(kTextures[i].variable, kShaderVarTexture, kTextures[i].isPrivate);
        if (video != nullptr) textures_[i] = video->GetTexture(kTextures[i].file);
        if (textures_[i] != nullptr) SetTexture(id, textures_[i]);
    }
}

vzWorld::~vzWorld() {
    // mainSet is a member and is destroyed only after this body, so the pointer is dropped here,
    // before the teardown below starts.
    if (g_currentSet == &mainSet) g_currentSet = nullptr;
    // The geometry leaves the container (when it is in one) and clears both pointers.
    if (worldGeometry != nullptr) vzObject::Destroy(worldGeometry);
    worldGeometry = nullptr;
    // The impact sounds go while the audio device that made them still lives.
    ImpactSoundSets().clear();
    // The renderer goes before the physics world its bodies and spaces live in.
    if (renderer != nullptr) {
        // The member is cleared before the deletion, so nothing that runs during it can find a
        // half-destroyed renderer through the world.
        vzWorldRender* r = renderer;
        renderer = nullptr;
        if (r->scene != nullptr) r->scene->Remove(r);
        delete r;
    }
    for (vzTexture*& texture : textures_) SafeDelete(texture);
}

int32_t vzWorld::Update(vzCamera*, float frameTime) {
    float& accumulator = StepAccumulator();
    // The cap bounds the catching up after a long stall to about one second of steps, some 75 at
    // the default rate.
    accumulator += std::min(frameTime, 1.0f);
    const float h = 1.0f / static_cast<float>(std::max(StepRate(), 1));
    int32_t steps = 0;
    // Rounding leaves a few ulps after whole steps (1 s at 75 steps is not exact in floats);
    // such a rest is no time owed.
    constexpr float kRoundingRest = 1.0e-6f;
    // The last step may overshoot, and the negative rest is carried over as time already
    // simulated. At 75 steps (h = 0.01333), a 0.016 s frame runs two steps and leaves about
    // -0.0107; the next 0.016 s frame then needs only one.
    while (accumulator > kRoundingRest) {
        Step(h);
        accumulator -= h;
        ++steps;
    }
    if (worldGeometry != nullptr) worldGeometry->FlushImpulses();
    return steps;
}

void vzWorld::Step(float h) {
    vzEngine& engine = Engine();
    engine.Input(h);
    // Read before F11 is handled, so a toggle takes effect from the next step on.
    const bool paused = PhysicsPaused();
    bool singleStep = false;
    if (testMode && engine.input != nullptr) {
        if (engine.input->WasPressed(DIK_F11)) PhysicsPaused() = !PhysicsPaused();
        singleStep = engine.input->PressedWithRepeat(DIK_F12, 0.5f, 0.001f);
    }
    if (!paused || singleStep) {
        physics.Collide();
        // Dynamic objects hit during the pass take their bodies before the step moves them.
        if (renderer != nullptr) renderer->AttachPendingBodies();
        // The time scale stretches the physics step only; the update messages carry the plain h.
        physics.Step(h * physicsTimeScale);
        float payload = h;
        if (updateGroup != nullptr) updateGroup->Broadcast(msg::vzUpdate.id, &payload, sizeof(payload), 0);
    }
    // Sent while paused as well, so the final-update group keeps running when physics and the
    // update group stand still.
    float payload = h;
    if (finalUpdateGroup != nullptr) finalUpdateGroup->Broadcast(msg::vzFinalUpdate.id, &payload, sizeof(payload), 0);
    ++stepCount;
}

void vzWorld::VisibilityPrePass(vzCamera* camera, vzVisibleSet& set) {
    vzVisibleSet* previous = g_currentSet;
    // Has to come before ClearVisibleBatches, which works on the current set; Clear empties only
    // the entity lists.
    g_currentSet = &set;
    set.Clear();
    ClearVisibleBatches();
    grid.QueryVisible(camera, 1, 31, set);
    // The visible pool parts are streamed after the query that listed them, so this frame's
    // parts are the ones drawn.
    Renderer().StreamPoolParts();
    g_currentSet = previous;
}

void vzWorld::PrepareVisibleSet(vzVisibleSet& set) { Renderer().PrepareVisibleSet(set); }

vzWorldRender& vzWorld::Renderer() {
    if (renderer == nullptr) renderer = new vzWorldRender(this, video_);
    return *renderer;
}

vzSkyLighting vzWorld::CurrentLighting() const {
    if (sky == nullptr) return lighting;
    vzSkyLighting result;
    // The copy needs kLights to be no more than the three entries each light array holds.
    for (int32_t i = 0; i < vzSky::kLights; ++i) {
        result.staticLights[i] = sky->staticLights[i];
        result.dynamicLights[i] = sky->dynamicLights[i];
    }
    result.fogNear = sky->fog.nearDistance;
    result.fogFar = sky->fog.farDistance;
    result.fogColour = sky->fog.colour;
    result.fogIntensity = sky->fog.intensity;
    return result;
}

void vzWorld::SetFrameConstants() {
    if (worldGeometry != nullptr) worldGeometry->DrawDecalMarks(camera);
    vzGameMLP* game = GameModule();
    // The game's globals go along only for the world embedded in the game module; any other world
    // passes null.
    Renderer().SetShaderConstants(camera, CurrentLighting(),
                                  game != nullptr && &game->world == this ? &game->globals : nullptr);
}

void vzWorld::SetViewProjection(vzCamera* cam) {
    if (cam == nullptr) return;
    // The variables point at these two members, so the transposed matrices must outlive the call.
    // A null camera leaves the previous ones in force.
    cam->view.Transpose(viewMatrix_);
    cam->projection.Transpose(projMatrix_);
    SetMatrix(g_viewVarId, &viewMatrix_.m[0][0]);
    SetMatrix(g_projVarId, &projMatrix_.m[0][0]);
}

void vzWorld::RenderPasses(vzCamera* cam, int32_t first, int32_t count, vzVisibleSet& set) {
    for (int32_t pass = first; pass < first + count; ++pass) {
        // A fresh record for each pass keeps the style at 0 and starts the draw count anew. Passes
        // must stay within 0..31 for the shift: first 2 and count 3 give the masks 4, 8 and 16.
        vzRenderInfo info;
        info.camera = cam;
        info.pass = pass;
        info.mask = 1u << pass;
        RenderPass(info, set);
    }
}

void vzWorld::RenderPass(vzRenderInfo& info, vzVisibleSet& set) {
    // Put back at the end, so a pass run with another set from inside a render handler leaves the
    // outer pass its own.
    vzVisibleSet* previous = g_currentSet;
    g_currentSet = &set;
    SetViewProjection(info.camera);
    Renderer().RenderPass(info, set);
    // Entities may leave the lists while drawing: walk copies.
    const std::vector<vzObject*> visible = set.entities;
    for (vzObject* entity : visible) {
        if (entity == nullptr) {
            LogPrint("Invalid entity in scene");
            continue;
        }
        entity->HandleMessage(msg::vzRender.id, &info, sizeof(info), 0);
    }
    // An earlier handler may have taken an entity off the live list, so each one is looked up
    // there again before it is sent the message.
    const std::vector<vzObject*> always = grid.alwaysDrawn;
    for (vzObject* entity : always)
        if (std::find(grid.alwaysDrawn.begin(), grid.alwaysDrawn.end(), entity) != grid.alwaysDrawn.end())
            entity->HandleMessage(msg::vzRender.id, &info, sizeof(info), 0);
    g_currentSet = previous;
}

void vzWorld::DrawPathGraphs() {
    if (worldFlags[0] == 0) return;
    DrawPathGraph(video_, SecondPathGraph(), vzColour{1.0f, 0.0f, 0.0f, 1.0f});
    DrawPathGraph(video_, FirstPathGraph(), vzColour{1.0f, 1.0f, 1.0f, 1.0f});
}

// -- Light callback -----------------------------------------------------------------------------

vzLightCallback::vzLightCallback() { VZ_ON(msg::vzContact, OnContact); }

void vzLightCallback::OnContact(vzContactData* contact) {
    if (contact == nullptr) return;
    // The first contact is taken whatever its slope, later ones only when strictly steeper upward:
    // of normals with y 0.3, 0.9 and 0.9 the second is kept. Nothing here resets held, so a sink
    // used for another ray needs it cleared first.
    if (held && contact->normal.y <= normal.y) return;
    held = true;
    hitGeom = contact->other;
    depth = contact->depth;
    // Lifted 1.6 units off the surface along its normal: a hit at (0, 10, 0) on level ground gives
    // (0, 11.6, 0).
    point = contact->position + contact->normal * 1.6f;
    normal = contact->normal;
}

void vzLightCallback::GetHitFrame(vzMatrix& out) const {
    vzVec3 p1, p2;
    PlaneSpace(normal, p1, p2);
    // Orientation only, with the surface normal as the Y axis; the translation row stays zero and
    // the position is in point. It means something only once a contact is held, as both
    // perpendiculars derive from the normal.
    out = vzMatrix{};
    out.m[0][0] = -p2.x, out.m[0][1] = -p2.y, out.m[0][2] = -p2.z, out.m[0][3] = 0.0f;
    out.m[1][0] = normal.x, out.m[1][1] = normal.y, out.m[1][2] = normal.z, out.m[1][3] = 0.0f;
    out.m[2][0] = p1.x, out.m[2][1] = p1.y, out.m[2][2] = p1.z, out.m[2][3] = 0.0f;
    out.m[3][0] = 0.0f, out.m[3][1] = 0.0f, out.m[3][2] = 0.0f, out.m[3][3] = 1.0f;
}

vzWorld*& GameWorld() {
    static vzWorld* world = nullptr;
    return world;
}
