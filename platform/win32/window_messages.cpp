// Windows, the message queue and pump, cursors and the desktop over SDL2 events.
#include "platform/win32/window_messages.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// Keeps window classes, live windows and a message queue over SDL2. An event watch copies the
// events of interest into g_events as SDL queues them; PeekMessageW looks in g_queue first, then
// has Gather translate the collected events and append the messages. DispatchMessageW and the
// create and destroy calls run the window procedure through Send, with g_mutex released. Posted
// messages travel as SDL user events, so they keep their order among the window events. A class
// has to be registered before a window is made from it.
struct ClassEntry {
    WNDPROC procedure = nullptr;
    UINT style = 0;
    // Live windows of this class; UnregisterClassW refuses while it is not zero.
    size_t windows = 0;
};

struct WindowState {
    std::u16string className;
    WNDPROC procedure = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    // Border widths on the four sides, not a rectangle on the screen. CreateWindowExW subtracts
    // them from the outer size and GetWindowRect adds them back.
    RECT frame{0, 0, 0, 0};
    bool shown = false;  // by ShowWindow; a minimised window stays shown
};

// Classes, windows and the message queue. Never held while SDL's event functions run: SDL
// calls the event watch below under its own lock, from whichever thread pushes an event.
std::recursive_mutex g_mutex;
std::map<std::u16string, ClassEntry> g_classes;
std::map<HWND, WindowState> g_windows;
std::vector<HWND> g_order;  // live windows, oldest first
std::deque<MSG> g_queue;
// The cursor is visible while this is zero or more, so it starts out visible.
int g_cursorCount = 0;
// Its address is the desktop's handle. It is not in g_windows, so IsLive is false for it and the
// calls that accept it compare the address first.
WindowRecord g_desktop;

// What the event watch collects: the events of the windows, and the focus changes.
std::mutex g_watchMutex;
std::vector<SDL_Event> g_events;
std::map<Uint32, bool> g_focusLost;  // by SDL window id
std::vector<Uint32> g_clicked;  // windows pressed with a mouse button since the last gather
// Bounds g_events and g_clicked when nobody pumps messages; what comes after the limit is dropped.
constexpr size_t kMaxPendingEvents = 4096;

// Windows that this layer does not make: whether one is active, and who wants to know.
std::atomic<bool> g_outsideActive{false};
std::mutex g_listenerMutex;
std::vector<ActivationListener> g_listeners;

void BringToFront(SDL_Window* window) {
    // A minimised window is unmapped, and SDL counts it as hidden too.
    const Uint32 flags = SDL_GetWindowFlags(window);
    if (flags & SDL_WINDOW_MINIMIZED)
        SDL_RestoreWindow(window);
    else if ((flags & SDL_WINDOW_SHOWN) == 0)
        SDL_ShowWindow(window);
    // Raising asks the window manager to activate the window; the input focus is also set
    // directly, which is all there is on a display without a window manager.
    SDL_RaiseWindow(window);
    SDL_SetWindowInputFocus(window);
}
// Never null: SetWindowActivator puts BringToFront back when it is given null. Atomic, so it can
// be replaced while another thread activates a window.
std::atomic<WindowActivator> g_activator{&BringToFront};

// The static registers one event type on the first call and keeps it. SDL gives (Uint32)-1 when no
// types are left, which callers check before posting or draining.
Uint32 UserEventType() {
    static const Uint32 type = SDL_RegisterEvents(1);
    return type;
}

// These are the types that Translate handles; a type added there has to be added here too, or it
// is never collected.
bool Watched(const SDL_Event& e) {
    return e.type == SDL_KEYDOWN || e.type == SDL_TEXTINPUT || e.type == SDL_WINDOWEVENT || e.type == SDL_QUIT ||
           e.type == UserEventType();
}

// Sees every event as SDL queues it, in order, whichever thread pushes it and whoever takes it
// from the queue later.
int EventWatch(void*, SDL_Event* event) {
    if (event->type == SDL_MOUSEBUTTONDOWN) {
        // Only noted: the press itself is the input layer's.
        std::lock_guard<std::mutex> lock(g_watchMutex);
        // Window id 0 means that SDL tied the press to no window, so there is nothing to activate.
        if (event->button.windowID != 0 && g_clicked.size() < kMaxPendingEvents)
            g_clicked.push_back(event->button.windowID);
        return 0;
    }
    if (!Watched(*event)) return 0;
    std::lock_guard<std::mutex> lock(g_watchMutex);
    // Focus is recorded before the size limit below is tested, so g_focusLost stays right even
    // when g_events is full.
    if (event->type == SDL_WINDOWEVENT) {
        const Uint8 what = event->window.event;
        if (what == SDL_WINDOWEVENT_FOCUS_LOST || what == SDL_WINDOWEVENT_FOCUS_GAINED)
            g_focusLost[event->window.windowID] = what == SDL_WINDOWEVENT_FOCUS_LOST;
    }
    if (g_events.size() < kMaxPendingEvents) g_events.push_back(*event);
    // SDL ignores the result of an event watch; 0 does not drop the event.
    return 0;
}

// Compares the pointer with the known handles without reading through it, so a handle that was
// destroyed earlier can still be asked about.
bool IsLive(HWND window) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    return window != nullptr && g_windows.count(window) != 0;
}

// IsLive locks g_mutex again on the same thread, which works because the mutex is recursive.
SDL_Window* SdlOf(HWND window) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    return IsLive(window) ? window->window : nullptr;
}

WNDPROC ProcedureOf(HWND window) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    auto it = g_windows.find(window);
    return it != g_windows.end() ? it->second.procedure : nullptr;
}

// ProcedureOf releases g_mutex before the procedure runs, so the procedure may call back into this
// layer and even destroy its own window. Callers have to check IsLive afterwards. A window that is
// not live gives 0.
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC procedure = ProcedureOf(window);
    return procedure != nullptr ? procedure(window, message, wParam, lParam) : 0;
}

// The live window of the SDL window id, or null.
HWND LiveWindowOfId(Uint32 id) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    for (HWND w : g_order)
        if (w->window != nullptr && SDL_GetWindowID(w->window) == id) return w;
    return nullptr;
}

// The window an event names; events of unknown windows (id 0 included) go to the oldest one.
HWND WindowOfId(Uint32 id) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (HWND w = LiveWindowOfId(id)) return w;
    return g_order.empty() ? nullptr : g_order.front();
}

// Starts SDL's video subsystem if needed, so the size can be asked for before any window exists.
// On failure width and height are left as they were.
bool DesktopSize(int& width, int& height) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
    width = mode.w;
    height = mode.h;
    return true;
}

std::string Utf8FromUtf16(LPCWSTR text) {
    std::string out;
    if (text == nullptr) return out;
    for (size_t i = 0; text[i] != 0; ++i) {
        uint32_t c = text[i];
        // Reading text[i + 1] stays inside the string: text[i] is not zero, so the next unit is at
        // worst the terminator, which fails the test.
        if (c >= 0xD800 && c < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // Each half of the pair carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;  // unpaired surrogate
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            // Two bytes hold 5 + 6 bits: U+00E9 becomes C3 A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Four bytes hold 3 + 6 + 6 + 6 bits: U+1F600 becomes F0 9F 98 80.
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// UTF-16 units of UTF-8 text; each maximal ill-formed part (overlong forms, encoded surrogates
// and values past U+10FFFF included) gives one U+FFFD.
std::u16string Utf16FromUtf8(const char* text) {
    std::u16string out;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (s[i] != 0) {
        uint32_t c = s[i];
        int extra = 0;
        unsigned low = 0x80, high = 0xBF;  // the range of the second byte
        if (c < 0x80) {
            extra = 0;
        } else if (c >= 0xC2 && c <= 0xDF) {
            c &= 0x1F;
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            // After E0 a second byte below A0 would be an overlong form of a value under U+0800;
            // after ED one above 9F would encode a surrogate.
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
            c &= 0x0F;
            extra = 2;
        } else if (c >= 0xF0 && c <= 0xF4) {
            // After F0 a second byte below 90 would encode a value under U+10000; after F4 one
            // above 8F would pass U+10FFFF.
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
            c &= 0x07;
            extra = 3;
        } else {
            out += u'\xFFFD';
            ++i;
            continue;
        }
        ++i;
        bool ok = true;
        for (int k = 0; k < extra; ++k, ++i) {
            // On a bad byte i stays where it is, so that byte is read again as a possible start.
            // E2 82 41 gives one U+FFFD and then 'A'.
            if (s[i] < low || s[i] > high) {  // the terminating zero stops here too
                ok = false;
                break;
            }
            c = (c << 6) | (s[i] & 0x3F);
            // Only the second byte has a narrowed range; later ones may be anything from 80 to BF.
            low = 0x80;
            high = 0xBF;
        }
        if (!ok) {
            out += u'\xFFFD';
        } else if (c >= 0x10000) {
            // Splits the value into two ten-bit halves: 0x1F600 less 0x10000 is 0xF600, which
            // gives D83D and DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

// Relies on SDL's codes for letters, digits and F1 to F12 each being consecutive. A key without a
// mapping gives 0, and Translate then makes no WM_KEYDOWN for it.
WPARAM VirtualKey(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<WPARAM>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<WPARAM>('0' + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + static_cast<WPARAM>(key - SDLK_F1);
    switch (key) {
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_TAB: return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return VK_RETURN;
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    default: return 0;
    }
}

MSG Make(HWND window, UINT message, WPARAM wParam, LPARAM lParam, Uint32 time) {
    MSG m{};
    m.hwnd = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = time;
    return m;
}

// The lParam of the key-down just translated, for the text input that follows it (SDL queues a
// key's text right after its key-down); 1 once any other event came. Main thread only.
LPARAM g_typingKey = 1;

// Turns one event into zero or more messages. The caller passes the same closed list for a whole
// batch, so that a quit event can tell which windows already have their WM_CLOSE.
void Translate(const SDL_Event& e, std::vector<HWND>& closed, std::vector<MSG>& out) {
    const LPARAM typingKey = std::exchange(g_typingKey, LPARAM{1});
    if (e.type == SDL_KEYDOWN) {
        // Repeat count 1 in the low word, the low eight bits of SDL's scancode from bit 16, and
        // bit 30 for a key already down. Scancode 4 gives 0x00040001, or 0x40040001 when repeated.
        LPARAM l = 1 | (static_cast<LPARAM>(e.key.keysym.scancode & 0xFF) << 16);
        if (e.key.repeat != 0) l |= LPARAM{1} << 30;
        // Stored before the return for unmapped keys, so that the text of a punctuation key still
        // carries its scancode.
        g_typingKey = l;
        const WPARAM vk = VirtualKey(e.key.keysym.sym);
        if (vk == 0) return;
        out.push_back(Make(WindowOfId(e.key.windowID), WM_KEYDOWN, vk, l, e.key.timestamp));
    } else if (e.type == SDL_TEXTINPUT) {
        const HWND w = WindowOfId(e.text.windowID);
        // The extra byte stays zero, so the conversion stops even if SDL's array is filled to its
        // end.
        char text[sizeof(e.text.text) + 1] = {};
        std::copy(std::begin(e.text.text), std::end(e.text.text), text);
        // One WM_CHAR per UTF-16 unit; a character past U+FFFF arrives as two messages, high
        // surrogate first.
        for (char16_t unit : Utf16FromUtf8(text)) out.push_back(Make(w, WM_CHAR, unit, typingKey, e.text.timestamp));
    } else if (e.type == SDL_WINDOWEVENT) {
        const HWND w = WindowOfId(e.window.windowID);
        switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            const SDL_Window* sdl = SdlOf(w);
            // The flag is read now, not when the event was made, so it tells the window's present
            // state while the size is the event's own.
            const bool maximised =
                sdl != nullptr && (SDL_GetWindowFlags(const_cast<SDL_Window*>(sdl)) & SDL_WINDOW_MAXIMIZED) != 0;
            out.push_back(Make(w, WM_SIZE, maximised ? SIZE_MAXIMIZED : SIZE_RESTORED,
                               MAKELPARAM(e.window.data1, e.window.data2), e.window.timestamp));
            break;
        }
        case SDL_WINDOWEVENT_MOVED:
            out.push_back(Make(w, WM_MOVE, 0, MAKELPARAM(e.window.data1, e.window.data2), e.window.timestamp));
            break;
        case SDL_WINDOWEVENT_CLOSE:
            // Nothing is destroyed here. The window goes when its procedure decides so, or when
            // DefWindowProcW gets the message.
            out.push_back(Make(w, WM_CLOSE, 0, 0, e.window.timestamp));
            closed.push_back(w);
            break;
        default: break;
        }
    } else if (e.type == SDL_QUIT) {
        std::vector<HWND> windows;
        {
            std::lock_guard<std::recursive_mutex> lock(g_mutex);
            windows = g_order;
        }
        for (HWND w : windows) {
            // SDL follows the close of the last window with a quit event; without this test that
            // window would get WM_CLOSE twice in one batch.
            if (std::find(closed.begin(), closed.end(), w) != closed.end()) continue;
            out.push_back(Make(w, WM_CLOSE, 0, 0, e.quit.timestamp));
            closed.push_back(w);
        }
    } else if (e.type == UserEventType()) {
        // Looks up the exact id, without the fallback to the oldest window, because a posted
        // message must not reach a window it was not meant for.
        const HWND w = LiveWindowOfId(e.user.windowID);
        if (w == nullptr) return;  // the window went away after the post
        // Undoes the packing of PostMessageW: code is the message, data1 is wParam and data2 is
        // lParam.
        out.push_back(Make(w, static_cast<UINT>(e.user.code), reinterpret_cast<WPARAM>(e.user.data1),
                           reinterpret_cast<LPARAM>(e.user.data2), e.user.timestamp));
    }
}

// Removes the events with types from first to last, both included, in batches of 64 until SDL has
// none left or reports an error.
void TakeEvents(Uint32 first, Uint32 last, std::vector<SDL_Event>& events) {
    SDL_Event chunk[64];
    int n;
    while ((n = SDL_PeepEvents(chunk, 64, SDL_GETEVENT, first, last)) > 0)
        events.insert(events.end(), chunk, chunk + n);
}

// A click on a window of this layer that is not the foreground window makes it the active one.
void ActivateClicked() {
    // The list is swapped out so that g_watchMutex is free during activation, which can make SDL
    // queue events and so run EventWatch, which takes that lock.
    std::vector<Uint32> clicked;
    {
        std::lock_guard<std::mutex> lock(g_watchMutex);
        clicked.swap(g_clicked);
    }
    for (Uint32 id : clicked) {
        const HWND w = LiveWindowOfId(id);
        if (w != nullptr && GetForegroundWindow() != w) SetForegroundWindow(w);
    }
}

// Moves what SDL holds for the windows into the message queue.
void Gather() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    // Pumping is what makes SDL queue new system events and so run EventWatch; it has to come
    // before g_events is swapped out below.
    SDL_PumpEvents();
    // The watch has these already, in order; SDL's copies go. Key events stay for the input
    // layer, and a few types that nobody in the process reads are taken so that they cannot
    // fill SDL's queue.
    std::vector<SDL_Event> unused;
    TakeEvents(SDL_QUIT, SDL_QUIT, unused);
    TakeEvents(SDL_WINDOWEVENT, SDL_WINDOWEVENT, unused);
    TakeEvents(SDL_TEXTINPUT, SDL_TEXTINPUT, unused);
    const Uint32 user = UserEventType();
    // With no registered type there is nothing to drain, and -1 is not a type to search for.
    if (user != static_cast<Uint32>(-1)) TakeEvents(user, user, unused);
    TakeEvents(SDL_DISPLAYEVENT, SDL_SYSWMEVENT, unused);
    TakeEvents(SDL_TEXTEDITING, SDL_TEXTEDITING, unused);
    TakeEvents(SDL_KEYMAPCHANGED, SDL_KEYMAPCHANGED, unused);
    TakeEvents(SDL_FINGERDOWN, SDL_MULTIGESTURE, unused);
    TakeEvents(SDL_CLIPBOARDUPDATE, SDL_CLIPBOARDUPDATE, unused);
    TakeEvents(SDL_LOCALECHANGED, SDL_LOCALECHANGED, unused);
    std::vector<SDL_Event> events;
    {
        std::lock_guard<std::mutex> lock(g_watchMutex);
        events.swap(g_events);
    }
    // g_events has been swapped out already, so focus events caused by this activation wait for
    // the next Gather.
    ActivateClicked();
    std::vector<HWND> closed;
    std::vector<MSG> messages;
    for (const SDL_Event& e : events) Translate(e, closed, messages);
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    // A window may have been destroyed since its event was collected, and the handle is null when
    // there are no windows at all. Checking under the same lock as the append keeps messages of
    // dead windows out of the queue.
    for (const MSG& m : messages)
        if (m.hwnd != nullptr && g_windows.count(m.hwnd) != 0) g_queue.push_back(m);
}

bool Matches(const MSG& m, HWND window, UINT filterMin, UINT filterMax) {
    if (window != nullptr && m.hwnd != window) return false;
    // Two zeros mean no filter; otherwise both ends of the range are included.
    if (filterMin == 0 && filterMax == 0) return true;
    return m.message >= filterMin && m.message <= filterMax;
}

// Takes the oldest match. Messages that do not match keep their place, and without remove the same
// message is found again by the next call.
bool TakeQueued(MSG* out, HWND window, UINT filterMin, UINT filterMax, bool remove) {
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    for (auto it = g_queue.begin(); it != g_queue.end(); ++it) {
        if (!Matches(*it, window, filterMin, filterMax)) continue;
        *out = *it;
        if (remove) g_queue.erase(it);
        return true;
    }
    return false;
}

}  // namespace

HICON LoadIconW(HINSTANCE, uintptr_t resource) {
    // No image is loaded: the address of the static serves as a handle that is unique and not
    // null. LoadCursorW and GetStockObject do the same.
    static char icon;
    return resource != 0 ? reinterpret_cast<HICON>(&icon) : nullptr;
}

HCURSOR LoadCursorW(HINSTANCE, uintptr_t resource) {
    static char cursor;
    return resource != 0 ? reinterpret_cast<HCURSOR>(&cursor) : nullptr;
}

HBRUSH GetStockObject(int object) {
    static char brush;
    return object == NULL_BRUSH ? reinterpret_cast<HBRUSH>(&brush) : nullptr;
}

ATOM RegisterClassW(const WNDCLASSW* windowClass) {
    if (windowClass == nullptr || windowClass->lpfnWndProc == nullptr || windowClass->lpszClassName == nullptr ||
        windowClass->lpszClassName[0] == 0)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    const std::u16string name(windowClass->lpszClassName);
    // A second registration of the same name fails and leaves the first one in place.
    if (g_classes.count(name) != 0) return 0;
    g_classes[name] = ClassEntry{windowClass->lpfnWndProc, windowClass->style, 0};
    return static_cast<ATOM>(0xC000 + g_classes.size());
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
    if (className == nullptr) return FALSE;
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    auto it = g_classes.find(className);
    if (it == g_classes.end() || it->second.windows != 0) return FALSE;
    g_classes.erase(it);
    return TRUE;
}

// Width and height are outer sizes. The window is made hidden, entered in the tables, told
// WM_CREATE, WM_SIZE and WM_MOVE directly rather than through the queue, and shown last. The
// procedure can destroy the window in any of these calls, so it is looked up again before it is
// used or returned.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x, int y, int width, int height,
                     HWND, HMENU, HINSTANCE, void*) {
    if (className == nullptr) return nullptr;
    WindowState state;
    state.className = className;
    state.style = style;
    state.exStyle = exStyle;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        auto it = g_classes.find(state.className);
        if (it == g_classes.end()) return nullptr;
        state.procedure = it->second.procedure;
    }
    if ((style & WS_POPUP) == 0 && (style & (WS_CAPTION | WS_THICKFRAME)) != 0)
        state.frame = RECT{kFrameLeft, kFrameTop, kFrameRight, kFrameBottom};
    // Computed in 64 bits, so that extreme sizes cannot overflow before the range test below.
    const int64_t clientWidth = int64_t{width} - state.frame.left - state.frame.right;
    const int64_t clientHeight = int64_t{height} - state.frame.top - state.frame.bottom;
    if (clientWidth <= 0 || clientHeight <= 0 || clientWidth > 16384 || clientHeight > 16384) return nullptr;

    HWND window = CreateGLWindow(Utf8FromUtf16(title).c_str(), static_cast<int>(clientWidth),
                                 static_cast<int>(clientHeight), false);
    if (window == nullptr) return nullptr;
    // SDL places the client area, so the frame's left and top are added to the outer position.
    SDL_SetWindowPosition(window->window, x + state.frame.left, y + state.frame.top);
    if (style & WS_POPUP) SDL_SetWindowBordered(window->window, SDL_FALSE);
    if (exStyle & WS_EX_TOPMOST) SDL_SetWindowAlwaysOnTop(window->window, SDL_TRUE);
    if (style & WS_THICKFRAME) SDL_SetWindowResizable(window->window, SDL_TRUE);

    bool firstWindow = false;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        firstWindow = g_order.empty();
        g_classes[state.className].windows += 1;
        // The entry has to exist before the first Send, because ProcedureOf finds the procedure
        // through it.
        g_windows[window] = state;
        g_order.push_back(window);
    }
    // The watch is installed once for all windows and removed with the last one. Events left from
    // an earlier set of windows are cleared first.
    if (firstWindow) {
        {
            std::lock_guard<std::mutex> lock(g_watchMutex);
            g_events.clear();
        }
        SDL_AddEventWatch(&EventWatch, nullptr);
    }

    // A procedure refuses its window by returning -1; DestroyWindow then undoes the entries made
    // above, and the procedure still gets WM_DESTROY.
    if (Send(window, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(window);
        return nullptr;
    }
    if (!IsLive(window)) return nullptr;  // destroyed by its own procedure
    Send(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<int>(clientWidth), static_cast<int>(clientHeight)));
    Send(window, WM_MOVE, 0, MAKELPARAM(x + state.frame.left, y + state.frame.top));
    if ((style & WS_VISIBLE) && IsLive(window)) ShowWindow(window, SW_SHOW);
    return IsLive(window) ? window : nullptr;
}

BOOL DestroyWindow(HWND window) {
    if (!IsLive(window)) return FALSE;
    // Sent while the window is still in the tables, so the procedure can go on using the handle.
    Send(window, WM_DESTROY, 0, 0);
    bool lastWindow = false;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        auto it = g_windows.find(window);
        if (it == g_windows.end()) return FALSE;  // destroyed while handling WM_DESTROY
        auto cls = g_classes.find(it->second.className);
        if (cls != g_classes.end() && cls->second.windows > 0) cls->second.windows -= 1;
        g_windows.erase(it);
        g_order.erase(std::remove(g_order.begin(), g_order.end(), window), g_order.end());
        // Queued messages go with the window; otherwise PeekMessageW would hand out a handle whose
        // record is deleted.
        g_queue.erase(std::remove_if(g_queue.begin(), g_queue.end(), [&](const MSG& m) { return m.hwnd == window; }),
                      g_queue.end());
        lastWindow = g_order.empty();
    }
    if (window->window != nullptr) {
        std::lock_guard<std::mutex> lock(g_watchMutex);
        // The id comes from the SDL window, so this has to run before DestroyGLWindow.
        g_focusLost.erase(SDL_GetWindowID(window->window));
    }
    if (lastWindow) {
        // Called before g_watchMutex is taken: SDL runs EventWatch under its own lock and the
        // watch then takes g_watchMutex, so the opposite order here could deadlock.
        SDL_DelEventWatch(&EventWatch, nullptr);
        std::lock_guard<std::mutex> lock(g_watchMutex);
        g_events.clear();
        g_clicked.clear();
    }
    DestroyGLWindow(window);
    return TRUE;
}

BOOL ShowWindow(HWND window, int command) {
    SDL_Window* sdl = SdlOf(window);
    if (sdl == nullptr) return FALSE;
    // The result tells whether the window was visible before the call, not whether the call
    // worked.
    const BOOL wasVisible = (SDL_GetWindowFlags(sdl) & SDL_WINDOW_SHOWN) != 0 ? TRUE : FALSE;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        // SetForegroundWindow refuses a window for which this is false.
        g_windows[window].shown = command != SW_HIDE;
    }
    if (command == SW_HIDE)
        SDL_HideWindow(sdl);
    else
        SDL_ShowWindow(sdl);
    return wasVisible;
}

BOOL GetClientRect(HWND window, RECT* rect) {
    if (rect == nullptr) return FALSE;
    int w = 0;
    int h = 0;
    if (window == &g_desktop) {
        if (!DesktopSize(w, h)) return FALSE;
    } else {
        SDL_Window* sdl = SdlOf(window);
        if (sdl == nullptr) return FALSE;
        SDL_GetWindowSize(sdl, &w, &h);
    }
    *rect = RECT{0, 0, w, h};
    return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
    if (rect == nullptr) return FALSE;
    if (window == &g_desktop) return GetClientRect(window, rect);
    RECT frame{};
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        auto it = g_windows.find(window);
        if (it == g_windows.end()) return FALSE;
        frame = it->second.frame;
    }
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    SDL_GetWindowPosition(window->window, &x, &y);
    SDL_GetWindowSize(window->window, &w, &h);
    *rect = RECT{x - frame.left, y - frame.top, x + w + frame.right, y + h + frame.bottom};
    return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
    if (point == nullptr) return FALSE;
    // The desktop's origin is the screen's origin, so the point is right as it is.
    if (window == &g_desktop) return TRUE;
    SDL_Window* sdl = SdlOf(window);
    if (sdl == nullptr) return FALSE;
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(sdl, &x, &y);
    point->x += x;
    point->y += y;
    return TRUE;
}

HWND GetDesktopWindow() { return &g_desktop; }

// An active outside window means null. Otherwise the window with SDL's input focus wins; failing
// that, the oldest one that is not known to have lost the focus, so a window without any focus
// event yet also counts.
HWND GetForegroundWindow() {
    if (g_outsideActive) return nullptr;
    std::vector<HWND> windows;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        windows = g_order;
    }
    for (HWND w : windows)
        if (w->window != nullptr && (SDL_GetWindowFlags(w->window) & SDL_WINDOW_INPUT_FOCUS) != 0) return w;
    std::lock_guard<std::mutex> lock(g_watchMutex);
    for (HWND w : windows) {
        if (w->window == nullptr) continue;
        auto it = g_focusLost.find(SDL_GetWindowID(w->window));
        if (it == g_focusLost.end() || !it->second) return w;
    }
    return nullptr;
}

BOOL SetForegroundWindow(HWND window) {
    SDL_Window* sdl = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        auto it = g_windows.find(window);
        if (it == g_windows.end() || !it->second.shown) return FALSE;
        sdl = window->window;
    }
    if (sdl == nullptr) return FALSE;
    // Cleared before the activation, so listeners hear of the change first and GetForegroundWindow
    // no longer returns null on account of the flag.
    SetOutsideWindowActive(false);
    g_activator.load()(sdl);
    return TRUE;
}

void SetOutsideWindowActive(bool active) {
    // The exchange lets only the caller that really changes the flag go on, so listeners are not
    // called for a repeated value.
    if (g_outsideActive.exchange(active) == active) return;
    std::vector<ActivationListener> listeners;
    {
        std::lock_guard<std::mutex> lock(g_listenerMutex);
        // Listeners are called from a copy with the lock released, so they may add or remove
        // listeners. One removed during the round still gets this call.
        listeners = g_listeners;
    }
    for (ActivationListener listener : listeners) listener(active);
}

bool IsOutsideWindowActive() { return g_outsideActive; }

void AddActivationListener(ActivationListener listener) {
    if (listener == nullptr) return;
    std::lock_guard<std::mutex> lock(g_listenerMutex);
    // Duplicates are kept: a listener added twice is called twice, and each removal drops one
    // entry.
    g_listeners.push_back(listener);
}

void RemoveActivationListener(ActivationListener listener) {
    std::lock_guard<std::mutex> lock(g_listenerMutex);
    auto it = std::find(g_listeners.begin(), g_listeners.end(), listener);
    if (it != g_listeners.end()) g_listeners.erase(it);
}

void SetWindowActivator(WindowActivator activator) { g_activator = activator != nullptr ? activator : &BringToFront; }

int ShowCursor(BOOL show) {
    int count;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        // Calls nest: two hides take the count from 0 to -2, and two shows are needed before the
        // cursor is visible again.
        g_cursorCount += show ? 1 : -1;
        count = g_cursorCount;
    }
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_ShowCursor(count >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return count;
}

BOOL PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (message == nullptr) return FALSE;
    const bool remove = (removeFlags & PM_REMOVE) != 0;
    // Messages already queued are served without touching SDL; events are gathered only when none
    // matches. The call never waits for a message.
    if (TakeQueued(message, window, filterMin, filterMax, remove)) return TRUE;
    Gather();
    return TakeQueued(message, window, filterMin, filterMax, remove) ? TRUE : FALSE;
}

BOOL TranslateMessage(const MSG* message) {
    if (message == nullptr || message->message != WM_KEYDOWN) return FALSE;
    const WPARAM vk = message->wParam;
    // SDL sends no text input for these control keys, so their WM_CHAR is made here. Printable
    // keys get theirs from SDL_TEXTINPUT, and making one here as well would double the character.
    if (vk != VK_BACK && vk != VK_TAB && vk != VK_RETURN && vk != VK_ESCAPE) return FALSE;
    std::lock_guard<std::recursive_mutex> lock(g_mutex);
    if (g_windows.count(message->hwnd) == 0) return FALSE;
    // The character is the next message, ahead of anything queued.
    g_queue.push_front(Make(message->hwnd, WM_CHAR, vk, message->lParam, message->time));
    return TRUE;
}

LRESULT DispatchMessageW(const MSG* message) {
    if (message == nullptr) return 0;
    return Send(message->hwnd, message->message, message->wParam, message->lParam);
}

LRESULT DefWindowProcW(HWND window, UINT message, WPARAM, LPARAM) {
    // Destroying is the default answer to WM_CLOSE; a procedure that wants to keep its window must
    // not pass the message on.
    if (message == WM_CLOSE) DestroyWindow(window);
    return 0;
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Uint32 id = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(g_mutex);
        if (g_windows.count(window) == 0 || window->window == nullptr) return FALSE;
        // The event carries the SDL id instead of the handle, so Translate can find that the
        // window is gone without touching a deleted record.
        id = SDL_GetWindowID(window->window);
    }
    const Uint32 type = UserEventType();
    if (type == static_cast<Uint32>(-1)) return FALSE;
    SDL_Event e{};
    e.user.type = type;
    e.user.windowID = id;
    e.user.code = static_cast<Sint32>(message);
    e.user.data1 = reinterpret_cast<void*>(wParam);
    e.user.data2 = reinterpret_cast<void*>(lParam);
    // Pushed with g_mutex released, since the watch runs inside this call. SDL stamps the time
    // that becomes the message's time; a result other than 1 means the event was filtered out or
    // failed.
    return SDL_PushEvent(&e) == 1 ? TRUE : FALSE;
}
