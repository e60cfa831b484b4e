// vzOcclusionGrid: the city's visibility grid. The horizontal plane of the world is split into
// blocks; each block lists the world entities that can be seen from anywhere in it and the
// first traffic graph's nodes at middle distance seen from it. At run time the camera's block is
// tested, plus the entities that move about (the tested list) and, when the level was loaded
// without a visibility file, every registered compile entity.
//
// The grid listens to the game's object container: an entity that answers vzOcclusionData is an
// occluder whose visibility is precomputed (the loader registers it with AddCompileEntity), one
// that answers vzVisTest joins the tested list, one that only answers vzRender the always-drawn
// list. Destroyed entities leave every list, the blocks' lists included.
//
// The lists are stored in "Maps\World.VZV" (versions 0..3 are read, 3 is written):
//   "VZ2"; int version; (v >= 1) int split count, centre and half extents (6 floats);
//   (v >= 2) int base id; int block count B; B x {centre, half extents (6 floats); int E; E x int
//   object id; (v >= 3) int N; N x int node index}.
// Ids resolve as id + (current base id - file base id); ids without an object are dropped. A file
// whose block count differs from the grid's (the world changed after compiling) is kept: block
// indexes past its count are no block.
//
// "VISCOMPILE" (test starts) renders the city from four points of each block with occlusion
// queries and writes "Maps\PreFuckWorld.VZV" (unmerged) and "Maps\World.VZV" (each block merged
// with its eight neighbours). Without a video driver the compile lists every occluder within
// VIEWDISTANCE of a block that has ground under it.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/scene.h"
#include "engine/core/string.h"
#include "game/world/game_names.h"

class vzCamera;
class vzVideo;
class vzVisibleSet;
class vzWorld;
struct vzContactData;

// The vzVisTest payload: asked of an entity whether the camera sees it in the passes.
struct vzVisTestInfo {
    vzCamera* camera = nullptr;
    int32_t firstPass = 0;
    int32_t lastPass = 0;
    uint8_t visible = 0;  // set by the entity
    uint8_t renderCall = 1;  // cleared by an entity drawn without a vzRender of its own
    uint8_t padding[2] = {};
    int32_t noWater = 0;
};

// The vzOcclusionData payload: an occluder's box in its own frame, its world matrix and range
// factor. An entity that does not answer is no occluder.
struct vzOcclusionDataInfo {
    vzVec3 centre;
    vzVec3 halfExtents;
    vzMatrix world;
    float range = 0.0f;
};

// The vzOcclusionRender payload: draw the occluder's shape for the compiler.
struct vzOcclusionRenderInfo {
    vzCamera* camera = nullptr;
    int32_t pass = 0;  // 0 depth pass, 1 query pass
    uint32_t mask = 0;  // 1 << pass
};

// The contact sink of the compiler's ground probe: notes a hit and drops the contact.
class vzCollisionCallback : public vzObject {
    VZ_CLASS(vzCollisionCallback, vzObject, names::vzCollisionCallback)
public:
    vzCollisionCallback();
    void OnContact(vzContactData* contact);

    uint8_t hit = 0;
};

struct vzGridBlock {
    vzVec3 centre;
    vzVec3 halfExtents;
    std::vector<vzObject*> entities;
    std::vector<int32_t> nodes;  // indices into the first traffic graph
};

// The grid's settings (console settings "SPLITCOUNT", "VIEWDISTANCE", "OFFSETSCALE"; process-wide).
int32_t& GridSplitCount();  // blocks along the shorter horizontal side; 80
float& GridViewDistance();  // far clip of the compiler's views; 10000
float& GridOffsetScale();  // how far toward the corners the views stand; 0.8

// Whether the level's visibility file exists: -1 not known yet (tested on the first world load
// of the process and remembered), 0 no, 1 yes.
int32_t& VisibilityFileState();

class vzOcclusionGrid : public vzSceneListener {
public:
    // The base id before any object registers.
    static constexpr int32_t kInitialBaseId = 10000000;
    // The grid's blocks are 160 high around y = 75.
    static constexpr float kBlockCentreY = 75.0f;
    static constexpr float kBlockHalfHeight = 80.0f;
    // The compiler's views: field of view (degrees), render-target size.
    static constexpr float kCompileFov = 100.0f;
    static constexpr int32_t kCompileTargetSize = 512;
    // The compiler's node queries: first-graph nodes between 1000 and 4000 units from the eye.
    static constexpr float kNodeNearSq = 1000000.0f;
    static constexpr float kNodeFarSq = 16000000.0f;

    // The container that the grid listens to outlives it or forgets it first (the game module
    // deletes its container before the world).
    vzOcclusionGrid() = default;
    vzOcclusionGrid(const vzOcclusionGrid&) = delete;
    vzOcclusionGrid& operator=(const vzOcclusionGrid&) = delete;

    void OnAdded(vzObject* object) override;
    void OnRemoved(vzObject* object) override;
    void OnDestroyed(vzObject* object) override;
    void OnClear() override;

    // Appends the entity and lowers the base id to its id when smaller.
    void AddCompileEntity(vzObject* entity);
    void AddTestedEntity(vzObject* entity);
    // Appends the entity to a block's list (once).
    void ListInBlock(int32_t index, vzObject* entity);
    void RemoveTestedEntity(vzObject* entity);

    // The blocks over the bounds (centre, half extents) with the SPLITCOUNT setting. In a test
    // start, the first build adds the settings and "VISCOMPILE" to the game module.
    void BuildGrid(const vzVec3& centre, const vzVec3& halfExtents);
    void SetBounds(const vzVec3& centre, const vzVec3& halfExtents);
    // Reads a visibility file; a missing, short or damaged one leaves the grid as it was.
    bool Load(const vzString& fileName);
    // Writes the grid (version 3); with merge, each block first takes its neighbours' entities.
    bool Save(const vzString& fileName, bool merge);
    // The file's bytes as Save writes them.
    std::vector<uint8_t> SaveBytes(bool merge);
    // Each block's entity list becomes the union of its own and its eight neighbours' lists.
    void Merge();

    // The block the eye is in by the current bounds and split count, or -1 (outside the grid, or
    // past the blocks a file gave).
    int32_t BlockAt(const vzVec3& eye) const;
    // Fills the set's two lists with what the camera sees in the passes.
    void QueryVisible(vzCamera* camera, int32_t firstPass, int32_t lastPass, vzVisibleSet& set);

    // "VISCOMPILE": rebuilds the grid and fills every block. With a video driver the lists come
    // from occlusion queries; without one every occluder in range of a block with ground is
    // listed.
    void Compile(vzWorld& world, vzVideo* video);
    // The twelve edges of each block in view: red when its list is empty, else white.
    void DrawBlocks(vzVideo* video, vzCamera* camera);

    std::vector<vzGridBlock> blocks;
    std::vector<vzObject*> compileEntities;
    std::vector<vzObject*> tested;
    std::vector<vzObject*> alwaysDrawn;
    vzVec3 centre;
    vzVec3 halfExtents;
    int32_t splitCount = 80;
    int32_t baseId = kInitialBaseId;

private:
    // n blocks along x and m along z for the bounds and split count (0 when they make none).
    void Dimensions(int32_t& n, int32_t& m) const;
    void AddSettings();
    void Forget(vzObject* object);
    // The lists without occlusion queries (see Compile).
    void CompileWithoutDevice(vzWorld& world);
    void CompileBlock(vzWorld& world, vzVideo* video, int32_t index);

    bool settingsAdded_ = false;
    // Every entity the grid put into a block or the compile list itself, so that a removal from
    // the container finds the lists to clean without asking every block.
    std::unordered_set<vzObject*> listed_;
};
