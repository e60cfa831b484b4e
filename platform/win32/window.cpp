#include "platform/win32/window.h"

#include <SDL2/SDL.h>

HWND CreateGLWindow(const char* title, int width, int height, bool visible) {
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return nullptr;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    Uint32 flags = SDL_WINDOW_OPENGL | (visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    SDL_Window* sdl = SDL_CreateWindow(title != nullptr ? title : "", SDL_WINDOWPOS_UNDEFINED,
                                       SDL_WINDOWPOS_UNDEFINED, width, height, flags);
    if (sdl == nullptr) {
        return nullptr;
    }
    return new WindowRecord{sdl};
}

void DestroyGLWindow(HWND window) {
    if (window == nullptr) {
        return;
    }
    if (window->window != nullptr) {
        SDL_DestroyWindow(window->window);
    }
    delete window;
}
