// Synthetic SDL events for tests that drive input and window code through SDL's queue. Each
// helper records a test failure when SDL does not queue the event.
#pragma once

#include <SDL2/SDL.h>

namespace testsupport {

// Starts SDL's video, event and joystick subsystems (on the "offscreen" video driver unless the
// environment names another) and opens a hidden window of width x height at (0, 0) for input to
// go to; the event queue starts empty. Null when SDL fails (SDL_GetError says why).
SDL_Window* OpenInputWindow(const char* title, int width, int height);

// A key going down or up; with a window, the event names it (windowID), as SDL's own do.
void PushKey(SDL_Scancode scan, bool down, SDL_Keycode sym = SDLK_UNKNOWN, SDL_Window* window = nullptr,
             bool repeat = false);
void PushMouseButton(Uint8 button, bool down);
// The same, made at `timestamp` (milliseconds on SDL's clock, the time the input layer keeps for
// each record): queued with that stamp, which SDL_PushEvent would set to the time of the push.
// Such an event passes no event watch.
void PushMouseButtonAt(Uint8 button, bool down, Uint32 timestamp);
void PushMouseMotion(int dx, int dy);
// Typed text (UTF-8, cut to what one event holds).
void PushText(SDL_Window* window, const char* utf8);
// A window event (SDL_WINDOWEVENT_*) with its two data values.
void PushWindowEvent(SDL_Window* window, Uint8 what, int data1 = 0, int data2 = 0);
void PushFocus(SDL_Window* window, bool gained);

}  // namespace testsupport
