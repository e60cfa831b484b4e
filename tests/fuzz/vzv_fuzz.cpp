// Arbitrary bytes as the visibility file "Maps\World.VZV", read by the grid over a container of a
// few entities, then queried from cameras inside and outside the world. Every listed entity must
// be one of the container's, the blocks must fit the bytes that held them, queries must stay in
// the blocks read, and what the grid writes must read back the same.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/file_sources.h"
#include "engine/core/scene.h"
#include "engine/render/camera.h"
#include "game/world/visibility_grid.h"
#include "game/world/world.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

class Entity : public vzObject {
    VZ_CLASS(Entity, vzObject, kName)
public:
    static constexpr vzRegName kName = MakeRegName("vzFuzzVisEntity");
    Entity() {
        VZ_ON(msg::vzVisTest, OnVisTest);
        VZ_ON(msg::vzOcclusionData, OnOcclusionData);
    }
    void OnVisTest(vzVisTestInfo* test) { test->visible = 1; }
    void OnOcclusionData(vzOcclusionDataInfo*) {}
};

struct Scene : vzScene {
    int32_t NewId() override { return ++idCounter; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        FileSources::Instance().Reset(FuzzFolder());
        return true;
    }();
    (void)ready;
    static Scene& scene = *new Scene;
    static std::vector<Entity*>& entities = *[] {
        auto* list = new std::vector<Entity*>;
        for (int32_t i = 0; i < 8; ++i) {
            list->push_back(new Entity);
            scene.AddWithId(list->back(), 1000 + i);
        }
        return list;
    }();
    WriteFuzzFile(FuzzFolder() + "/World.VZV", data, size);
    vzOcclusionGrid grid;
    scene.AddListener(&grid);
    grid.baseId = 1000;
    if (grid.Load(u"World.VZV")) {
        if (grid.blocks.size() * 28 > size) __builtin_trap();
        for (const vzGridBlock& block : grid.blocks)
            for (vzObject* entity : block.entities) {
                bool known = false;
                for (Entity* e : entities) known = known || e == entity;
                if (!known) __builtin_trap();
            }
        // The world decides the bounds; the file's split count stays.
        grid.SetBounds(vzVec3{}, vzVec3{1000.0f, 100.0f, 500.0f});
        vzVisibleSet set;
        for (const vzVec3& eye : {vzVec3{0.0f, 0.0f, 0.0f}, vzVec3{-999.0f, 0.0f, 499.0f}, vzVec3{5000.0f, 0.0f, 0.0f},
                                  vzVec3{999.9f, 0.0f, -499.9f}}) {
            vzCamera camera;
            camera.SetPosition(eye);
            grid.QueryVisible(&camera, 1, 31, set);
            if (set.lastBlock >= static_cast<int32_t>(grid.blocks.size())) __builtin_trap();
        }
        // Written and read again, the file is the same.
        const std::vector<uint8_t> written = grid.SaveBytes(false);
        WriteFuzzFile(FuzzFolder() + "/Again.VZV", written.data(), written.size());
        vzOcclusionGrid again;
        scene.AddListener(&again);
        again.baseId = grid.baseId;
        if (!again.Load(u"Again.VZV") || again.SaveBytes(false) != written) __builtin_trap();
        scene.RemoveListener(&again);
    }
    scene.RemoveListener(&grid);
    return 0;
}
