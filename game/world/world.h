// vzWorld: the static city of the running game, embedded in the game module. It owns the physics
// world, the visibility grid, the static-world renderer, the collision geometry and the mission
// helpers, is the root block of the shader variables every drawable object inherits ("World",
// "View", "Proj" and the world textures), runs the fixed-step simulation and renders the 32
// passes. The damage-scale table and vzLightCallback (the contact sink of downward ray casts)
// live here too.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/core/file_sources.h"
#include "engine/core/stream.h"
#include "engine/core/string.h"
#include "engine/physics/physics_messages.h"
#include "engine/physics/physics_world.h"
#include "engine/render/shader_vars.h"
#include "game/world/game_names.h"
#include "game/world/sky.h"
#include "game/world/visibility_grid.h"
#include "game/world/world_file.h"

class vzCamera;
class vzGeom;
class vzShader;
class vzTexture;
class vzVideo;
class vzLightDecal;
class vzWorldGeometry;

// The vzRender payload: which camera and pass is being drawn.
struct vzRenderInfo {
    vzCamera* camera = nullptr;
    int32_t pass = 0;  // 0..31
    uint32_t mask = 0;  // 1 << pass
    uint32_t style = 0;  // shader style selector; 0 in the world's own passes
    int32_t drawCount = 0;  // the static-world renderer counts its batches here
};

// A named point of the world file (with a second point giving a direction).
struct vzMissionHelper {
    vzString name;
    vzVec3 point;
    vzVec3 second;
};

class vzWorldObject;
class vzWorldRender;

// One visible part of a world object in its material's batch list.
struct vzBatchEntry {
    vzWorldObject* object = nullptr;
    int32_t part = 0;
    float weight = 1.0f;
};

// The mesh parts of one material visible this frame, and where the pool parts among them were
// streamed into the renderer's rings (ranges relative to the rings' bases).
struct vzBatch {
    vzShader* shader = nullptr;  // the material's
    std::vector<vzBatchEntry> entries;
    int32_t firstIndex = 0;
    int32_t indexCount = 0;
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
};

// Appends the entry, first removing an earlier entry of the same object and part that stands
// before the first entry of weight 1.0.
void AddBatchEntry(vzBatch& batch, vzWorldObject* object, int32_t part, float weight);

// The result of one camera's visibility pre-pass: the entities to draw and the static world's
// batch lists, one per material. Every set is known to the process, so that a world object that
// goes away leaves no entry behind.
class vzVisibleSet {
public:
    vzVisibleSet();
    ~vzVisibleSet();
    vzVisibleSet(const vzVisibleSet&) = delete;
    vzVisibleSet& operator=(const vzVisibleSet&) = delete;

    void Clear() {
        visibleEntities.clear();
        entities.clear();
    }
    // Drops every batch entry of the object.
    void Forget(const vzWorldObject* object);

    // The first list: every visible entity, also those drawn through the static world's batches
    // without a vzRender of their own (filled by the visibility grid).
    std::vector<vzObject*> visibleEntities;
    // The second list: the visible entities the render passes send vzRender to.
    std::vector<vzObject*> entities;
    // The static world's batch lists, one per material.
    std::vector<vzBatch> batches;
    // The grid block of the last query (-1: none yet).
    int32_t lastBlock = -1;

    // Every set alive, in construction order.
    static const std::vector<vzVisibleSet*>& All();
};

// The set that drawing uses at the moment.
vzVisibleSet*& CurrentVisibleSet();
// The set that serves while no pre-pass runs (current after the materials are loaded).
vzVisibleSet& DefaultVisibleSet();
// Empties the entry list of every batch of the current set.
void ClearVisibleBatches();

// What the static world's constants take from the sky: three lights for the static world,
// three for dynamic objects, and the distance fog.
struct vzSkyLighting {
    vzLightRecord staticLights[3];
    vzLightRecord dynamicLights[3];
    float fogNear = 0.0f;
    float fogFar = 1000000.0f;
    vzColour fogColour{1.0f, 1.0f, 1.0f, 1.0f};
    float fogIntensity = 1.0f;
};

// The damage-scale table: 3 target classes (1 people, 2 vehicles) by 5 damage kinds.
constexpr int32_t kDamageClasses = 3;
constexpr int32_t kDamageKinds = 5;
extern float DamageScale[kDamageClasses][kDamageKinds];
// amount x DamageScale[target class][damage kind]; indexes outside the table scale by 1.
float ScaleDamage(float amount, int32_t damageKind, int32_t targetClass);

// The fixed-step state shared by the whole process: the accumulator (never reset), the step
// rate ("SETSTEPSIZE") and the physics pause (F11 in a test start).
float& StepAccumulator();
int32_t& StepRate();
bool& PhysicsPaused();

// The ids of the world's matrix variables, shared by every drawer.
int32_t WorldVarId();
int32_t ViewVarId();
int32_t ProjVarId();

// Keys of the test start's physics pause and single step.

class vzWorld : public vzShaderVars {
public:
    // The world's gravity: 9.81 m/s^2 in the game's units (15 units to the metre).
    static constexpr float kGravity = -147.15f;

    // Declares the world's variables and fetches their textures through the video driver (none
    // without one).
    explicit vzWorld(vzVideo* video);
    ~vzWorld() override;

    // The fixed-step update: min(t, 1) into the accumulator, then steps of 1 / rate while the
    // accumulator is above 0. Returns the number of steps run. The camera is not used.
    int32_t Update(vzCamera* camera, float frameTime);
    // One simulation step of length h.
    void Step(float h);

    void VisibilityPrePass(vzCamera* camera, vzVisibleSet& set);
    // Sizes the set's batch list to the static world's materials, each batch empty.
    void PrepareVisibleSet(vzVisibleSet& set);
    void SetFrameConstants();
    void RenderPasses(vzCamera* camera, int32_t first, int32_t count, vzVisibleSet& set);
    void RenderPass(vzRenderInfo& info, vzVisibleSet& set);
    // "View" and "Proj" from the camera, transposed.
    void SetViewProjection(vzCamera* camera);
    // The path graphs' debug lines while the path display switch is on.
    void DrawPathGraphs();
    // The video driver the world was made with (null without one).
    vzVideo* Video() const { return video_; }

    // The nine loading steps, in the order the game module runs them, all on one stream. Each
    // returns its progress (1.0: done) and counts its calls in counter. A damaged file logs one
    // line and leaves an empty world; the remaining steps then finish at once.
    float LoadHeader(int32_t& counter);
    float LoadCollision(int32_t& counter);
    float LoadPaths(int32_t& counter);
    float LoadRenderGeometry(int32_t& counter);
    float LoadMaterials(int32_t& counter);
    float LoadWorldMeshes(int32_t& counter);
    float LoadStaticObjects(int32_t& counter);
    float LoadDynamicObjects(int32_t& counter);
    float LoadHelpers(int32_t& counter);
    // The world's name with ".VZV" in place of its last four characters.
    vzString VisibilityFileName() const;

    vzCamera* camera = nullptr;  // not owned; the game entity sets it
    vzString name;
    vzVec3 boundsCentre;
    vzVec3 boundsExtents;
    float physicsTimeScale = 1.0f;
    vzOcclusionGrid grid;
    vzPhysicsWorld physics;
    vzVisibleSet mainSet;
    // The city's collision geometry, made by the first loading step; the world deletes it (it
    // clears both pointers when something else deletes it first).
    vzWorldGeometry* worldGeometry = nullptr;
    // The mesh rays and probes test against: the world geometry once loaded.
    vzGeom* collisionGeometry = nullptr;
    vzArray<vzMissionHelper> missionHelpers;
    vzStreamPtr loadStream;
    // The world file's records as the steps read them (the render sections' records belong to
    // the renderer; the collision geometry copies the collision section into its mesh).
    vzWorldFileData file;
    // The lights and fog of the static world's constants while no sky is set.
    vzSkyLighting lighting;
    // The sky's lights and fog when a sky is set, else lighting.
    vzSkyLighting CurrentLighting() const;
    // Set when a step found the file damaged: the world is left empty.
    bool loadFailed = false;
    uint8_t worldFlags[4] = {};  // [0]: path display switch
    vzSky* sky = nullptr;  // not owned

    // The groups the steps broadcast through (the game module's).
    vzMessageGroup* updateGroup = nullptr;
    vzMessageGroup* finalUpdateGroup = nullptr;
    // A "-TEST" start: F11 and F12 drive the physics pause.
    bool testMode = false;
    // Steps run since construction.
    int64_t stepCount = 0;

    // The static world renderer (made on first use; it may join the game's container, which
    // then deletes it with the game).
    vzWorldRender& Renderer();
    vzWorldRender* renderer = nullptr;

private:
    // Logs the damaged file once, empties what was read and closes the stream.
    void FailLoad();
    // A dynamic object of step 8 from its record: box geom, impact set, light or lamp.
    void MakeDynamicObject(const vzWorldObjectRecord& record, vzScene* scene);
    // The physics space over the world bounds and the collision mesh built from the file's
    // section; once a load.
    void BuildCollision();
    bool collisionBuilt_ = false;
    // The collision mesh (built first when it is not yet) and its safety plane in the physics
    // space and the geometry in the game's container; once a load, also when the file is missing
    // or damaged.
    void FinishCollision();
    bool collisionReady_ = false;
    // The space and the renderer join the physics world and the game's scene (the end of the
    // dynamic-object step, whatever the file held).
    void JoinDynamicObjects(vzScene* scene);
    // The street lights made by the dynamic-object step, for its neighbour count at the end.
    struct StreetLight {
        vzWorldObject* object = nullptr;
        vzLightDecal* light = nullptr;
    };
    std::vector<StreetLight> streetLights_;
    // Traffic-light groups of a world outside a game (no container to hold them).
    std::vector<std::unique_ptr<vzObject>> ownedGroups_;
    // The stream the steps read, or null when the file is closed (bad header or damage).
    vzStream* LoadStream() { return loadFailed ? nullptr : loadStream.get(); }
    // Counts of the sliced sections, read by their step's first call.
    int32_t sectionCount_ = 0;

    vzVideo* video_ = nullptr;  // not owned
    vzTexture* textures_[4] = {};
    // What "View" and "Proj" point at.
    vzMatrix viewMatrix_;
    vzMatrix projMatrix_;
};

// The contact sink of a downward ray cast: keeps the most upward-facing contact.
class vzLightCallback : public vzObject {
    VZ_CLASS(vzLightCallback, vzObject, names::vzLightCallback)
public:
    vzLightCallback();
    void OnContact(vzContactData* contact);
    // Rows: -second perpendicular, normal, first perpendicular, (0, 0, 0, 1).
    void GetHitFrame(vzMatrix& out) const;

    vzGeom* hitGeom = nullptr;
    float depth = 0.0f;
    vzVec3 point;
    vzVec3 normal;
    bool held = false;
};

// The world embedded in the game module; null while there is no game module.
vzWorld*& GameWorld();

// The level's fixed pedestrians are placed through PedestrianPlacer() (game_links.h); unset, a
// level has none.
