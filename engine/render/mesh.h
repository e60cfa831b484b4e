// Meshes: the drawable form of a ".VZM" model file, loaded once per model name and texture suffix
// and shared by every model instance (model_instance.h) that shows it.
//
// ".VZM" (little-endian; "int" int32, "string" an int32 count and one byte per character):
//   "VZ2", int unused, int kind 3, int version, int unused, string unused;
//   int G, G geometry blocks: int E, E x 8-byte vertex elements (no end marker), int V, int S,
//     S x {byte dynamic, int stride, stride x V bytes}, int I, I x int index;
//   int M, M materials: string effect, int n, n x {string name, int type,
//     type 1: string texture file; other types: int count, count bytes};
//   int P, P parts: [v >= 4: 6 floats box centre, half extents], [v >= 3: string name],
//     int B, B x {int geometry, int material (-1 none), int first vertex, int vertex count,
//     int first index, int index count};
//   int K, K nodes: string name, 3 floats position, 4 floats rotation (x, y, z, w),
//     3 floats third vector, int unused, string second name, int part, int unused;
//   int Q, Q points: string name, 3 floats position, 3 floats direction.
// Every count, index and range is checked against the file and the blocks before use; a file that
// breaks one is refused with a log line and leaves the mesh empty.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/string.h"
#include "engine/render/shader_vars.h"
#include "engine/render/video.h"

class vzShader;
class vzStream;

struct vzMaterialParam {
    vzString name;
    int32_t type = 0;
    std::vector<uint8_t> bytes;  // empty for texture parameters
};

struct vzMaterial {
    vzMaterial() = default;
    ~vzMaterial();
    vzMaterial(const vzMaterial&) = delete;
    vzMaterial& operator=(const vzMaterial&) = delete;

    vzString effectName;  // upper case, as stored
    std::vector<vzMaterialParam> params;
    std::vector<vzTexture*> textures;  // owned
    vzShader* shader = nullptr;  // owned; holds the parameters as variables
};

struct vzMeshBatch {
    int32_t geometry = 0;
    vzShader* shader = nullptr;  // the material's, or none
    int32_t firstIndex = 0;
    int32_t indexCount = 0;
    int32_t firstVertex = 0;
    int32_t vertexCount = 0;
    uint32_t passMask = 0xFFFFFFFFu;
};

struct vzMeshPart {
    vzBox box;  // in its own space; zero when the file has none
    std::vector<vzMeshBatch> batches;
    uint32_t passMask = 0xFFFFFFFFu;
};

// A node places a part; its variable block is the parent of that part's shaders while it draws.
class vzMeshNode : public vzShaderVars {
public:
    vzMeshNode() = default;
    // Copies the node's fields; the copy starts with an empty variable block.
    vzMeshNode(const vzMeshNode& other);
    vzMeshNode& operator=(const vzMeshNode&) = delete;

    vzString name;
    vzVec3 position;
    vzQuat rotation;
    vzVec3 thirdVector;  // kept, not used for drawing
    vzString secondName;
    vzVec3 extra;  // zero after loading
    vzBox worldBox;  // this part's box moved by rotation and position
    int32_t partIndex = 0;
    bool hidden = false;
    bool relative = true;  // taken relative to the matrix the instance is drawn with
};

struct vzMeshPoint {
    vzString name;
    vzVec3 position;
    vzVec3 direction;
};

// One geometry block: declaration, one vertex buffer per stream, the index buffer.
struct vzMeshBuffers {
    vzMeshBuffers() = default;
    virtual ~vzMeshBuffers();
    vzMeshBuffers(const vzMeshBuffers&) = delete;
    vzMeshBuffers& operator=(const vzMeshBuffers&) = delete;

    vzVertexDeclaration* declaration = nullptr;
    std::vector<vzVertexBuffer*> streams;  // null when the device made none
    vzIndexBuffer* indices = nullptr;
    int32_t vertexCount = 0;
    int32_t indexCount = 0;
};

class vzMesh {
public:
    explicit vzMesh(vzVideo* video);
    virtual ~vzMesh();
    vzMesh(const vzMesh&) = delete;
    vzMesh& operator=(const vzMesh&) = delete;

    // Reads the file (a name the model set resolved) with the texture suffix. Never fails: a bad
    // file logs a line and leaves the mesh without content.
    void Load(const vzString& fileName, const vzString& suffix);
    bool IsEmpty() const { return geometry.empty() && parts.empty() && nodes.empty() && points.empty(); }

    int32_t refCount = 0;
    vzVideo* video = nullptr;
    vzString name;  // resolved file name followed by the suffix: the cache key
    std::vector<std::unique_ptr<vzMaterial>> materials;
    std::vector<vzMeshPart> parts;
    std::vector<vzMeshNode> nodes;
    std::vector<vzMeshPoint> points;
    std::vector<std::unique_ptr<vzMeshBuffers>> geometry;

protected:
    // The skinned loader (skinned_mesh.h) reads the same layout with its own geometry blocks and
    // effect names, and the older node orders.
    void LoadFile(const vzString& fileName, const vzString& suffix, bool skinned);
    bool Parse(vzStream& s, const vzString& fileName, const vzString& suffix, bool skinned);
    virtual bool ReadGeometry(vzStream& s, int32_t version);
    // Reads the index list of the block (every index below its vertex count) into its buffer.
    bool ReadIndices(vzStream& s, vzMeshBuffers& block);
    // The effect a material's shader object is made for, from the name as stored.
    virtual vzString EffectFor(const vzString& storedName) const { return storedName; }
    bool ReadMaterial(vzStream& s, vzMaterial& material, const vzString& suffix);
    bool ReadBatches(vzStream& s, vzMeshPart& part);
    bool ReadNodeFields(vzStream& s, vzMeshNode& node);
    void Clear();
};

// The video driver meshes are loaded with: the engine's, set when it makes its driver.
void SetMeshVideo(vzVideo* video);
vzVideo* MeshVideo();

// The mesh cache: meshes in order of loading, found by name (exact comparison).
std::vector<vzMesh*>& MeshCache();
vzMesh* FindCachedMesh(const std::vector<vzMesh*>& cache, const vzString& name);
// Removes the first entry that is the mesh.
void RemoveCachedMesh(std::vector<vzMesh*>& cache, const vzMesh* mesh);

// A texture suffix picks a skin and is pasted into file names: only letters, digits, '_', '-'
// and single backslashes between folder names are accepted (the empty suffix included).
bool IsValidTextureSuffix(const vzString& suffix);

// Reads that fail, rather than give zeros, when the file ends: an int; a narrow string whose count
// fits what is left.
bool ReadMeshInt(vzStream& s, int32_t& value);
bool ReadMeshString(vzStream& s, vzString& out);

// Byte size of a Direct3D 9 declaration type (0 for unknown types).
int32_t VertexElementTypeSize(uint8_t type);
