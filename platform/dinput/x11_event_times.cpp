// The X server's times of the key and button events, given to SDL's events of them. Apart from its
// neighbours' unity batch: SDL's window-manager header brings Xlib's macros with it.
#include "platform/dinput/x11_event_times.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <time.h>

#include <cstdint>
#include <cstring>
#include <mutex>

namespace dinputtimes {

namespace {

// The X event SDL is dispatching (its window-manager event comes first, then SDL's own events of
// it): its type, its time and, for a button, SDL's number of that button.
struct Pending {
    int type = 0;
    uint32_t xTime = 0;
    int button = 0;
};

std::mutex g_mutex;  // SDL may call watches from any thread that pushes an event
Pending g_pending;
bool g_started = false;
Uint8 g_syswmBefore = SDL_DISABLE;

// The X time on SDL's clock: moved by the difference of SDL's clock and the monotonic clock that
// the X server's times count (milliseconds; both differences may wrap).
Uint32 OnSdlClock(uint32_t xTime) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const auto monotonic = static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                                                 static_cast<uint64_t>(now.tv_nsec) / 1000000u);
    return static_cast<Uint32>(xTime + (SDL_GetTicks() - monotonic));
}

// SDL's event of the pending X event (of the type given; a button event of the same button) takes
// the X event's time. Any other event ends the pending one: SDL makes at most one key or button
// event of an X event, and every X event SDL dispatches comes with its window-manager event first.
void Take(SDL_Event* event, int xType) {
    std::lock_guard<std::mutex> lock(g_mutex);
    const bool button = xType == ButtonPress || xType == ButtonRelease;
    if (g_pending.type == xType && (!button || g_pending.button == event->button.button))
        event->common.timestamp = OnSdlClock(g_pending.xTime);
    g_pending = Pending{};
}

// SDL's number of an X button: 1 to 3 alike, 4 to 7 are the wheel, 8 and up the extra buttons
// from SDL_BUTTON_X1.
int SdlButton(unsigned int xButton) {
    if (xButton <= 3) return static_cast<int>(xButton);
    if (xButton >= 8) return static_cast<int>(xButton) - 8 + SDL_BUTTON_X1;
    return 0;
}

int Watch(void*, SDL_Event* event) {
    switch (event->type) {
    case SDL_SYSWMEVENT: {
        Pending next;
        const SDL_SysWMmsg* message = event->syswm.msg;
        if (message != nullptr && message->subsystem == SDL_SYSWM_X11) {
            const XEvent& x = message->msg.x11.event;
            if (x.type == KeyPress || x.type == KeyRelease)
                next = {x.type, static_cast<uint32_t>(x.xkey.time), 0};
            else if (x.type == ButtonPress || x.type == ButtonRelease)
                next = {x.type, static_cast<uint32_t>(x.xbutton.time), SdlButton(x.xbutton.button)};
        }
        std::lock_guard<std::mutex> lock(g_mutex);
        g_pending = next;
        return 0;
    }
    case SDL_KEYDOWN: Take(event, KeyPress); return 0;
    case SDL_KEYUP: Take(event, KeyRelease); return 0;
    case SDL_MOUSEBUTTONDOWN: Take(event, ButtonPress); return 0;
    case SDL_MOUSEBUTTONUP: Take(event, ButtonRelease); return 0;
    default: return 0;
    }
}

}  // namespace

void Start() {
    if (g_started || SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
    g_started = true;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_pending = Pending{};
    }
    // The window-manager events go into SDL's queue as well, where the window layer takes them
    // out with the other events nobody reads.
    g_syswmBefore = SDL_EventState(SDL_SYSWMEVENT, SDL_QUERY);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    SDL_AddEventWatch(&Watch, nullptr);
}

void Stop() {
    if (!g_started) return;
    g_started = false;
    SDL_DelEventWatch(&Watch, nullptr);
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_EventState(SDL_SYSWMEVENT, g_syswmBefore);
}

}  // namespace dinputtimes
