// Model instances over shared meshes: their node copies, updates and draws.
#include "engine/render/model_instance.h"

#include "engine/core/logger.h"
#include "engine/core/resource_set.h"
#include "engine/render/shader.h"
#include "engine/render/video.h"

// Lets many placed models share one loaded mesh. The constructor finds the mesh in the cache or
// loads it, and Bind copies its nodes and points so each instance can hide or move them alone.
// Update gathers which passes a style draws, and Draw places each visible node and submits its
// batches. At draw time variable lookups run from shader to node to instance, where the world
// matrix is set. Release undoes the binding and deletes the mesh with its last user.
const vzMatrix& IdentityWorld() {
    static const vzMatrix identity;
    return identity;
}

// A refused suffix is replaced by the empty one, so the model still loads, with its default
// textures.
vzString vzModelInstance::CheckedSuffix(const vzString& suffix) {
    if (IsValidTextureSuffix(suffix)) return suffix;
    LogPrintLevel1("Texture suffix %s refused: only letters, digits, '_', '-' and single backslashes", suffix);
    return vzString();
}

vzModelInstance::vzModelInstance(const vzString& modelName, const vzString& suffix) {
    const vzString skin = CheckedSuffix(suffix);
    const vzString resolved = ModelResources().Find(modelName, true);
    vzMesh* found = nullptr;
    // An unknown model gets an empty mesh of its own, which Release deletes with this instance.
    if (resolved.empty()) {
        found = new vzMesh(MeshVideo());  // not cached
    } else {
        std::vector<vzMesh*>& cache = MeshCache();
        found = FindCachedMesh(cache, resolved + skin);
        if (!found) {
            found = new vzMesh(MeshVideo());
            found->Load(resolved, skin);
            // Cached even when loading failed, so later instances of a bad file share the empty
            // mesh instead of reading it again.
            cache.push_back(found);
        }
    }
    Bind(found);
}

vzModelInstance::~vzModelInstance() { Release(MeshCache()); }

// Expects no mesh to be bound yet, since it raises the new count without lowering an old one.
void vzModelInstance::Bind(vzMesh* bound) {
    worldId = Declare(u"World", kShaderVarMatrix, false);
    mesh = bound;
    ++mesh->refCount;
    nodes.clear();
    nodes.reserve(mesh->nodes.size());
    for (const vzMeshNode& node : mesh->nodes) nodes.emplace_back(node);
    points = mesh->points;

    // Start inside out so the first node box replaces both corners. Boxes spanning -1 to 1 and 3
    // to 5 on an axis give centre 2 and half extent 3.
    vzVec3 low{1e8f, 1e8f, 1e8f};
    vzVec3 high{-1e8f, -1e8f, -1e8f};
    for (vzMeshNode& node : nodes) {
        node.SetParent(this);
        const vzVec3 a = node.worldBox.centre - node.worldBox.halfExtents;
        const vzVec3 b = node.worldBox.centre + node.worldBox.halfExtents;
        low = {MinFloat(low.x, a.x), MinFloat(low.y, a.y), MinFloat(low.z, a.z)};
        high = {MaxFloat(high.x, b.x), MaxFloat(high.y, b.y), MaxFloat(high.z, b.z)};
    }
    box.centre = (low + high) * 0.5f;
    box.halfExtents = high - box.centre;
    // Gives the masks and the current style valid values before the first draw.
    Update(0);
}

void vzModelInstance::Release(std::vector<vzMesh*>& cache) {
    if (!mesh) return;
    --mesh->refCount;
    for (const vzMeshNode& node : nodes) {
        // Draw leaves the shared shaders pointing at this instance's nodes. They may outlive it,
        // so the links are cut before the nodes are cleared and before the mesh is deleted.
        for (const vzMeshBatch& batch : mesh->parts[static_cast<size_t>(node.partIndex)].batches)
            if (batch.shader) batch.shader->SetParent(nullptr);
    }
    if (mesh->refCount <= 0) {
        RemoveCachedMesh(cache, mesh);
        delete mesh;
    }
    mesh = nullptr;
    points.clear();
    nodes.clear();
}

// Masks are combined upwards: batches with 0x1 and 0x4 give their part 0x5, and the parts give the
// instance's mask. A batch without a shader adds nothing.
uint32_t vzModelInstance::Update(uint32_t style) {
    passMask = 0;
    for (const vzMeshNode& node : nodes) {
        vzMeshPart& part = mesh->parts[static_cast<size_t>(node.partIndex)];
        part.passMask = 0;
        for (vzMeshBatch& batch : part.batches) {
            batch.passMask = batch.shader ? batch.shader->GetPassMask(static_cast<int32_t>(style)) : 0;
            part.passMask |= batch.passMask;
        }
        passMask |= part.passMask;
    }
    styleId = style;
    return passMask;
}

void vzModelInstance::Render(const vzMatrix* matrices, int32_t pass, uint32_t style) { Draw(matrices, pass, style); }

void vzModelInstance::Draw(const vzMatrix* matrices, int32_t pass, uint32_t style) {
    if (style != styleId) Update(style);
    // Masking keeps the shift within 32 bits.
    const uint32_t bit = 1u << (pass & 31);
    if ((passMask & bit) == 0 || !mesh->video) return;
    vzVideo& video = *mesh->video;
    const vzMatrix& world = matrices ? *matrices : IdentityWorld();
    for (vzMeshNode& node : nodes) {
        if (node.hidden) continue;
        const vzMeshPart& part = mesh->parts[static_cast<size_t>(node.partIndex)];
        if ((part.passMask & bit) == 0) continue;
        vzMatrix m;
        m.FromQuatAndPosition(node.rotation, node.position);
        // Other nodes use their own rotation and position as the whole placement and ignore the
        // matrix passed in.
        if (node.relative) m.MultiplyBy(world);
        m.Transpose(worldValue_);
        // One variable on the instance serves all its nodes, so it must be set again before each
        // node's batches.
        SetMatrix(worldId, worldValue_.m[0]);
        for (const vzMeshBatch& batch : part.batches) {
            if (!batch.shader || (batch.shader->GetPassMask(static_cast<int32_t>(style)) & bit) == 0) continue;
            const vzMeshBuffers& block = *mesh->geometry[static_cast<size_t>(batch.geometry)];
            for (size_t s = 0; s < block.streams.size(); ++s)
                video.SetStreamSource(static_cast<int32_t>(s), block.streams[s]);
            video.SetIndices(block.indices);
            video.SetVertexDeclaration(block.declaration);
            // The shader is shared between instances and may still point at another one's node, so
            // it is linked again before it is set.
            batch.shader->SetParent(&node);
            video.SetShader(batch.shader, pass, style);
            video.DrawIndexed(batch.firstIndex, batch.indexCount, batch.firstVertex, batch.vertexCount, 4);
        }
    }
}
