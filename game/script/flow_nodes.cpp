// The flow nodes: end of the story, script clean, script link, sky loading and time scaling.
#include "game/script/flow_nodes.h"

#include <algorithm>
#include <cstring>

#include "engine/core/logger.h"
#include "engine/main/engine.h"
#include "engine/net/net_frame.h"
#include "engine/net/net_router.h"
#include "engine/net/net_server.h"
#include "game/script/script_loader.h"
#include "game/world/game_mlp.h"
#include "game/world/sky.h"

namespace {
// Counts the script files being started inside one another on this thread. vzScriptLink::Trigger
// raises it around RunScriptFile and tests it against kMaxLinkDepth.
thread_local int32_t g_linkDepth = 0;
}  // namespace

// -- End game -------------------------------------------------------------------------------------

void vzEndGame::Trigger(int32_t activator) {
    // Mirrored before the server is stopped below, while there is still a server to carry the
    // firing to the clients.
    MirrorTriggerToClients(this, activator);
    vzGameMLP* game = GameModule();
    if (game != nullptr && game->netServer != nullptr) game->netServer->Stop();
    if (FlowHooks().endStory) FlowHooks().endStory();
    if (GameFrontEnd().setGameActive) GameFrontEnd().setGameActive(false);
    FireLinksFrom(activator);
}

void vzEndGame::SaveFields(vzSerialWriter& w) {
    w.WriteByte(success);
    w.WriteByte(silent);
}

void vzEndGame::LoadFields(vzSerialReader& r) {
    success = r.ReadByte();
    silent = r.ReadByte();
}

// -- Script clean ---------------------------------------------------------------------------------

void vzScriptClean::Trigger(int32_t activator) {
    if (!enabled || scene == nullptr) return;
    // The stage is chosen by the activator only on a client, where the host's two mirrored
    // firings arrive; where the mission runs, a relay's activator 0 or a real handle 1 must not
    // leave the scene's deletions held for good.
    const bool mirrored = !ScriptsRunHere();
    // On a client, activator 0 gives first only and activator 1 gives second only; another value,
    // such as 5, would run both. Where the mission runs, mirrored is false and both are true.
    const bool first = !mirrored || activator != kStageTwo;
    const bool second = !mirrored || activator != kStageOne;
    // The order matters: stage one clears everything but the links, the links then start what
    // follows, and only then does stage two clear the links themselves. The mirrored firings are
    // sent in the same order around FireLinks.
    MirrorTriggerToClients(this, kStageOne);
    if (first) StageOne();
    FireLinks();
    MirrorTriggerToClients(this, kStageTwo);
    if (second) StageTwo();
}

void vzScriptClean::StageOne() {
    if (cleanWorld) {
        uint8_t reason = 1;
        scene->Broadcast(msg::vzGameReset.id, &reason, 1, 0);
    }
    if (cleanScript) {
        // The takers are gathered in full before the first destroy message goes out, and kept as
        // handles, so an object that disappears between the stages is simply not found later.
        std::vector<vzObject*> takers;
        scene->Collect(takers, msg::vzTriggerDestroy.id);
        for (vzObject* object : takers) collected.push_back(object->id);
    }
    // Raised before the destroy messages and lowered at the end of StageTwo, so the deletions they
    // cause stay held while the links fire. Each BeginNesting here needs its EndNesting there;
    // holding records that one is due.
    scene->BeginNesting();
    holding = true;
    for (int32_t handle : collected) {
        // This node and its links are spared here because FireLinks still needs them. With 3, 7
        // and 9 collected, this node being 3 and 9 its link, stage one destroys 7, stage two
        // destroys 9, and 3 goes last.
        if (handle == id || std::find(links.begin(), links.end(), handle) != links.end()) continue;
        if (vzObject* object = scene->Find(handle)) {
            uint8_t unused = 0;
            object->HandleMessage(msg::vzTriggerDestroy.id, &unused, 1, 0);
        }
    }
}

void vzScriptClean::StageTwo() {
    // Kept in a local because the node sends itself the destroy message before the last use of the
    // scene.
    vzScene* container = scene;
    for (int32_t handle : collected) {
        if (handle == id || std::find(links.begin(), links.end(), handle) == links.end()) continue;
        if (vzObject* object = container->Find(handle)) {
            uint8_t unused = 0;
            object->HandleMessage(msg::vzTriggerDestroy.id, &unused, 1, 0);
        }
    }
    collected.clear();
    // Read and cleared before the node destroys itself. When stage two comes without a stage one
    // before it, this is false and EndNesting is not called, which keeps the scene's nesting
    // balanced.
    const bool wasHolding = holding;
    holding = false;
    if (cleanScript) {
        uint8_t unused = 0;
        HandleMessage(msg::vzTriggerDestroy.id, &unused, 1, 0);
    }
    // The firing's own nesting keeps this node until its handler is done.
    if (wasHolding) container->EndNesting();
}

void vzScriptClean::SaveFields(vzSerialWriter& w) {
    w.WriteByte(cleanWorld);
    w.WriteByte(cleanScript);
}

void vzScriptClean::LoadFields(vzSerialReader& r) {
    cleanWorld = r.ReadByte();
    cleanScript = r.ReadByte();
}

// -- Script link ----------------------------------------------------------------------------------

void vzScriptLink::Trigger(int32_t activator) {
    if (!enabled || scene == nullptr) return;
    // Eight levels may run inside one another; a ninth is logged and dropped here, before anything
    // is sent, so the clients do not start it either and its links do not fire.
    if (g_linkDepth >= kMaxLinkDepth) {
        LogPrintLevel1("Script links nest deeper than %d levels; \"%s\" not started", kMaxLinkDepth, scriptName);
        return;
    }
    vzGameMLP* game = GameModule();
    if (game != nullptr && game->netServerRouter != nullptr) {
        uint8_t wire[kMessageSize];
        // The counter is taken before RunScriptFile makes any object. A client that sets its own
        // counter to the same value then numbers the script's objects as the host does: with 500
        // here, both start at 500.
        WriteInt32LE(wire, scene->idCounter);
        WriteInt32LE(wire + 4, activator);
        game->netServerRouter->Send(id, msg::vzScriptLinkMessage.id, wire, kMessageSize, 0);
    }
    // Raised only while the file runs, so script links fired from inside it see the deeper level.
    ++g_linkDepth;
    RunScriptFile(scene, scriptName);
    --g_linkDepth;
    FireLinks();
    Engine().timer.Restart();
}

void vzScriptLink::OnScriptLinkMessage(void* payload, int32_t size, uint32_t flags) {
    // Only the host's frame: a peer's frame reaches a host with its id as flags.
    if (flags != 0 || payload == nullptr || size < kMessageSize || scene == nullptr) return;
    const auto* bytes = static_cast<const uint8_t*>(payload);
    vzGameMLP* game = GameModule();
    const bool client = game != nullptr && game->IsNetworkClient();
    // Held in a local because the firing below may remove this node, and the counter must still be
    // put back afterwards.
    vzScene* container = scene;
    if (client) container->idCounter = ReadInt32LE(bytes);
    int32_t activator = ReadInt32LE(bytes + 4);
    HandleMessage(msg::vzTriggerMessage.id, &activator, sizeof(activator), 0);
    // Puts the client's counter back into its own range, away from the handles that the host gives
    // out. As a signed value the base is -2147483648.
    if (client) container->idCounter = static_cast<int32_t>(kClientHandleBase);
}

// -- Load sky -------------------------------------------------------------------------------------

void vzLoadSky::Trigger(int32_t activator) {
    if (!enabled || scene == nullptr) return;
    MirrorTriggerToClients(this, activator);
    vzGameMLP* game = GameModule();
    // A refused name leaves the current sky in place, and the links fire all the same.
    if (game != nullptr && MissionFileNameAllowed(skyName, "sky")) {
        if (game->world.sky != nullptr) vzObject::Destroy(game->world.sky);
        vzString folder;
        FormatString(folder, "Skies\\%s", skyName);
        auto* sky = new vzSky(folder);
        game->world.sky = sky;
        scene->Add(sky);
    }
    FireLinks();
}

// -- Time scalar ----------------------------------------------------------------------------------

vzTimeScalar::~vzTimeScalar() {
    vzGameMLP* game = GameModule();
    // Only a running envelope has a time scale to undo; an idle node leaves alone a scale that
    // something else may have set.
    if (Running() && game != nullptr) game->timeScale = 1.0f;
}

void vzTimeScalar::Trigger(int32_t) {
    // Rewinding to 0 makes Running true, and OnUpdate does the rest. A firing during a running
    // envelope starts it over from the fade-in.
    if (enabled) timer = 0.0f;
}

void vzTimeScalar::Reset() {
    if (!Running()) return;
    timer = Total();
    if (vzGameMLP* game = GameModule()) game->timeScale = 1.0f;
}

void vzTimeScalar::OnUpdate(void* payload, int32_t size, uint32_t) {
    if (payload == nullptr || size < static_cast<int32_t>(sizeof(float)) || !Running()) return;
    vzGameMLP* game = GameModule();
    if (game == nullptr) return;
    float dt;
    std::memcpy(&dt, payload, sizeof(dt));
    // The envelope runs in unscaled time.
    const float before = timer;
    // Dividing by the current scale turns game time back into real time: at a scale of 0.5, a dt
    // of 0.01 counts as 0.02 seconds. The floor also rules out a division by zero.
    timer += dt / std::max(game->timeScale, kMinScale);
    const float fireAt = fadeIn + hold;
    // True only in the update that crosses the end of the hold, so the links fire once per
    // envelope, as the fade-out begins. With the default times the mark is 10.5: a step from 10.49
    // to 10.51 fires.
    if (before < fireAt && timer >= fireAt) {
        vzScriptNesting nesting(scene);
        FireLinks();
    }
    // The weight of the node's scale, from 0 to 1. A fade of zero length never enters its branch,
    // so neither division can have a zero divisor. Past the end the weight is 0, which makes the
    // last update restore a time scale of 1.0.
    float k;
    if (timer < fadeIn)
        k = timer / fadeIn;
    else if (timer - fadeIn < hold)
        k = 1.0f;
    else if (timer - fadeIn - hold < fadeOut)
        k = 1.0f - (timer - fadeIn - hold) / fadeOut;
    else
        k = 0.0f;
    // With scale 0.2 and a fade-in of 0.5, a timer of 0.25 gives a weight of 0.5 and a time scale
    // of 0.6.
    game->timeScale = Lerp(1.0f, std::max(scale, kMinScale), k);
    LogPrint("Timer = %.2f", timer);
    LogPrint("Fadein = %.2f", fadeIn);
    LogPrint("Wait = %.2f", hold);
    LogPrint("Fadeout = %.2f", fadeOut);
    LogPrint("%.2f", game->timeScale);
}

void vzTimeScalar::SaveFields(vzSerialWriter& w) {
    w.WriteFloat(scale);
    w.WriteFloat(fadeIn);
    w.WriteFloat(hold);
    w.WriteFloat(fadeOut);
}

void vzTimeScalar::LoadFields(vzSerialReader& r) {
    scale = r.ReadFloat();
    fadeIn = r.ReadFloat();
    hold = r.ReadFloat();
    fadeOut = r.ReadFloat();
    // The default timer of 11 fits only the default durations; setting it to the loaded total
    // keeps a freshly loaded node idle until it is fired.
    timer = Total();
}
