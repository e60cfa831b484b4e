// The spawn boss node: spawning on the host and on clients, the boss it answers and its saved
// fields.
#include "game/script/boss_node.h"

#include "engine/main/engine.h"
#include "engine/net/net_frame.h"
#include "engine/net/net_router.h"
#include "engine/render/video.h"
#include "game/boss/chopper_boss.h"
#include "game/drivers/tank.h"
#include "game/vehicles/vehicle_def.h"
#include "game/world/game_mlp.h"
#include "game/world/world.h"

// Spawns a boss of the configured kind when triggered and answers target queries with its handle.
// On the host, Trigger reserves a handle, sends it to the clients and spawns locally; a client
// receives it in OnSpawnBossMessage. Both ways end in SpawnWith, which records the handle for
// OnGetTarget only after the boss has joined the game.
vzSpawnBoss::vzSpawnBoss() {
    VZ_ON(msg::vzSpawnBossMessage, OnSpawnBossMessage);
    VZ_ON(msg::vzGetTriggerTarget, OnGetTarget);
    VZ_ON(msg::vzTriggerRender, OnTriggerRender);
}

bool vzSpawnBoss::SpawnWith(int32_t handle) {
    vzGameMLP* game = GameModule();
    // Handle 0 means no object, and a handle already in use is refused, so a repeated message
    // cannot spawn a second boss under it.
    if (game == nullptr || game->container == nullptr || handle == 0 || game->container->Find(handle) != nullptr)
        return false;
    if (bossKind == u"Tank") {
        // The tank stands for the "T32" vehicle; without any vehicle there is no tank.
        if (FindVehicleDef(u"T32", true) < 0) return false;
        auto* tank = new vzTank();
        if (!game->container->AddWithId(tank, handle)) {
            // The container did not take the tank, so it is still owned here and must be freed.
            delete tank;
            return false;
        }
    } else if (bossKind == u"Chopper") {
        auto* chopper = new vzChopperBoss();
        // The helicopter adds itself under the handle with the node's pose and targets; on failure
        // it is freed here.
        if (!chopper->Spawn(position, orientation, targets, handle)) {
            delete chopper;
            return false;
        }
    } else {
        return false;
    }
    // Reached only on success, so a failed spawn leaves the previous boss as the answer.
    boss = handle;
    return true;
}

void vzSpawnBoss::Trigger(int32_t activator) {
    if (!enabled || scene == nullptr) return;
    // The handle is chosen before the message goes out, because both sides must use the same one.
    const int32_t handle = scene->NewId();
    MirrorSpawnToClients(this, msg::vzSpawnBossMessage.id, activator, handle);
    SpawnWith(handle);
    // The links fire here only; the message handler on a client just spawns the boss.
    FireLinks();
}

void vzSpawnBoss::OnSpawnBossMessage(void* payload, int32_t size, uint32_t flags) {
    // Only the host's frame on a client: a peer's frame reaches a host with its id as flags.
    vzGameMLP* game = GameModule();
    if (flags != 0 || payload == nullptr || size < kMessageSize || game == nullptr || !game->IsNetworkClient() ||
        game->IsNetworkHost())
        return;
    // The first four bytes hold the activator, so the handle starts at offset 4.
    SpawnWith(ReadInt32LE(static_cast<const uint8_t*>(payload) + 4));
}

void vzSpawnBoss::OnGetTarget(void* payload) {
    if (payload == nullptr || boss == 0) return;
    // Appended without clearing, so answers gathered from other nodes stay in the list.
    static_cast<std::vector<int32_t>*>(payload)->push_back(boss);
}

void vzSpawnBoss::OnTriggerRender(void* payload, int32_t size, uint32_t) {
    vzVideo* video = Engine().video;
    if (video == nullptr || payload == nullptr || size < static_cast<int32_t>(sizeof(vzRenderInfo))) return;
    video->DrawDebugLine(position, position + vzVec3{0.0f, 10.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f});
}

void vzSpawnBoss::SaveFields(vzSerialWriter& w) {
    w.WriteString(bossKind);
    w.WriteVec3(position);
    w.WriteQuat(orientation);
    w.WriteObjectRef(reservedRef);
    w.WriteRefList(targets);
}

void vzSpawnBoss::LoadFields(vzSerialReader& r) {
    bossKind = r.ReadString();
    position = r.ReadVec3();
    orientation = r.ReadQuat();
    reservedRef = r.ReadObjectRef();
    if (r.dataVersion >= kTargetListVersion) {
        r.ReadRefList(targets);
    } else {
        const int32_t target = r.ReadObjectRef();
        // An older single reference becomes a list of one; a reference of 0 means no target and
        // adds nothing.
        if (target != 0) targets.push_back(target);
    }
}
