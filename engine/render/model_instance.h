// Model instances: what game objects hold to show a model. An instance binds one shared mesh
// (mesh.h), keeps its own copies of the mesh's nodes (to hide or move them for itself alone) and
// points, its own "World" variable, the set of render passes it draws in and its bounding box.
// Its variable block is the parent of its nodes' blocks; the owner sets its parent (for example
// the world's variables).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/string.h"
#include "engine/render/mesh.h"
#include "engine/render/shader_vars.h"

class vzModelInstance : public vzShaderVars {
public:
    // Finds the mesh of the model name (through the model set) and suffix in the mesh cache or
    // loads it. Never fails: an unknown model gives an instance of an empty mesh that draws
    // nothing. A suffix of other than plain name characters is refused (logged) and the default
    // skin is used.
    vzModelInstance(const vzString& modelName, const vzString& suffix);
    // Releases the mesh; the last instance of a mesh destroys it.
    ~vzModelInstance() override;

    // What the skeleton calls (skeleton.h): a plain instance draws with matrices[0] as its world
    // matrix; a skinned instance takes the bone matrices.
    virtual void Render(const vzMatrix* matrices, int32_t pass, uint32_t styleId);
    virtual void Draw(const vzMatrix* matrices, int32_t pass, uint32_t styleId);
    // The mask of the passes the instance draws in for the style (0: each shader's current one).
    // The masks of the shared mesh's parts and batches are rewritten.
    virtual uint32_t Update(uint32_t styleId);

    void Draw(const vzMatrix& world, int32_t pass, uint32_t styleId) { Draw(&world, pass, styleId); }

    vzMesh* mesh = nullptr;
    int32_t worldId = -1;  // the instance's "World" variable
    std::vector<vzMeshNode> nodes;
    std::vector<vzMeshPoint> points;
    uint32_t passMask = 0;
    uint32_t styleId = 0;  // of the last Update
    vzBox box;  // covers the nodes' world boxes, in the model's own space
    bool softwareSkinned = false;

protected:
    struct NoMesh {};
    // For derived instances that find their mesh themselves.
    explicit vzModelInstance(NoMesh) {}
    void Bind(vzMesh* bound);
    // Clears the batch shaders' parents, releases the mesh and destroys it at its last release.
    void Release(std::vector<vzMesh*>& cache);
    // The valid suffix, or the empty one (logged).
    static vzString CheckedSuffix(const vzString& suffix);

    vzMatrix worldValue_;  // what "World" points at
};

// The identity matrix set as "World" for geometry that is already in world space.
const vzMatrix& IdentityWorld();
