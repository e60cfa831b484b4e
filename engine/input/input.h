// The engine's input device: keyboard, mouse and game controllers in one key-code space, so
// that key bindings, menus and game code treat a key, a mouse button and a controller button
// alike.
//
// Key codes (signed 32-bit):
//   below 0          no key
//   0-254            keyboard, DirectInput scan codes (DIK_*)
//   255-262          mouse buttons 1-8
//   263-268          mouse half-axes (left, right, up, down, wheel up, wheel down); names only
//   269 + 138j + k   controller j (from 0): k 0-127 button k + 1; k 128-133 halves of the X, Y
//                    and Z axes (minus, plus), k 134-137 halves of the two sliders; the halves
//                    have names only
// The digital tests (pressed, released, down, repeat, hold) answer false for the half-axis
// codes: their analog values come from GetMouseDelta, GetJoystickAxes and GetJoystickSlider.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/string.h"
#include "engine/input/force_effect.h"
#include "platform/dinput/dinput.h"
#include "platform/win32/window.h"

constexpr int32_t kKeyNone = -1;
constexpr int32_t kKeyboardCodes = 255;  // 0-254
constexpr int32_t kMouseButtonFirst = 255;
constexpr int32_t kMouseButtonCount = 8;
constexpr int32_t kMouseAxisFirst = 263;
constexpr int32_t kMouseAxisCount = 6;
constexpr int32_t kJoystickFirst = 269;
constexpr int32_t kJoystickCodes = 138;
constexpr int32_t kJoystickButtons = 128;
constexpr int32_t kJoystickAxisHalfFirst = 128;  // k of the X axis' minus half
constexpr int32_t kJoystickSliderHalfFirst = 134;

// The keys the engine's own code reads, by name (the DirectInput scan codes).
constexpr int32_t kKeyEscape = DIK_ESCAPE;
constexpr int32_t kKeyEnter = DIK_RETURN;
constexpr int32_t kKeyPadEnter = DIK_NUMPADENTER;
constexpr int32_t kKeyGrave = DIK_GRAVE;  // the console key, left of 1
constexpr int32_t kKeyPrintScreen = DIK_SYSRQ;
constexpr int32_t kKeyUp = DIK_UP;
constexpr int32_t kKeyDown = DIK_DOWN;
constexpr int32_t kKeyLeft = DIK_LEFT;
constexpr int32_t kKeyRight = DIK_RIGHT;
constexpr int32_t kKeyDelete = DIK_DELETE;

// The code of controller j's button b (from 0).
constexpr int32_t JoystickButtonCode(int32_t joystick, int32_t button) {
    return kJoystickFirst + kJoystickCodes * joystick + button;
}

// A text-entry field fed by the typed characters: the front receiver of the input device gets
// them. count: the characters typed into it (backspace lowers it, not below 0).
struct vzTextReceiver {
    vzString text;
    int32_t count = 0;
};

// One press of a code. time: milliseconds on the input's event clock, the time the platform gives
// each event (only the difference of two of them means anything). cursor: where the cursor was
// when it came, in window client coordinates: for a mouse button, the cursor after the poll moved
// back by the mouse's motion records that came after the press; for another device's code, the
// cursor after the poll.
struct vzPress {
    uint32_t time = 0;
    vzIntPoint cursor;
    bool operator==(const vzPress&) const = default;
};

class vzInput {
public:
    virtual ~vzInput() = default;

    // window: the application window; exclusiveMouse: the full-screen flag (the mouse is then
    // the program's alone, and the cursor follows its motion).
    virtual void Init(HWND window, bool exclusiveMouse) = 0;
    // Reads every device once: keyboard, mouse, then each controller. dt: the frame time in
    // seconds (the hold times grow by it).
    virtual void Poll(float dt) = 0;
    // A release (press) of the code arrived in the last poll. The current module's Input always
    // follows a poll of its own (a module made current by a switch reads input only after the
    // next poll), so it sees only the presses made while it shows: a screen leaves or chooses on
    // WasPressed.
    virtual bool WasReleased(int32_t code) = 0;
    // The code is down now, however long it has been: a key still held from the screen before
    // answers true.
    virtual bool IsDown(int32_t code) = 0;
    virtual bool WasPressed(int32_t code) = 0;
    // Each press of the code in the last poll, in the order they came: when it came and where the
    // cursor was then (see vzPress). Presses that came quickly stay close however long the frames
    // between them, and each keeps the point it was made at though the pointer moved on within the
    // poll; a device that keeps no times answers none.
    virtual std::vector<vzPress> Presses(int32_t code) {
        (void)code;
        return {};
    }
    // True at the press, then while held once after delay + interval and every interval after.
    virtual bool PressedWithRepeat(int32_t code, float delay, float interval) = 0;
    // True at the press, then while the code is held (as its device's last pressed) for at
    // least that many seconds.
    virtual bool HeldFor(int32_t code, float seconds) = 0;
    // The code's name for the controls pages, from the language table.
    virtual vzString GetKeyName(int32_t code) = 0;
    virtual void PushTextReceiver(vzTextReceiver* receiver) = 0;
    virtual bool RemoveTextReceiver(vzTextReceiver* receiver) = 0;
    // The mouse motion of the last poll: x, y and the wheel (positive towards the user).
    virtual vzVec3 GetMouseDelta() = 0;
    // The cursor in window client coordinates.
    virtual vzIntPoint GetCursor() = 0;
    virtual void SetCursor(int32_t x, int32_t y) = 0;
    virtual int32_t GetJoystickCount() = 0;
    // A new effect object (the caller owns it); without a controller of that index it does
    // nothing.
    virtual vzForceEffect* CreateForceEffect(int32_t joystick, const vzString& fileName) = 0;
    // The controller's name and the ids of its product and instance GUIDs; false for an index
    // outside the list or when the device cannot describe itself.
    virtual bool GetJoystickInfo(int32_t joystick, vzString& name, int32_t& productId, int32_t& instanceId) = 0;
    // X, Y, Z of the controller, -1..1; zero for an index outside the list.
    virtual vzVec3 GetJoystickAxes(int32_t joystick) = 0;
    // Slider 0 or 1, -1..1; 0 for an index outside the list.
    virtual float GetJoystickSlider(int32_t joystick, int32_t slider) = 0;
};
