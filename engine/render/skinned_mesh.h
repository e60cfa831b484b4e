// Skinned meshes: model files whose vertices each follow one bone of a skeleton, skinned on the
// processor. A vzSkinnedMesh reads the ".VZM" layout (mesh.h) with 36-byte vertex records
// {position 3 floats, bone index as a float, normal 3 floats, uv 2 floats} per stream and the
// older node orders of versions 0 and 1; every draw transforms the vertices into a dynamic ring
// of 65,536 32-byte vertices (position, normal, uv) and draws them with "World" the identity.
// Streams of more than 65,536 vertices, strides below 36 and bone indices outside 0..99 are
// refused with a log line.
//
// Hardware skinning needs none of this: a plain vzModelInstance of the same file, whose effect
// reads the bone index and the "WorldArray[%d]" matrices the skeleton sets.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/mesh.h"
#include "engine/render/model_instance.h"

struct vzSkinVertex {
    vzVec3 position;
    vzVec3 normal;
    int32_t bone = 0;
    vzVec2 uv;
};
static_assert(sizeof(vzSkinVertex) == 36);

// The 32-byte vertex the rings hold.
struct vzSkinnedVertex {
    vzVec3 position;
    vzVec3 normal;
    vzVec2 uv;
};
static_assert(sizeof(vzSkinnedVertex) == 32);

struct vzSkinStream {
    vzSkinStream() = default;
    vzSkinStream(vzSkinStream&&) = default;
    vzSkinStream& operator=(vzSkinStream&&) = default;

    std::vector<vzSkinVertex> vertices;
    int32_t vertexCount = 0;
    std::unique_ptr<vzBufferRing> ring;
};

struct vzSkinnedMeshBuffers : vzMeshBuffers {
    std::vector<vzSkinStream> skinStreams;
};

class vzSkinnedMesh : public vzMesh {
public:
    static constexpr int32_t RingVertices = 65536;
    static constexpr int32_t MaxBone = 99;

    explicit vzSkinnedMesh(vzVideo* video) : vzMesh(video) {}
    void Load(const vzString& fileName, const vzString& suffix);

protected:
    bool ReadGeometry(vzStream& s, int32_t version) override;
    // "VZSKIN.VZS" and "VZSKIN_ALPHA.VZS" (any case) become the processor-skinning effects.
    vzString EffectFor(const vzString& storedName) const override;
};

class vzSkinnedModelInstance : public vzModelInstance {
public:
    // As vzModelInstance, through the skinned-model set and the skinned-mesh cache.
    vzSkinnedModelInstance(const vzString& modelName, const vzString& suffix);
    ~vzSkinnedModelInstance() override;

    // Skins every stream with the bone matrices (row vectors, already times the world matrix;
    // at least MaxBone + 1 of them) and draws the visible nodes in the pass with style 0.
    void Render(const vzMatrix* bones, int32_t pass, uint32_t unused) override;
    void Draw(const vzMatrix* bones, int32_t pass, uint32_t styleId) override;
    // The mask for each shader's current style (style 0).
    uint32_t Update(uint32_t unused) override;
    using vzModelInstance::Draw;
};

// The skinned-mesh cache, apart from the mesh cache.
std::vector<vzMesh*>& SkinnedMeshCache();

// Transforms the source vertices by their bones into out (count vertices).
void SkinVertices(const vzSkinVertex* source, int32_t count, const vzMatrix* bones, vzSkinnedVertex* out);
