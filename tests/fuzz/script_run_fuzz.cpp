// A mission dump over arbitrary bytes, read and then run headless for a bounded number of steps:
// every root started, every node it made fired, asked for its targets and its place, given
// volume reports, resets and fixed steps. No crash, no hang: links, attachments and relays that
// lead back where they started must stop.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/scene.h"
#include "game/effects/entity_messages.h"
#include "game/script/script_loader.h"
#include "game/script/serializer.h"
#include "game/script/trigger.h"
#include "game/world/game_mlp.h"

namespace {
// The headless game the missions run in (no window, no device), made once.
vzGameMLP& ScriptRunGame() {
    static vzGameMLP* game = new vzGameMLP(false);
    return *game;
}

// Steps of the run after the read: the nodes each step visits.
constexpr int32_t kScriptRunSteps = 4;
constexpr size_t kScriptRunNodes = 64;
constexpr int32_t kScriptRunBudget = 2000;

void SendToScriptNode(vzScene& scene, int32_t handle, int32_t messageId, void* payload, int32_t size) {
    if (vzObject* object = scene.Find(handle)) object->HandleMessage(messageId, payload, size, 0);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Many small runs: each firing or query may send at most this many node messages.
    ScriptStepBudget() = kScriptRunBudget;
    // The game in force outside the run (the headless game's construction makes itself current).
    vzGameMLP* const previousGame = GameModule();
    vzGameMLP& game = ScriptRunGame();
    GameModule() = &game;
    vzScene& scene = *game.container;
    std::vector<int32_t> before;
    for (const auto& [handle, object] : scene.Objects()) before.push_back(handle);
    std::vector<uint8_t> bytes(data, data + size);
    std::vector<int32_t> roots;
    vzSerialReader reader(&scene, true);
    AddAllFactories(reader);
    reader.ReadDump(bytes, u"fuzz", roots);
    const std::vector<int32_t> made = reader.created;
    {
        vzScriptNesting nesting(&scene);
        for (int32_t root : roots) {
            int32_t activator = 0;
            SendToScriptNode(scene, root, msg::vzTriggerMessage.id, &activator, sizeof(activator));
        }
        for (int32_t step = 0; step < kScriptRunSteps; ++step) {
            for (size_t i = 0; i < made.size() && i < kScriptRunNodes; ++i) {
                const int32_t handle = made[i];
                // Fired with another node as activator, so targets are asked across the graph.
                int32_t activator = made[(i + static_cast<size_t>(step) + 1) % made.size()];
                SendToScriptNode(scene, handle, msg::vzTriggerMessage.id, &activator, sizeof(activator));
                SendToScriptNode(scene, handle, msg::vzTriggerAlternateMessage.id, &activator, sizeof(activator));
                std::vector<int32_t> targets;
                SendGetTriggerTarget(&scene, handle, targets);
                vzVec3 position;
                vzQuat rotation;
                AskTriggerOrientation(&scene, handle, position, rotation);
                vzOrientation pose;
                SendToScriptNode(scene, handle, msg::vzOrientation.id, &pose, sizeof(pose));
                int32_t report[2] = {activator, handle};
                SendToScriptNode(scene, handle, msg::vzVolumeEnter.id, report, sizeof(report));
                SendToScriptNode(scene, handle, msg::vzVolumeLeave.id, report, sizeof(report));
                SendToScriptNode(scene, handle, msg::vzVolumeNear.id, report, sizeof(report));
                uint8_t answer = 0;
                SendToScriptNode(scene, handle, msg::vzTriggerEnabled.id, &answer, 1);
                if (step == kScriptRunSteps - 1) SendToScriptNode(scene, handle, msg::vzTriggerReset.id, &answer, 1);
            }
        }
    }
    vzSerialWriter writer(&scene);
    writer.WriteDump(roots);
    // Everything the input made goes again: the nodes and what they placed.
    uint8_t unused = 0;
    scene.Broadcast(msg::vzTriggerDestroy.id, &unused, 1, 0);
    std::vector<int32_t> added;
    for (const auto& [handle, object] : scene.Objects())
        if (std::find(before.begin(), before.end(), handle) == before.end()) added.push_back(handle);
    for (int32_t handle : added) scene.DeleteById(handle);
    GameModule() = previousGame;
    ScriptStepBudget() = kMaxScriptSteps;
    return 0;
}
