// The input device over DirectInput 8: buffered data from the keyboard (32 events per poll),
// the mouse (512) and every game controller attached at Init (32 each), polled once per input
// step. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/input/input.h"
#include "platform/dinput/dinput.h"

class DI8Input : public vzInput {
public:
    static constexpr int kKeyboardBuffer = 32;
    static constexpr int kMouseBuffer = 512;
    static constexpr int kJoystickBuffer = 32;

    DI8Input();
    ~DI8Input() override;
    DI8Input(const DI8Input&) = delete;
    DI8Input& operator=(const DI8Input&) = delete;

    void Init(HWND window, bool exclusiveMouse) override;
    void Poll(float dt) override;
    bool WasReleased(int32_t code) override;
    bool IsDown(int32_t code) override;
    bool WasPressed(int32_t code) override;
    std::vector<vzPress> Presses(int32_t code) override;
    bool PressedWithRepeat(int32_t code, float delay, float interval) override;
    bool HeldFor(int32_t code, float seconds) override;
    vzString GetKeyName(int32_t code) override;
    void PushTextReceiver(vzTextReceiver* receiver) override;
    bool RemoveTextReceiver(vzTextReceiver* receiver) override;
    vzVec3 GetMouseDelta() override;
    vzIntPoint GetCursor() override;
    void SetCursor(int32_t x, int32_t y) override;
    int32_t GetJoystickCount() override;
    vzForceEffect* CreateForceEffect(int32_t joystick, const vzString& fileName) override;
    bool GetJoystickInfo(int32_t joystick, vzString& name, int32_t& productId, int32_t& instanceId) override;
    vzVec3 GetJoystickAxes(int32_t joystick) override;
    float GetJoystickSlider(int32_t joystick, int32_t slider) override;

    // A typed character for the front text receiver: 8 (backspace) takes the last one back.
    // repeat: a typematic repeat of a held key, which types only into the receiver that took the
    // key's own first character: a key held down from before the receiver came (from a match, or
    // the screen before) types nothing into it until it is pressed again.
    void TypeCharacter(char16_t ch, bool repeat = false);
    // Releases every device and returns to the state after construction.
    void Shutdown();

    bool CursorInside() const { return cursorInside_; }

protected:
    // What the device reads of its window in a window (not in full screen): the client
    // rectangle's top-left corner in screen coordinates, the client size and the system cursor
    // in screen coordinates. False when there is no window to ask. SDL answers by default.
    virtual bool ReadWindow(vzIntPoint& clientTopLeft, vzIntPoint& clientSize, vzIntPoint& cursor);

private:
    // The state every device keeps: its last-pressed code, how long that has been held and the
    // events of the last poll.
    struct EventState {
        int32_t lastPressed = kKeyNone;
        float holdTime = 0.0f;
        std::vector<DIDEVICEOBJECTDATA> events;
        DWORD eventCount = 0;
    };
    struct Controller {
        IDirectInputDevice8* device = nullptr;
        vzVec3 axes;
        float sliders[2] = {0.0f, 0.0f};
        uint8_t buttons[kJoystickButtons] = {};
        EventState state;
    };
    // Where a code's digital state lives.
    struct CodeTarget {
        EventState* state = nullptr;
        uint8_t* down = nullptr;
        DWORD offset = 0;  // the event offset of the code
    };

    void PollKeyboard(float dt);
    void PollMouse(float dt);
    void PollController(int32_t index, Controller& c, float dt);
    void UpdateCursor();
    CodeTarget Target(int32_t code);
    // Whether an event of the code pressed (or released) came in the last poll; with `presses`,
    // all of them are added to it, in the order they came.
    bool FindEvent(int32_t code, bool pressed, std::vector<vzPress>* presses = nullptr);
    // Press and release bookkeeping shared by every device.
    static void Press(EventState& state, uint8_t* down, int32_t code);
    static void Release(EventState& state, uint8_t* down, int32_t code);
    static void Unacquire(IDirectInputDevice8*& device);

    bool cursorInside_ = true;
    IDirectInput8* directInput_ = nullptr;
    IDirectInputDevice8* keyboard_ = nullptr;
    uint8_t keys_[256] = {};
    EventState keyboardState_;
    std::vector<vzTextReceiver*> receivers_;
    // The receiver that took the first character of the key pressed last (null: none did, or it
    // has gone). Repeats follow the key pressed last.
    vzTextReceiver* pressedInto_ = nullptr;
    IDirectInputDevice8* mouse_ = nullptr;
    vzVec3 mouseDelta_;
    uint8_t mouseButtons_[kMouseButtonCount] = {};
    EventState mouseState_;
    vzIntPoint cursor_;
    // Where the cursor was at each of the last poll's mouse events (after it).
    std::vector<vzIntPoint> mouseCursors_;
    std::vector<std::unique_ptr<Controller>> controllers_;
    HWND window_ = nullptr;
    bool fullScreen_ = false;
};
