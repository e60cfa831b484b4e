#include "app/entry.h"

#include <cassert>

#include "app/command_line.h"
#include "app/intro_video.h"
#include "app/services.h"
#include "editor/editor_app.h"
#include "game/world/game_mlp.h"
#include "engine/audio/ds8_audio.h"
#include "engine/core/file_sources.h"
#include "engine/core/language.h"
#include "engine/core/logger.h"
#include "engine/core/path_resolver.h"
#include "engine/core/window.h"
#include "engine/d3d9/video_factory.h"
#include "engine/input/di8_input.h"
#include "engine/main/engine.h"
#include "engine/main/ui_draw.h"
#include "engine/net/http_client.h"
#include "engine/menu/menu_page.h"
#include "platform/win32/display_loss.h"
#include "platform/win32/window_messages.h"

namespace {
vzEntryArguments g_arguments;

// The X display went away: the log says so, and the process ends at once after this returns (no
// shutdown: the modules, the device and the window cannot be released without the display).
void OnDisplayLost(const char* displayName) {
    LogPrint("Lost the display \"%s\": the program ends without shutting down", displayName);
}
}  // namespace

const vzEntryArguments& EntryArguments() { return g_arguments; }

std::function<void()>& MainLoopObserver() {
    static std::function<void()> observer;
    return observer;
}

int WinMain(HINSTANCE instance, HINSTANCE previousInstance, const vzString& commandLine, int showCommand) {
    g_arguments = vzEntryArguments{instance, previousInstance, commandLine, showCommand};
    const vzStartFlags start = ParseCommandLine(commandLine);
    if (start.missionEditor) return AfxWinMain(instance, previousInstance, commandLine.c_str(), showCommand);

    vzEngine& engine = Engine();
    FileSources::Instance().Reset(vzPath::CurrentDirectory());
    engine.PreInit(start.logLevel);
    if (!start.lobbyHost.empty()) SetLobbyServer(start.lobbyHost);

    vzIntRect rect{0, 0, 800, 600};
    if (!start.fullScreen) {
        RECT desktop{};
        GetWindowRect(GetDesktopWindow(), &desktop);
        rect = CentredWindowRect(vzIntRect{desktop.left, desktop.top, desktop.right, desktop.bottom});
    }
    engine.window = vzWindow::Create(u"QZ9N", rect, start.fullScreen);
    engine.window->Show();

    auto* input = new DI8Input;
    engine.Start(CreateVideo(), CreateDS8Audio(), input, u"English");
    WatchDisplayLoss(&OnDisplayLost);
    ApplyMenuDisplayMode();
    engine.defaultFont = CreateDefaultFont(engine.video);
    if (engine.audio != nullptr) engine.audio->Init(0, engine.window->handle);
    input->Init(engine.window->handle, start.fullScreen);
    InstallGameServices();
    if (!CheckLinksAtStart()) {
        // A link left empty is a fault of the build, never of the player's files or settings:
        // rather than play on with a feature that does nothing, the program stops here, with the
        // empty links in its log. A debug build aborts at once, for the debugger.
        assert(false && "a link between the libraries is empty");
        LogPrint("The program is incomplete and cannot start");
        input->Shutdown();
        engine.input = nullptr;
        ReleaseMenuResources();
        engine.Shutdown();
        delete input;
        FileSources::Instance().Clear();
        return 1;
    }
    BuildFrontEnd(start.testStart);
    ApplyGraphicsSettings();
    ApplyMenuDisplayMode();
    // "MISSIONEDITOR" runs the editor inside a "-TEST" game.
    SetEditorStartArguments(instance, previousInstance, commandLine, showCommand);
    if (start.testStart && GameModule() != nullptr) GameModule()->AddCommand(&TheMissionEditorCommand());

    if (start.testStart) {
        SetGameActive(true);
        // The player parameter takes id 3; the loading screen puts the level's ids back above it.
        if (GameModule() != nullptr) GameModule()->container->idCounter = 3;
        PutStoryPlayerParameter();
        StartGame(u"Maps\\World.VZW", u"Scripts\\Autoload.vzScript");
    } else {
        if (start.introMovies)
            PlayIntroMovies([&](const vzString& fileName) { PlayIntroMovie(fileName, engine.window); });
        engine.SetModule(GetMainMenu(), true);
        if (engine.audio != nullptr) {
            IntroMusic = engine.audio->LoadSound(u"Intro.OGG", false, true, false);
            if (IntroMusic != nullptr) {
                MusicGroup().Add(IntroMusic);
                IntroMusic->Play(true);
            }
        }
    }

    input->Poll(0.1f);
    engine.BeginLoop();
    while (engine.Running()) {
        engine.Frame();
        engine.window->PumpMessages();
        Profile().TickSettingsCountdown(engine.frameTime);
        ApplyGraphicsSettings();
        if (MainLoopObserver()) MainLoopObserver()();
    }

    LogPrint("Shutting down...");
    if (IntroMusic != nullptr) {
        MusicGroup().Remove(IntroMusic);
        if (engine.audio != nullptr) engine.audio->DestroySound(IntroMusic);
        IntroMusic = nullptr;
    }
    engine.SetModule(nullptr, false);
    // The input device is not the engine's to delete; it goes before the window it reads.
    input->Shutdown();
    engine.input = nullptr;
    // The game module and the menu pages hold textures, fonts, render targets and sounds: they
    // go before the video and audio.
    Profile().Save();
    DestroyFrontEnd();
    ReleaseMenuResources();
    engine.Shutdown();
    delete input;
    FileSources::Instance().Clear();
    return 0;
}
