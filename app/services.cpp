#include "app/services.h"

#include <cstdio>
#include <memory>

#include "engine/core/logger.h"
#include "engine/input/input.h"
#include "engine/main/engine.h"
#include "engine/main/ui_draw.h"
#include "engine/render/video.h"
#include "engine/ui/sprite_renderer.h"

// -- Settings -----------------------------------------------------------------------------------

bool vzProfile::TickSettingsCountdown(float frameTime) {
    const bool wasRunning = settingsCountdown > 0.0f;
    settingsCountdown -= frameTime;
    if (wasRunning && settingsCountdown <= 0.0f) {
        Save();
        return true;
    }
    return false;
}

void vzProfile::Save() {
    // The settings file is written by the front end's settings, which are not built yet.
    ++saveCount;
}

vzProfile& Profile() {
    static vzProfile profile;
    return profile;
}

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

}  // namespace

void BuildFrontEnd() {
    if (g_mainMenu == nullptr) g_mainMenu = std::make_unique<vzStandInMainMenu>();
}

void DestroyFrontEnd() { g_mainMenu.reset(); }

vzMLP* GetMainMenu() { return g_mainMenu.get(); }

void SetGameActive(bool active) {
    if (g_mainMenu != nullptr) g_mainMenu->continueEnabled = active;
}

bool GameActive() { return g_mainMenu != nullptr && g_mainMenu->continueEnabled; }

void ApplyMenuDisplayMode() {
    InGameSoundGroup().SetVolume(0.0f);
    MenuSoundGroup().SetVolume(Profile().menuVolume);
    vzEngine& engine = Engine();
    if (engine.video != nullptr && engine.window != nullptr) {
        std::vector<vzTexture*> none;
        engine.video->Init(engine.window, 800, 600, none);
    }
    engine.timer.Restart();
}

// -- Mission editor -----------------------------------------------------------------------------

int AfxWinMain(HINSTANCE, HINSTANCE, const char16_t*, int) {
    std::fprintf(stderr, "QZ9N: the mission editor is not built yet\n");
    return 1;
}
