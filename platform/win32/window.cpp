// Window handles: the SDL window records that carry an OpenGL context, created and destroyed.
#include "platform/win32/window.h"

#include <SDL2/SDL.h>

#include "platform/win32/asan.h"
#if defined(QZ_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// The system's GL and EGL libraries keep a few allocations for the life of the process and let
// go of them only when they are unloaded; the leak checker is told not to count them.
class IgnoreLibraryAllocations {
public:
    IgnoreLibraryAllocations() {
#if defined(QZ_ASAN)
        __lsan_disable();
#endif
    }
    ~IgnoreLibraryAllocations() {
#if defined(QZ_ASAN)
        __lsan_enable();
#endif
    }
    IgnoreLibraryAllocations(const IgnoreLibraryAllocations&) = delete;
    IgnoreLibraryAllocations& operator=(const IgnoreLibraryAllocations&) = delete;
};

}  // namespace

HWND CreateGLWindow(const char* title, int width, int height, bool visible) {
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    IgnoreLibraryAllocations ignore;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        return nullptr;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    Uint32 flags = SDL_WINDOW_OPENGL | (visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    SDL_Window* sdl = SDL_CreateWindow(title != nullptr ? title : "", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                       width, height, flags);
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
