/*
 * Drives a Win32-style window and message layer that sits on SDL and checks its answers. The suite
 * registers one window class, whose procedure logs every call it gets in a shared list. A test
 * creates a window, pushes synthetic SDL events or posts messages, then takes the results through
 * PeekMessageW, either dispatching them to the procedure or keeping them by hand. Creation itself
 * logs messages, so tests that count later ones empty the list once the window exists. Later tests
 * cover who holds the foreground, including windows made elsewhere, and the cursor count.
 */
#include "platform/win32/window_messages.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/support/sdl_events.h"

namespace {

using testsupport::PushKey;
using testsupport::PushText;
using testsupport::PushWindowEvent;

// One list serves all windows, because they share the class and so the procedure. Entries stand in
// the order the procedure was called, which the ordering checks rely on.
std::vector<MSG> g_seen;
// While nonzero, RecordingProc answers WM_CREATE with -1. SetUp puts it back to 0, so a refusal
// asked for in one test does not reach the next.
UINT g_refuseCreate = 0;

// Records before it answers, so a refused WM_CREATE is logged too. Everything else goes on to
// DefWindowProcW, which the close test needs to get its window destroyed.
LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG m{};
    m.hwnd = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    g_seen.push_back(m);
    if (message == WM_CREATE && g_refuseCreate != 0) return -1;
    return DefWindowProcW(window, message, wParam, lParam);
}

constexpr char16_t kClass[] = u"Window messages test";

class WindowMessages : public ::testing::Test {
protected:
    // Runs once for the suite, not per test: a second registration of the same class name fails,
    // so this cannot move into SetUp.
    static void SetUpTestSuite() {
        // The last argument 0 keeps a driver already chosen in the environment. It has to come
        // before SDL_InitSubSystem, which reads the variable.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        WNDCLASSW wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
        wc.lpfnWndProc = &RecordingProc;
        wc.lpszClassName = kClass;
        ASSERT_NE(RegisterClassW(&wc), 0);
        EXPECT_EQ(RegisterClassW(&wc), 0) << "a class name registers once";
    }

    void SetUp() override {
        g_seen.clear();
        g_refuseCreate = 0;
        // Key and mouse events stay in SDL's queue after a pump, so without this flush they would
        // be counted by the next test.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    // Dispatches every waiting message the way the game's pump does.
    static void Pump() {
        MSG m{};
        // The null window takes messages for any window of this thread. PeekMessageW does not
        // wait, so the loop ends as soon as nothing is left.
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }

    // Returns copies in arrival order, so a result stays valid while g_seen grows or is cleared.
    static std::vector<MSG> Seen(UINT message) {
        std::vector<MSG> out;
        for (const MSG& m : g_seen)
            if (m.message == message) out.push_back(m);
        return out;
    }

    // The size is that of the outer window. The frame takes 8 by 34 of it, so 808 by 634 leaves a
    // client area of 800 by 600.
    static HWND Overlapped(int x = 108, int y = 67) {
        return CreateWindowExW(0, kClass, u"Test", WS_OVERLAPPEDWINDOW, x, y, 808, 634, nullptr, nullptr, nullptr,
                               nullptr);
    }
};

TEST_F(WindowMessages, OverlappedWindowKeepsItsFrameOutsideTheClientArea) {
    HWND w = Overlapped();
    ASSERT_NE(w, nullptr);
    RECT outer{};
    ASSERT_TRUE(GetWindowRect(w, &outer));
    EXPECT_EQ(outer.left, 108);
    EXPECT_EQ(outer.top, 67);
    EXPECT_EQ(outer.right - outer.left, 808);
    EXPECT_EQ(outer.bottom - outer.top, 634);
    RECT client{};
    ASSERT_TRUE(GetClientRect(w, &client));
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);
    POINT origin{0, 0};
    ASSERT_TRUE(ClientToScreen(w, &origin));
    // Half of what the frame takes lies before the client area: 108 + 4 = 112 across and 67 + 17 =
    // 84 down.
    EXPECT_EQ(origin.x, 112);
    EXPECT_EQ(origin.y, 84);

    // Creation sends WM_CREATE, then the client size and the client position.
    ASSERT_GE(g_seen.size(), 3u);
    EXPECT_EQ(g_seen[0].message, WM_CREATE);
    EXPECT_EQ(g_seen[1].message, WM_SIZE);
    // MAKELPARAM packs the width into the low 16 bits and the height into the high 16; WM_MOVE
    // packs x and y the same way.
    EXPECT_EQ(g_seen[1].lParam, MAKELPARAM(800, 600));
    EXPECT_EQ(g_seen[2].message, WM_MOVE);
    EXPECT_EQ(g_seen[2].lParam, MAKELPARAM(112, 84));
    // ShowWindow returns whether the window was visible before the call, so the same call answers
    // false first and true the second time.
    EXPECT_FALSE(ShowWindow(w, SW_SHOWNORMAL)) << "created hidden";
    EXPECT_TRUE(ShowWindow(w, SW_SHOWNORMAL));
    EXPECT_TRUE(DestroyWindow(w));
}

TEST_F(WindowMessages, PopUpHasNoFrameAndBadRequestsFail) {
    HWND w =
        CreateWindowExW(WS_EX_TOPMOST, kClass, u"Full", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    RECT outer{};
    ASSERT_TRUE(GetWindowRect(w, &outer));
    // Without a frame the outer rectangle is exactly the one asked for.
    EXPECT_EQ(outer.left, 0);
    EXPECT_EQ(outer.right, 800);
    EXPECT_EQ(outer.bottom, 600);
    EXPECT_TRUE(DestroyWindow(w));

    EXPECT_EQ(CreateWindowExW(0, u"No such class", u"x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    // 8 by 34 is just what the frame takes, so the client area would be 0 by 0.
    EXPECT_EQ(CreateWindowExW(0, kClass, u"x", WS_OVERLAPPEDWINDOW, 0, 0, 8, 34, nullptr, nullptr, nullptr, nullptr),
              nullptr)
        << "no client area left inside the frame";
    g_refuseCreate = 1;
    EXPECT_EQ(Overlapped(), nullptr) << "WM_CREATE answering -1 refuses the window";
}

TEST_F(WindowMessages, DesktopIsTheDisplaySize) {
    RECT desk{};
    ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &desk));
    SDL_DisplayMode mode;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &mode), 0);
    EXPECT_EQ(desk.left, 0);
    EXPECT_EQ(desk.top, 0);
    // The rectangle starts at 0,0, so its right and bottom edges equal the width and height.
    EXPECT_EQ(desk.right, mode.w);
    EXPECT_EQ(desk.bottom, mode.h);
}

// Typed text gives only characters, while an editing key gives a key-down and a character. The
// events are pushed together and pumped once, so the order across both kinds is checked as well.
TEST_F(WindowMessages, TextAndKeysBecomeCharactersAndKeyDowns) {
    HWND w = Overlapped();
    ASSERT_NE(w, nullptr);
    g_seen.clear();
    PushText(w->window, "a`\xC3\xA9\xF0\x9F\x98\x80");  // a, grave, e acute, an emoji (two UTF-16 units)
    PushKey(SDL_SCANCODE_BACKSPACE, true, SDLK_BACKSPACE, w->window, false);
    PushKey(SDL_SCANCODE_BACKSPACE, true, SDLK_BACKSPACE, w->window, true);
    PushKey(SDL_SCANCODE_ESCAPE, true, SDLK_ESCAPE, w->window, false);
    PushKey(SDL_SCANCODE_RETURN, true, SDLK_RETURN, w->window, false);
    PushKey(SDL_SCANCODE_LSHIFT, true, SDLK_LSHIFT, w->window, false);  // no virtual key here: not reported
    Pump();

    std::vector<WPARAM> chars;
    for (const MSG& m : Seen(WM_CHAR)) chars.push_back(m.wParam);
    // The emoji is U+1F600: less 0x10000 that is 0xF600, whose upper ten bits give 0xD83D and
    // lower ten 0xDE00. Then come 8 twice for Backspace and its repeat, 27 for Escape and 13 for
    // Return.
    const std::vector<WPARAM> expectedChars = {u'a', u'`', 0xE9, 0xD83D, 0xDE00, 8, 8, 27, 13};  // in typing order
    EXPECT_EQ(chars, expectedChars);

    const std::vector<MSG> keys = Seen(WM_KEYDOWN);
    // Five key presses were pushed, but Left Shift yields no message. The assertion also guards
    // the indexing below.
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].wParam, VK_BACK);
    // Bit 30 of lParam tells whether the key was already down before this message.
    EXPECT_EQ(keys[0].lParam & (LPARAM{1} << 30), 0);
    EXPECT_NE(keys[1].lParam & (LPARAM{1} << 30), 0) << "a repeat carries the previous-state bit";
    EXPECT_EQ(keys[2].wParam, VK_ESCAPE);
    EXPECT_EQ(keys[3].wParam, VK_RETURN);

    // The character of a key-down comes right after it.
    size_t i = 0;
    while (i < g_seen.size() && g_seen[i].message != WM_KEYDOWN) ++i;
    // Stops here if no key-down was found or it was the last message, since the next lines read
    // the entry after it.
    ASSERT_LT(i + 1, g_seen.size());
    EXPECT_EQ(g_seen[i + 1].message, WM_CHAR);
    EXPECT_EQ(g_seen[i + 1].wParam, 8u);

    // The input layer still finds the key events in SDL's queue.
    SDL_Event left[16];
    // Peeking counts without removing. All five presses are still there, the repeat and Left Shift
    // included, so pumping messages must not consume them.
    EXPECT_EQ(SDL_PeepEvents(left, 16, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYDOWN), 5);
    DestroyWindow(w);
}

TEST_F(WindowMessages, KeysTakenByTheInputLayerFirstStillReachTheWindow) {
    HWND w = Overlapped();
    ASSERT_NE(w, nullptr);
    g_seen.clear();
    PushKey(SDL_SCANCODE_ESCAPE, true, SDLK_ESCAPE, w->window, false);
    // With the event gone from SDL's queue before the pump runs, the key-down must have been noted
    // earlier; looking for key events only inside PeekMessageW would lose it.
    SDL_FlushEvent(SDL_KEYDOWN);  // as the input layer's pump takes them
    Pump();
    ASSERT_EQ(Seen(WM_KEYDOWN).size(), 1u);
    EXPECT_EQ(Seen(WM_KEYDOWN)[0].wParam, VK_ESCAPE);
    DestroyWindow(w);
}

TEST_F(WindowMessages, WindowEventsBecomeSizeMoveAndClose) {
    HWND w = Overlapped();
    ASSERT_NE(w, nullptr);
    g_seen.clear();
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    SDL_PushEvent(&motion);
    PushWindowEvent(w->window, SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480);
    PushWindowEvent(w->window, SDL_WINDOWEVENT_MOVED, -20, -5);
    PushWindowEvent(w->window, SDL_WINDOWEVENT_CLOSE);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);  // follows the close of the last window: no second WM_CLOSE

    // Close is handled by hand so that the default procedure does not destroy the window here.
    MSG m{};
    std::vector<MSG> got;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) got.push_back(m);
    // Five events went in and three messages come out: the motion and the quit add none.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].message, WM_SIZE);
    EXPECT_EQ(got[0].lParam, MAKELPARAM(640, 480));
    EXPECT_EQ(got[1].message, WM_MOVE);
    // The coordinates are signed 16-bit halves. Read as unsigned, -20 would come out as 65516 for
    // a window left of the screen's edge.
    EXPECT_EQ(GET_X_LPARAM(got[1].lParam), -20);
    EXPECT_EQ(GET_Y_LPARAM(got[1].lParam), -5);
    EXPECT_EQ(got[2].message, WM_CLOSE);
    EXPECT_EQ(got[2].hwnd, w);

    SDL_Event left[4];
    EXPECT_EQ(SDL_PeepEvents(left, 4, SDL_PEEKEVENT, SDL_MOUSEMOTION, SDL_MOUSEMOTION), 1)
        << "mouse events stay for the input layer";

    // The default procedure answers a close by destroying the window.
    EXPECT_EQ(DispatchMessageW(&got[2]), 0);
    // From here w names a destroyed window, and each call given it has to report failure.
    RECT r{};
    EXPECT_FALSE(GetClientRect(w, &r));
    EXPECT_FALSE(DestroyWindow(w)) << "a destroyed handle is no window any more";
    EXPECT_FALSE(PostMessageW(w, WM_USER, 0, 0));
}

TEST_F(WindowMessages, QuitClosesEveryWindow) {
    HWND a = Overlapped();
    HWND b = Overlapped(300, 300);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    MSG m{};
    std::vector<HWND> closed;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        if (m.message == WM_CLOSE) closed.push_back(m.hwnd);
    // One quit gives a close for each open window, in order of creation. The closes are only
    // collected, never dispatched, so both windows still exist to be destroyed below.
    EXPECT_EQ(closed, (std::vector<HWND>{a, b}));
    DestroyWindow(b);
    DestroyWindow(a);
}

TEST_F(WindowMessages, PostedMessagesArriveFromOtherThreads) {
    HWND w = Overlapped();
    ASSERT_NE(w, nullptr);
    g_seen.clear();
    BOOL posted = FALSE;
    std::thread poster([&] { posted = PostMessageW(w, WM_USER, 7, -9); });
    // The join makes it certain that the message is queued, and that posted is written, before
    // either is looked at.
    poster.join();
    EXPECT_TRUE(posted);
    MSG peeked{};
    // The filter names the window and a range of one message, so nothing else waiting can satisfy
    // the peek.
    ASSERT_TRUE(PeekMessageW(&peeked, w, WM_USER, WM_USER, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessageW(&peeked, w, WM_USER, WM_USER, PM_NOREMOVE)) << "PM_NOREMOVE leaves it queued";
    Pump();
    const std::vector<MSG> user = Seen(WM_USER);
    ASSERT_EQ(user.size(), 1u);
    EXPECT_EQ(user[0].wParam, 7u);
    // A negative lParam must come through with its sign.
    EXPECT_EQ(user[0].lParam, -9);
    DestroyWindow(w);
}

TEST_F(WindowMessages, ForegroundFollowsFocusLoss) {
    HWND w = Overlapped();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(GetForegroundWindow(), w) << "a window that never lost the focus counts as in front";
    PushWindowEvent(w->window, SDL_WINDOWEVENT_FOCUS_LOST);
    // No pump runs between the push and the question, so the focus has to be followed as the event
    // arrives.
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    PushWindowEvent(w->window, SDL_WINDOWEVENT_FOCUS_GAINED);
    EXPECT_EQ(GetForegroundWindow(), w);
    DestroyWindow(w);
    EXPECT_EQ(GetForegroundWindow(), nullptr);
}

// The editor's windows are not made here: while one is active, none of ours is in front, and the
// listeners hear of it at once; SetForegroundWindow or a click makes one of ours active again.
std::vector<bool> g_heard;
// Windows handed to the activator, in call order. Its size staying the same shows that a request
// was refused before the activator was reached.
std::vector<SDL_Window*> g_activated;
// The hooks are plain functions that record through globals, and the address of Heard serves again
// to remove the listener.
void Heard(bool active) { g_heard.push_back(active); }
void Activated(SDL_Window* window) { g_activated.push_back(window); }

// Listens and records for one test.
class Recording {
public:
    Recording() {
        g_heard.clear();
        g_activated.clear();
        AddActivationListener(&Heard);
        SetWindowActivator(&Activated);
    }
    // Ends the outside window's turn first, because SetUp does not reset that state. As a local
    // object it is undone even when an ASSERT leaves the test early.
    ~Recording() {
        SetOutsideWindowActive(false);
        SetWindowActivator(nullptr);
        RemoveActivationListener(&Heard);
    }
};

// The window ID ties the press to one window. SDL_PushEvent returns 1 once the event is queued; a
// failed ASSERT here leaves only this helper, not the calling test.
void Click(SDL_Window* window) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = SDL_GetWindowID(window);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
}

TEST_F(WindowMessages, AnOutsideWindowTakesTheForegroundUntilOneOfOursIsActivated) {
    Recording recording;
    HWND w = Overlapped();
    ASSERT_NE(w, nullptr);
    ShowWindow(w, SW_SHOWNORMAL);
    EXPECT_EQ(GetForegroundWindow(), w);
    SetOutsideWindowActive(true);
    // Repeating the same state must not notify again, so g_heard still holds a single entry.
    SetOutsideWindowActive(true);
    EXPECT_TRUE(IsOutsideWindowActive());
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    EXPECT_EQ(g_heard, std::vector<bool>{true}) << "heard once, at the change";

    // One call does three things: it ends the outside window's turn, tells the listeners false and
    // passes the SDL window to the activator.
    EXPECT_TRUE(SetForegroundWindow(w));
    EXPECT_FALSE(IsOutsideWindowActive());
    EXPECT_EQ(GetForegroundWindow(), w);
    EXPECT_EQ(g_heard, (std::vector<bool>{true, false}));
    EXPECT_EQ(g_activated, std::vector<SDL_Window*>{w->window});

    // A hidden window is not brought up, nor is a window that is gone.
    SetOutsideWindowActive(true);
    ShowWindow(w, SW_HIDE);
    EXPECT_FALSE(SetForegroundWindow(w));
    EXPECT_TRUE(IsOutsideWindowActive());
    EXPECT_EQ(g_activated.size(), 1u);
    DestroyWindow(w);
    EXPECT_FALSE(SetForegroundWindow(w));
    EXPECT_EQ(g_activated.size(), 1u);
}

TEST_F(WindowMessages, AClickOnOurWindowWhileAnotherIsActiveActivatesIt) {
    Recording recording;
    HWND w = Overlapped();
    ASSERT_NE(w, nullptr);
    ShowWindow(w, SW_SHOWNORMAL);
    // In front already: a click changes nothing.
    Click(w->window);
    Pump();
    EXPECT_TRUE(g_activated.empty());

    // The same click now counts, because an outside window is active; the pump turns it into an
    // activation.
    SetOutsideWindowActive(true);
    Click(w->window);
    Pump();
    EXPECT_EQ(g_activated, std::vector<SDL_Window*>{w->window});
    EXPECT_FALSE(IsOutsideWindowActive());
    EXPECT_EQ(GetForegroundWindow(), w);
    // The presses stay for the input layer.
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONDOWN), 2);

    // A window that lost the focus to another program is asked for it again too.
    PushWindowEvent(w->window, SDL_WINDOWEVENT_FOCUS_LOST);
    Pump();
    Click(w->window);
    Pump();
    // One activation came from the outside window and one from the lost focus; the very first
    // click added none.
    EXPECT_EQ(g_activated.size(), 2u);
    DestroyWindow(w);
}

TEST_F(WindowMessages, CursorCountHidesBelowZero) {
    // The cursor shows while the count is 0 or more: hiding takes it from 0 to -1, showing brings
    // it back to 0, where the test leaves it.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(ShowCursor(TRUE), 0);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

}  // namespace
