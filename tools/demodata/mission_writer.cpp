// The demo missions' shared writer pieces: the node scene, the mission root and the dump save.
#include "tools/demodata/mission_writer.h"

#include "engine/core/stream.h"
#include "game/script/serializer.h"

namespace demodata {

MissionScene::~MissionScene() {
    while (!Objects().empty()) Delete(Objects().begin()->second);
}

vzStartTrigger* MakeRoot(MissionScene& scene, const char16_t* internalName) {
    auto* root = scene.Make<vzStartTrigger>();
    root->allowStart = 1;
    root->internalName = internalName;
    // The reward a finished mission books; a story profile with no cash left ends the game.
    root->money = 100;
    return root;
}

void Save(MissionScene& scene, const vzStartTrigger* root, const std::string& file, Output& out) {
    vzSerialWriter writer(&scene);
    writer.WriteDump({root->id});
    vzFileWriter w(WideFromNarrow(file.c_str()));
    if (!w.IsOpen()) {
        out.errors.push_back("cannot write " + file);
        return;
    }
    w.Write(writer.bytes.data(), static_cast<int32_t>(writer.bytes.size()));
}

}  // namespace demodata
