/*
 * Drives the window class through real SDL windows on an offscreen video driver. Tests push SDL
 * events, let PumpMessages turn them into window messages, and then read what the registered
 * handlers did to the window's fields and to the fixture's hooks. The fixture collects typed
 * characters, the last size passed to the video hook and the running flag, so a hook that was not
 * called can be seen as well. Handlers are registered separately from the window, and one test
 * takes them away to reach the default processing.
 */
#include "engine/core/window.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "engine/core/logger.h"
#include "platform/win32/window_messages.h"
#include "tests/support/log_capture.h"
#include "tests/support/sdl_events.h"

namespace {

class Window : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The final 0 keeps a driver that is already set in the environment. The variable has to
        // be in place before SDL starts its video part, which reads it then.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }

    void SetUp() override {
        // The SDL event queue is shared by the whole process, so events left over from an earlier
        // test would otherwise be pumped into this one.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        // The hooks write into this fixture object and are filled in before they are registered,
        // so a window created by the test body finds them ready.
        hooks.typeCharacter = [this](char16_t c, bool) { typed += c; };
        hooks.resetVideo = [this](int32_t w, int32_t h) {
            resetWidth = w;
            resetHeight = h;
        };
        hooks.close = [this] { running = false; };
        handlers.Register(hooks);
    }

    static void PushText(const vzWindow& window, const char* utf8) {
        testsupport::PushText(window.handle->window, utf8);
    }
    static void PushKey(const vzWindow& window, SDL_Keycode key) {
        // The key code is what counts here; the scancode is left unknown.
        testsupport::PushKey(SDL_SCANCODE_UNKNOWN, true, key, window.handle->window);
    }
    static void PushWindowEvent(const vzWindow& window, Uint8 what, int a = 0, int b = 0) {
        testsupport::PushWindowEvent(window.handle->window, what, a, b);
    }

    // The rectangle the program entry asks for: 800x600 centred on the desktop.
    static vzIntRect Centred() {
        // On a 1024x768 desktop this gives left (1024 - 800) / 2 = 112 and top (768 - 600) / 2 =
        // 84, hence right 912 and bottom 684.
        RECT desk{};
        GetWindowRect(GetDesktopWindow(), &desk);
        const int32_t left = (desk.right - 800) / 2;
        const int32_t top = (desk.bottom - 600) / 2;
        return vzIntRect{left, top, left + 800, top + 600};
    }

    vzWindowHooks hooks;
    vzEngineWindowHandlers handlers;
    vzString typed;
    // No real size is -1, so this value means that the video hook has not been called.
    int32_t resetWidth = -1;
    int32_t resetHeight = -1;
    bool running = true;
};

TEST_F(Window, WindowedStartOnA1024x768DesktopGrowsByTheFrame) {
    RECT desk{};
    ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &desk));
    // The numbers below hold for this desktop size alone, and a driver chosen from outside may
    // offer another.
    if (desk.right != 1024 || desk.bottom != 768) GTEST_SKIP() << "the video driver's desktop is not 1024x768";
    const vzIntRect asked = Centred();
    EXPECT_EQ(asked, (vzIntRect{112, 84, 912, 684}));

    vzWindow window(u"QZ9N", asked, false);
    ASSERT_NE(window.handle, nullptr);
    // The frame adds 8 to the width and 34 to the height, and half of each goes to the left and
    // top: 112 - 4 = 108 and 84 - 17 = 67. The client area thereby stays exactly where it was
    // asked for.
    RECT outer{};
    ASSERT_TRUE(GetWindowRect(window.handle, &outer));
    EXPECT_EQ(outer.left, 108);
    EXPECT_EQ(outer.top, 67);
    EXPECT_EQ(outer.right - outer.left, 808);
    EXPECT_EQ(outer.bottom - outer.top, 634);
    EXPECT_EQ(window.width, 800);
    EXPECT_EQ(window.height, 600);
    // The move message of the creation recorded the client position.
    EXPECT_EQ(window.x, 112);
    EXPECT_EQ(window.y, 84);
    EXPECT_EQ(window.right, 912);
    EXPECT_EQ(window.bottom, 684);
    EXPECT_EQ(window.fullScreen, 0);
    EXPECT_EQ(resetWidth, 800) << "the size message reaches the video hook";
}

// Half the frame would put the corner at -4, -17, outside the desktop. The outer corner stays at
// 0, 0 instead and the frame extends to the right and down, to 808 and 634, with the client size
// still 800x600.
TEST_F(Window, FrameGrowsTheOtherWayAtTheDesktopEdge) {
    vzWindow window(u"QZ9N", vzIntRect{0, 0, 800, 600}, false);
    ASSERT_NE(window.handle, nullptr);
    RECT outer{};
    ASSERT_TRUE(GetWindowRect(window.handle, &outer));
    EXPECT_EQ(outer.left, 0);
    EXPECT_EQ(outer.top, 0);
    EXPECT_EQ(outer.right, 808);
    EXPECT_EQ(outer.bottom, 634);
    EXPECT_EQ(window.width, 800);
    EXPECT_EQ(window.height, 600);
}

TEST_F(Window, FullScreenIsAnUnframedPopUpWithoutCursorAndIgnoresSize) {
    {
        vzWindow window(u"QZ9N", vzIntRect{0, 0, 800, 600}, true);
        ASSERT_NE(window.handle, nullptr);
        RECT outer{};
        ASSERT_TRUE(GetWindowRect(window.handle, &outer));
        EXPECT_EQ(outer.right, 800);
        EXPECT_EQ(outer.bottom, 600);
        EXPECT_EQ(window.width, 800);
        EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
        // Creation may already have called the video hook, so the marker is set back before the
        // size event that must be ignored.
        resetWidth = -1;
        SDL_SetWindowSize(window.handle->window, 640, 480);
        PushWindowEvent(window, SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480);
        window.PumpMessages();
        EXPECT_EQ(window.width, 800) << "full screen keeps its size";
        EXPECT_EQ(resetWidth, -1);
    }
    // Checked after the inner block because it is the destruction of the window that brings the
    // cursor back.
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE) << "the cursor comes back with the window";
}

TEST_F(Window, SizeAndMoveKeepTheClientRectangle) {
    vzWindow window(u"QZ9N", vzIntRect{100, 100, 900, 700}, false);
    ASSERT_NE(window.handle, nullptr);
    // The SDL window is really resized and the event is also queued by hand, so the message
    // arrives even if the driver sends none.
    SDL_SetWindowSize(window.handle->window, 640, 480);
    PushWindowEvent(window, SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480);
    PushWindowEvent(window, SDL_WINDOWEVENT_MOVED, -30, 20);
    window.PumpMessages();
    EXPECT_EQ(window.width, 640);
    EXPECT_EQ(window.height, 480);
    EXPECT_EQ(resetWidth, 640);
    EXPECT_EQ(resetHeight, 480);
    // Packed into 16 bits, -30 becomes 0xFFE2 and would read as 65506 without sign extension.
    EXPECT_EQ(window.x, -30) << "positions are signed words";
    EXPECT_EQ(window.y, 20);
    // Right and bottom follow from position plus size: -30 + 640 = 610 and 20 + 480 = 500.
    EXPECT_EQ(window.right, 610);
    EXPECT_EQ(window.bottom, 500);
}

// Return, Escape and Tab leave no character, while Backspace comes through as '\b' so that a text
// field can delete. The grave accent and the tilde are dropped from typed text; the accented
// letter arrives as a single unit.
TEST_F(Window, TypedCharactersSkipControlsGraveAndTilde) {
    vzWindow window(u"QZ9N", vzIntRect{100, 100, 900, 700}, false);
    ASSERT_NE(window.handle, nullptr);
    PushText(window, "a`b~c");
    PushKey(window, SDLK_RETURN);
    PushKey(window, SDLK_ESCAPE);
    PushKey(window, SDLK_TAB);
    PushKey(window, SDLK_BACKSPACE);
    PushText(window, "\xC3\xA9");
    window.PumpMessages();
    EXPECT_EQ(typed, vzString(u"abc\b\u00E9"));
}

TEST_F(Window, TypedTextArrivesAsUtf16WithReplacementsForBadBytes) {
    vzWindow window(u"QZ9N", vzIntRect{100, 100, 900, 700}, false);
    ASSERT_NE(window.handle, nullptr);
    const char16_t r = 0xFFFD;
    // The same replacement rules as for UTF-8 conversion apply to typed text: three bytes of an
    // encoded surrogate give three replacements, while a sequence that breaks off gives one.
    struct Case {
        const char* utf8;
        std::u16string typed;
    } const cases[] = {
        {"\xE6\x97\xA5\xC3\xAB", u"\u65E5\u00EB"},
        {"\xF0\x9F\x98\x80", u"\xD83D\xDE00"},  // a surrogate pair, one unit per character message
        {"\xC0\xAFx", {r, r, u'x'}},  // an overlong '/'
        {"\xED\xA0\x80", {r, r, r}},  // an encoded surrogate
        {"\xE2\x82", {r}},  // cut short by the end of the text
        {"\xE2\x82"
         "A\x80",
         {r, u'A', r}},
    };
    for (const Case& c : cases) {
        // The collected text builds up across pushes, so it is emptied before the next case.
        typed.clear();
        PushText(window, c.utf8);
        window.PumpMessages();
        EXPECT_EQ(typed, vzString(c.typed)) << testing::PrintToString(std::string(c.utf8));
    }
}

TEST_F(Window, CloseEndsTheLoopAndKeepsTheWindow) {
    vzWindow window(u"QZ9N", vzIntRect{100, 100, 900, 700}, false);
    ASSERT_NE(window.handle, nullptr);
    int frames = 0;
    // The cap of 100 ends the test with a failure, not a hang, if the close is lost. The event is
    // queued when frames is 3, the same pass pumps it and clears running, and the increment makes
    // 4.
    while (running && frames < 100) {
        if (frames == 3) PushWindowEvent(window, SDL_WINDOWEVENT_CLOSE);
        window.PumpMessages();
        ++frames;
    }
    EXPECT_FALSE(running);
    EXPECT_EQ(frames, 4) << "the loop ends after the frame that saw the close";
    RECT client{};
    EXPECT_TRUE(GetClientRect(window.handle, &client)) << "the close handler keeps the window";
}

// The messages list names what the handler wants to receive, here key presses alone. Return and
// Escape set the flag; other keys leave it as it is.
struct KeyHandler : vzWindowHandler {
    KeyHandler() { messages = {WM_KEYDOWN}; }
    intptr_t Handle(vzWindow*, uint32_t, uintptr_t wParam, intptr_t) override {
        if (wParam == VK_ESCAPE || wParam == VK_RETURN) skipped = true;
        return 0;
    }
    bool skipped = false;
};

TEST_F(Window, AddedHandlersServeTheirMessagesAndDefaultsAnswerZero) {
    vzWindow window(u"QZ9N", vzIntRect{100, 100, 900, 700}, false);
    ASSERT_NE(window.handle, nullptr);
    KeyHandler keys;
    vzWindow::AddHandler(&keys);
    PushKey(window, SDLK_RETURN);
    window.PumpMessages();
    EXPECT_TRUE(keys.skipped);
    // The handler list belongs to the class and not to one window, and keys is a local object, so
    // its pointer must be taken out before the test ends.
    vzWindow::RemoveHandler(&keys);

    window.Lock();
    // Calls the procedure directly, without the event queue. Both the menu key command and the
    // start of a size or move drag must be answered with 0.
    EXPECT_EQ(vzWindow::WindowProc(window.handle, WM_SYSCOMMAND, SC_KEYMENU, 0), 0);
    EXPECT_EQ(vzWindow::WindowProc(window.handle, WM_ENTERSIZEMOVE, 0, 0), 0);
    window.Unlock();

    // Without the engine's handlers a close gets the default processing: the window goes.
    handlers.Unregister();
    PushWindowEvent(window, SDL_WINDOWEVENT_CLOSE);
    window.PumpMessages();
    RECT client{};
    // The call fails because the window no longer exists. With the engine's handlers gone the
    // close hook did not run either, so running is still true.
    EXPECT_FALSE(GetClientRect(window.handle, &client));
    EXPECT_TRUE(running);
}

using LineSink = testsupport::LineRecorder;

TEST_F(Window, FirstWindowLogsTheWindowingSystem) {
    LineSink sink;
    // The level is raised on the sink and on the logger, since a message has to pass both. The
    // logger is shared, so its level is put back and the local sink removed before the checks,
    // which could leave the test early.
    sink.SetLevel(3);
    Logger().AddSink(&sink);
    Logger().SetLevel(3);
    { vzWindow window(u"QZ9N", vzIntRect{100, 100, 900, 700}, false); }
    Logger().SetLevel(0);
    Logger().RemoveSink(&sink);
    ASSERT_FALSE(sink.lines.empty());
    // The message must be the first line, ahead of whatever the creation and destruction of the
    // window log later.
    EXPECT_EQ(sink.lines.front(), vzString(u"vzWindow: Windowing system inited"));
}

}  // namespace
