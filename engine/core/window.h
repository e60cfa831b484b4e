// vzWindow: the game's one top-level window. A borderless topmost pop-up in full screen, an
// overlapped window otherwise. Its window procedure hands messages to a process-wide list of
// handler objects (first match wins) and the main loop pumps its messages once per frame.
//
// The engine's own handlers (typed characters, size, move, close) are vzEngineWindowHandlers;
// the engine gives them its hooks (the input device's TypeCharacter, the video reset, clearing
// the run flag) and registers them at pre-start.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/string.h"
#include "platform/win32/win32.h"

class vzWindow;

// Serves the messages in `messages`; Handle's result is the window procedure's result.
class vzWindowHandler {
public:
    virtual ~vzWindowHandler() = default;
    virtual intptr_t Handle(vzWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;

    std::vector<uint32_t> messages;
};

class vzWindow {
public:
    // Creates the window with the title, the client rectangle the caller wants and the flag.
    // Windowed, the rectangle grows by the frame (see window.cpp). A window that cannot be
    // created is logged and keeps a null handle.
    vzWindow(const vzString& title, const vzIntRect& rect, bool fullScreen);
    virtual ~vzWindow();
    vzWindow(const vzWindow&) = delete;
    vzWindow& operator=(const vzWindow&) = delete;

    // The window factory.
    static vzWindow* Create(const vzString& title, const vzIntRect& rect, bool fullScreen);

    virtual void Show();
    // Removes and dispatches every waiting message of the thread.
    virtual void PumpMessages();

    // Enter the window lock with this as the routed window / clear it and leave.
    void Lock();
    void Unlock();

    // The handler list (registration order). Handlers are not owned.
    static void AddHandler(vzWindowHandler* handler);
    static void RemoveHandler(vzWindowHandler* handler);

    // The window procedure of the class "vzEngine Application".
    static intptr_t WindowProc(HWND window, uint32_t message, uintptr_t wParam, intptr_t lParam);

    int32_t width = 0;
    int32_t height = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    uint8_t fullScreen = 0;
    HWND handle = nullptr;
};

// What the engine's handlers do beyond the window's own fields. Empty hooks are skipped.
struct vzWindowHooks {
    // The input device's TypeCharacter: the character, and whether it is a typematic repeat of a
    // held key (WM_CHAR's previous-state bit).
    std::function<void(char16_t, bool)> typeCharacter;
    std::function<void(int32_t, int32_t)> resetVideo;  // video Init with the new client size, when a video exists
    std::function<void()> close;  // clears the engine's run flag
};

// The engine's four handlers: character (0x102), size (5), move (3), close (0x10).
class vzEngineWindowHandlers {
public:
    vzEngineWindowHandlers();
    ~vzEngineWindowHandlers();
    vzEngineWindowHandlers(const vzEngineWindowHandlers&) = delete;
    vzEngineWindowHandlers& operator=(const vzEngineWindowHandlers&) = delete;

    // Appends the four handlers to the handler list in that order (once; a second call only
    // replaces the hooks).
    void Register(const vzWindowHooks& hooks);
    void Unregister();

private:
    struct Character : vzWindowHandler {
        intptr_t Handle(vzWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
        vzWindowHooks* hooks = nullptr;
    };
    struct Size : vzWindowHandler {
        intptr_t Handle(vzWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
        vzWindowHooks* hooks = nullptr;
    };
    struct Move : vzWindowHandler {
        intptr_t Handle(vzWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    };
    struct Close : vzWindowHandler {
        intptr_t Handle(vzWindow* window, uint32_t message, uintptr_t wParam, intptr_t lParam) override;
        vzWindowHooks* hooks = nullptr;
    };

    vzWindowHooks hooks_;
    Character character_;
    Size size_;
    Move move_;
    Close close_;
    bool registered_ = false;
};
