// Arbitrary bytes as the world file "Maps\World.VZW", read by the world's nine loading steps
// (no driver). The load either keeps records whose links, indices and ranges lie inside what
// was read, or fails into an empty world; no step may call for ever.
#include <cstddef>
#include <cstdint>

#include "engine/core/file_sources.h"
#include "game/world/path_graph.h"
#include "game/world/world.h"
#include "game/world/world_render.h"
#include "tests/fuzz/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        FileSources::Instance().Reset(FuzzFolder());
        return true;
    }();
    (void)ready;
    WriteFuzzFile(FuzzFolder() + "/World.VZW", data, size);
    // One world for every run: each load starts by emptying what the last one read.
    static vzWorld& world = *new vzWorld(nullptr);
    world.name = u"World.VZW";
    using Step = float (vzWorld::*)(int32_t&);
    for (Step step : {&vzWorld::LoadHeader, &vzWorld::LoadCollision, &vzWorld::LoadPaths, &vzWorld::LoadRenderGeometry,
                      &vzWorld::LoadMaterials, &vzWorld::LoadWorldMeshes, &vzWorld::LoadStaticObjects,
                      &vzWorld::LoadDynamicObjects, &vzWorld::LoadHelpers}) {
        int32_t counter = 0;
        int32_t calls = 0;
        while ((world.*step)(counter) != 1.0f)
            if (++calls > 100000) __builtin_trap();
    }
    const vzWorldFileData& f = world.file;
    const vzWorldRender& render = world.Renderer();
    for (const vzWorldMesh& mesh : render.meshes)
        for (const vzWorldMeshPart& part : mesh.parts) {
            if (part.chunk >= static_cast<int32_t>(render.chunks.size())) __builtin_trap();
            if (part.material >= static_cast<int32_t>(render.materials.size())) __builtin_trap();
        }
    for (const vzWorldObjectRecord& o : f.staticObjects)
        if (o.mesh < 0 || o.mesh >= static_cast<int32_t>(render.meshes.size())) __builtin_trap();
    if (render.staticObjects.size() + render.dynamicObjects.size() > f.staticObjects.size() + f.dynamicObjects.size())
        __builtin_trap();
    for (const vzWorldTriangle& t : f.collisionTriangles)
        for (int32_t i : t.index)
            if (i < 0 || i >= static_cast<int32_t>(f.collisionVertices.size())) __builtin_trap();
    const std::vector<PathNode>& graph = FirstPathGraph();
    for (const PathNode& node : graph)
        for (const PathNode* link : node.links)
            if (link < graph.data() || link >= graph.data() + graph.size()) __builtin_trap();
    return 0;
}
