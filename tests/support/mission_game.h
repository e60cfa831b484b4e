// A mission played headless the way the program plays it: the demo data set as the game's files,
// the demo city loaded by the game module's loading steps, every game library's services
// installed, a story profile in a folder of the test's own, and the real input device reading
// synthetic SDL key events through the selected control profile (the default keyboard profile).
// Time advances in frames of one fixed step of 1/75 s (or of a length the test chooses) and the
// random generators start from a fixed seed, so the same keys at the same steps give the same
// game. Header only: for suites that link the game libraries (modes, weapons, characters); the
// recording audio device comes from the script tests.
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/audio/ogg_source.h"
#include "engine/audio/wav_source.h"
#include "engine/core/file_sources.h"
#include "engine/core/rand.h"
#include "engine/core/resource_set.h"
#include "engine/input/di8_input.h"
#include "engine/main/engine.h"
#include "game/links/install.h"
#include "settings/profile.h"
#include "game/characters/ambient_ped.h"
#include "game/characters/ped_type.h"
#include "game/characters/smart_ped.h"
#include "game/drivers/driver.h"
#include "game/drivers/player.h"
#include "game/effects/game_effects.h"
#include "game/modes/mp_nodes.h"
#include "game/modes/race_services.h"
#include "game/modes/score_records.h"
#include "game/script/script_loader.h"
#include "game/vehicles/car.h"
#include "game/vehicles/car_hooks.h"
#include "game/vehicles/vehicle_def.h"
#include "game/weapons/car_weapon.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"
#include "game/world/path_graph.h"
#include "tests/game/script/action_fixture.h"
#include "tests/game/world/game_fixture.h"
#include "tests/support/demo_data.h"
#include "tests/support/sdl_events.h"
#include "tests/support/temp_folder.h"

namespace testsupport {

class MissionGame {
public:
    static constexpr float kStep = 1.0f / 75.0f;
    static constexpr int32_t kStepsPerSecond = 75;

    // A story profile with `cash` (prologue done, no missions played) saved into a folder of the
    // game's own; the city loaded. `loaded` says whether all of it worked (failures are recorded).
    explicit MissionGame(float cash = 40.0f, uint32_t seed = 1) {
        saved_ = Profile();
        vzProfile& p = Profile();
        p.settingsPath = settings / "Test.MCS";
        p.cash = cash;
        p.prologueDone = 1;
        p.progress = 0;
        p.playerName = u"Tester";
        p.missionResults.clear();
        p.controlProfiles = {DefaultKeyboardProfile()};
        p.selectedControlProfile = 0;
        window_ = OpenInputWindow("mission", 200, 100);
        if (window_ == nullptr) {
            ADD_FAILURE() << SDL_GetError();
            return;
        }
        FileSources::Instance().Reset(QZ_DEMO_DATA);
        FileSources::Instance().Append(std::make_unique<vzArchiveSource>(u"Data.VZP", QZ_DEMO_DATA));
        if (SoundLoaders().empty()) {
            SoundLoaders().push_back(std::make_unique<vzWavLoader>());
            SoundLoaders().push_back(std::make_unique<vzOggLoader>());
        }
        // The look-ups the engine sets up at its start.
        AddFolderOnce(SoundResources(), u"Audio");
        AddFolderOnce(ModelResources(), u"Models");
        previousAudio_ = Audio();
        SetAudio(&audio);
        // What the program installs before it builds the front end (app/services.cpp), without
        // the front end's screens.
        VehicleDefs().clear();
        LoadVehicleDefs(true);
        CarHooks() = vzCarHooks{};
        InstallGameLinks();
        RegisterNodeFactories();
        InstallRaceNodes();
        InstallMPNodes();
        RaceRecords().Clear();
        ScriptParameters().clear();
        PlayerEntities().clear();
        record_.window = window_;
        keys.Init(&record_, false);
        Engine().input = &keys;
        vzSrand(seed);
        std::srand(seed);
        game = gametest::MakeEngineGame(kStepsPerSecond);
        if (!gametest::LoadDemoCity(*game)) {
            ADD_FAILURE() << "the demo city did not load";
            return;
        }
        LoadPedTypes();
        loaded = true;
    }
    ~MissionGame() {
        for (SDL_Scancode key : std::set<SDL_Scancode>(held_)) Release(key);
        vzEngine& engine = Engine();
        if (game != nullptr && game->container != nullptr) {
            uint8_t unused = 0;
            game->container->Broadcast(msg::vzTriggerDestroy.id, &unused, 1, 0);
        }
        engine.SetModule(nullptr, false);
        game.reset();
        SetLocalPlayer(nullptr);
        engine.input = nullptr;
        keys.Shutdown();
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        SDL_Quit();
        SetAudio(previousAudio_);
        ReleasePedShared();
        ReleasePedTypes();
        CarHooks() = vzCarHooks{};
        RespawnService() = vzRespawnService{};
        EffectsService() = vzEffectsService{};
        VehicleDefs().clear();
        ClearPathGraphs();
        RaceRecords().Clear();
        ScriptParameters().clear();
        PlayerEntities().clear();
        FileSources::Instance().Clear();
        Profile() = saved_;
    }
    MissionGame(const MissionGame&) = delete;
    MissionGame& operator=(const MissionGame&) = delete;

    // Reads the mission through a script game, as the loading screen does, and starts it;
    // `beforeStart` runs between the two (the game entity has made its camera).
    vzScriptGame* Start(const vzString& script, const std::function<void()>& beforeStart = {}) {
        auto* entity = new vzScriptGame(script);
        game->container->Add(entity);
        game->scriptGame = entity;
        entity->LoadScript(entity->restartPath);
        if (beforeStart) beforeStart();
        entity->Start();
        return entity;
    }

    // One frame of one fixed step, as the engine runs the game module: the network, the input
    // poll, physics and the game's update, the camera's view.
    void Step() {
        Frame(kStep);
        ++steps;
    }
    // One frame of the length, as the engine feeds its frame time to the game module: the world
    // runs as many fixed steps as the time holds, keeping the rest for the next frame.
    void Frame(float seconds) {
        Engine().frameTime = seconds;
        game->Frame();
    }
    // Steps for the time, calling `each` after every step; stops early when `until` holds.
    void Run(float seconds, const std::function<void()>& each = {}, const std::function<bool()>& until = {}) {
        const int32_t count = static_cast<int32_t>(seconds * static_cast<float>(kStepsPerSecond) + 0.5f);
        for (int32_t i = 0; i < count; ++i) {
            if (until && until()) return;
            Step();
            if (each) each();
        }
    }

    // Keys go through SDL's queue to the input device, which reads them at the next step.
    void Press(SDL_Scancode key) {
        if (!held_.insert(key).second) return;
        PushKey(key, true);
    }
    void Release(SDL_Scancode key) {
        if (held_.erase(key) == 0) return;
        PushKey(key, false);
    }
    // Down for one step, then up.
    void Tap(SDL_Scancode key) {
        Press(key);
        Step();
        Release(key);
        Step();
    }
    bool Held(SDL_Scancode key) const { return held_.count(key) != 0; }

    template <class T>
    std::vector<T*> All() const {
        std::vector<T*> out;
        for (const auto& [handle, object] : game->container->Objects())
            if (auto* t = dynamic_cast<T*>(object)) out.push_back(t);
        return out;
    }

    // The car made first: the player's in the story's scripts.
    vzCar* FirstCar() const {
        vzCar* first = nullptr;
        for (vzCar* car : All<vzCar>())
            if (first == nullptr || car->id < first->id) first = car;
        return first;
    }

    bool loaded = false;
    int32_t steps = 0;
    DI8Input keys;
    actiontest::RecordingAudio audio;
    TempFolder settings;
    std::unique_ptr<vzGameMLP> game;

private:
    SDL_Window* window_ = nullptr;
    WindowRecord record_;
    vzAudio* previousAudio_ = nullptr;
    vzProfile saved_;
    std::set<SDL_Scancode> held_;
};

}  // namespace testsupport
