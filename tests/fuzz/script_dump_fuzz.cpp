// The mission dump reader with the whole node factory table over arbitrary bytes: no crash, no
// hang, no allocation beyond what the input holds; what it made saves again and is deleted.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/scene.h"
#include "game/script/script_loader.h"
#include "game/script/serializer.h"

namespace {
class FuzzScene : public vzScene {
public:
    int32_t NewId() override { return idCounter++; }
    ~FuzzScene() override {
        while (!Objects().empty()) Delete(Objects().begin()->second);
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzScene scene;
    scene.idCounter = 1;
    std::vector<uint8_t> bytes(data, data + size);
    std::vector<int32_t> roots;
    vzSerialReader reader(&scene, size > 0 && (data[size - 1] & 1) != 0);
    AddAllFactories(reader);
    reader.ReadDump(bytes, u"fuzz", roots);
    vzSerialWriter writer(&scene);
    writer.WriteDump(roots);
    return 0;
}
