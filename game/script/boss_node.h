// vzSpawnBoss: puts a boss into the level when it fires: the helicopter at the node's pose with
// the node's target list as its targets, or the tank. A host tells its clients
// (vzSpawnBossMessage) to spawn the same boss under the same handle, so the boss's own messages
// reach it there. Other nodes reach the last boss through vzGetTriggerTarget.
#pragma once

#include <cstdint>
#include <vector>

#include "game/script/trigger.h"

namespace msg {
// Host to clients, addressed to the node: 8 bytes, the firing's activator (not read) and the
// boss's handle.
VZ_REGNAME(vzSpawnBossMessage);
}  // namespace msg

class vzSpawnBoss : public vzTrigger {
    VZ_CLASS(vzSpawnBoss, vzTrigger, names::vzSpawnBoss)
public:
    static constexpr int32_t kMessageSize = 8;
    // Dumps from this data version on hold a target list; older ones a single reference.
    static constexpr int32_t kTargetListVersion = 29;

    vzSpawnBoss();
    void Trigger(int32_t activator) override;
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;
    void OnSpawnBossMessage(void* payload, int32_t size, uint32_t flags);
    void OnGetTarget(void* payload);
    // Node display (payload vzRenderInfo): a white line from the position 10 units up.
    void OnTriggerRender(void* payload, int32_t size, uint32_t flags);
    // Spawns the boss of the kind under the handle; false when nothing was made (an unknown
    // kind, no tank definition, a handle in use).
    bool SpawnWith(int32_t handle);

    int32_t boss = 0;
    vzString bossKind = u"Chopper";
    vzVec3 position;
    vzQuat orientation;
    // Saved and loaded for the editor; nothing in the game reads it.
    int32_t reservedRef = 0;
    std::vector<int32_t> targets;
};
