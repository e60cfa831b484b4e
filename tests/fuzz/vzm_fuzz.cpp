// Arbitrary bytes as a ".VZM" file, read by the mesh and the skinned-mesh loaders (no driver: the
// counts, ranges and indices are what is checked). A loaded mesh's batches and nodes stay inside
// its blocks and parts, and every skinned vertex names a bone of the shared 100-matrix table.
#include <cstddef>
#include <cstdint>

#include "engine/core/file_sources.h"
#include "engine/render/mesh.h"
#include "engine/render/skinned_mesh.h"
#include "tests/fuzz/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        FileSources::Instance().Reset(FuzzFolder());
        return true;
    }();
    (void)ready;
    WriteFuzzFile(FuzzFolder() + "/Fuzz.VZM", data, size);
    vzMesh mesh(nullptr);
    mesh.Load(u"fuzz.vzm", u"");
    for (const vzMeshNode& node : mesh.nodes)
        if (node.partIndex < 0 || node.partIndex >= static_cast<int32_t>(mesh.parts.size())) __builtin_trap();
    for (const vzMeshPart& part : mesh.parts)
        for (const vzMeshBatch& batch : part.batches) {
            if (batch.geometry < 0 || batch.geometry >= static_cast<int32_t>(mesh.geometry.size())) __builtin_trap();
            const vzMeshBuffers& block = *mesh.geometry[static_cast<size_t>(batch.geometry)];
            if (batch.firstIndex + batch.indexCount > block.indexCount) __builtin_trap();
        }
    vzSkinnedMesh skinned(nullptr);
    skinned.Load(u"fuzz.vzm", u"");
    for (const auto& block : skinned.geometry)
        for (const vzSkinStream& stream : static_cast<const vzSkinnedMeshBuffers&>(*block).skinStreams) {
            if (stream.vertexCount > vzSkinnedMesh::RingVertices) __builtin_trap();
            vzMatrix bones[vzSkinnedMesh::MaxBone + 1];
            std::vector<vzSkinnedVertex> out(stream.vertices.size());
            SkinVertices(stream.vertices.data(), stream.vertexCount, bones, out.data());
        }
    return 0;
}
