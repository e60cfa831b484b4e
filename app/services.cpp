#include "app/services.h"

#include <cstdio>
#include <memory>

#include "engine/core/logger.h"
#include "engine/input/input.h"
#include "engine/main/engine.h"
#include "engine/main/ui_draw.h"
#include "engine/render/video.h"
#include "engine/ui/sprite_renderer.h"
#include "app/command_line.h"
#include "frontend/controls.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"
#include "game/script/script_loader.h"
#include "frontend/select_menu.h"
#include "game/effects/game_effects.h"
#include "game/vehicles/vehicle_def.h"

// -- Sound groups -------------------------------------------------------------------------------

vzSoundGroup& InGameSoundGroup() {
    static vzSoundGroup group;
    return group;
}

vzSoundGroup& MenuSoundGroup() {
    static vzSoundGroup group;
    return group;
}

vzSoundGroup& MusicSoundGroup() {
    static vzSoundGroup group;
    return group;
}

vzSound* TitleMusic = nullptr;

// -- Front end ----------------------------------------------------------------------------------

namespace {

// STAND-IN main menu until the front end is built: the title and how to quit.
class vzStandInMainMenu : public vzMLP {
public:
    vzStandInMainMenu() {
        name = u"vzMainMenu";
        fade = 1.0f;
    }
    void Input() override {
        vzEngine& engine = Engine();
        if (engine.input != nullptr && engine.input->WasPressed(kKeyEscape)) engine.Quit();
    }
    void Render() override {
        vzEngine& engine = Engine();
        if (engine.video != nullptr)
            engine.video->Clear(vzVideo::ClearTarget | vzVideo::ClearDepth | vzVideo::ClearStencil,
                                vzColour{0.05f, 0.05f, 0.12f, 1.0f}, 1.0f, 0);
        DrawScreenText(engine, u"QZ9N", 400.0f, 260.0f, AlignHCenter | AlignVCenter, vzColour{1.0f, 0.8f, 0.2f, 1.0f});
        DrawScreenText(engine, u"Press Escape to quit", 400.0f, 320.0f, AlignHCenter | AlignVCenter,
                       vzColour{1.0f, 1.0f, 1.0f, 1.0f});
    }

    bool continueEnabled = false;
};

std::unique_ptr<vzStandInMainMenu> g_mainMenu;
std::unique_ptr<vzGameMLP> g_game;

// stand-in loading screen until the front end's exists: one loading step per frame, then the
// mission's script game, and the game becomes current.
class vzStandInLoadScreen : public vzMLP {
public:
    vzStandInLoadScreen(const vzString& world, const vzString& script) : worldFile(world), scriptFile(script) {
        name = u"vzLoadScreen";
        fade = 1.0f;
    }
    void Activate() override {
        vzGameMLP* game = GameModule();
        if (game == nullptr) return;
        game->Reset();
        game->loadingDone = 0;
        game->container->idCounter = game->firstFreeId;
        game->netClient = nullptr;
        game->netClientRouter = nullptr;
        game->netServer = nullptr;
        game->netServerRouter = nullptr;
        game->world.name = worldFile;
    }
    void Update() override {
        vzGameMLP* game = GameModule();
        if (game == nullptr) return;
        if (!game->IsLoadingDone()) {
            progress = game->RunLoadingStep();
            return;
        }
        RegisterNodeFactories();
        InstallVehicleServices();
        auto* entity = new vzScriptGame(scriptFile);
        game->scriptGame = entity;
        game->container->Add(entity);
        game->container->defaultReceiver = entity;
        entity->Reset();
        entity->Start();
        game->firstFreeId = game->container->idCounter;
        Engine().SetModule(game, true);
    }
    void Render() override {
        vzEngine& engine = Engine();
        if (engine.video != nullptr)
            engine.video->Clear(vzVideo::ClearTarget | vzVideo::ClearDepth | vzVideo::ClearStencil,
                                vzColour{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
        vzString text;
        FormatString(text, "Loading %d%%", static_cast<int32_t>((0.1f + 0.8f * progress) * 100.0f));
        DrawScreenText(engine, text, 400.0f, 300.0f, AlignHCenter | AlignVCenter, vzColour{1.0f, 1.0f, 1.0f, 1.0f});
    }

    vzString worldFile;
    vzString scriptFile;
    float progress = 0.0f;
};

std::unique_ptr<vzStandInLoadScreen> g_loadScreen;

}  // namespace

void BuildFrontEnd() {
    // stand-in: the option pages (the video, audio and controls pages) install the options'
    // change operations and the display-mode list before the settings are opened.
    if (Profile().settingsPath.empty()) {
        Profile().Open(u"Kelvo");
        // The stored control profiles meet the controllers present (the Controls page's device
        // list is made from the names once it exists).
        if (Engine().input != nullptr) {
            std::vector<vzString> devices;
            Profile().selectedControlProfile = MatchControlProfiles(Profile(), *Engine().input, devices);
        }
    }
    if (g_mainMenu == nullptr) g_mainMenu = std::make_unique<vzStandInMainMenu>();
    // The select menu starts its missions through the loading screen.
    SelectMenuServices().startGame = StartGame;
    InstallGameEffects();
    if (g_game == nullptr && Engine().video != nullptr) {
        vzGameFrontEnd& hooks = GameFrontEnd();
        hooks.setGameActive = SetGameActive;
        hooks.mainMenu = GetMainMenu;
        hooks.applyMenuDisplayMode = ApplyMenuDisplayMode;
        // stand-in: the profile's game display mode is applied on activation once the settings
        // exist (hooks.applyGameDisplayMode).
        EffectSoundGroup() = &InGameSoundGroup();
        g_game = std::make_unique<vzGameMLP>(TestMode());
    }
}

void DestroyGameModule() {
    vzEngine& engine = Engine();
    if (engine.CurrentModule() == g_game.get() || engine.CurrentModule() == g_loadScreen.get())
        engine.SetModule(nullptr, false);
    g_loadScreen.reset();
    g_game.reset();
    GameFrontEnd() = vzGameFrontEnd{};
}

void DestroyFrontEnd() {
    DestroyGameModule();
    g_mainMenu.reset();
}

void StartGame(const vzString& worldFile, const vzString& scriptFile) {
    g_loadScreen = std::make_unique<vzStandInLoadScreen>(worldFile, scriptFile);
    Engine().PushModule(g_loadScreen.get(), true);
}

vzMLP* GetMainMenu() { return g_mainMenu.get(); }

void SetGameActive(bool active) {
    if (g_mainMenu != nullptr) g_mainMenu->continueEnabled = active;
}

bool GameActive() { return g_mainMenu != nullptr && g_mainMenu->continueEnabled; }

void ApplyMenuDisplayMode() {
    InGameSoundGroup().SetVolume(0.0f);
    MenuSoundGroup().SetVolume(Profile().options.effectsVolume.value);
    vzEngine& engine = Engine();
    if (engine.video != nullptr && engine.window != nullptr) {
        std::vector<vzTexture*> none;
        engine.video->Init(engine.window, 800, 600, none);
    }
    engine.timer.Restart();
}
