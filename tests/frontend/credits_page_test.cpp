// The credits page driven through the engine's own frame and the real input device, keys pushed
// into SDL's queue as a player's keyboard sends them. The key that opens the page is still down
// when the engine switches to it (the frame starts again and reads input before the page is
// drawn): the page must stay until one of its keys is pressed while it shows.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/module.h"
#include "engine/main/engine.h"
#include "engine/menu/menu_page.h"
#include "frontend/front_end.h"
#include "frontend/menu_bar.h"
#include "settings/profile.h"
#include "tests/support/input_window_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using testsupport::PushKey;

class CreditsPageTest : public testsupport::InputWindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(OpenWindow("credits")) << SDL_GetError();
        setenv("XDG_DATA_HOME", settings.Path().c_str(), 1);
        vzEngine& engine = Engine();
        savedFlags = engine.flags;
        engine.input = &Start();
        engine.flags |= ENGINE_STACK;
        Profile() = vzProfile{};
        BuildFrontEnd();
        engine.SetModule(GetMainMenu(), true);
        engine.timer.Restart();
        GetMainMenu()->hovered = vzMainMenu::kCredits;
    }
    void TearDown() override {
        vzEngine& engine = Engine();
        // The screens still stacked leave as the engine takes them off, before they are deleted.
        vzMLP shown;
        shown.fade = 1.0f;
        engine.SetModule(&shown, false);
        engine.modules.RemoveBeforeRender();
        engine.SetModule(nullptr, false);
        DestroyFrontEnd();
        engine.input = nullptr;
        engine.flags = savedFlags;
        Profile() = vzProfile{};
        unsetenv("XDG_DATA_HOME");
        CloseInput();
        CloseWindow();
    }

    void Key(SDL_Scancode key, bool down) { PushKey(key, down, SDLK_UNKNOWN, window_); }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) Engine().Frame();
    }
    static vzMLP* Current() { return Engine().CurrentModule(); }
    static vzMLP* Credits() { return GetCreditsPage(); }
    static vzMLP* MainMenu() { return GetMainMenu(); }

    TempFolder settings;
    uint32_t savedFlags = 0;
};

// Enter chooses the credits and stays down across the switch (and as long as a player may hold
// it): the page shows until Enter is released and pressed again. Keypad Enter likewise.
TEST_F(CreditsPageTest, TheEnterThatOpensThePageDoesNotCloseIt) {
    for (SDL_Scancode enter : {SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER}) {
        SCOPED_TRACE(SDL_GetScancodeName(enter));
        GetMainMenu()->hovered = vzMainMenu::kCredits;
        Key(enter, true);
        Frames(1);
        ASSERT_EQ(Current(), Credits());
        Frames(10);
        EXPECT_EQ(Current(), Credits()) << "the held key took the page away";
        Key(enter, false);
        Frames(2);
        EXPECT_EQ(Current(), Credits()) << "the release took the page away";
        Key(enter, true);
        Frames(1);
        EXPECT_EQ(Current(), MainMenu()) << "a new press does not leave the page";
        Key(enter, false);
        Frames(2);
        ASSERT_EQ(Current(), MainMenu());
    }
}

// Space and Escape held down on the main menu (where they do nothing without a game) while a tap
// on Enter, down and up within one poll, opens the page: the page stays while they are held and
// leaves once one of them is pressed again.
TEST_F(CreditsPageTest, AKeyHeldFromBeforeLeavesOnlyWhenPressedAgain) {
    for (SDL_Scancode key : {SDL_SCANCODE_SPACE, SDL_SCANCODE_ESCAPE}) {
        SCOPED_TRACE(SDL_GetScancodeName(key));
        GetMainMenu()->hovered = vzMainMenu::kCredits;
        Key(key, true);
        Frames(2);
        ASSERT_EQ(Current(), MainMenu());
        Key(SDL_SCANCODE_RETURN, true);
        Key(SDL_SCANCODE_RETURN, false);
        Frames(1);
        ASSERT_EQ(Current(), Credits());
        Frames(5);
        EXPECT_EQ(Current(), Credits()) << "the key held from the menu took the page away";
        Key(key, false);
        Frames(1);
        EXPECT_EQ(Current(), Credits());
        Key(key, true);
        Frames(1);
        EXPECT_EQ(Current(), MainMenu());
        Key(key, false);
        Frames(2);
        ASSERT_EQ(Current(), MainMenu());
    }
}

}  // namespace
