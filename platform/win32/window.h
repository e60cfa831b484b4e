// Window handles. An HWND points at a small record around an SDL window; the device layer
// (platform/d3d9) takes its OpenGL context from it. The application-window layer builds the
// Win32 window calls on top of these two functions.
//
// The system's GL and EGL libraries keep a few allocations until they are unloaded; window
// creation tells LeakSanitizer not to count allocations made inside it.
#pragma once

struct SDL_Window;

struct WindowRecord {
    SDL_Window* window = nullptr;
};
using HWND = WindowRecord*;

// Creates a window able to carry an OpenGL 4.5 core context (SDL_WINDOW_OPENGL), shown or hidden.
// Initialises SDL's video subsystem on first use; with SDL_VIDEODRIVER=offscreen it needs no
// display. Returns null on failure.
HWND CreateGLWindow(const char* title, int width, int height, bool visible);

// Destroys the window and its record; null is ignored.
void DestroyGLWindow(HWND window);
