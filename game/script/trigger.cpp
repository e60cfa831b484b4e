// The node base: firing of links, mirroring to clients, the shared saved part.
#include "game/script/trigger.h"

#include <cstring>

#include "engine/core/logger.h"
#include "engine/core/path_resolver.h"
#include "engine/net/net_frame.h"
#include "engine/net/net_router.h"
#include "game/world/game_mlp.h"

namespace {
// Firing and query levels running on this thread, and the node messages sent since the
// outermost of them began.
thread_local int32_t g_firingDepth = 0;
// Kept apart from the firing depth so that each kind has its own nesting limit, while both draw on
// the one step count below.
thread_local int32_t g_queryDepth = 0;
thread_local int32_t g_scriptSteps = 0;
thread_local bool g_scriptStepsLogged = false;
thread_local bool g_scriptDepthLogged = false;

// Counts one node message against the budget of the outermost firing or query; false (logged
// once) when it is spent.
bool TakeScriptStep() {
    // A new count starts only when no firing or query is running, so callers must take their first
    // step before they raise a depth. Everything nested inside then shares the outermost budget,
    // and each log line can appear once per outermost run.
    if (g_firingDepth == 0 && g_queryDepth == 0) {
        g_scriptSteps = 0;
        g_scriptStepsLogged = false;
        g_scriptDepthLogged = false;
    }
    if (g_scriptSteps >= ScriptStepBudget()) {
        if (!g_scriptStepsLogged)
            LogPrintLevel1("Script firing and queries took more than %d steps; stopped", ScriptStepBudget());
        g_scriptStepsLogged = true;
        return false;
    }
    ++g_scriptSteps;
    return true;
}
}  // namespace

// Returns a reference, so assigning to the result changes the limit for all later steps.
int32_t& ScriptStepBudget() {
    static int32_t budget = kMaxScriptSteps;
    return budget;
}

vzScriptQuery::vzScriptQuery() {
    // A refused query returns before entered_ is set. Callers must test the object and send
    // nothing when it is false.
    if (!TakeScriptStep()) return;
    if (g_queryDepth >= kMaxFiringDepth) {
        if (!g_scriptDepthLogged) LogPrintLevel1("Script queries nest deeper than %d levels; stopped", kMaxFiringDepth);
        g_scriptDepthLogged = true;
        return;
    }
    ++g_queryDepth;
    entered_ = true;
}

vzScriptQuery::~vzScriptQuery() {
    // Takes back only a level that the constructor added; a refused query would otherwise push the
    // depth below its true value.
    if (entered_) --g_queryDepth;
}

bool ScriptsRunHere() {
    vzGameMLP* game = GameModule();
    // Without a game module scripts count as running here, so links fire in that case too.
    return game == nullptr || game->RunsScripts();
}

bool MissionFileNameAllowed(const vzString& name, const char* what) {
    if (vzPath::StaysInsideFolder(name)) return true;
    LogPrintLevel1("Mission %s \"%s\" leaves the data folder; refused", what, name);
    return false;
}

int32_t ActivatorOf(const void* payload, int32_t size) {
    // A missing or short payload gives activator 0 instead of a read past its end.
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(int32_t))) return 0;
    int32_t activator;
    std::memcpy(&activator, payload, sizeof(activator));
    return activator;
}

// Fires in two passes: first the links that do not handle vzTriggerDelay, then those that do. For
// a delay node D and a plain node A, listed in that order, A gets the message before D. Three
// existing links take 1 + 3 + 3 = 7 steps, besides what their reactions use. With force set, links
// fire even where scripts do not run.
void SendToLinks(vzScene* scene, const std::vector<int32_t>& links, int32_t messageId, int32_t activator, bool force) {
    if (scene == nullptr || (!force && !ScriptsRunHere())) return;
    if (!TakeScriptStep()) return;
    if (g_firingDepth >= kMaxFiringDepth) {
        if (!g_scriptDepthLogged) LogPrintLevel1("Script firing nests deeper than %d levels; stopped", kMaxFiringDepth);
        g_scriptDepthLogged = true;
        return;
    }
    ++g_firingDepth;
    vzScriptNesting nesting(scene);
    // The list's length is read again at each step: a reaction may change it.
    for (size_t i = 0; i < links.size(); ++i) {
        // Looked up again in each round, because an earlier reaction may have removed the node. A
        // handle that finds nothing costs no step.
        vzObject* link = scene->Find(links[i]);
        if (link == nullptr) continue;
        // Leaves the loop instead of the function, so the firing depth is still lowered at the
        // end.
        if (!TakeScriptStep()) break;
        uint8_t forced = force ? 1 : 0;
        if (link->HandleMessage(msg::vzTriggerDelay.id, &forced, 1, 0)) continue;
        // A fresh copy for each link, so a receiver that writes into its payload cannot change
        // what the next one gets.
        int32_t payload = activator;
        link->HandleMessage(messageId, &payload, sizeof(payload), 0);
    }
    for (size_t i = 0; i < links.size(); ++i) {
        vzObject* link = scene->Find(links[i]);
        if (link == nullptr) continue;
        if (!TakeScriptStep()) break;
        uint8_t forced = force ? 1 : 0;
        if (!link->HandleMessage(msg::vzTriggerDelay.id, &forced, 1, 0)) continue;
        int32_t payload = activator;
        link->HandleMessage(messageId, &payload, sizeof(payload), 0);
    }
    --g_firingDepth;
}

void MirrorTriggerToClients(vzObject* node, int32_t activator) {
    vzGameMLP* game = GameModule();
    // Without a server router there is nobody to mirror to, and the call does nothing.
    if (node == nullptr || game == nullptr || game->netServerRouter == nullptr) return;
    uint8_t wire[4];
    WriteInt32LE(wire, activator);
    game->netServerRouter->Send(node->id, msg::vzTriggerMessage.id, wire, sizeof(wire), 0);
}

void MirrorSpawnToClients(vzObject* node, int32_t messageId, int32_t activator, int32_t handle) {
    vzGameMLP* game = GameModule();
    if (node == nullptr || game == nullptr || game->netServerRouter == nullptr) return;
    // The activator takes bytes 0 to 3 and the handle bytes 4 to 7, both little-endian.
    uint8_t wire[8];
    WriteInt32LE(wire, activator);
    WriteInt32LE(wire + 4, handle);
    game->netServerRouter->Send(node->id, messageId, wire, sizeof(wire), 0);
}

void SendGetTriggerTarget(vzScene* scene, int32_t handle, std::vector<int32_t>& out) {
    if (scene == nullptr) return;
    vzObject* object = scene->Find(handle);
    if (object == nullptr) return;
    // A node may answer by asking further nodes, even in a circle; the query's depth and step
    // limits end such a chain.
    vzScriptQuery query;
    if (!query) return;
    std::vector<int32_t>* answer = &out;
    object->HandleMessage(msg::vzGetTriggerTarget.id, answer, sizeof(answer), 0);
}

bool AskTriggerOrientation(vzScene* scene, int32_t handle, vzVec3& position, vzQuat& rotation) {
    vzObject* object = scene != nullptr ? scene->Find(handle) : nullptr;
    if (object == nullptr) return false;
    vzScriptQuery query;
    if (!query) return false;
    // Three floats of position, then the rotation as x, y, z, w. It starts as the origin without
    // rotation, and the caller's values change only after a handled answer.
    float pose[7] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    if (!object->HandleMessage(msg::vzTriggerOrientation.id, pose, kTriggerOrientationBytes, 0)) return false;
    position = vzVec3{pose[0], pose[1], pose[2]};
    rotation = vzQuat{pose[3], pose[4], pose[5], pose[6]};
    return true;
}

bool AnswerTriggerOrientation(void* payload, int32_t size, const vzVec3& position, const vzQuat& rotation) {
    // The receiving side of AskTriggerOrientation: the order of the seven floats must match there.
    // A buffer that is too small is left untouched.
    if (payload == nullptr || size < kTriggerOrientationBytes) return false;
    const float pose[7] = {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w};
    std::memcpy(payload, pose, sizeof(pose));
    return true;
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
    // The answer goes back through the sender's own buffer, in its first byte.
    if (payload != nullptr && size >= 1) *static_cast<uint8_t*>(payload) = enabled;
}

void vzTrigger::OnReset() {
    vzScriptNesting nesting(scene);
    Reset();
}

void vzTrigger::OnSave(void* payload) {
    vzSerialWriter& writer = *static_cast<vzSerialWriter*>(payload);
    // The derived class's fields come first, then the editor box, then the links; OnLoad reads in
    // the same order.
    SaveFields(writer);
    for (int32_t v : editorBox) writer.WriteInt(v);
    // Only the links that lead to a node now are saved: 0 handles (null entries the list was read
    // with) and nodes that are gone are left out of the file.
    std::vector<int32_t> live;
    live.reserve(links.size());
    for (int32_t handle : links)
        if (handle != 0 && scene != nullptr && scene->Find(handle) != nullptr) live.push_back(handle);
    // With links 5, 0 and 9 where node 9 is gone, only 5 is written. The node's own list stays as
    // it is.
    writer.WriteRefList(live);
}

void vzTrigger::OnLoad(void* payload) {
    vzSerialReader& reader = *static_cast<vzSerialReader*>(payload);
    LoadFields(reader);
    // When this is false neither the editor box nor the links are read, and both keep their
    // present values.
    if (!LoadsLinks(reader)) return;
    for (int32_t& v : editorBox) v = reader.ReadInt();
    links.clear();
    reader.ReadRefList(links);
}
