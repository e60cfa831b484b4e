// Skinned meshes: reading their geometry, skinning on the processor and drawing.
#include "engine/render/skinned_mesh.h"

#include "engine/core/file_sources.h"
#include "engine/core/logger.h"
#include "engine/core/resource_set.h"
#include "engine/core/stream.h"
#include "engine/render/shader.h"
#include "engine/render/render_file_io.h"

namespace {

// Loads meshes whose vertices each follow a single bone, and skins them on the processor for each
// draw. ReadGeometry checks and unpacks the vertex streams and, when there is a video device,
// gives each stream a dynamic ring. An instance finds or loads its mesh through a cache kept for
// skinned meshes. Render then works in two stages: it writes every usable stream into its ring
// through SkinVertices, then draws the visible nodes from those rings.
constexpr int32_t kFileVertexBytes = 36;
// D3DDECLTYPE_FLOAT2/3 and D3DDECLUSAGE_POSITION/NORMAL/TEXCOORD.
const std::vector<vzVertexElement>& SkinnedDeclaration() {
    // The offsets 0, 12 and 24 follow the member order of vzSkinnedVertex, so the two must change
    // together.
    static const std::vector<vzVertexElement> elements = {
        {0, 0, 2, 0, 0, 0},
        {0, 12, 2, 0, 3, 0},
        {0, 24, 1, 0, 5, 0},
    };
    return elements;
}

}  // namespace

std::vector<vzMesh*>& SkinnedMeshCache() {
    // Allocated once and never deleted, so instances destroyed during program exit can still
    // release through it.
    static auto* cache = new std::vector<vzMesh*>;
    return *cache;
}

// Each vertex takes one matrix with no weights. The bone index is not checked here: ReadGeometry
// has already limited it to 0..MaxBone, so the table must hold MaxBone + 1 matrices.
void SkinVertices(const vzSkinVertex* source, int32_t count, const vzMatrix* bones, vzSkinnedVertex* out) {
    for (int32_t i = 0; i < count; ++i) {
        const vzSkinVertex& v = source[i];
        const vzMatrix& m = bones[v.bone];
        vzSkinnedVertex& o = out[i];
        o.position = v.position.Transform(m);
        const vzVec3& n = v.normal;
        // Only the upper 3x3 part is applied, so translation does not move the normal. The result
        // is not normalised: a bone matrix that scales by 2 gives a normal of length 2.
        o.normal = {n.x * m.m[0][0] + n.y * m.m[1][0] + n.z * m.m[2][0],
                    n.x * m.m[0][1] + n.y * m.m[1][1] + n.z * m.m[2][1],
                    n.x * m.m[0][2] + n.y * m.m[1][2] + n.z * m.m[2][2]};
        o.uv = v.uv;
    }
}

// ---------------------------------------------------------------------------------------------

void vzSkinnedMesh::Load(const vzString& fileName, const vzString& suffix) { LoadFile(fileName, suffix, true); }

vzString vzSkinnedMesh::EffectFor(const vzString& storedName) const {
    const vzString upper = storedName.Upper();
    if (upper == u"VZSKIN.VZS") return u"vzSoftSkin.VZS";
    if (upper == u"VZSKIN_ALPHA.VZS") return u"vzSoftSkin_Alpha.VZS";
    return storedName;
}

// The block joins the geometry list only after everything has been read, so a false return adds
// nothing to the mesh.
bool vzSkinnedMesh::ReadGeometry(vzStream& s, int32_t) {
    auto block = std::make_unique<vzSkinnedMeshBuffers>();
    int32_t e = 0;
    // The extra 8 bytes are the vertex and stream counts read next: three elements need 3 * 8 + 8
    // = 32 bytes left. The 64-bit product cannot overflow, and passing the test keeps the int
    // product in Skip in range.
    if (!ReadMeshInt(s, e) || e < 0 || int64_t{e} * 8 + 8 > s.Remaining()) return false;
    s.Skip(e * 8);  // the file's elements are not used
    const int32_t v = s.ReadInt();
    const int32_t streamCount = s.ReadInt();
    // A ring holds 65,536 vertices: a longer stream would be skinned past its end.
    if (v < 0 || v > RingVertices || streamCount < 0 || streamCount > vzrender::kMaxStreams) return false;
    block->vertexCount = v;
    block->skinStreams.resize(static_cast<size_t>(streamCount));
    for (vzSkinStream& stream : block->skinStreams) {
        // Five bytes cover the flag byte and the stride that follows it.
        if (s.Remaining() < 5) return false;
        s.ReadByte();  // dynamic flag: not used
        const int32_t stride = s.ReadInt();
        // Every vertex is a 36-byte record whatever the stride; a smaller one cannot hold it.
        if (stride < kFileVertexBytes || int64_t{v} * kFileVertexBytes > s.Remaining()) return false;
        stream.vertexCount = v;
        stream.vertices.resize(static_cast<size_t>(v));
        for (vzSkinVertex& vertex : stream.vertices) {
            vertex.position.x = s.ReadFloat();
            vertex.position.y = s.ReadFloat();
            vertex.position.z = s.ReadFloat();
            vertex.bone = TruncateToInt(s.ReadFloat());
            // Refusing a bad index at load time is what lets SkinVertices index the matrix table
            // directly.
            if (vertex.bone < 0 || vertex.bone > MaxBone) return false;
            vertex.normal.x = s.ReadFloat();
            vertex.normal.y = s.ReadFloat();
            vertex.normal.z = s.ReadFloat();
            vertex.uv.x = s.ReadFloat();
            vertex.uv.y = s.ReadFloat();
        }
        // Without a device the vertices are still read but no ring exists; Render returns early
        // for such a mesh.
        if (video)
            stream.ring.reset(
                video->CreateVertexRing(static_cast<int32_t>(sizeof(vzSkinnedVertex)), RingVertices, true));
    }
    if (video) block->declaration = video->CreateVertexDeclaration(SkinnedDeclaration());
    if (!ReadIndices(s, *block)) return false;
    geometry.push_back(std::move(block));
    return true;
}

// ---------------------------------------------------------------------------------------------

vzSkinnedModelInstance::vzSkinnedModelInstance(const vzString& modelName, const vzString& suffix)
    : vzModelInstance(NoMesh{}) {
    const vzString skin = CheckedSuffix(suffix);
    const vzString resolved = SkinnedMeshResources().Find(modelName, true);
    vzMesh* found = nullptr;
    if (resolved.empty()) {
        // An unresolved name gets a mesh of its own that is never loaded and does not enter the
        // cache.
        found = new vzSkinnedMesh(MeshVideo());
    } else {
        std::vector<vzMesh*>& cache = SkinnedMeshCache();
        // The suffix is part of the key, so one file used with two suffixes gives two cached
        // meshes.
        found = FindCachedMesh(cache, resolved + skin);
        if (!found) {
            auto* loaded = new vzSkinnedMesh(MeshVideo());
            loaded->Load(resolved, skin);
            // Cached whatever Load achieved, so later instances with the same key share this mesh
            // and do not read the file again.
            cache.push_back(loaded);
            found = loaded;
        }
    }
    Bind(found);
    softwareSkinned = true;
}

vzSkinnedModelInstance::~vzSkinnedModelInstance() { Release(SkinnedMeshCache()); }

uint32_t vzSkinnedModelInstance::Update(uint32_t) {
    // The base update runs with style 0; saving and restoring styleId keeps the caller's chosen
    // style unaffected by it.
    const uint32_t kept = styleId;
    const uint32_t mask = vzModelInstance::Update(0);
    styleId = kept;
    return mask;
}

void vzSkinnedModelInstance::Draw(const vzMatrix* bones, int32_t pass, uint32_t styleId_) {
    Render(bones, pass, styleId_);
}

void vzSkinnedModelInstance::Render(const vzMatrix* bones, int32_t pass, uint32_t) {
    // The mask keeps the shift within 0..31, so pass 33 tests the same bit as pass 1.
    const uint32_t bit = 1u << (pass & 31);
    if ((passMask & bit) == 0 || !bones || !mesh->video) return;
    vzVideo& video = *mesh->video;

    for (const auto& geometry : mesh->geometry) {
        auto& block = static_cast<vzSkinnedMeshBuffers&>(*geometry);
        for (vzSkinStream& stream : block.skinStreams) {
            if (!stream.ring || !stream.ring->buffer || stream.vertexCount == 0) continue;
            auto* out = static_cast<vzSkinnedVertex*>(stream.ring->LockNext(stream.vertexCount));
            if (!out) continue;
            SkinVertices(stream.vertices.data(), stream.vertexCount, bones, out);
            stream.ring->buffer->Unlock();
            // The base is set from the ring position before it advances. With position 1000 and
            // 500 vertices, this draw uses base 1000 and the position becomes 1500.
            stream.ring->buffer->SetBase(stream.ring->position);
            stream.ring->position += stream.vertexCount;
        }
    }

    for (vzMeshNode& node : nodes) {
        if (node.hidden) continue;
        const vzMeshPart& part = mesh->parts[static_cast<size_t>(node.partIndex)];
        if ((part.passMask & bit) == 0) continue;
        // The bone matrices already include the world matrix, so any other value here would apply
        // a transform twice.
        worldValue_ = IdentityWorld();
        SetMatrix(worldId, worldValue_.m[0]);
        for (const vzMeshBatch& batch : part.batches) {
            // Style 0 is tested here because SetShader below also selects style 0; the style
            // argument is ignored.
            if (!batch.shader || (batch.shader->GetPassMask(0) & bit) == 0) continue;
            auto& block = static_cast<vzSkinnedMeshBuffers&>(*mesh->geometry[static_cast<size_t>(batch.geometry)]);
            for (size_t s = 0; s < block.skinStreams.size(); ++s) {
                vzBufferRing* ring = block.skinStreams[s].ring.get();
                video.SetStreamSource(static_cast<int32_t>(s),
                                      ring ? static_cast<vzVertexBuffer*>(ring->buffer) : nullptr);
            }
            video.SetIndices(block.indices);
            video.SetVertexDeclaration(block.declaration);
            // The shader belongs to the mesh, which several instances can share, so this instance
            // is set as its parent before each draw.
            batch.shader->SetParent(this);
            video.SetShader(batch.shader, pass, 0);
            video.DrawIndexed(batch.firstIndex, batch.indexCount, batch.firstVertex, batch.vertexCount, 4);
        }
    }
}
