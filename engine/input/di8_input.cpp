/*
 * Reads keyboard, mouse and game controllers through DirectInput 8 and answers questions about
 * them by key code. Init opens the devices, and each Poll then replaces the previous poll's events
 * and brings button tables, axes, hold times and the cursor up to date. The queries look only at
 * that stored state, so their answers belong to the latest Poll. Keys, mouse buttons and
 * controller buttons share one range of codes, which Target turns into a device state, a button
 * flag and an event offset. Typed text takes a separate path, from TypeCharacter to the receiver
 * at the front of a list.
 */
#include "engine/input/di8_input.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/language.h"
#include "engine/core/logger.h"
#include "engine/core/registry.h"

namespace {

// Language keys of the code names.
constexpr int32_t kTextNoKey = 32768;
// GetKeyName puts the code number after this text when the keyboard cannot name a key.
constexpr int32_t kTextUnknownKey = 32769;
constexpr int32_t kTextMouseFirst = 32770;  // buttons 1-8, then the six half-axes
constexpr int32_t kTextJoystick = 32784;
// The order must match the controller codes from kJoystickAxisHalfFirst on, since GetKeyName adds
// a code's distance from there to this key.
constexpr int32_t kTextAxisHalfFirst = 32785;  // X -, X +, Y -, Y +, Z -, Z +
constexpr int32_t kTextButton = 32791;
constexpr int32_t kTextSliderHalfFirst = 32792;  // slider 1 -, slider 1 +, slider 2 -, slider 2 +

// Pairs with the range set in SetObjectRange: a reading of 500 becomes 0.5. Change both together.
constexpr float kAxisScale = 0.001f;  // the controllers' range -1000..1000 to -1..1

// A key the language tables lack gives an empty string.
vzString Text(int32_t key) {
    const vzString* text = vzLanguages::Instance().Get(key);
    return text ? *text : vzString();
}

// The size counts events, not bytes. DirectInput buffers nothing by default, and the property
// cannot be changed on an acquired device, so this has to run before Acquire.
bool SetBufferSize(IDirectInputDevice8* device, DWORD size) {
    DIPROPDWORD prop{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, size};
    return SUCCEEDED(device->SetProperty(DIPROP_BUFFERSIZE, &prop.diph));
}

BOOL CollectController(const DIDEVICEINSTANCEW* instance, void* ref) {
    // Only the GUID is kept, as the instance data belongs to the enumeration. `ref` must be the
    // std::vector<GUID> that Init passes.
    static_cast<std::vector<GUID>*>(ref)->push_back(instance->guidInstance);
    return DIENUM_CONTINUE;
}

BOOL SetObjectRange(const DIDEVICEOBJECTINSTANCEW* object, void* ref) {
    auto* device = static_cast<IDirectInputDevice8*>(ref);
    DIPROPRANGE range{{sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), object->dwType, DIPH_BYID}, -1000, 1000};
    // The range is set object by object through its id. The result is ignored, so an object that
    // refuses it does not stop the others.
    device->SetProperty(DIPROP_RANGE, &range.diph);
    return DIENUM_CONTINUE;
}

// The registry's id rule over a GUID's 16 bytes (as laid out in memory), without the retry.
int32_t GuidId(const GUID& guid) {
    char bytes[16];
    // Writes Data1 lowest byte first, so 0x01020304 becomes 04 03 02 01. Data2 and Data3 follow
    // the same order, which keeps the id equal to one taken over the GUID's memory.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(guid.Data1 >> (8 * i));
    bytes[4] = static_cast<char>(guid.Data2);
    bytes[5] = static_cast<char>(guid.Data2 >> 8);
    bytes[6] = static_cast<char>(guid.Data3);
    bytes[7] = static_cast<char>(guid.Data3 >> 8);
    std::memcpy(bytes + 8, guid.Data4, 8);
    return static_cast<int32_t>(CrcBytes(0, bytes, 16) ^ 16u);
}

}  // namespace

DI8Input::DI8Input() = default;

DI8Input::~DI8Input() { Shutdown(); }

// Also releases the device and clears the caller's pointer, which is how the rest of the class
// sees that a device is absent. A null pointer is accepted, so a second call does nothing.
void DI8Input::Unacquire(IDirectInputDevice8*& device) {
    if (!device) return;
    device->Unacquire();
    device->Release();
    device = nullptr;
}

// Returns the object to its state before Init, so Init can run again. Devices go before the
// DirectInput object that made them.
void DI8Input::Shutdown() {
    Unacquire(keyboard_);
    Unacquire(mouse_);
    // The controllers hold raw device pointers, which have to be released before the list is
    // cleared.
    for (auto& c : controllers_) Unacquire(c->device);
    controllers_.clear();
    if (directInput_) {
        directInput_->Release();
        directInput_ = nullptr;
    }
    // Receivers are forgotten, not deleted: they belong to whoever pushed them.
    receivers_.clear();
    pressedInto_ = nullptr;
    cursorInside_ = true;
    std::memset(keys_, 0, sizeof(keys_));
    keyboardState_ = EventState{};
    std::memset(mouseButtons_, 0, sizeof(mouseButtons_));
    mouseState_ = EventState{};
    mouseDelta_ = vzVec3{};
    cursor_ = vzIntPoint{};
    mouseCursors_.clear();
    window_ = nullptr;
    fullScreen_ = false;
}

void DI8Input::Init(HWND window, bool exclusiveMouse) {
    // Has to come before the window and mode are stored, because Shutdown clears both.
    if (directInput_) Shutdown();
    // Windows here are always top-level: there is no parent to walk up to.
    window_ = window;
    // The full-screen game owns the mouse (SDL's relative mode): the cursor then follows the
    // motion counts rather than the system cursor.
    fullScreen_ = exclusiveMouse;

    // Each way out of the set-up below calls CoUninitialize once to match this; add the same to
    // any new early return.
    CoInitialize(nullptr);
    const HRESULT created = DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8W,
                                               reinterpret_cast<void**>(&directInput_), nullptr);
    if (FAILED(created)) {
        // Left null so that neither a later Init nor Shutdown takes it for a live object.
        directInput_ = nullptr;
        if (created == DIERR_OLDDIRECTINPUTVERSION)
            LogPrintLevel3("ENGINE: Old DX version detected. Upgrade your DirectX runtime");
        else if (created == DIERR_BETADIRECTINPUTVERSION)
            LogPrintLevel3("ENGINE: Beta DX detected. Upgrade your DirectX runtime");
        else
            LogPrintLevel3("ENGINE: Failed initing input");
        CoUninitialize();
        return;
    }

    // A device whose set-up fails is released: it stays absent. A failing Acquire is not such a
    // failure (the window may not be in front yet): every poll acquires again.
    if (FAILED(directInput_->CreateDevice(GUID_SysKeyboard, &keyboard_, nullptr))) {
        // Without a keyboard the set-up ends here, so mouse and controllers stay absent too.
        keyboard_ = nullptr;
        CoUninitialize();
        return;
    }
    // Foreground level means input arrives only while the window is in front. DISCL_NOWINKEY turns
    // off the Windows key and is allowed only together with non-exclusive use.
    if (FAILED(keyboard_->SetDataFormat(&c_dfDIKeyboard)) ||
        FAILED(keyboard_->SetCooperativeLevel(window_, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_NOWINKEY)) ||
        !SetBufferSize(keyboard_, kKeyboardBuffer)) {
        Unacquire(keyboard_);
        CoUninitialize();
        return;
    }
    keyboard_->Acquire();
    LogPrintLevel3("ENGINE: Keyboard inited");

    if (FAILED(directInput_->CreateDevice(GUID_SysMouse, &mouse_, nullptr))) {
        mouse_ = nullptr;
        CoUninitialize();
        return;
    }
    const DWORD mouseLevel =
        exclusiveMouse ? DISCL_EXCLUSIVE | DISCL_FOREGROUND : DISCL_NONEXCLUSIVE | DISCL_FOREGROUND;
    // This data format has eight buttons, the DIMOFS_BUTTON0 to DIMOFS_BUTTON7 that PollMouse
    // handles.
    if (FAILED(mouse_->SetDataFormat(&c_dfDIMouse2)) || FAILED(mouse_->SetCooperativeLevel(window_, mouseLevel)) ||
        !SetBufferSize(mouse_, kMouseBuffer)) {
        Unacquire(mouse_);
        CoUninitialize();
        return;
    }
    mouse_->Acquire();
    LogPrintLevel3("ENGINE: Mouse inited");
    CoUninitialize();

    std::vector<GUID> found;
    // Finds only controllers attached at this moment; one plugged in later is not seen until Init
    // runs again.
    directInput_->EnumDevices(DI8DEVCLASS_GAMECTRL, &CollectController, &found, DIEDFL_ATTACHEDONLY);
    for (const GUID& guid : found) {
        IDirectInputDevice8* device = nullptr;
        // A controller that cannot be opened is skipped, so joystick numbers follow the opened
        // ones without gaps.
        if (FAILED(directInput_->CreateDevice(guid, &device, nullptr)) || !device) continue;
        auto c = std::make_unique<Controller>();
        c->device = device;
        controllers_.push_back(std::move(c));
    }
    for (size_t j = 0; j < controllers_.size(); ++j) {
        IDirectInputDevice8* device = controllers_[j]->device;
        const int32_t index = static_cast<int32_t>(j);
        LogPrintLevel3("ENGINE: Setting up joystick %d", index);
        device->SetDataFormat(&c_dfDIJoystick2);
        device->SetCooperativeLevel(window_, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
        DIDEVCAPS caps{};
        caps.dwSize = sizeof(caps);
        device->GetCapabilities(&caps);
        device->EnumObjects(&SetObjectRange, device, DIDFT_AXIS | DIDFT_POV);
        // A controller that misses its Acquire here keeps its number. PollController calls Acquire
        // again whenever its buffered read fails.
        if (SetBufferSize(device, kJoystickBuffer)) {
            device->Acquire();
            LogPrintLevel3("ENGINE: Joystick %d set up", index);
        }
    }
}

// Shared by keyboard, mouse buttons and controllers. Each device has one hold timer, which follows
// a single code at a time.
void DI8Input::Press(EventState& state, uint8_t* down, int32_t code) {
    *down = 1;
    // Polls add dt before handling events, so the timer is normally above 0 at the first press.
    // That press takes lastPressed and sets 0; a second press in the same poll finds 0 and leaves
    // the first code in charge of repeats.
    if (state.holdTime != 0.0f) {
        state.lastPressed = code;
        state.holdTime = 0.0f;
    }
}

void DI8Input::Release(EventState& state, uint8_t* down, int32_t code) {
    *down = 0;
    // Letting go of some other key does not disturb the repeat of the key still held.
    if (state.lastPressed == code) state.lastPressed = kKeyNone;
}

// Meant to run once per frame: it drops the events of the previous poll, so a press not asked
// about before the next call is missed. `dt` is in the unit used for the delays of
// PressedWithRepeat and HeldFor.
void DI8Input::Poll(float dt) {
    PollKeyboard(dt);
    PollMouse(dt);
    for (size_t j = 0; j < controllers_.size(); ++j) PollController(static_cast<int32_t>(j), *controllers_[j], dt);
}

void DI8Input::PollKeyboard(float dt) {
    EventState& s = keyboardState_;
    // Cleared before anything can return, so an absent or failing keyboard shows no stale events.
    s.eventCount = 0;
    if (!keyboard_) return;
    s.events.resize(kKeyboardBuffer);
    DWORD count = kKeyboardBuffer;
    // `count` goes in as the room in the array and comes back as the events read. Flags of 0
    // remove those events from the device's buffer.
    const HRESULT hr = keyboard_->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), s.events.data(), &count, 0);
    if (FAILED(hr)) {
        keyboard_->Acquire();
        // When input is lost, the release events will not arrive, so the keys are let go here.
        // DIERR_NOTACQUIRED leaves the table as it is.
        if (hr != DIERR_NOTACQUIRED) std::memset(keys_, 0, sizeof(keys_));
        return;
    }
    s.eventCount = std::min<DWORD>(count, kKeyboardBuffer);
    // Comes before the events, so a key pressed in this poll ends it with a hold time of 0.
    s.holdTime += dt;
    for (DWORD i = 0; i < s.eventCount; ++i) {
        const DIDEVICEOBJECTDATA& e = s.events[i];
        // Offsets index keys_ directly, so anything beyond the table has to be dropped.
        if (e.dwOfs >= static_cast<DWORD>(kKeyboardCodes)) continue;
        const int32_t code = static_cast<int32_t>(e.dwOfs);
        // DirectInput sets the high bit of the data for a press and clears it for a release.
        if (e.dwData & 0x80)
            Press(s, &keys_[code], code);
        else
            Release(s, &keys_[code], code);
    }
}

void DI8Input::PollMouse(float dt) {
    EventState& s = mouseState_;
    s.eventCount = 0;
    mouseDelta_ = vzVec3{};
    s.events.resize(kMouseBuffer);
    DWORD count = kMouseBuffer;
    const HRESULT hr =
        mouse_ ? mouse_->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), s.events.data(), &count, 0) : DIERR_NOTINITIALIZED;
    // Unlike the keyboard poll this does not return: with no events and no buttons held, the
    // cursor below still has to follow the window.
    if (FAILED(hr)) {
        count = 0;
        if (mouse_) mouse_->Acquire();
        std::memset(mouseButtons_, 0, sizeof(mouseButtons_));
    }
    s.eventCount = std::min<DWORD>(count, kMouseBuffer);
    s.holdTime += dt;
    for (DWORD i = 0; i < s.eventCount; ++i) {
        const DIDEVICEOBJECTDATA& e = s.events[i];
        const LONG value = static_cast<LONG>(e.dwData);
        if (e.dwOfs == DIMOFS_X) {
            mouseDelta_.x += static_cast<float>(value);
        } else if (e.dwOfs == DIMOFS_Y) {
            mouseDelta_.y += static_cast<float>(value);
        } else if (e.dwOfs == DIMOFS_Z) {
            // The wheel's sign is turned round: a step of 120 away from the user adds -120 to z.
            mouseDelta_.z -= static_cast<float>(value);
        } else if (e.dwOfs >= DIMOFS_BUTTON0 && e.dwOfs <= DIMOFS_BUTTON7) {
            const int32_t b = static_cast<int32_t>(e.dwOfs - DIMOFS_BUTTON0);
            if (e.dwData & 0x80)
                Press(s, &mouseButtons_[b], kMouseButtonFirst + b);
            else
                Release(s, &mouseButtons_[b], kMouseButtonFirst + b);
        }
    }
    // Needs the summed motion and the event count from the loop above, and sets cursorInside_ for
    // the test below.
    UpdateCursor();
    // Clicks outside the window's client area are not for the game. The motion in mouseDelta_ is
    // kept.
    if (!cursorInside_) {
        s.eventCount = 0;
        std::memset(mouseButtons_, 0, sizeof(mouseButtons_));
    }
}

// Returns false without touching its outputs when there is no SDL window. The position and the
// cursor are both in desktop coordinates, so their difference is the place inside the window.
bool DI8Input::ReadWindow(vzIntPoint& clientTopLeft, vzIntPoint& clientSize, vzIntPoint& cursor) {
    SDL_Window* window = window_ ? window_->window : nullptr;
    if (!window) return false;
    SDL_GetWindowPosition(window, &clientTopLeft.x, &clientTopLeft.y);
    SDL_GetWindowSize(window, &clientSize.x, &clientSize.y);
    SDL_GetGlobalMouseState(&cursor.x, &cursor.y);
    return true;
}

void DI8Input::UpdateCursor() {
    const EventState& s = mouseState_;
    vzIntPoint topLeft, size, system;
    if (!ReadWindow(topLeft, size, system)) {
        // FindEvent reads one cursor per mouse event, so the list must match the event count even
        // without a window.
        mouseCursors_.assign(s.eventCount, cursor_);
        return;
    }
    // Full screen moves the cursor by the motion counts; otherwise the system cursor is
    // authoritative and replaces the stored one.
    if (fullScreen_) {
        cursor_.x += TruncateToInt(mouseDelta_.x);
        cursor_.y += TruncateToInt(mouseDelta_.y);
        cursorInside_ = true;
    } else {
        cursorInside_ = system.x >= topLeft.x && system.y >= topLeft.y && system.x < topLeft.x + size.x &&
                        system.y < topLeft.y + size.y;
        cursor_ = {system.x - topLeft.x, system.y - topLeft.y};
    }
    const auto clamped = [&size](vzIntPoint p) {
        // The inner max keeps the upper bound from falling below 0 for a window of size 0, which
        // std::clamp does not allow. A width of 800 allows 0 to 799.
        p.x = std::clamp(p.x, 0, std::max(size.x - 1, 0));
        p.y = std::clamp(p.y, 0, std::max(size.y - 1, 0));
        return p;
    };
    // Back from where the poll left the cursor, through the motion that came after each event.
    mouseCursors_.resize(s.eventCount);
    vzIntPoint at = cursor_;
    // Walks from the last event to the first. With x at 100 after the events +5, button, +3, the
    // last one gets 100, the button gets 97, and so does the +5. A click thus has the place where
    // it happened, not where the poll ended.
    for (DWORD i = s.eventCount; i-- > 0;) {
        mouseCursors_[i] = clamped(at);
        const DIDEVICEOBJECTDATA& e = s.events[i];
        if (e.dwOfs == DIMOFS_X) at.x -= static_cast<LONG>(e.dwData);
        if (e.dwOfs == DIMOFS_Y) at.y -= static_cast<LONG>(e.dwData);
    }
    // Clamped only now, because the walk back has to start from the unclamped position to undo the
    // motion correctly.
    cursor_ = clamped(cursor_);
}

void DI8Input::PollController(int32_t index, Controller& c, float dt) {
    EventState& s = c.state;
    s.eventCount = 0;
    // Some controllers deliver new data only when polled, so this comes before both reads.
    c.device->Poll();
    s.holdTime += dt;
    DIJOYSTATE2 joy{};
    // Axes and sliders come from a snapshot and buttons from the event buffer, so either read can
    // fail by itself. A failed snapshot centres the axes.
    if (FAILED(c.device->GetDeviceState(sizeof(joy), &joy))) {
        c.axes = vzVec3{};
        c.sliders[0] = c.sliders[1] = 0.0f;
    } else {
        c.axes = {static_cast<float>(joy.lX) * kAxisScale, static_cast<float>(joy.lY) * kAxisScale,
                  static_cast<float>(joy.lZ) * kAxisScale};
        c.sliders[0] = static_cast<float>(joy.rglSlider[0]) * kAxisScale;
        c.sliders[1] = static_cast<float>(joy.rglSlider[1]) * kAxisScale;
    }
    s.events.resize(kJoystickBuffer);
    DWORD count = kJoystickBuffer;
    if (FAILED(c.device->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), s.events.data(), &count, 0))) {
        // Tries to get the device back for the next poll. Buttons are let go because their release
        // events may be lost.
        c.device->Acquire();
        std::memset(c.buttons, 0, sizeof(c.buttons));
        return;
    }
    s.eventCount = std::min<DWORD>(count, kJoystickBuffer);
    for (DWORD i = 0; i < s.eventCount; ++i) {
        const DIDEVICEOBJECTDATA& e = s.events[i];
        if (e.dwOfs < DIJOFS_BUTTON0) continue;  // axes and points of view
        const DWORD b = e.dwOfs - DIJOFS_BUTTON0;
        // The joystick structure has further fields after its buttons; their offsets must not
        // index the button table.
        if (b >= static_cast<DWORD>(kJoystickButtons)) continue;
        const int32_t code = JoystickButtonCode(index, static_cast<int32_t>(b));
        if (e.dwData & 0x80)
            Press(s, &c.buttons[b], code);
        else
            Release(s, &c.buttons[b], code);
    }
}

// The result holds pointers into this object, valid until Shutdown. An empty result has a null
// state and flag and stands for codes with no button behind them, which the callers test for.
DI8Input::CodeTarget DI8Input::Target(int32_t code) {
    if (code < 0) return {};
    if (code < kKeyboardCodes) return {&keyboardState_, &keys_[code], static_cast<DWORD>(code)};
    if (code < kMouseButtonFirst + kMouseButtonCount) {
        const int32_t b = code - kMouseButtonFirst;
        return {&mouseState_, &mouseButtons_[b], DIMOFS_BUTTON0 + static_cast<DWORD>(b)};
    }
    if (code < kJoystickFirst) return {};  // mouse half-axes
    // Each controller takes a block of kJoystickCodes codes. Code kJoystickFirst + kJoystickCodes
    // + 3 gives j = 1 and k = 3, the fourth button of the second controller.
    const int32_t j = (code - kJoystickFirst) / kJoystickCodes;
    const int32_t k = (code - kJoystickFirst) % kJoystickCodes;
    // Half-axes and sliders, which come after the buttons in a block, and controllers that are not
    // there have no button to report.
    if (k >= kJoystickButtons || j >= static_cast<int32_t>(controllers_.size())) return {};
    Controller& c = *controllers_[static_cast<size_t>(j)];
    return {&c.state, &c.buttons[k], DIJOFS_BUTTON(static_cast<DWORD>(k))};
}

// Without `presses` the search stops at the first match. With it, each match is added in event
// order.
bool DI8Input::FindEvent(int32_t code, bool pressed, std::vector<vzPress>* presses) {
    const CodeTarget t = Target(code);
    if (!t.state) return false;
    bool found = false;
    for (DWORD i = 0; i < t.state->eventCount; ++i) {
        const DIDEVICEOBJECTDATA& e = t.state->events[i];
        if (e.dwOfs != t.offset || ((e.dwData & 0x80) != 0) != pressed) continue;
        if (presses == nullptr) return true;
        // A mouse event has its own cursor position from UpdateCursor; for keyboard and controller
        // events the current cursor stands in.
        presses->push_back({e.dwTimeStamp, t.state == &mouseState_ ? mouseCursors_[i] : cursor_});
        found = true;
    }
    return found;
}

// Looks at events, not at the button table: a key tapped within one poll counts as both pressed
// and released while IsDown says false.
bool DI8Input::WasReleased(int32_t code) { return FindEvent(code, false); }

bool DI8Input::WasPressed(int32_t code) { return FindEvent(code, true); }

std::vector<vzPress> DI8Input::Presses(int32_t code) {
    std::vector<vzPress> presses;
    FindEvent(code, true, &presses);
    return presses;
}

// Gives the state after the last event of the latest poll; codes without a button are never down.
bool DI8Input::IsDown(int32_t code) {
    const CodeTarget t = Target(code);
    return t.down && *t.down;
}

// True on the press itself, then repeatedly while the code is held. Only the code the device's
// timer follows can repeat.
bool DI8Input::PressedWithRepeat(int32_t code, float delay, float interval) {
    if (WasPressed(code)) return true;
    const CodeTarget t = Target(code);
    if (!t.down || !*t.down || t.state->lastPressed != code) return false;
    EventState& s = *t.state;
    if (!(s.holdTime > 0.0f) || s.holdTime < delay) return false;
    float d = s.holdTime - delay;
    if (d == 0.0f) return true;
    // With a delay of 0.5 and an interval of 0.1, a hold time of 0.55 gives 0.05 and no repeat,
    // while 0.62 gives 0.12 and one repeat.
    if (d < interval) return false;
    d = interval > 0.0f ? std::fmod(d, interval) : 0.0f;  // whole intervals off
    // Winds the shared timer back to the delay plus the remainder: 0.62 becomes 0.52, so the next
    // repeat is due at 0.6. Several missed intervals give one repeat, not a burst.
    s.holdTime = delay + d;
    return true;
}

bool DI8Input::HeldFor(int32_t code, float seconds) {
    if (WasPressed(code)) return true;
    const CodeTarget t = Target(code);
    if (!t.down || !*t.down || t.state->lastPressed != code) return false;
    // The timer is read but not changed here. PressedWithRepeat on the same code winds it back,
    // which shortens the hold time seen by this test.
    return t.state->holdTime > 0.0f && t.state->holdTime >= seconds;
}

vzString DI8Input::GetKeyName(int32_t code) {
    if (code < 0) return Text(kTextNoKey);
    if (code < kKeyboardCodes) {
        DIPROPSTRING name{};
        name.diph = {sizeof(DIPROPSTRING), sizeof(DIPROPHEADER), static_cast<DWORD>(code), DIPH_BYOFFSET};
        if (keyboard_ && SUCCEEDED(keyboard_->GetProperty(DIPROP_KEYNAME, &name.diph))) {
            // Makes sure the name ends inside the buffer before it is read as a string.
            name.wsz[MAX_PATH - 1] = 0;
            return vzString(name.wsz);
        }
        return Format("%s %d", Text(kTextUnknownKey), code);
    }
    // Mouse codes and their texts run in the same order, so the distance from the first button
    // picks the text.
    if (code < kJoystickFirst) return Text(kTextMouseFirst + (code - kMouseButtonFirst));
    // Controllers and buttons are numbered from 1 for display: the first button of the second
    // controller shows as 2 and 1.
    const int32_t n = (code - kJoystickFirst) / kJoystickCodes + 1;
    const int32_t k = (code - kJoystickFirst) % kJoystickCodes;
    if (k < kJoystickButtons) return Format("%s%d %s %d", Text(kTextJoystick), n, Text(kTextButton), k + 1);
    if (k < kJoystickSliderHalfFirst)
        return Format("%s%d %s", Text(kTextJoystick), n, Text(kTextAxisHalfFirst + (k - kJoystickAxisHalfFirst)));
    return Format("%s%d %s", Text(kTextJoystick), n, Text(kTextSliderHalfFirst + (k - kJoystickSliderHalfFirst)));
}

// The newest receiver goes to the front and gets the typing; removing it hands input back to the
// one before. The list does not own receivers, so each must be removed before it is destroyed.
void DI8Input::PushTextReceiver(vzTextReceiver* receiver) { receivers_.insert(receivers_.begin(), receiver); }

bool DI8Input::RemoveTextReceiver(vzTextReceiver* receiver) {
    const auto it = std::find(receivers_.begin(), receivers_.end(), receiver);
    if (it == receivers_.end()) return false;
    receivers_.erase(it);
    // Otherwise the repeats of a held key could reach a later receiver placed at the same address.
    if (pressedInto_ == receiver) pressedInto_ = nullptr;
    return true;
}

void DI8Input::TypeCharacter(char16_t ch, bool repeat) {
    vzTextReceiver* front = receivers_.empty() ? nullptr : receivers_.front();
    // A fresh press binds the key to the receiver in front. If a key opens a new text field while
    // held, its repeats no longer match the front receiver and are dropped.
    if (!repeat) pressedInto_ = front;
    if (front == nullptr || front != pressedInto_) return;
    vzTextReceiver& r = *front;
    // Character 8 is backspace: it takes off the last UTF-16 unit and is not stored. Text and
    // count are tested separately, so neither goes below empty.
    if (ch == 8) {
        if (!r.text.empty()) r.text.pop_back();
        if (r.count > 0) --r.count;
        return;
    }
    r.text.push_back(ch);
    ++r.count;
}

vzVec3 DI8Input::GetMouseDelta() { return mouseDelta_; }

vzIntPoint DI8Input::GetCursor() { return cursor_; }

// Changes only the stored position, not the system cursor. In a window the next Poll overwrites
// it; in full screen the motion continues from it.
void DI8Input::SetCursor(int32_t x, int32_t y) { cursor_ = {x, y}; }

int32_t DI8Input::GetJoystickCount() { return static_cast<int32_t>(controllers_.size()); }

vzForceEffect* DI8Input::CreateForceEffect(int32_t joystick, const vzString& fileName) {
    const bool valid = joystick >= 0 && joystick < GetJoystickCount();
    // A number out of range still gives an effect object, made without a device and with no file
    // loaded, so the result is not null.
    auto* effect = new vzForceEffect(valid ? controllers_[static_cast<size_t>(joystick)]->device : nullptr);
    if (valid) effect->LoadFile(fileName);
    return effect;
}

bool DI8Input::GetJoystickInfo(int32_t joystick, vzString& name, int32_t& productId, int32_t& instanceId) {
    if (joystick < 0 || joystick >= GetJoystickCount()) return false;
    DIDEVICEINSTANCEW info{};
    // DirectInput requires the structure's size to be set before the call.
    info.dwSize = sizeof(info);
    if (FAILED(controllers_[static_cast<size_t>(joystick)]->device->GetDeviceInfo(&info))) return false;
    info.tszInstanceName[MAX_PATH - 1] = 0;
    name = vzString(info.tszInstanceName);
    // The product id is the same for controllers of one model, while the instance id tells two of
    // them apart.
    productId = GuidId(info.guidProduct);
    instanceId = GuidId(info.guidInstance);
    return true;
}

vzVec3 DI8Input::GetJoystickAxes(int32_t joystick) {
    // An absent controller reads as centred, the same as one whose last read failed.
    if (joystick < 0 || joystick >= GetJoystickCount()) return vzVec3{};
    return controllers_[static_cast<size_t>(joystick)]->axes;
}

float DI8Input::GetJoystickSlider(int32_t joystick, int32_t slider) {
    // A controller has two sliders here, 0 and 1; any other number reads as 0.
    if (joystick < 0 || joystick >= GetJoystickCount() || slider < 0 || slider > 1) return 0.0f;
    return controllers_[static_cast<size_t>(joystick)]->sliders[slider];
}
