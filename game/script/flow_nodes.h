// The flow nodes: vzEndGame ends the story (credits), vzScriptClean clears the running script
// (and optionally the world) while its own links live long enough to start what follows,
// vzScriptLink loads and starts another script file, vzLoadSky replaces the sky, and
// vzTimeScalar slows or speeds the game's time along a fade-in, hold and fade-out envelope.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "game/script/trigger.h"
#include "game/world/program_links.h"

namespace msg {
// Host to clients, addressed to the link node: 8 bytes, the host scene's next handle and the
// firing's activator.
VZ_REGNAME(vzScriptLinkMessage);
}  // namespace msg

// What the end of the story asks of the front end, which sits above the scripts (reset the
// profile for a new game and show the credits page): FlowHooks() (program_links.h); unset,
// nothing happens there.

class vzEndGame : public vzTrigger {
    VZ_CLASS(vzEndGame, vzTrigger, names::vzEndGame)
public:
    // No enabled test.
    void Trigger(int32_t activator) override;
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;

    // Saved, read by nothing in the game.
    uint8_t success = 0;
    uint8_t silent = 0;
};

class vzScriptClean : public vzTrigger {
    VZ_CLASS(vzScriptClean, vzTrigger, names::vzScriptClean)
public:
    // The activators of the host's two mirrored firings: stage 1, then stage 2.
    static constexpr int32_t kStageOne = 0;
    static constexpr int32_t kStageTwo = 1;

    // Where the mission runs both stages run in one firing; a client runs the stage its mirrored
    // firing names.
    void Trigger(int32_t activator) override;
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;
    void StageOne();
    void StageTwo();

    uint8_t cleanWorld = 1;
    uint8_t cleanScript = 1;
    // Handles of the objects that took vzTriggerDestroy at stage 1 (looked up at each use).
    std::vector<int32_t> collected;
    // Stage 1 raised the scene's nesting and stage 2 has not lowered it yet.
    bool holding = false;
};

class vzScriptLink : public vzTrigger {
    VZ_CLASS(vzScriptLink, vzTrigger, names::vzScriptLink)
public:
    static constexpr int32_t kMessageSize = 8;
    // Script links started inside one another (a script that links to itself) stop here.
    static constexpr int32_t kMaxLinkDepth = 8;
    // The first handle a client gives the objects it makes for itself.
    static constexpr uint32_t kClientHandleBase = 0x80000000u;

    vzScriptLink() { VZ_ON(msg::vzScriptLinkMessage, OnScriptLinkMessage); }
    void Trigger(int32_t activator) override;
    void SaveFields(vzSerialWriter& w) override { w.WriteString(scriptName); }
    void LoadFields(vzSerialReader& r) override { scriptName = r.ReadString(); }
    void OnScriptLinkMessage(void* payload, int32_t size, uint32_t flags);

    vzString scriptName;
};

class vzLoadSky : public vzTrigger {
    VZ_CLASS(vzLoadSky, vzTrigger, names::vzLoadSky)
public:
    void Trigger(int32_t activator) override;
    void SaveFields(vzSerialWriter& w) override { w.WriteString(skyName); }
    void LoadFields(vzSerialReader& r) override { skyName = r.ReadString(); }

    vzString skyName;
};

class vzTimeScalar : public vzTrigger {
    VZ_CLASS(vzTimeScalar, vzTrigger, names::vzTimeScalar)
public:
    // The slowest time the node sets: a scale of 0 would stop the fixed steps, and with them the
    // updates that end the envelope (the console's time command keeps the same floor).
    static constexpr float kMinScale = 0.01f;

    vzTimeScalar() { VZ_ON(msg::vzUpdate, OnUpdate); }
    ~vzTimeScalar() override;
    // Starts the envelope; not mirrored (only the machine that runs the mission changes its time).
    void Trigger(int32_t activator) override;
    // Ends a running envelope at once: time scale 1.0, no links.
    void Reset() override;
    void SaveFields(vzSerialWriter& w) override;
    void LoadFields(vzSerialReader& r) override;
    void OnUpdate(void* payload, int32_t size, uint32_t flags);

    float Total() const { return fadeIn + hold + fadeOut; }
    bool Running() const { return timer < Total(); }

    float scale = 1.0f;
    float fadeIn = 0.5f;
    float hold = 10.0f;
    float fadeOut = 0.5f;
    // Unscaled seconds into the envelope; the total while idle.
    float timer = 11.0f;
};
