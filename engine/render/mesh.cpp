// Reading ".VZM" model files into meshes and drawing their parts.
#include "engine/render/mesh.h"

#include <algorithm>

#include "engine/core/file_sources.h"
#include "engine/core/logger.h"
#include "engine/core/resource_set.h"
#include "engine/core/stream.h"
#include "engine/render/shader.h"
#include "engine/render/render_file_io.h"

namespace {

// Turns a model file into the materials, geometry blocks, parts, nodes and points of a mesh, and
// keeps the process-wide list of cached meshes. LoadFile checks the signature and hands the stream
// to Parse, which reads the sections strictly in file order, because batches are checked against
// the geometry and materials before them and nodes against the parts. A read refused inside Parse
// travels up as false, and LoadFile then clears the mesh. Without a video driver the same bytes
// are read and checked, but no buffers, shaders or textures are made.
constexpr int32_t kMeshKind = 3;
constexpr int32_t kMaxElements = 64;  // a Direct3D 9 declaration holds at most 64 elements
constexpr int32_t kMaxStride = 4096;

// A mesh keeps the driver pointer it was constructed with, so changing this later does not reach
// meshes that already exist.
vzVideo* g_meshVideo = nullptr;

// n records of at least minBytes each still fit in the stream.
bool Fits(vzStream& s, int32_t n, int64_t minBytes) { return n >= 0 && int64_t{n} * minBytes <= s.Remaining(); }

}  // namespace

// On failure neither the value nor the stream position changes.
bool ReadMeshInt(vzStream& s, int32_t& value) {
    if (s.Remaining() < 4) return false;
    value = s.ReadInt();
    return true;
}

bool ReadMeshString(vzStream& s, vzString& out) {
    if (s.Remaining() < 4) return false;
    const int32_t n = s.ReadInt();
    if (n < 0 || n > s.Remaining()) return false;
    // Step back over the count, since ReadString reads it again itself. The check before this is
    // what refuses, say, a count of 5 with only 3 bytes left.
    s.Seek(-4, 1);
    out = s.ReadString();
    return true;
}

void SetMeshVideo(vzVideo* video) { g_meshVideo = video; }
vzVideo* MeshVideo() { return g_meshVideo; }

// The vector is made on the first call and never destroyed, so an instance released during exit
// can still look itself up here.
std::vector<vzMesh*>& MeshCache() {
    // Only the storage goes at exit; meshes still listed are not destroyed.
    static auto* cache = new std::vector<vzMesh*>;
    return *cache;
}

vzMesh* FindCachedMesh(const std::vector<vzMesh*>& cache, const vzString& name) {
    for (vzMesh* mesh : cache)
        if (mesh->name == name) return mesh;
    return nullptr;
}

// Only takes the mesh off the list, keeping the order of the rest; deleting it is left to the
// caller. A mesh that was never cached is simply not found.
void RemoveCachedMesh(std::vector<vzMesh*>& cache, const vzMesh* mesh) {
    auto it = std::find(cache.begin(), cache.end(), mesh);
    if (it != cache.end()) cache.erase(it);
}

// Remembers the previous character so that a backslash directly after another is refused: "\A\B"
// passes, "\A\\B" does not.
bool IsValidTextureSuffix(const vzString& suffix) {
    char16_t last = 0;
    for (char16_t c : suffix) {
        const bool plain =
            (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
        // A backslash parts folder names ("\Damage\C1" picks a skin in a sub-folder); with no
        // dot or other mark a suffix cannot leave the data folders.
        if (!plain && (c != u'\\' || last == u'\\')) return false;
        last = c;
    }
    return true;
}

// The type is the index into the table, so type 2 (FLOAT3) gives 12. Type 17, which Direct3D 9
// uses for unused elements, lies just past the end and gives 0, which ReadGeometry refuses.
int32_t VertexElementTypeSize(uint8_t type) {
    // FLOAT1..4, D3DCOLOR, UBYTE4, SHORT2, SHORT4, UBYTE4N, SHORT2N, SHORT4N, USHORT2N, USHORT4N,
    // UDEC3, DEC3N, FLOAT16_2, FLOAT16_4.
    static constexpr int32_t sizes[] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
    return type < sizeof(sizes) / sizeof(sizes[0]) ? sizes[type] : 0;
}

// ---------------------------------------------------------------------------------------------

vzMaterial::~vzMaterial() {
    for (vzTexture* t : textures) delete t;
    textures.clear();
    delete shader;
}

// The base is default-constructed on purpose: parent and variables stay with the original, and
// Bind gives each copy its own parent.
vzMeshNode::vzMeshNode(const vzMeshNode& o)
    : vzShaderVars(),
      name(o.name),
      position(o.position),
      rotation(o.rotation),
      thirdVector(o.thirdVector),
      secondName(o.secondName),
      extra(o.extra),
      worldBox(o.worldBox),
      partIndex(o.partIndex),
      hidden(o.hidden),
      relative(o.relative) {}

// Also runs when ReadGeometry gives up halfway, so the members must hold either null or an object
// the block owns.
vzMeshBuffers::~vzMeshBuffers() {
    delete indices;
    for (vzVertexBuffer* b : streams) delete b;
    delete declaration;
}

vzMesh::vzMesh(vzVideo* video_) : video(video_) {}

vzMesh::~vzMesh() { Clear(); }

void vzMesh::Clear() {
    // Batches point at the materials' shaders: parts go first.
    parts.clear();
    nodes.clear();
    points.clear();
    materials.clear();
    geometry.clear();
}

void vzMesh::Load(const vzString& fileName, const vzString& suffix) { LoadFile(fileName, suffix, false); }

// The name set here must equal the key that model instances search the cache with, resolved name
// plus suffix. The reference count starts at 0 and is raised when an instance binds the mesh.
void vzMesh::LoadFile(const vzString& fileName, const vzString& suffix, bool skinned) {
    name = fileName + suffix;
    refCount = 0;
    vzStreamPtr stream = OpenFile(fileName);
    vzStream& s = *stream;
    if (s.size < 10 || s.ReadByte() != 'V' || s.ReadByte() != 'Z' || s.ReadByte() != '2') {
        LogPrintLevel1("%s is not a valid mesh", fileName);
        return;
    }
    // Parse may have filled some sections before it failed. Clearing them leaves a valid empty
    // mesh that still has its name, so it can be cached like a good one.
    if (!Parse(s, fileName, suffix, skinned)) Clear();
}

// Each count is tested against the bytes left, using the smallest possible record size, before
// anything is sized by it. A count of a million with 100 bytes left is therefore refused without a
// large allocation.
bool vzMesh::Parse(vzStream& s, const vzString& fileName, const vzString& suffix, bool skinned) {
    s.ReadInt();  // not used
    if (s.ReadInt() != kMeshKind) {
        LogPrintLevel1("%s is not a mesh", fileName);
        return false;
    }
    const int32_t version = s.ReadInt();
    s.ReadInt();  // not used
    vzString unused;
    if (!ReadMeshString(s, unused)) {
        LogPrintLevel1("%s is not a valid mesh", fileName);
        return false;
    }

    auto refuse = [&]() {
        LogPrintLevel1("%s is not a valid mesh", fileName);
        return false;
    };

    // Geometry: E, V, S and I at least per block.
    int32_t g = 0;
    if (!ReadMeshInt(s, g)) return refuse();
    if (!Fits(s, g, 16)) return refuse();
    geometry.reserve(static_cast<size_t>(g));
    for (int32_t i = 0; i < g; ++i)
        if (!ReadGeometry(s, version)) return refuse();

    int32_t m = 0;
    if (!ReadMeshInt(s, m)) return refuse();
    // The smallest material is an empty effect name (its 4-byte count) and a parameter count of 0.
    if (!Fits(s, m, 8)) return refuse();
    materials.reserve(static_cast<size_t>(m));
    for (int32_t i = 0; i < m; ++i) {
        materials.push_back(std::make_unique<vzMaterial>());
        if (!ReadMaterial(s, *materials.back(), suffix)) return refuse();
    }

    if (skinned && version == 0) {
        // The oldest order: each node carries its own part's batches.
        LogPrint("Please re-export %s", fileName);
        int32_t k = 0;
        if (!ReadMeshInt(s, k)) return refuse();
        // 56 bytes is a node with two empty names: 4 + 12 + 16 + 12 + 4 + 4 for its fields, plus 4
        // for the batch count that follows.
        if (!Fits(s, k, 56)) return refuse();
        parts.resize(static_cast<size_t>(k));
        nodes.resize(static_cast<size_t>(k));
        for (int32_t i = 0; i < k; ++i) {
            vzMeshNode& node = nodes[static_cast<size_t>(i)];
            if (!ReadNodeFields(s, node)) return refuse();
            // This order stores no part index, so node i owns part i.
            node.partIndex = i;
            if (!ReadBatches(s, parts[static_cast<size_t>(i)])) return refuse();
        }
    } else {
        int32_t p = 0;
        if (!ReadMeshInt(s, p)) return refuse();
        // The smallest part depends on the version: 24 + 4 + 4 = 32 bytes from version 4, 8 in
        // version 3, 4 before that. Parts without a stored box keep the default one.
        const int64_t partBytes = (version >= 4 ? 24 : 0) + (version >= 3 ? 4 : 0) + 4;
        if (!Fits(s, p, partBytes)) return refuse();
        parts.resize(static_cast<size_t>(p));
        for (vzMeshPart& part : parts) {
            if (version >= 4) {
                part.box.centre = vzrender::ReadVec3(s);
                part.box.halfExtents = vzrender::ReadVec3(s);
            }
            // The name is read only to move past it; parts do not keep it.
            vzString partName;
            if (version >= 3) {
                if (!ReadMeshString(s, partName)) return refuse();
            } else {
                LogPrint("Please re-export %s", fileName);
            }
            if (!ReadBatches(s, part)) return refuse();
        }

        // Plain meshes have an extra int after the part index in every version, skinned ones only
        // from version 2. Reading it wrongly would shift every following node by 4 bytes.
        const bool trailing = !skinned || version >= 2;
        int32_t k = 0;
        if (!ReadMeshInt(s, k)) return refuse();
        if (!Fits(s, k, trailing ? 60 : 56)) return refuse();
        nodes.resize(static_cast<size_t>(k));
        for (vzMeshNode& node : nodes) {
            if (!ReadNodeFields(s, node)) return refuse();
            if (s.Remaining() < 4) return refuse();
            node.partIndex = s.ReadInt();
            // Instances index the parts with this value without checking again, so a bad one must
            // stop here. With no parts, a file with even one node is refused.
            if (node.partIndex < 0 || node.partIndex >= p) return refuse();
            if (trailing) {
                if (s.Remaining() < 4) return refuse();
                s.ReadInt();  // not used
            } else {
                LogPrint("Please re-export %s", fileName);
            }
        }
    }
    // Runs after both node orders, when the part boxes and the part indices are all known.
    for (vzMeshNode& node : nodes) {
        vzMatrix m;
        m.FromQuatAndPosition(node.rotation, node.position);
        TransformBox(parts[static_cast<size_t>(node.partIndex)].box, m, node.worldBox);
    }

    int32_t q = 0;
    if (!ReadMeshInt(s, q)) return refuse();
    // 28 bytes is the count of an empty name plus two vectors of 12.
    if (!Fits(s, q, 28)) return refuse();
    points.resize(static_cast<size_t>(q));
    for (vzMeshPoint& point : points) {
        if (!ReadMeshString(s, point.name) || s.Remaining() < 24) return refuse();
        point.position = vzrender::ReadVec3(s);
        point.direction = vzrender::ReadVec3(s);
    }
    return true;
}

// Builds the block on the side and adds it to the mesh only when complete; an early return frees
// whatever was made so far.
bool vzMesh::ReadGeometry(vzStream& s, int32_t) {
    auto block = std::make_unique<vzMeshBuffers>();
    int32_t e = 0;
    if (!ReadMeshInt(s, e) || e > kMaxElements || !Fits(s, e, 8)) return false;
    std::vector<vzVertexElement> elements(static_cast<size_t>(e));
    for (vzVertexElement& el : elements) {
        el.stream = s.ReadShort();
        el.offset = s.ReadShort();
        el.type = s.ReadByte();
        el.method = s.ReadByte();
        el.usage = s.ReadByte();
        el.usageIndex = s.ReadByte();
    }
    if (s.Remaining() < 8) return false;
    const int32_t v = s.ReadInt();
    const int32_t streamCount = s.ReadInt();
    if (v < 0 || streamCount < 0 || streamCount > vzrender::kMaxStreams) return false;
    // Done before the stream data is read, so that the stride check below can rely on known stream
    // numbers, offsets and type sizes.
    for (const vzVertexElement& el : elements)
        if (el.stream < 0 || el.stream >= streamCount || el.offset < 0 || VertexElementTypeSize(el.type) == 0)
            return false;
    block->vertexCount = v;
    block->streams.assign(static_cast<size_t>(streamCount), nullptr);
    for (int32_t i = 0; i < streamCount; ++i) {
        // One byte for the dynamic flag and four for the stride.
        if (s.Remaining() < 5) return false;
        const bool dynamic = s.ReadByte() != 0;
        const int32_t stride = s.ReadInt();
        // The product is taken in 64 bits and held to what the stream has left before the plain
        // 32-bit product below is formed.
        if (stride <= 0 || stride > kMaxStride || int64_t{stride} * v > s.Remaining()) return false;
        // Each element must end inside its vertex: a FLOAT3 at offset 24 ends at 36, which fits a
        // stride of 36 but not one of 32.
        for (const vzVertexElement& el : elements)
            if (el.stream == i && el.offset + VertexElementTypeSize(el.type) > stride) return false;
        const int32_t bytes = stride * v;
        vzVertexBuffer* buffer = (video && v > 0) ? video->CreateVertexBuffer(stride, v, dynamic, true) : nullptr;
        // Stored at once, so the block's destructor frees it if a later stream or the index list
        // is refused.
        block->streams[static_cast<size_t>(i)] = buffer;
        void* data = buffer ? buffer->Lock(0, v, 0) : nullptr;
        if (data) {
            s.Read(data, bytes);
            buffer->Unlock();
        } else {
            // The bytes must be passed over even without a buffer to fill, or the next stream's
            // flag and stride would be read from the middle of vertex data.
            s.Skip(bytes);
        }
    }
    if (video && e > 0) block->declaration = video->CreateVertexDeclaration(elements);
    if (!ReadIndices(s, *block)) return false;
    geometry.push_back(std::move(block));
    return true;
}

// Needs the block's vertex count already set. All indices are read and checked before a buffer is
// made, and a block with no vertices accepts only an empty list.
bool vzMesh::ReadIndices(vzStream& s, vzMeshBuffers& block) {
    int32_t n = 0;
    if (!ReadMeshInt(s, n) || !Fits(s, n, 4)) return false;
    std::vector<int32_t> values(static_cast<size_t>(n));
    for (int32_t& value : values) {
        value = s.ReadInt();
        if (value < 0 || value >= block.vertexCount) return false;
    }
    // Set even without a video driver, because ReadBatches checks index ranges against it.
    block.indexCount = n;
    if (!video || n == 0) return true;
    block.indices = video->CreateIndexBuffer(n, block.vertexCount, false, true);
    if (block.indices && block.indices->Lock(0, n, 0)) {
        for (int32_t i = 0; i < n; ++i)
            if (uint32_t* slot = block.indices->Element(i))
                *slot = static_cast<uint32_t>(values[static_cast<size_t>(i)]);
        block.indices->Unlock();
    }
    return true;
}

// Reads the effect and its parameters, and declares each parameter as a shader variable when there
// is a shader. With no driver there is none, but the same bytes are still consumed.
bool vzMesh::ReadMaterial(vzStream& s, vzMaterial& material, const vzString& suffix) {
    vzString effect;
    if (!ReadMeshString(s, effect)) return false;
    material.effectName = effect.Upper();
    if (video) material.shader = video->CreateShader(EffectFor(effect));
    vzShader* shader = material.shader;
    int32_t count = 0;
    if (!ReadMeshInt(s, count) || !Fits(s, count, 12)) return false;
    material.params.resize(static_cast<size_t>(count));
    for (vzMaterialParam& param : material.params) {
        if (!ReadMeshString(s, param.name) || s.Remaining() < 4) return false;
        param.type = s.ReadInt();
        if (param.type == 1) {
            const int32_t id = shader ? shader->Declare(param.name, kShaderVarTexture, false) : -1;
            vzString file;
            if (!ReadMeshString(s, file)) return false;
            // Drops the last four characters, taken as the extension; a shorter name gives an
            // empty base.
            const vzString base = file.Length() >= 4 ? file.Mid(0, file.Length() - 4) : vzString();
            const vzString skinned = Format("%s%s.VZT", base, suffix);
            // "Head.TGA" with suffix "_Red" becomes "Head_Red.VZT" if that exists, otherwise the
            // stored name is used. With an empty suffix "Head.VZT" is preferred in the same way.
            const vzString textureName = TextureResources().Find(skinned, false).empty() ? file : skinned;
            if (video) {
                if (vzTexture* texture = video->GetTexture(textureName)) {
                    material.textures.push_back(texture);
                    if (shader) shader->SetTexture(id, texture);
                }
            }
            // Looked up from the base name without the suffix, so all skins of "Head.TGA" share
            // "Head_S.VZT". It is optional and skipped silently when absent.
            const vzString shiny = TextureResources().Find(Format("%s_S.VZT", base), false);
            if (!shiny.empty() && video) {
                if (vzTexture* texture = video->GetTexture(shiny)) {
                    material.textures.push_back(texture);
                    if (shader) shader->SetTexture(shader->Declare(u"ShininessTex", kShaderVarTexture, false), texture);
                }
            }
        } else {
            int32_t n = 0;
            if (!ReadMeshInt(s, n) || n > s.Remaining() || n < 0) return false;
            param.bytes.resize(static_cast<size_t>(n));
            if (n > 0) s.Read(param.bytes.data(), n);
            if (shader) {
                const int32_t id = shader->Declare(param.name, kShaderVarBytes, false);
                shader->SetValue(id, n > 0 ? param.bytes.data() : nullptr, static_cast<uint32_t>(n));
            }
        }
    }
    return true;
}

// Runs after all geometry and materials are loaded, since each batch is checked against them. The
// smallest record is six ints, 24 bytes.
bool vzMesh::ReadBatches(vzStream& s, vzMeshPart& part) {
    int32_t b = 0;
    if (!ReadMeshInt(s, b) || !Fits(s, b, 24)) return false;
    part.batches.resize(static_cast<size_t>(b));
    for (vzMeshBatch& batch : part.batches) {
        batch.geometry = s.ReadInt();
        const int32_t material = s.ReadInt();
        batch.firstVertex = s.ReadInt();
        batch.vertexCount = s.ReadInt();
        batch.firstIndex = s.ReadInt();
        batch.indexCount = s.ReadInt();
        if (batch.geometry < 0 || batch.geometry >= static_cast<int32_t>(geometry.size())) return false;
        if (material < -1 || material >= static_cast<int32_t>(materials.size())) return false;
        // A borrowed pointer, valid while the mesh's materials live. A batch with material -1 has
        // no shader, gets an empty pass mask and is never drawn.
        batch.shader = material >= 0 ? materials[static_cast<size_t>(material)]->shader : nullptr;
        const vzMeshBuffers& block = *geometry[static_cast<size_t>(batch.geometry)];
        // Summed in 64 bits, so a large start plus a large count cannot wrap round and pass as a
        // small range.
        if (batch.firstVertex < 0 || batch.vertexCount < 0 ||
            int64_t{batch.firstVertex} + batch.vertexCount > block.vertexCount)
            return false;
        if (batch.firstIndex < 0 || batch.indexCount < 0 ||
            int64_t{batch.firstIndex} + batch.indexCount > block.indexCount)
            return false;
    }
    return true;
}

bool vzMesh::ReadNodeFields(vzStream& s, vzMeshNode& node) {
    // Neither flag is in the file: every node starts visible and relative.
    node.hidden = false;
    node.relative = true;
    // After the name, 48 bytes must remain: 12 + 16 + 12 for the vectors and rotation, 4 for the
    // unused int and 4 for the count of the second name.
    if (!ReadMeshString(s, node.name) || s.Remaining() < 48) return false;
    node.position = vzrender::ReadVec3(s);
    node.rotation.x = s.ReadFloat();
    node.rotation.y = s.ReadFloat();
    node.rotation.z = s.ReadFloat();
    node.rotation.w = s.ReadFloat();
    node.thirdVector = vzrender::ReadVec3(s);
    s.ReadInt();  // not used
    return ReadMeshString(s, node.secondName);
}
