// The node base: firing of links, mirroring to clients, the shared saved part.
#include "game/script/trigger.h"

#include <cstring>

#include "engine/core/logger.h"
#include "engine/net/net_frame.h"
#include "engine/net/net_router.h"
#include "game/world/game_mlp.h"

namespace {
// Firing levels running on this thread.
thread_local int32_t g_firingDepth = 0;
}  // namespace

bool ScriptsRunHere() {
    vzGameMLP* game = GameModule();
    return game == nullptr || game->RunsScripts();
}

int32_t ActivatorOf(const void* payload, int32_t size) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(int32_t))) return 0;
    int32_t activator;
    std::memcpy(&activator, payload, sizeof(activator));
    return activator;
}

void SendToLinks(vzScene* scene, const std::vector<int32_t>& links, int32_t messageId, int32_t activator, bool force) {
    if (scene == nullptr || (!force && !ScriptsRunHere())) return;
    if (g_firingDepth >= kMaxFiringDepth) {
        LogPrintLevel1("Script firing nests deeper than %d levels; stopped", kMaxFiringDepth);
        return;
    }
    ++g_firingDepth;
    vzScriptNesting nesting(scene);
    // The list's length is read again at each step: a reaction may change it.
    for (size_t i = 0; i < links.size(); ++i) {
        vzObject* link = scene->Find(links[i]);
        if (link == nullptr) continue;
        uint8_t forced = force ? 1 : 0;
        if (link->HandleMessage(msg::vzTriggerDelay.id, &forced, 1, 0)) continue;
        int32_t payload = activator;
        link->HandleMessage(messageId, &payload, sizeof(payload), 0);
    }
    for (size_t i = 0; i < links.size(); ++i) {
        vzObject* link = scene->Find(links[i]);
        if (link == nullptr) continue;
        uint8_t forced = force ? 1 : 0;
        if (!link->HandleMessage(msg::vzTriggerDelay.id, &forced, 1, 0)) continue;
        int32_t payload = activator;
        link->HandleMessage(messageId, &payload, sizeof(payload), 0);
    }
    --g_firingDepth;
}

void MirrorTriggerToClients(vzObject* node, int32_t activator) {
    vzGameMLP* game = GameModule();
    if (node == nullptr || game == nullptr || game->netServerRouter == nullptr) return;
    uint8_t wire[4];
    WriteInt32LE(wire, activator);
    game->netServerRouter->Send(node->id, msg::vzTriggerMessage.id, wire, sizeof(wire), 0);
}

void SendGetTriggerTarget(vzScene* scene, int32_t handle, std::vector<int32_t>& out) {
    if (scene == nullptr) return;
    vzObject* object = scene->Find(handle);
    if (object == nullptr) return;
    std::vector<int32_t>* answer = &out;
    object->HandleMessage(msg::vzGetTriggerTarget.id, answer, sizeof(answer), 0);
}

vzTrigger::vzTrigger() {
    VZ_ON(msg::vzTriggerMessage, OnTriggerMessage);
    VZ_ON(msg::vzTriggerDestroy, OnDestroyMessage);
    VZ_ON(msg::vzTriggerEnable, OnEnable);
    VZ_ON(msg::vzTriggerDisable, OnDisable);
    VZ_ON(msg::vzTriggerEnabled, OnEnabled);
    VZ_ON(msg::vzTriggerReset, OnReset);
    VZ_ON(msg::vzSerializeSave, OnSave);
    VZ_ON(msg::vzSerializeLoad, OnLoad);
}

void vzTrigger::OnTriggerMessage(void* payload, int32_t size, uint32_t flags) {
    // Frames from peers reach a host with the peer's id as flags: only the host's own firing
    // and, on a client, the host's mirrors (flags 0) run a node.
    if (flags != 0 || payload == nullptr || size < static_cast<int32_t>(sizeof(int32_t))) return;
    const int32_t activator = ActivatorOf(payload, size);
    vzScriptNesting nesting(scene);
    Trigger(activator);
}

void vzTrigger::OnDestroyMessage() { vzObject::Destroy(this); }

void vzTrigger::OnEnabled(void* payload, int32_t size, uint32_t) {
    if (payload != nullptr && size >= 1) *static_cast<uint8_t*>(payload) = enabled;
}

void vzTrigger::OnReset() {
    vzScriptNesting nesting(scene);
    Reset();
}

void vzTrigger::OnSave(void* payload) {
    vzSerialWriter& writer = *static_cast<vzSerialWriter*>(payload);
    SaveFields(writer);
    for (int32_t v : editorBox) writer.WriteInt(v);
    // Only links that resolve now are saved.
    std::vector<int32_t> live;
    for (int32_t handle : links)
        if (scene != nullptr && scene->Find(handle) != nullptr) live.push_back(handle);
    writer.WriteRefList(live);
}

void vzTrigger::OnLoad(void* payload) {
    vzSerialReader& reader = *static_cast<vzSerialReader*>(payload);
    LoadFields(reader);
    if (!LoadsLinks(reader)) return;
    for (int32_t& v : editorBox) v = reader.ReadInt();
    links.clear();
    reader.ReadRefList(links, true);
}
