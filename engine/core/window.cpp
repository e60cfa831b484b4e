/*
 * Creates and destroys the Win32 window, hands its messages to a process-wide handler list and
 * supplies the engine's own handlers. A message does not say which vzWindow it belongs to, so Lock
 * marks one window as routed and WindowProc reads that mark; creating, showing and pumping all run
 * between Lock and Unlock for this reason. The size and move handlers keep the window's stored
 * client size and position current, and the hooks passed to Register carry size, character and
 * close events on to the engine.
 */
#include "engine/core/window.h"

#include <algorithm>

#include "engine/core/logger.h"
#include "engine/core/thread.h"
#include "platform/win32/window_messages.h"

namespace {

constexpr char16_t kClassName[] = u"vzEngine Application";

// Guarded by WindowLock. A window whose creation failed is counted too, because its destructor
// also counts down.
int32_t g_liveWindows = 0;
// Kept until the process ends: static handler owners (the engine object) leave the list from
// their destructors.
std::vector<vzWindowHandler*>& Handlers() {
    static auto* handlers = new std::vector<vzWindowHandler*>();
    return *handlers;
}
// The routed window and the ones it replaced (a pump inside a handler routes to its own window
// and gives the outer one back when it ends).
vzWindow* g_routed = nullptr;
std::vector<vzWindow*> g_routedBefore;

LRESULT ClassProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return vzWindow::WindowProc(window, message, wParam, lParam);
}

void RegisterWindowClass() {
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
    wc.lpfnWndProc = &ClassProcedure;
    wc.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The hollow brush paints nothing, so Windows does not erase the client area under the
    // rendered picture.
    wc.hbrBackground = GetStockObject(NULL_BRUSH);
    wc.lpszClassName = kClassName;
    RegisterClassW(&wc);
    LogPrintLevel3("vzWindow: Windowing system inited");
}

}  // namespace

vzWindow::vzWindow(const vzString& title, const vzIntRect& rect, bool fullScreenFlag) {
    {
        vzLock lock(WindowLock());
        if (g_liveWindows++ == 0) RegisterWindowClass();
    }
    fullScreen = fullScreenFlag ? 1 : 0;
    vzIntRect r = rect;
    DWORD exStyle = 0;
    DWORD style = 0;
    if (fullScreen) {
        exStyle = WS_EX_TOPMOST;
        style = WS_POPUP;
    } else {
        style = WS_OVERLAPPEDWINDOW;
        // Adds a fixed allowance for the frame: 8 across and 34 down. Left 100 and right 740
        // become 96 and 744; left 0 and right 640 become 0 and 648, since a window at the screen
        // edge must not be pushed past it.
        if (r.left > 0) {
            r.left -= 4;
            r.right += 4;
        } else {
            r.right += 8;
        }
        if (r.top > 0) {
            r.top -= 17;
            r.bottom += 17;
        } else {
            r.bottom += 34;
        }
    }
    // CreateWindowExW sends the first messages before it returns. This window must be routed by
    // then, or WindowProc could not store the handle in it.
    Lock();
    HWND created = CreateWindowExW(exStyle, kClassName, title.c_str(), style, r.left, r.top, r.right - r.left,
                                   r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
    handle = created;  // the procedure took the same handle with the first message
    Unlock();
    if (handle == nullptr) {
        LogPrintLevel1("vzWindow: Could not create the window %s", title);
        return;
    }
    RECT client{};
    if (GetClientRect(handle, &client)) {
        width = client.right - client.left;
        height = client.bottom - client.top;
    }
    right = x + width;
    bottom = y + height;
    // ShowCursor counts up and down. The destructor gives this step back only when the handle is
    // not null, which matches the early return above.
    if (fullScreen) ShowCursor(FALSE);
}

vzWindow::~vzWindow() {
    vzLock lock(WindowLock());
    if (g_routed == this) g_routed = nullptr;
    // Entries are set to null and not erased, so that each pending Unlock still finds the entry
    // its Lock pushed.
    std::replace(g_routedBefore.begin(), g_routedBefore.end(), this, static_cast<vzWindow*>(nullptr));
    if (handle != nullptr) {
        if (fullScreen) ShowCursor(TRUE);
        DestroyWindow(handle);
        handle = nullptr;
    }
    // A window class can only be unregistered once its windows are gone, so this follows
    // DestroyWindow.
    if (--g_liveWindows == 0) UnregisterClassW(kClassName, nullptr);
}

vzWindow* vzWindow::Create(const vzString& title, const vzIntRect& rect, bool fullScreenFlag) {
    return new vzWindow(title, rect, fullScreenFlag);
}

// Needs one matching Unlock. If a handler of window A pumps window B, B is routed with A on top of
// the stack, and B's Unlock makes A the routed window again.
void vzWindow::Lock() {
    WindowLock().Enter();
    g_routedBefore.push_back(g_routed);
    g_routed = this;
}

void vzWindow::Unlock() {
    if (g_routedBefore.empty()) {
        g_routed = nullptr;
    } else {
        g_routed = g_routedBefore.back();
        g_routedBefore.pop_back();
    }
    WindowLock().Leave();
}

void vzWindow::Show() {
    Lock();
    ShowWindow(handle, SW_SHOWNORMAL);
    Unlock();
}

void vzWindow::PumpMessages() {
    Lock();
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    Unlock();
}

void vzWindow::AddHandler(vzWindowHandler* handler) {
    if (handler == nullptr) return;
    vzLock lock(WindowLock());
    Handlers().push_back(handler);
}

// Drops every entry of this handler and ignores one that is not listed. The list holds plain
// pointers, so a handler must be removed before it is destroyed.
void vzWindow::RemoveHandler(vzWindowHandler* handler) {
    vzLock lock(WindowLock());
    auto& handlers = Handlers();
    handlers.erase(std::remove(handlers.begin(), handlers.end(), handler), handlers.end());
}

intptr_t vzWindow::WindowProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    vzWindow* routed = g_routed;
    if (routed == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    if (routed->handle == nullptr) routed->handle = window;
    // The loop is left as soon as a handler has run, so Handle may add or remove handlers without
    // upsetting the iteration.
    for (vzWindowHandler* handler : Handlers())
        for (uint32_t id : handler->messages)
            if (id == message) return handler->Handle(routed, message, wParam, lParam);
    switch (message) {
    case WM_DESTROY:
    case WM_SIZE:
    case WM_ACTIVATE:
    case WM_QUIT:
    case WM_ENTERSIZEMOVE: return 0;
    case WM_SYSCOMMAND:
        if (wParam == SC_KEYMENU) return 0;  // Alt alone does not open the system menu
        break;
    default: break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// -- The engine's handlers ---------------------------------------------------------------------

vzEngineWindowHandlers::vzEngineWindowHandlers() {
    character_.messages = {WM_CHAR};
    size_.messages = {WM_SIZE};
    move_.messages = {WM_MOVE};
    close_.messages = {WM_CLOSE};
    // The handlers point at the member, so a later Register that replaces hooks_ reaches them
    // without further wiring.
    character_.hooks = &hooks_;
    size_.hooks = &hooks_;
    close_.hooks = &hooks_;
}

vzEngineWindowHandlers::~vzEngineWindowHandlers() { Unregister(); }

void vzEngineWindowHandlers::Register(const vzWindowHooks& hooks) {
    hooks_ = hooks;
    if (registered_) return;
    registered_ = true;
    vzWindow::AddHandler(&character_);
    vzWindow::AddHandler(&size_);
    vzWindow::AddHandler(&move_);
    vzWindow::AddHandler(&close_);
}

void vzEngineWindowHandlers::Unregister() {
    if (!registered_) return;
    registered_ = false;
    vzWindow::RemoveHandler(&character_);
    vzWindow::RemoveHandler(&size_);
    vzWindow::RemoveHandler(&move_);
    vzWindow::RemoveHandler(&close_);
}

intptr_t vzEngineWindowHandlers::Character::Handle(vzWindow*, uint32_t, uintptr_t wParam, intptr_t lParam) {
    const auto c = static_cast<char16_t>(wParam);
    // Tab, line feed, Enter and Escape are keys, not text; grave and tilde open the console.
    if (c == 9 || c == 10 || c == 13 || c == 27 || c == 96 || c == 126) return 0;
    if (hooks->typeCharacter) hooks->typeCharacter(c, (lParam & (intptr_t{1} << 30)) != 0);
    return 0;
}

intptr_t vzEngineWindowHandlers::Size::Handle(vzWindow* window, uint32_t, uintptr_t, intptr_t) {
    if (window->fullScreen) return 0;
    RECT client{};
    // A minimised window has a client area of 0 by 0; the video's Init ignores such a size.
    if (GetClientRect(window->handle, &client)) {
        window->width = client.right - client.left;
        window->height = client.bottom - client.top;
    }
    window->right = window->x + window->width;
    window->bottom = window->y + window->height;
    if (hooks->resetVideo) hooks->resetVideo(window->width, window->height);
    return 0;
}

intptr_t vzEngineWindowHandlers::Move::Handle(vzWindow* window, uint32_t, uintptr_t, intptr_t lParam) {
    // The macros keep the sign: a low word of 0xFFF6 gives x = -10, as on a monitor left of the
    // primary one.
    window->x = GET_X_LPARAM(lParam);
    window->y = GET_Y_LPARAM(lParam);
    window->right = window->x + window->width;
    window->bottom = window->y + window->height;
    return 0;
}

intptr_t vzEngineWindowHandlers::Close::Handle(vzWindow*, uint32_t, uintptr_t, intptr_t) {
    // Answering 0 keeps the window: the main loop ends and shuts down in order.
    if (hooks->close) hooks->close();
    return 0;
}
