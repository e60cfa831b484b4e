// The X I/O error handler that ends the program without its static teardown.
#include "platform/win32/display_loss.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// The X client library's handler types; the display is only passed through, so an opaque
// pointer is enough and no X header is needed.
using XIOErrorHandlerFn = int (*)(void* display);
using SetIOErrorHandlerFn = XIOErrorHandlerFn (*)(XIOErrorHandlerFn handler);
using DisplayStringFn = char* (*)(void* display);

std::atomic<DisplayLostCallback> g_displayLost{nullptr};
DisplayStringFn g_displayString = nullptr;
std::atomic<bool> g_ending{false};

int OnXIOError(void* display) {
    // A second broken call (from the callback's own work or another thread) only waits for the
    // end the first one brings.
    if (!g_ending.exchange(true)) {
        const char* name = (display != nullptr && g_displayString != nullptr) ? g_displayString(display) : nullptr;
        if (DisplayLostCallback callback = g_displayLost.load()) callback(name != nullptr ? name : "");
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(kDisplayLostExitCode);
    }
    for (;;) pause();
}

}  // namespace

bool WatchDisplayLoss(DisplayLostCallback callback) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) return false;
    // The library SDL opened for its X11 video (never a second copy: RTLD_NOLOAD).
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (x11 == nullptr) return false;
    auto setHandler = reinterpret_cast<SetIOErrorHandlerFn>(dlsym(x11, "XSetIOErrorHandler"));
    g_displayString = reinterpret_cast<DisplayStringFn>(dlsym(x11, "XDisplayString"));
    // The library stays loaded as long as SDL's video holds it; this reference keeps it for the
    // handler beyond that.
    if (setHandler == nullptr) {
        dlclose(x11);
        return false;
    }
    g_displayLost.store(callback);
    setHandler(&OnXIOError);
    return true;
}
