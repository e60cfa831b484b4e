// What the game tests share: an input device driven by the test (keys pressed this poll, keys
// held, mouse motion), a recording entity, and a game module made over the process's engine with
// that input and no video driver.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "engine/core/object.h"
#include "engine/input/input.h"
#include "engine/main/engine.h"
#include "game/world/game_mlp.h"
#include "game/world/world.h"
#include "tests/support/keyboard_only_input.h"

namespace gametest {

class ScriptedInput : public testsupport::KeyboardOnlyInput {
public:
    // A poll moves the queued presses into this poll's presses.
    void Poll(float) override {
        pressed = queued;
        queued.clear();
        ++polls;
    }
    bool WasReleased(int32_t code) override { return released.count(code) != 0; }
    bool IsDown(int32_t code) override { return held.count(code) != 0; }
    bool WasPressed(int32_t code) override { return pressed.count(code) != 0; }
    bool PressedWithRepeat(int32_t code, float, float) override { return pressed.count(code) != 0; }
    bool HeldFor(int32_t, float) override { return false; }
    vzString GetKeyName(int32_t) override { return vzString(); }
    void PushTextReceiver(vzTextReceiver*) override {}
    bool RemoveTextReceiver(vzTextReceiver*) override { return false; }
    vzVec3 GetMouseDelta() override { return mouse; }

    std::set<int32_t> queued;
    std::set<int32_t> pressed;
    std::set<int32_t> held;
    std::set<int32_t> released;
    vzVec3 mouse;
    int32_t polls = 0;
};

// Counts the per-step and per-pass messages it gets.
class Recorder : public vzObject {
    VZ_CLASS(Recorder, vzObject, kRecorderName)
public:
    static constexpr vzRegName kRecorderName = MakeRegName("vzTestRecorder");
    Recorder() {
        VZ_ON(msg::vzUpdate, OnUpdate);
        VZ_ON(msg::vzFinalUpdate, OnFinalUpdate);
        VZ_ON(msg::vzRender, OnRender);
    }
    void OnUpdate(float* dt) { updates.push_back(*dt); }
    void OnFinalUpdate(float*) { ++finalUpdates; }
    void OnRender(vzRenderInfo* info) {
        passes.push_back(info->pass);
        masks.push_back(info->mask);
    }

    std::vector<float> updates;
    int32_t finalUpdates = 0;
    std::vector<int32_t> passes;
    std::vector<uint32_t> masks;
};

// A game module made the engine's module, the frame and step clocks reset first (stepRate steps
// a second, physics running).
inline std::unique_ptr<vzGameMLP> MakeEngineGame(int32_t stepRate = 75) {
    vzEngine& engine = Engine();
    engine.frameTime = 0.0f;
    StepAccumulator() = 0.0f;
    StepRate() = stepRate;
    PhysicsPaused() = false;
    auto game = std::make_unique<vzGameMLP>(false);
    engine.SetModule(game.get(), false);
    return game;
}

// Loads the demo city ("Maps\\World.VZW") into the game through the game module's loading steps;
// true when they all ran and the world loaded.
inline bool LoadDemoCity(vzGameMLP& game) {
    game.world.name = u"Maps\\World.VZW";
    for (int32_t i = 0; i < 100000 && !game.IsLoadingDone(); ++i) game.RunLoadingStep();
    return game.IsLoadingDone() && !game.world.loadFailed;
}

// A game module over the engine with the scripted input; the engine's module is the game.
class GameTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine().input = &input;
        game = MakeEngineGame();
    }
    void TearDown() override {
        vzEngine& engine = Engine();
        engine.SetModule(nullptr, false);
        game.reset();
        engine.input = nullptr;
        GameFrontEnd() = vzGameFrontEnd{};
    }
    // One engine frame of the game with frame time dt.
    void RunFrame(float dt) {
        Engine().frameTime = dt;
        game->Frame();
    }

    ScriptedInput input;
    std::unique_ptr<vzGameMLP> game;
};

}  // namespace gametest
