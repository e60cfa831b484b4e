// The front end's construction, its screen pointers, the game's start and the display modes.
#include "frontend/front_end.h"

#include <memory>

#include "engine/core/language.h"
#include "engine/core/logger.h"
#include "engine/main/engine.h"
#include "engine/menu/menu_page.h"
#include "engine/render/video.h"
#include "settings/controls.h"
#include "frontend/load_screen.h"
#include "frontend/mp_screen.h"
#include "frontend/online_scores.h"
#include "frontend/menu_bar.h"
#include "game/world/game_entity.h"
#include "frontend/option_pages.h"
#include "frontend/select_menu.h"
#include "game/modes/rush_nodes.h"
#include "engine/net/net_server.h"
#include "settings/profile.h"
#include "game/world/game_mlp.h"

vzSound* IntroMusic = nullptr;
uint8_t StartedFromNewGame = 0;

namespace {

std::unique_ptr<vzGameMLP> g_game;
std::unique_ptr<vzMainMenu> g_mainMenu;
std::unique_ptr<vzOptionsMenu> g_optionsMenu;
std::unique_ptr<vzMenuPage> g_videoPage;
std::unique_ptr<vzMenuPage> g_audioPage;
std::unique_ptr<vzMenuPage> g_controlsPage;
std::unique_ptr<vzMenuPage> g_creditsPage;
bool g_built = false;

// The test-only console command: loads a mission script on the demo map.
class vzLoadScriptCommand : public vzConsoleCommand {
public:
    vzLoadScriptCommand() : vzConsoleCommand(u"LOADSCRIPT") {}
    void Execute(const vzString& arguments) override {
        // The argument names a script in "Scripts": no folder may be named.
        for (char16_t c : arguments)
            if (c == u'\\' || c == u'/' || c == u':') {
                LogPrint("LOADSCRIPT: the script name must not hold a path");
                return;
            }
        if (arguments.empty()) return;
        vzString script;
        FormatString(script, "Scripts\\%s.vzScript", arguments);
        StartGame(u"Maps\\World.VZW", script);
    }
};

vzLoadScriptCommand g_loadScript;

// The engine window and the size, with no extra settings.
void InitVideo(vzWindow* window, int32_t width, int32_t height) {
    vzEngine& engine = Engine();
    if (engine.video == nullptr) return;
    std::vector<vzTexture*> none;
    engine.video->Init(window, width, height, none);
}

}  // namespace

vzSoundGroup& GameSoundGroup() {
    static vzSoundGroup group;
    return group;
}

vzSoundGroup& MenuSoundGroup() { return InterfaceSoundGroup(); }

vzSoundGroup& MusicGroup() {
    static vzSoundGroup group;
    return group;
}

vzSoundGroup& FrontEndSoundGroup() {
    static vzSoundGroup group;
    return group;
}

vzString FrontEndText(int32_t key) {
    const vzString* text = vzLanguages::Instance().Get(key);
    return text != nullptr ? *text : vzString();
}

void BuildFrontEnd(bool testStart) {
    if (g_built) return;
    vzEngine& engine = Engine();
    g_built = true;
    // 1. The select menu's and lobby's sounds follow the menu volume.
    MenuSoundGroup().Add(&FrontEndSoundGroup());
    // 2. The game module (it needs the driver for its targets and fonts).
    if (engine.video != nullptr) g_game = std::make_unique<vzGameMLP>(testStart);
    // 3. The option pages' lists.
    BuildOptionLists(engine.video);
    // 4, 5. The two menus.
    g_mainMenu = std::make_unique<vzMainMenu>();
    if (testStart) g_mainMenu->AddCommand(&g_loadScript);
    g_optionsMenu = std::make_unique<vzOptionsMenu>();
    // 6. The Video and Audio pages (their items bound to the options).
    g_videoPage.reset(CreateVideoPage());
    g_audioPage.reset(CreateAudioPage());
    // 7. The settings: every option goes through its change operation.
    Profile().setSelectEntryEnabled = SetSelectEntryEnabled;
    Profile().Open(u"Kelvo");
    // 8. The control profiles meet the controllers present; the Controls page.
    int32_t remembered = Profile().selectedControlProfile;
    if (engine.input != nullptr) {
        std::vector<vzString> devices;
        remembered = MatchControlProfiles(Profile(), *engine.input, devices);
        for (const vzString& d : devices) OptionLists().devices.push_back(d);
        g_controlsPage.reset(CreateControlsPage(*engine.input));
    }
    // 9. The credits.
    g_creditsPage = std::make_unique<vzCreditsPage>();
    // 10. The remembered control profile (an index, kept inside the list).
    SelectControlProfileIndex(remembered);
    // 11.
    SetGameActive(false);
    // 12. The vehicle definitions, without models, sounds or camera set-ups.
    if (VehicleService().loadDefinitions) VehicleService().loadDefinitions(false);
    // 13.
    ApplyVideoCapabilities();
}

void DestroyGameModule() {
    vzEngine& engine = Engine();
    if (engine.CurrentModule() == g_game.get()) engine.SetModule(nullptr, false);
    DeleteLiveLoadScreens();
    g_game.reset();
    GameFrontEnd() = vzGameFrontEnd{};
}

void DestroyFrontEnd() {
    DestroyGameModule();
    DeleteMultiplayerScreen();
    if (g_mainMenu != nullptr) g_mainMenu->RemoveCommand(&g_loadScript);
    ForgetOptionPages();
    g_mainMenu.reset();
    g_optionsMenu.reset();
    g_videoPage.reset();
    g_audioPage.reset();
    g_controlsPage.reset();
    g_creditsPage.reset();
    ReleaseMenuBarTargets();
    MenuSoundGroup().Remove(&FrontEndSoundGroup());
    Profile().setSelectEntryEnabled = nullptr;
    PlayerParameterIds().clear();
    RushEndScreens() = vzRushEndScreens{};
    g_built = false;
}

vzMainMenu* GetMainMenu() { return g_mainMenu.get(); }
vzOptionsMenu* GetOptionsMenu() { return g_optionsMenu.get(); }
vzMenuPage* GetVideoPage() { return g_videoPage.get(); }
vzMenuPage* GetAudioPage() { return g_audioPage.get(); }
vzMenuPage* GetControlsPage() { return g_controlsPage.get(); }
vzMenuPage* GetCreditsPage() { return g_creditsPage.get(); }

void SetGameActive(bool active) {
    if (g_mainMenu != nullptr) g_mainMenu->entries[vzMainMenu::kContinue].enabled = active ? 1 : 0;
    vzGameMLP* game = GameModule();
    if (game == nullptr) return;
    if (active && game->netClient != nullptr)
        game->flags |= MLP_UPDATE_STACKED | MLP_KEEP_ON_STACK;
    else
        game->flags &= ~(MLP_UPDATE_STACKED | MLP_KEEP_ON_STACK);
}

bool GameActive() { return g_mainMenu != nullptr && g_mainMenu->entries[vzMainMenu::kContinue].enabled != 0; }

void SetSelectEntryEnabled(bool enabled) {
    if (g_mainMenu != nullptr) g_mainMenu->entries[vzMainMenu::kSelectMenu].enabled = enabled ? 1 : 0;
}

std::vector<int32_t>& PlayerParameterIds() { return PlayerEntities(); }

void StartGame(const vzString& mapFile, const vzString& scriptFile) {
    if (GameModule() == nullptr) return;
    auto* screen = new vzLoadScreen;
    screen->mapPath = mapFile;
    screen->scriptPath = scriptFile;
    Engine().PushModule(screen, true);
}

void PutStoryPlayerParameter() {
    vzPlayerChoice player;
    player.parameterName = u"Player 1";
    player.playerName = Profile().playerName;
    player.carName = Profile().carName;
    player.driverName = Profile().characterName;
    PutPlayerParameters({player});
}

void StartNewGame(bool fromNewGame) {
    vzGameMLP* game = GameModule();
    if (game == nullptr) return;
    // The player parameter takes id 3; the loading screen puts the level's ids back above it.
    game->container->idCounter = 3;
    PutStoryPlayerParameter();
    StartedFromNewGame = fromNewGame ? 1 : 0;
    StartGame(u"Maps\\World.VZW", u"Scripts\\Prologue.vzScript");
}

bool ParseDisplayMode(const vzString& text, int32_t& width, int32_t& height, int32_t& bits) {
    // Digits only, so a long text cannot overflow: at most 6 digits per number.
    int32_t values[3] = {0, 0, 0};
    int32_t field = 0, digits = 0;
    for (char16_t c : text) {
        if (c >= u'0' && c <= u'9') {
            if (++digits > 6) return false;
            values[field] = values[field] * 10 + (c - u'0');
        } else if ((c == u'*' && field == 0) || (c == u'@' && field == 1)) {
            if (digits == 0) return false;
            ++field;
            digits = 0;
        } else {
            return false;
        }
    }
    if (field < 1 || values[0] <= 0 || values[1] <= 0) return false;
    width = values[0];
    height = values[1];
    bits = field == 2 ? values[2] : 0;
    return true;
}

void ApplyMenuDisplayMode() {
    GameSoundGroup().SetVolume(0.0f);
    MenuSoundGroup().SetVolume(Profile().options.effectsVolume.value);
    vzEngine& engine = Engine();
    if (engine.window != nullptr) InitVideo(engine.window, 800, 600);
    engine.timer.Restart();
}

void ApplyGameDisplayMode() {
    vzProfile& profile = Profile();
    profile.Save();
    MenuSoundGroup().SetVolume(0.0f);
    // Entering or resuming a game gives its sounds the effects volume the menus took away.
    GameSoundGroup().SetVolume(profile.options.effectsVolume.value);
    int32_t width = 0, height = 0, bits = 0;
    // An empty mode list leaves the size as it is.
    if (!profile.displayModes.empty() && ParseDisplayMode(profile.DisplayModeText(), width, height, bits))
        InitVideo(nullptr, width, height);
    Engine().timer.Restart();
}
