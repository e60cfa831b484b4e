// Synthetic SDL events.
#include "tests/support/sdl_events.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace testsupport {

namespace {

// Most helpers here build a zeroed event and queue it through this function. SDL_PushEvent returns
// 1 only when the event was queued, 0 when an event filter dropped it and a negative number on
// error, so a filtered event fails the test too. EXPECT lets the test run on.
void Push(SDL_Event& e) { EXPECT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

// Window id 0 names no window, as SDL gives real windows nonzero ids.
Uint32 IdOf(SDL_Window* window) { return window != nullptr ? SDL_GetWindowID(window) : 0; }

SDL_Event MouseButton(Uint8 button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

}  // namespace

SDL_Window* OpenInputWindow(const char* title, int width, int height) {
    // Must come before SDL_Init, which reads the variable; the final 0 keeps a value already set.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_JOYSTICK) != 0) return nullptr;
    SDL_Window* window = SDL_CreateWindow(title, 0, 0, width, height, SDL_WINDOW_HIDDEN);
    // Start-up and window creation can queue events of their own, which a test would otherwise
    // read before its own.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    return window;
}

void PushKey(SDL_Scancode scan, bool down, SDL_Keycode sym, SDL_Window* window, bool repeat) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = IdOf(window);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = scan;
    e.key.keysym.sym = sym;
    Push(e);
}

void PushMouseButton(Uint8 button, bool down) {
    SDL_Event e = MouseButton(button, down);
    Push(e);
}

void PushMouseButtonAt(Uint8 button, bool down, Uint32 timestamp) {
    SDL_Event e = MouseButton(button, down);
    e.button.timestamp = timestamp;
    // Returns the number of events stored; the type range 0, 0 plays no part when adding.
    EXPECT_EQ(SDL_PeepEvents(&e, 1, SDL_ADDEVENT, 0, 0), 1) << SDL_GetError();
}

void PushMouseMotion(int dx, int dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    Push(e);
}

void PushText(SDL_Window* window, const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = IdOf(window);
    // The zeroed event supplies the terminator: with SDL2's 32-byte buffer, at most 31 bytes are
    // copied and the last stays 0.
    std::strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
    Push(e);
}

void PushWindowEvent(SDL_Window* window, Uint8 what, int data1, int data2) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = IdOf(window);
    e.window.event = what;
    e.window.data1 = data1;
    e.window.data2 = data2;
    Push(e);
}

void PushFocus(SDL_Window* window, bool gained) {
    PushWindowEvent(window, gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST);
}

}  // namespace testsupport
