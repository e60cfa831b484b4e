/*
 * Exercises the DirectInput layer that runs on SDL. Tests push made-up events into SDL's queue, or
 * set the state of a virtual joystick, and read the result back through a device's buffer and its
 * immediate state. DInputTest prepares SDL, a hidden window and the input object for them, while
 * the key table, version, effect conversion and effect file tests need no fixture. One test takes
 * its input from an X server instead. Force feedback is observed through Recorder, which a factory
 * function puts behind the joystick. A device gets its format, cooperative level and buffer size
 * before Acquire.
 */
#include "platform/dinput/dinput.h"
#include "platform/win32/window.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dinput/dik_table.h"
#include "platform/dinput/ffe_file.h"
#include "platform/dinput/force_feedback.h"
#include "tests/support/game_process.h"
#include "platform/win32/window_messages.h"
#include "tests/support/sdl_events.h"

namespace {

using testsupport::PushFocus;
using testsupport::PushKey;

// Keeps what a test creates so that TearDown can undo it even when an assertion ends the test
// early. Devices made by Make and joysticks made by AttachVirtualJoystick are registered here; a
// test that creates a device itself must add it to release_ or release it by hand.
class DInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument 0 keeps a driver that the environment already names; offscreen is only
        // the default, so that the tests need no display.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
        window_ = SDL_CreateWindow("input", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
        record_.window = window_;
        ASSERT_NE(window_, nullptr);
        ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8W, reinterpret_cast<void**>(&di_),
                                     nullptr),
                  DI_OK);
        // Starting SDL and creating the window may queue events of their own. Dropping them leaves
        // each test with just the events it pushes.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    // The order matters: devices go before the joysticks and the input object they came from, and
    // SDL_Quit comes last. Joysticks are detached from the newest back, because SDL identifies
    // them by index and removing a lower one shifts those above it. The null checks cover a SetUp
    // that stopped halfway, since TearDown runs then too.
    void TearDown() override {
        for (IUnknown* u : release_) u->Release();
        for (auto it = virtualJoysticks_.rbegin(); it != virtualJoysticks_.rend(); ++it) SDL_JoystickDetachVirtual(*it);
        if (di_) di_->Release();
        SetForceFeedbackFactory(nullptr);
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }
    // The window handle is the address of record_, so the record has to live as long as the
    // devices that were given it.
    HWND Hwnd() { return window_ ? &record_ : nullptr; }

    // Creates a device and brings it to the acquired state. Format, cooperative level and buffer
    // size come first because DirectInput does not let them change on an acquired device. The
    // device is registered for release before the setup calls, so a failed expectation among them
    // leaks nothing. Returns null only if no device was created.
    IDirectInputDevice8* Make(const GUID& guid, const DIDATAFORMAT* format, DWORD coop, DWORD bufferSize) {
        IDirectInputDevice8* d = nullptr;
        EXPECT_EQ(di_->CreateDevice(guid, &d, nullptr), DI_OK);
        if (!d) return nullptr;
        release_.push_back(d);
        EXPECT_EQ(d->SetDataFormat(format), DI_OK);
        EXPECT_EQ(d->SetCooperativeLevel(Hwnd(), coop), DI_OK);
        DIPROPDWORD prop{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, bufferSize};
        EXPECT_EQ(d->SetProperty(DIPROP_BUFFERSIZE, &prop.diph), DI_OK);
        EXPECT_EQ(d->Acquire(), DI_OK);
        return d;
    }

    // GetDeviceData takes the capacity in n and writes back the number of records delivered, to
    // which the vector is then cut. A small room leaves the remaining records in the device: the
    // overflow test reads two of four this way and gets the other two on its next call.
    static std::vector<DIDEVICEOBJECTDATA> Fetch(IDirectInputDevice8* d, HRESULT* hr, DWORD room = 64) {
        std::vector<DIDEVICEOBJECTDATA> data(room);
        DWORD n = room;
        *hr = d->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), data.data(), &n, 0);
        data.resize(n);
        return data;
    }

    // The index is what SDL_JoystickOpen and SDL_JoystickGetDeviceGUID expect; it is also kept so
    // that TearDown can detach the joystick.
    int AttachVirtualJoystick(int axes, int buttons, int hats) {
        const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, axes, buttons, hats);
        EXPECT_GE(index, 0) << SDL_GetError();
        virtualJoysticks_.push_back(index);
        return index;
    }

    SDL_Window* window_ = nullptr;
    WindowRecord record_;
    IDirectInput8* di_ = nullptr;
    std::vector<IUnknown*> release_;
    std::vector<int> virtualJoysticks_;
};

TEST(DikTable, DocumentedCodesAndInverse) {
    // The codes are written partly in hex and partly in decimal. Keys of the extended set carry
    // the bit 0x80 on top of their plain counterpart's code: Return is 28 and the keypad's Enter
    // is 28 + 128 = 156.
    const std::pair<SDL_Scancode, int> fixed[] = {
        {SDL_SCANCODE_ESCAPE, 0x01},  {SDL_SCANCODE_RETURN, 28},
        {SDL_SCANCODE_GRAVE, 0x29},   {SDL_SCANCODE_SPACE, 57},
        {SDL_SCANCODE_KP_ENTER, 156}, {SDL_SCANCODE_PRINTSCREEN, 0xB7},
        {SDL_SCANCODE_UP, 200},       {SDL_SCANCODE_DOWN, 208},
        {SDL_SCANCODE_LEFT, 203},     {SDL_SCANCODE_RIGHT, 205},
        {SDL_SCANCODE_DELETE, 211},   {SDL_SCANCODE_PAUSE, 0xC5},
        {SDL_SCANCODE_A, 0x1E},       {SDL_SCANCODE_KP_DIVIDE, 0xB5},
        {SDL_SCANCODE_RALT, 0xB8},    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
        {SDL_SCANCODE_F12, 0x58},     {SDL_SCANCODE_KP_0, 0x52},
    };
    for (auto [sc, dik] : fixed) {
        EXPECT_EQ(DikFromScancode(sc), dik) << SDL_GetScancodeName(sc);
        EXPECT_EQ(ScancodeFromDik(dik), sc) << dik;
    }
    // Every key of a 105-key keyboard with its keypad has a code.
    for (int sc = SDL_SCANCODE_A; sc <= SDL_SCANCODE_KP_PERIOD; ++sc)
        EXPECT_NE(DikFromScancode(static_cast<SDL_Scancode>(sc)), 0) << SDL_GetScancodeName(SDL_Scancode(sc));
    // These scancodes lie outside the run from A to the keypad's period that the loop above walks,
    // so they are named one by one. The right Alt key is covered by the table.
    for (SDL_Scancode sc :
         {SDL_SCANCODE_NONUSBACKSLASH, SDL_SCANCODE_APPLICATION, SDL_SCANCODE_LCTRL, SDL_SCANCODE_LSHIFT,
          SDL_SCANCODE_LALT, SDL_SCANCODE_LGUI, SDL_SCANCODE_RCTRL, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_RGUI})
        EXPECT_NE(DikFromScancode(sc), 0) << SDL_GetScancodeName(sc);
    // The inverse is consistent wherever it is defined.
    for (int dik = 0; dik < 256; ++dik) {
        const SDL_Scancode sc = ScancodeFromDik(dik);
        if (sc != SDL_SCANCODE_UNKNOWN) {
            // Codes without a key decode to SDL_SCANCODE_UNKNOWN and are skipped; for the others
            // the way back must give the same code, or a binding stored as a code would change its
            // key.
            EXPECT_EQ(DikFromScancode(sc), dik);
        }
    }
    // Zero means no key in both directions, and 300 lies past the 256 codes, so it must give
    // unknown as well.
    EXPECT_EQ(ScancodeFromDik(0), SDL_SCANCODE_UNKNOWN);
    EXPECT_EQ(ScancodeFromDik(300), SDL_SCANCODE_UNKNOWN);
    EXPECT_EQ(DikFromScancode(SDL_SCANCODE_UNKNOWN), 0);
}

// A version below the supported one and a version above it get different errors. With the right
// version, an identifier that is not the interface's is refused too, and the output pointer is
// still null after all three calls.
TEST(DirectInputCreate, VersionErrors) {
    void* out = nullptr;
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0700, IID_IDirectInput8W, &out, nullptr), DIERR_OLDDIRECTINPUTVERSION);
    EXPECT_EQ(DirectInput8Create(nullptr, 0x0900, IID_IDirectInput8W, &out, nullptr), DIERR_BETADIRECTINPUTVERSION);
    EXPECT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, GUID_SysMouse, &out, nullptr), DIERR_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
}

// A tap that begins and ends between two reads leaves no trace in the immediate state, where Space
// is already up again. Only the buffer shows it, as a press with bit 0x80 set followed by a
// release with the bit clear, in rising sequence numbers.
TEST_F(DInputTest, KeyPressedAndReleasedInOnePollBothArrive) {
    IDirectInputDevice8* kb =
        Make(GUID_SysKeyboard, &c_dfDIKeyboard, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_NOWINKEY, 32);
    ASSERT_NE(kb, nullptr);
    PushKey(SDL_SCANCODE_SPACE, true);
    PushKey(SDL_SCANCODE_SPACE, false);
    PushKey(SDL_SCANCODE_KP_ENTER, true);
    HRESULT hr;
    auto data = Fetch(kb, &hr);
    EXPECT_EQ(hr, DI_OK);
    ASSERT_EQ(data.size(), 3u);
    EXPECT_EQ(data[0].dwOfs, DWORD(DIK_SPACE));
    EXPECT_EQ(data[0].dwData & 0x80, 0x80u);
    EXPECT_EQ(data[1].dwOfs, DWORD(DIK_SPACE));
    EXPECT_EQ(data[1].dwData & 0x80, 0u);
    EXPECT_EQ(data[2].dwOfs, DWORD(DIK_NUMPADENTER));
    EXPECT_LT(data[0].dwSequence, data[1].dwSequence);
    BYTE keys[256];
    EXPECT_EQ(kb->GetDeviceState(sizeof(keys), keys), DI_OK);
    EXPECT_EQ(keys[DIK_SPACE], 0);
    EXPECT_EQ(keys[DIK_NUMPADENTER], 0x80);

    // Events while not acquired are not kept, and reading says so.
    EXPECT_EQ(kb->Unacquire(), DI_OK);
    PushKey(SDL_SCANCODE_A, true);
    data = Fetch(kb, &hr);
    EXPECT_EQ(hr, DIERR_NOTACQUIRED);
    EXPECT_EQ(kb->Acquire(), DI_OK);
    // The press of A was pushed while the device was not acquired. Acquiring again must not bring
    // it back, so the buffer is empty although the call succeeds.
    data = Fetch(kb, &hr);
    EXPECT_EQ(hr, DI_OK);
    EXPECT_TRUE(data.empty());
}

// Six presses meet a buffer of four, so 1 to 4 are kept and 5 and 6 are dropped. The first read
// takes two records and reports the overflow; the second returns the two left over with plain
// DI_OK, which shows that the overflow is reported once and not on every later read.
TEST_F(DInputTest, BufferOverflowKeepsTheOldestAndSaysSo) {
    IDirectInputDevice8* kb = Make(GUID_SysKeyboard, &c_dfDIKeyboard, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND, 4);
    ASSERT_NE(kb, nullptr);
    const SDL_Scancode keys[] = {SDL_SCANCODE_1, SDL_SCANCODE_2, SDL_SCANCODE_3,
                                 SDL_SCANCODE_4, SDL_SCANCODE_5, SDL_SCANCODE_6};
    for (SDL_Scancode k : keys) PushKey(k, true);
    HRESULT hr;
    auto data = Fetch(kb, &hr, 2);
    EXPECT_EQ(hr, DI_BUFFEROVERFLOW);
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[0].dwOfs, DWORD(DIK_1));
    data = Fetch(kb, &hr);
    EXPECT_EQ(hr, DI_OK);
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[1].dwOfs, DWORD(DIK_4));
    // The dropped presses still count in the state.
    BYTE state[256];
    EXPECT_EQ(kb->GetDeviceState(sizeof(state), state), DI_OK);
    EXPECT_EQ(state[DIK_6], 0x80);
}

TEST_F(DInputTest, ForegroundDeviceLosesInputWithTheFocus) {
    IDirectInputDevice8* kb = Make(GUID_SysKeyboard, &c_dfDIKeyboard, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, 8);
    ASSERT_NE(kb, nullptr);
    PushKey(SDL_SCANCODE_W, true);
    HRESULT hr;
    // This read takes in the press of W while the window has the focus. The key is therefore held
    // when the focus goes, which gives the zero checked at the end its meaning.
    Fetch(kb, &hr);
    PushFocus(window_, false);
    Fetch(kb, &hr);
    // The loss is told once: the first read after it gives DIERR_INPUTLOST, the next one only
    // DIERR_NOTACQUIRED. Acquire is refused until the focus is back, so a caller has to keep
    // trying.
    EXPECT_EQ(hr, DIERR_INPUTLOST);
    Fetch(kb, &hr);
    EXPECT_EQ(hr, DIERR_NOTACQUIRED);
    EXPECT_EQ(kb->Acquire(), DIERR_OTHERAPPHASPRIO);
    PushFocus(window_, true);
    EXPECT_EQ(kb->Acquire(), DI_OK);
    BYTE state[256];
    EXPECT_EQ(kb->GetDeviceState(sizeof(state), state), DI_OK);
    EXPECT_EQ(state[DIK_W], 0);  // released while away
    // Window events stay in the queue for the window's own pump.
    EXPECT_GE(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT), 2);
}

// The grab calls in the order they came, true for taking the pointer and false for letting it go.
// It is a global because the hook is a plain function pointer and can carry no state; a test that
// uses it clears it first.
std::vector<bool> g_grabs;
void RecordGrab(bool grab) { g_grabs.push_back(grab); }

// While a window of the process that is not the game's (the editor's) is active, the game's
// foreground devices let go at once, the exclusive mouse of its pointer grab, and cannot be
// acquired; once the game's window is active again they are.
TEST_F(DInputTest, AnActiveOutsideWindowTakesThePointerGrabAndTheKeyboard) {
    g_grabs.clear();
    SetPointerGrabFunction(&RecordGrab);
    IDirectInputDevice8* kb =
        Make(GUID_SysKeyboard, &c_dfDIKeyboard, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_NOWINKEY, 8);
    IDirectInputDevice8* mouse = Make(GUID_SysMouse, &c_dfDIMouse2, DISCL_EXCLUSIVE | DISCL_FOREGROUND, 64);
    IDirectInputDevice8* shared = Make(GUID_SysMouse, &c_dfDIMouse2, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, 64);
    IDirectInputDevice8* background = Make(GUID_SysKeyboard, &c_dfDIKeyboard, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND, 8);
    ASSERT_TRUE(kb && mouse && shared && background);
    EXPECT_EQ(g_grabs, std::vector<bool>{true}) << "only the exclusive mouse holds the pointer";
    PushKey(SDL_SCANCODE_W, true);
    HRESULT hr;
    EXPECT_EQ(Fetch(kb, &hr).size(), 1u);

    SetOutsideWindowActive(true);
    EXPECT_EQ(g_grabs, (std::vector<bool>{true, false})) << "let go at once, with no poll";
    // Each foreground device learns of its own loss on its next read, whether it is exclusive or
    // not, and none can be acquired while the outside window is active.
    for (IDirectInputDevice8* d : {kb, mouse, shared}) {
        Fetch(d, &hr);
        EXPECT_EQ(hr, DIERR_INPUTLOST);
        EXPECT_EQ(d->Acquire(), DIERR_OTHERAPPHASPRIO);
    }
    // Still two entries: the refused Acquire calls must not take the pointer, not even for a
    // moment.
    EXPECT_EQ(g_grabs.size(), 2u);
    PushKey(SDL_SCANCODE_E, true);
    // This device has not been read before, so it still holds W from before the switch as well as
    // E, which makes two.
    EXPECT_EQ(Fetch(background, &hr).size(), 2u) << "a background device keeps reading";
    EXPECT_EQ(hr, DI_OK);

    SetOutsideWindowActive(false);
    for (IDirectInputDevice8* d : {kb, mouse, shared}) EXPECT_EQ(d->Acquire(), DI_OK);
    EXPECT_EQ(g_grabs, (std::vector<bool>{true, false, true}));
    BYTE state[256];
    ASSERT_EQ(kb->GetDeviceState(sizeof(state), state), DI_OK);
    EXPECT_EQ(state[DIK_W], 0) << "released while away";
    EXPECT_EQ(state[DIK_E], 0) << "pressed while away";
    // Giving up the device by hand must free the pointer just as losing it does.
    mouse->Unacquire();
    EXPECT_EQ(g_grabs, (std::vector<bool>{true, false, true, false}));
    // The hook is not part of the fixture and TearDown does not reset it, so it is removed here.
    // Otherwise the exclusive mice of later tests would go on writing to g_grabs.
    SetPointerGrabFunction(nullptr);
}

// SDL and DirectInput number the buttons differently. SDL counts left, middle, right from 1,
// DirectInput left, right, middle from 0, so the right button arrives as DIMOFS_BUTTON1 and X2 as
// DIMOFS_BUTTON4. One wheel notch counts 120, so the two wheel events give 120 and -240 in the
// buffer.
TEST_F(DInputTest, MouseMotionWheelAndButtons) {
    IDirectInputDevice8* mouse = Make(GUID_SysMouse, &c_dfDIMouse2, DISCL_EXCLUSIVE | DISCL_FOREGROUND, 512);
    ASSERT_NE(mouse, nullptr);
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = 5;
    e.motion.yrel = -3;
    SDL_PushEvent(&e);
    // The event is a union whose members share storage, so it is cleared before it changes its
    // kind; otherwise the motion counts would be read as wheel or button fields.
    e = SDL_Event{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = 1;  // one notch away from the user
    SDL_PushEvent(&e);
    e.wheel.y = -2;
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    SDL_PushEvent(&e);
    e.button.button = SDL_BUTTON_X2;
    SDL_PushEvent(&e);

    HRESULT hr;
    auto data = Fetch(mouse, &hr);
    ASSERT_EQ(hr, DI_OK);
    struct Want {
        DWORD ofs;
        LONG value;
    };
    const Want want[] = {{DIMOFS_X, 5},    {DIMOFS_Y, -3},         {DIMOFS_Z, 120},
                         {DIMOFS_Z, -240}, {DIMOFS_BUTTON1, 0x80}, {DIMOFS_BUTTON4, 0x80}};
    ASSERT_EQ(data.size(), std::size(want));
    for (size_t i = 0; i < data.size(); ++i) {
        EXPECT_EQ(data[i].dwOfs, want[i].ofs) << i;
        // dwData is unsigned, so a motion of -3 comes back as itself only after the cast to a
        // signed type.
        EXPECT_EQ(static_cast<LONG>(data[i].dwData), want[i].value) << i;
    }
    DIMOUSESTATE2 state;
    EXPECT_EQ(mouse->GetDeviceState(sizeof(state), &state), DI_OK);
    EXPECT_EQ(state.lX, 5);
    EXPECT_EQ(state.lY, -3);
    // The state adds up what the buffer lists one by one: 120 - 240 = -120. Having read the buffer
    // before does not take anything from these sums.
    EXPECT_EQ(state.lZ, -120);
    EXPECT_EQ(state.rgbButtons[1], 0x80);
    EXPECT_EQ(state.rgbButtons[0], 0);
    EXPECT_EQ(mouse->GetDeviceState(sizeof(state), &state), DI_OK);
    EXPECT_EQ(state.lX, 0);  // relative: consumed by the previous read
}

// SDL's X11 video opens a D-Bus connection that the library keeps for the life of the process
// (this SDL has no way to close it at SDL_Quit): not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

// On an X server (a virtual one): a double click made with 0.1 s between its presses and releases,
// read only after a long pause (a busy program's long frame), keeps the times it was made, not the
// time it was read.
TEST(DInputX11Test, ButtonRecordsKeepTheTimesTheInputWasMade) {
    // The test needs a virtual X server and a tool that makes real input on it, so without them it
    // is skipped and does not fail.
    if (!testsupport::GameProcess::Available()) GTEST_SKIP() << "no Xvfb or xdotool";
    testsupport::VirtualDisplay display;
    ASSERT_TRUE(display.Start(320, 240)) << display.Error();
    setenv("DISPLAY", display.Name().c_str(), 1);
    const char* driverBefore = std::getenv("SDL_VIDEODRIVER");
    // Copied into a string because the pointer from getenv may no longer be valid once setenv
    // changes the same variable.
    const std::string keptDriver = driverBefore != nullptr ? driverBefore : "";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("times", 0, 0, 320, 240, SDL_WINDOW_SHOWN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    WindowRecord record;
    record.window = window;
    IDirectInput8* di = nullptr;
    ASSERT_EQ(
        DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8W, reinterpret_cast<void**>(&di), nullptr),
        DI_OK);
    IDirectInputDevice8* mouse = nullptr;
    ASSERT_EQ(di->CreateDevice(GUID_SysMouse, &mouse, nullptr), DI_OK);
    EXPECT_EQ(mouse->SetDataFormat(&c_dfDIMouse2), DI_OK);
    EXPECT_EQ(mouse->SetCooperativeLevel(&record, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    DIPROPDWORD prop{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 64};
    EXPECT_EQ(mouse->SetProperty(DIPROP_BUFFERSIZE, &prop.diph), DI_OK);
    EXPECT_EQ(mouse->Acquire(), DI_OK);
    // The window is on the screen once the X server exposed it.
    bool exposed = false;
    // Waits at most 500 rounds of 10 ms, about 5 s. Only window events are taken out of the queue
    // here; everything else stays for the mouse device, which is emptied separately below.
    for (int i = 0; i < 500 && !exposed; ++i) {
        SDL_Event e;
        SDL_PumpEvents();
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT) == 1)
            exposed |= e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN;
        SDL_Delay(10);
    }
    ASSERT_TRUE(exposed);
    std::vector<DIDEVICEOBJECTDATA> data(64);
    DWORD n = 64;
    mouse->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), data.data(), &n, 0);  // nothing of the set-up stays

    // The X server stamps each press and release when it takes it in. Each is made by an xdotool
    // run of its own, which ends only once the server has answered it (Xlib's closing round trip):
    // so each input has its stamp before the next is made, however slowly a busy server runs, and
    // each stamp lies within its run. Nothing reads the events meanwhile.
    const char* const inputs[] = {"mousemove 100 100 mousedown 1", "mouseup 1", "mousedown 1", "mouseup 1"};
    // SDL ticks taken just before and just after each xdotool run. The stamp of each button record
    // must fall between its pair.
    Uint32 runFrom[4];
    Uint32 runTo[4];
    for (size_t i = 0; i < 4; ++i) {
        if (i > 0) SDL_Delay(100);
        const std::string run = "DISPLAY=" + display.Name() + " xdotool " + inputs[i];
        runFrom[i] = SDL_GetTicks();
        ASSERT_EQ(std::system(run.c_str()), 0) << run;
        runTo[i] = SDL_GetTicks();
    }
    // The long frame: nothing reads the events meanwhile.
    SDL_Delay(600);
    // The earlier read replaced n with the number of records it found, so the capacity has to be
    // set again.
    n = 64;
    ASSERT_EQ(mouse->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), data.data(), &n, 0), DI_OK);
    std::vector<DIDEVICEOBJECTDATA> buttons;
    // The first run also moves the pointer, and motion shares the buffer with the buttons. Only
    // left button records are counted: two presses and two releases.
    for (DWORD i = 0; i < n; ++i)
        if (data[i].dwOfs == DIMOFS_BUTTON0) buttons.push_back(data[i]);
    ASSERT_EQ(buttons.size(), 4u);
    // The X server's times moved onto SDL's clock are off by a few milliseconds at most (each clock
    // counts whole ones); read in one go after the long frame, they would all lie 600 ms past the
    // last run, and 0 apart.
    constexpr int32_t kRounding = 10;
    // The differences are taken as signed numbers, so a stamp 5 ms before the start of its run
    // gives -5 and not a huge unsigned value, and a tick counter that wraps does no harm. The last
    // check asks for 40 ms between neighbours although 100 ms were slept, which leaves room for
    // rounding and still rules out stamps that are all alike.
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(buttons[i].dwData, i % 2 == 0 ? 0x80u : 0u) << i;
        EXPECT_GE(static_cast<int32_t>(buttons[i].dwTimeStamp - runFrom[i]), -kRounding) << i;
        EXPECT_LE(static_cast<int32_t>(buttons[i].dwTimeStamp - runTo[i]), kRounding) << i;
        if (i > 0) EXPECT_GE(static_cast<int32_t>(buttons[i].dwTimeStamp - buttons[i - 1].dwTimeStamp), 40) << i;
    }

    mouse->Release();
    di->Release();
    SDL_DestroyWindow(window);
    SDL_Quit();
    // Restoring the variable matters to tests that run later in the same process: the fixture sets
    // its offscreen driver only when none is named, so a leftover x11 would win.
    if (keptDriver.empty())
        unsetenv("SDL_VIDEODRIVER");
    else
        setenv("SDL_VIDEODRIVER", keptDriver.c_str(), 1);
}

// Events of one device keep the order they came in whatever their stamps (a press stamped when it
// was read, its release with the time it was made); the devices' events are merged by time.
TEST_F(DInputTest, ADevicesEventsKeepTheirOrderWhateverTheirStamps) {
    IDirectInputDevice8* mouse = Make(GUID_SysMouse, &c_dfDIMouse2, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, 16);
    IDirectInputDevice8* kb = Make(GUID_SysKeyboard, &c_dfDIKeyboard, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, 16);
    ASSERT_NE(mouse, nullptr);
    ASSERT_NE(kb, nullptr);
    // The mouse gets a press at t + 100 and then a release at t; the key falls between them at t +
    // 50. Comparing the oldest waiting event of each device puts the key first, as 50 is less than
    // 100, and then the press and the release. A plain sort by stamp would put the release before
    // its press and leave the button held.
    const Uint32 t = SDL_GetTicks() + 5000;
    testsupport::PushMouseButtonAt(SDL_BUTTON_LEFT, true, t + 100);
    testsupport::PushMouseButtonAt(SDL_BUTTON_LEFT, false, t);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_A;
    key.key.timestamp = t + 50;
    // The event is added with SDL_PeepEvents because SDL_PushEvent would overwrite its timestamp
    // with the current time.
    ASSERT_EQ(SDL_PeepEvents(&key, 1, SDL_ADDEVENT, 0, 0), 1);
    HRESULT hr;
    const auto clicks = Fetch(mouse, &hr);
    const auto keys = Fetch(kb, &hr);
    ASSERT_EQ(clicks.size(), 2u);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(clicks[0].dwData, 0x80u);
    EXPECT_EQ(clicks[1].dwData, 0u);
    DIMOUSESTATE2 state;
    EXPECT_EQ(mouse->GetDeviceState(sizeof(state), &state), DI_OK);
    EXPECT_EQ(state.rgbButtons[0], 0);
    // The key (stamped before the first click's stamp) first, then the mouse's two in their order.
    EXPECT_LT(keys[0].dwSequence, clicks[0].dwSequence);
    EXPECT_LT(clicks[0].dwSequence, clicks[1].dwSequence);
}

// A long frame with a moving mouse: motion beyond half the buffer adds up in the newest records,
// so a click made meanwhile finds room, and the counts keep their sums.
TEST_F(DInputTest, MouseMotionLeavesRoomForTheButtons) {
    IDirectInputDevice8* mouse = Make(GUID_SysMouse, &c_dfDIMouse2, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND, 16);
    ASSERT_NE(mouse, nullptr);
    // Kept one by one, 40 motions on two axes would be 80 records, far too many for a buffer of
    // 16, and the click after them would be lost.
    for (int i = 0; i < 40; ++i) testsupport::PushMouseMotion(1, 2);
    testsupport::PushMouseButton(SDL_BUTTON_LEFT, true);
    for (int i = 0; i < 40; ++i) testsupport::PushMouseMotion(-1, 0);
    testsupport::PushMouseButton(SDL_BUTTON_LEFT, false);
    testsupport::PushMouseMotion(3, 0);
    HRESULT hr;
    const auto data = Fetch(mouse, &hr);
    EXPECT_EQ(hr, DI_OK);
    EXPECT_LE(data.size(), 16u);
    LONG x = 0, y = 0;
    std::vector<DWORD> buttons;
    // Only the sums are checked, because how motion is spread over the records is up to the
    // device. For x they are 40 - 40 + 3 = 3, for y 40 times 2 = 80. Both button records must be
    // there, the press before the release.
    for (const DIDEVICEOBJECTDATA& d : data) {
        if (d.dwOfs == DIMOFS_X) x += static_cast<LONG>(d.dwData);
        if (d.dwOfs == DIMOFS_Y) y += static_cast<LONG>(d.dwData);
        if (d.dwOfs == DIMOFS_BUTTON0) buttons.push_back(d.dwData);
    }
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 80);
    EXPECT_EQ(buttons, (std::vector<DWORD>{0x80, 0}));
}

TEST_F(DInputTest, KeyNamesComeFromSdl) {
    IDirectInputDevice8* kb = Make(GUID_SysKeyboard, &c_dfDIKeyboard, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND, 8);
    ASSERT_NE(kb, nullptr);
    DIPROPSTRING name{};
    // The object is named by its offset in the data format. In the keyboard format that offset is
    // the key's code, so DIK_SPACE can be used directly. Offset 0 belongs to no key and 0x1000
    // lies past the 256 keys; both must be refused.
    name.diph = {sizeof(DIPROPSTRING), sizeof(DIPROPHEADER), DWORD(DIK_SPACE), DIPH_BYOFFSET};
    ASSERT_EQ(kb->GetProperty(DIPROP_KEYNAME, &name.diph), DI_OK);
    EXPECT_EQ(std::u16string(name.wsz), u"Space");
    name.diph.dwObj = DIK_NUMPADENTER;
    ASSERT_EQ(kb->GetProperty(DIPROP_KEYNAME, &name.diph), DI_OK);
    EXPECT_EQ(std::u16string(name.wsz), u"Keypad Enter");
    name.diph.dwObj = 0;
    EXPECT_EQ(kb->GetProperty(DIPROP_KEYNAME, &name.diph), DIERR_OBJECTNOTFOUND);
    name.diph.dwObj = 0x1000;
    EXPECT_EQ(kb->GetProperty(DIPROP_KEYNAME, &name.diph), DIERR_OBJECTNOTFOUND);
}

struct Found {
    std::vector<DIDEVICEINSTANCEW> devices;
};
// The record is copied because the pointer is only good during the callback, while the tests look
// at the list after the enumeration has ended.
BOOL CollectDevice(const DIDEVICEINSTANCEW* d, void* ref) {
    static_cast<Found*>(ref)->devices.push_back(*d);
    return DIENUM_CONTINUE;
}
// Called for axes and hats alike. Only axes have to accept the range, so the result for a hat is
// ignored, and the enumeration goes on in either case. The object is addressed by the identifier
// in dwType, not by its offset.
BOOL SetRange(const DIDEVICEOBJECTINSTANCEW* o, void* ref) {
    auto* d = static_cast<IDirectInputDevice8*>(ref);
    DIPROPRANGE range{{sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), o->dwType, DIPH_BYID}, -1000, 1000};
    const HRESULT hr = d->SetProperty(DIPROP_RANGE, &range.diph);
    if (DIDFT_GETTYPE(o->dwType) & DIDFT_AXIS) {
        EXPECT_EQ(hr, DI_OK);
    }
    return DIENUM_CONTINUE;
}

TEST_F(DInputTest, VirtualJoystickAxesButtonsAndIdentity) {
    const int index = AttachVirtualJoystick(6, 16, 1);
    AttachVirtualJoystick(6, 16, 1);  // a second one of the same product
    Found found;
    ASSERT_EQ(di_->EnumDevices(DI8DEVCLASS_GAMECTRL, &CollectDevice, &found, DIEDFL_ATTACHEDONLY), DI_OK);
    ASSERT_EQ(found.devices.size(), 2u);
    const DIDEVICEINSTANCEW& info = found.devices[0];
    // Two joysticks of one model share the product identifier but not the instance identifier, so
    // a saved choice can tell them apart.
    EXPECT_TRUE(found.devices[0].guidProduct == found.devices[1].guidProduct);
    EXPECT_FALSE(found.devices[0].guidInstance == found.devices[1].guidInstance);
    EXPECT_FALSE(info.guidInstance == info.guidProduct);
    // The product identifier is built from SDL's 16 bytes: the last eight are taken over unchanged
    // as Data4, and the first four form Data1 with the lowest byte first.
    const SDL_JoystickGUID sdlGuid = SDL_JoystickGetDeviceGUID(index);
    EXPECT_EQ(std::memcmp(&info.guidProduct.Data4, sdlGuid.data + 8, 8), 0);
    EXPECT_EQ(info.guidProduct.Data1, uint32_t(sdlGuid.data[0]) | uint32_t(sdlGuid.data[1]) << 8 |
                                          uint32_t(sdlGuid.data[2]) << 16 | uint32_t(sdlGuid.data[3]) << 24);
    EXPECT_EQ(std::u16string(info.tszInstanceName), u"Virtual Controller");

    IDirectInputDevice8* joy = nullptr;
    ASSERT_EQ(di_->CreateDevice(info.guidInstance, &joy, nullptr), DI_OK);
    release_.push_back(joy);
    ASSERT_EQ(joy->SetDataFormat(&c_dfDIJoystick2), DI_OK);
    ASSERT_EQ(joy->SetCooperativeLevel(Hwnd(), DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    DIDEVCAPS caps{};
    caps.dwSize = sizeof(caps);
    ASSERT_EQ(joy->GetCapabilities(&caps), DI_OK);
    // Six SDL axes are attached but five are reported. The values set below show part of the
    // mapping: SDL axes 0 and 1 are read as lX and lY, axes 3 and 4 as the two sliders.
    EXPECT_EQ(caps.dwAxes, 5u);
    EXPECT_EQ(caps.dwButtons, 16u);
    EXPECT_EQ(caps.dwPOVs, 1u);
    EXPECT_EQ(caps.dwFlags & DIDC_FORCEFEEDBACK, 0u);
    ASSERT_EQ(joy->EnumObjects(&SetRange, joy, DIDFT_AXIS | DIDFT_POV), DI_OK);
    DIPROPDWORD buffer{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 32};
    ASSERT_EQ(joy->SetProperty(DIPROP_BUFFERSIZE, &buffer.diph), DI_OK);
    ASSERT_EQ(joy->Acquire(), DI_OK);
    DIDEVICEINSTANCEW again{};
    again.dwSize = sizeof(again);
    ASSERT_EQ(joy->GetDeviceInfo(&again), DI_OK);
    EXPECT_TRUE(again.guidInstance == info.guidInstance);

    // SDL's setters for virtual input need an open handle, so the test opens the joystick a second
    // time, next to the device. It closes its handle at the end, before TearDown detaches the
    // joystick.
    SDL_Joystick* handle = SDL_JoystickOpen(index);
    ASSERT_NE(handle, nullptr);
    SDL_JoystickSetVirtualAxis(handle, 0, 32767);
    SDL_JoystickSetVirtualAxis(handle, 1, 0);
    SDL_JoystickSetVirtualAxis(handle, 3, -32768);
    SDL_JoystickSetVirtualAxis(handle, 4, 16384);
    SDL_JoystickSetVirtualButton(handle, 4, SDL_PRESSED);
    EXPECT_EQ(joy->Poll(), DI_OK);
    DIJOYSTATE2 state;
    ASSERT_EQ(joy->GetDeviceState(sizeof(state), &state), DI_OK);
    // The full SDL range is mapped to the range that SetRange asked for: 32767 gives 1000, -32768
    // gives -1000, and 16384, about half, gives 500. A hat at rest is reported as 0xFFFFFFFF, not
    // as 0, which would mean up.
    EXPECT_EQ(state.lX, 1000);
    EXPECT_EQ(state.lY, 0);
    EXPECT_EQ(state.rglSlider[0], -1000);
    EXPECT_EQ(state.rglSlider[1], 500);
    EXPECT_EQ(state.rgbButtons[4], 0x80);
    EXPECT_EQ(state.rgdwPOV[0], 0xFFFFFFFFu);
    // The release is set only after the first Poll has seen the press. With both changes made
    // before a single Poll, the joystick would look as if nothing had happened and no record would
    // appear.
    SDL_JoystickSetVirtualButton(handle, 4, SDL_RELEASED);
    EXPECT_EQ(joy->Poll(), DI_OK);
    HRESULT hr;
    auto data = Fetch(joy, &hr);
    EXPECT_EQ(hr, DI_OK);
    ASSERT_EQ(data.size(), 2u);  // axis motion is not buffered
    EXPECT_EQ(data[0].dwOfs, DIJOFS_BUTTON(4));
    EXPECT_EQ(data[0].dwData, 0x80u);
    EXPECT_EQ(data[1].dwOfs, DIJOFS_BUTTON(4));
    EXPECT_EQ(data[1].dwData, 0u);

    // No haptic device behind a virtual joystick: no effects.
    IDirectInputEffect* effect = nullptr;
    EXPECT_EQ(joy->CreateEffect(GUID_ConstantForce, nullptr, &effect, nullptr), DIERR_UNSUPPORTED);
    SDL_JoystickClose(handle);
}

// A force-feedback actuator that records what it is asked to play.
struct Recorder : ForceFeedbackActuator {
    struct Call {
        char what;  // N new, U update, R run, S stop, D destroy
        int id;
        uint32_t iterations;
        SDL_HapticEffect effect;
    };
    // Static, because the device owns the actuator that the factory made and the test has no
    // pointer to it. The list outlives each actuator, which lets the test see the final destroy
    // call; it must be cleared before use.
    static std::vector<Call> calls;
    // Identifiers count up from 0 for each actuator. Run, Stop and the other calls record the one
    // they were given.
    int next = 0;
    // One axis, as on a steering wheel, so an effect with two axes has to be reduced before it
    // gets here.
    int Axes() const override { return 1; }
    int New(const SDL_HapticEffect& e) override {
        calls.push_back({'N', next, 0, e});
        return next++;
    }
    bool Update(int id, const SDL_HapticEffect& e) override {
        calls.push_back({'U', id, 0, e});
        return true;
    }
    bool Run(int id, uint32_t iterations) override {
        calls.push_back({'R', id, iterations, {}});
        return true;
    }
    bool Stop(int id) override {
        calls.push_back({'S', id, 0, {}});
        return true;
    }
    void Destroy(int id) override { calls.push_back({'D', id, 0, {}}); }
};
std::vector<Recorder::Call> Recorder::calls;

// The joystick is ignored and an actuator is always returned, so even a virtual joystick counts as
// a force feedback device while this factory is set.
std::unique_ptr<ForceFeedbackActuator> MakeRecorder(SDL_Joystick*) { return std::make_unique<Recorder>(); }

// A spring on two axes that points along the first. Its DICONDITION holds six 32-bit values:
// centre offset 0, both coefficients 8000, both saturations 10000 and dead band 500. They fill
// exactly the six words reserved here. The expected numbers in the haptic test are worked out from
// these values.
FfeEffect SpringEffect() {
    FfeEffect e;
    e.type = GUID_Spring;
    e.name = "SteerSpring";
    e.axes = {DIJOFS_X, DIJOFS_Y};
    e.directions = {1, 0};
    DICONDITION c{0, 8000, 8000, 10000, 10000, 500};
    e.typeSpecific.resize(6);
    std::memcpy(e.typeSpecific.data(), &c, sizeof(c));
    return e;
}

struct Loaded {
    IDirectInputDevice8* device;
    std::vector<IDirectInputEffect*> effects;
    std::vector<std::string> names;
};
// The name is noted before the effect is created and the effect only if that succeeds, so the two
// lists have the same length only when each effect could be made. Returning DIENUM_CONTINUE after
// a failure lets the rest of the file be tried.
BOOL CreateFromFile(const DIFILEEFFECT* f, void* ref) {
    auto* loaded = static_cast<Loaded*>(ref);
    loaded->names.push_back(f->szFriendlyName);
    IDirectInputEffect* effect = nullptr;
    if (SUCCEEDED(loaded->device->CreateEffect(f->GuidEffect, f->lpDiEffect, &effect, nullptr)))
        loaded->effects.push_back(effect);
    return DIENUM_CONTINUE;
}

TEST_F(DInputTest, EffectFileToHapticEffectWithForceAndGain) {
    // The effect file, found without regard to letter case.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qz_ffe_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "Misc");
    const std::vector<uint8_t> bytes = WriteFfe({SpringEffect()});
    FILE* f = std::fopen((dir / "Misc" / "SteerSpring.FFE").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    const auto oldCwd = std::filesystem::current_path();
    // The game names its effect files relative to the working directory, so the test moves there.
    // The name used below differs from the one on disk in letter case and has a backslash, and
    // must still be found.
    std::filesystem::current_path(dir);

    // Set before the enumeration, which asks for force feedback devices only. Without a factory
    // that returns an actuator, a virtual joystick has no effects and would not be listed.
    SetForceFeedbackFactory(&MakeRecorder);
    Recorder::calls.clear();
    AttachVirtualJoystick(2, 4, 0);
    Found found;
    di_->EnumDevices(DI8DEVCLASS_GAMECTRL, &CollectDevice, &found, DIEDFL_ATTACHEDONLY | DIEDFL_FORCEFEEDBACK);
    ASSERT_EQ(found.devices.size(), 1u);
    IDirectInputDevice8* joy = nullptr;
    ASSERT_EQ(di_->CreateDevice(found.devices[0].guidInstance, &joy, nullptr), DI_OK);
    Loaded loaded{joy, {}, {}};
    EXPECT_EQ(joy->EnumEffectsInFile(u"MISC\\steerspring.ffe", &CreateFromFile, &loaded, DIFEF_MODIFYIFNEEDED), DI_OK);
    EXPECT_EQ(joy->EnumEffectsInFile(u"Misc\\Missing.FFE", &CreateFromFile, &loaded, 0), DIERR_NOTFOUND);
    std::filesystem::current_path(oldCwd);
    std::filesystem::remove_all(dir);
    ASSERT_EQ(loaded.effects.size(), 1u);
    EXPECT_EQ(loaded.names[0], "SteerSpring");
    IDirectInputEffect* spring = loaded.effects[0];
    // Creating the effect sends it to the actuator at once; no Start is needed for the first call
    // to appear.
    ASSERT_EQ(Recorder::calls.size(), 1u);
    EXPECT_EQ(Recorder::calls[0].what, 'N');
    EXPECT_EQ(Recorder::calls[0].effect.type, SDL_HAPTIC_SPRING);
    // The actuator has one axis: the file's two-axis effect was cut to one (steering axis).
    EXPECT_EQ(Recorder::calls[0].effect.condition.direction.type, SDL_HAPTIC_STEERING_AXIS);
    // DirectInput's scale of 10000 is mapped to SDL's 32767, cut to a whole number: 8000 becomes
    // 26213.
    EXPECT_EQ(Recorder::calls[0].effect.condition.right_coeff[0], 8000 * 32767 / 10000);

    EXPECT_EQ(spring->Start(INFINITE, 0), DI_OK);
    EXPECT_EQ(Recorder::calls.back().what, 'R');
    EXPECT_EQ(Recorder::calls.back().iterations, SDL_HAPTIC_INFINITY);

    // The force setter: the first 32-bit value of the type-specific block, read into 48 bytes.
    uint8_t block[48] = {};
    DIEFFECT p{};
    p.dwSize = sizeof(DIEFFECT);
    p.cbTypeSpecificParams = 0;
    p.lpvTypeSpecificParams = block;
    // A size of 0 asks how much room is needed: the call fails with DIERR_MOREDATA but writes back
    // the 24 bytes of a DICONDITION. With the 48 bytes offered next it succeeds and again reports
    // 24, so the later SetParameters passes the true size and not that of the block.
    EXPECT_EQ(spring->GetParameters(&p, DIEP_TYPESPECIFICPARAMS), DIERR_MOREDATA);
    EXPECT_EQ(p.cbTypeSpecificParams, sizeof(DICONDITION));
    p.cbTypeSpecificParams = sizeof(block);
    ASSERT_EQ(spring->GetParameters(&p, DIEP_TYPESPECIFICPARAMS), DI_OK);
    EXPECT_EQ(p.cbTypeSpecificParams, sizeof(DICONDITION));
    const LONG offset = -5000;
    // The offset is the first field of DICONDITION, so only the centre changes and the rest of the
    // block goes back as it was read. On SDL's scale -5000 becomes -16383.
    std::memcpy(block, &offset, 4);
    ASSERT_EQ(spring->SetParameters(&p, DIEP_TYPESPECIFICPARAMS), DI_OK);
    EXPECT_EQ(Recorder::calls.back().what, 'U');
    EXPECT_EQ(Recorder::calls.back().effect.condition.center[0], -5000 * 32767 / 10000);

    // The gain setter without download touches nothing until the next start.
    ASSERT_EQ(spring->GetParameters(&p, DIEP_GAIN), DI_OK);
    EXPECT_EQ(p.dwGain, 10000u);
    p.dwGain = 2500;
    const size_t before = Recorder::calls.size();
    EXPECT_EQ(spring->SetParameters(&p, DIEP_GAIN | DIEP_NODOWNLOAD), DI_DOWNLOADSKIPPED);
    EXPECT_EQ(Recorder::calls.size(), before);
    // One above the highest gain is refused. The refused value must not be stored either, since
    // the next start has to use the 2500 set before.
    p.dwGain = 10001;
    EXPECT_EQ(spring->SetParameters(&p, DIEP_GAIN), DIERR_INVALIDPARAM);
    EXPECT_EQ(spring->Start(INFINITE, 0), DI_OK);
    // The start first sends the changed effect and then runs it, which makes two calls. The gain
    // of 2500 is a quarter, so the coefficient 8000 counts as 2000 and arrives as 6553; the centre
    // is a position, not a force, and is not scaled.
    ASSERT_GE(Recorder::calls.size(), before + 2);
    EXPECT_EQ(Recorder::calls[before].what, 'U');
    EXPECT_EQ(Recorder::calls[before].effect.condition.right_coeff[0], 2000 * 32767 / 10000);
    EXPECT_EQ(Recorder::calls[before].effect.condition.center[0], -5000 * 32767 / 10000);

    EXPECT_EQ(spring->Stop(), DI_OK);
    EXPECT_EQ(Recorder::calls.back().what, 'S');
    spring->Release();
    EXPECT_EQ(Recorder::calls.back().what, 'D');
    // This device was not put in release_, so the test releases it itself, after the effect that
    // came from it and before TearDown detaches the joystick.
    joy->Release();
}

TEST(SdlEffect, ConstantAndPeriodicScaling) {
    FfeEffect constant;
    constant.type = GUID_ConstantForce;
    constant.axes = {DIJOFS_X, DIJOFS_Y};
    constant.directions = {0, 1};
    constant.duration = 500000;
    // A gain of 5000 is one half, so the level of -10000 counts as -5000 and becomes -16383 on
    // SDL's scale. Durations change from microseconds to milliseconds: 500000 gives 500.
    constant.gain = 5000;
    constant.typeSpecific = {static_cast<uint32_t>(-10000)};
    SDL_HapticEffect sdl;
    ASSERT_TRUE(SdlEffectFromDirectInput(constant, &sdl));
    EXPECT_EQ(sdl.type, SDL_HAPTIC_CONSTANT);
    EXPECT_EQ(sdl.constant.level, -16383);
    EXPECT_EQ(sdl.constant.length, 500u);
    EXPECT_EQ(sdl.constant.direction.type, SDL_HAPTIC_CARTESIAN);
    EXPECT_EQ(sdl.constant.direction.dir[1], 1);

    FfeEffect sine = constant;
    sine.type = GUID_Sine;
    sine.gain = 10000;
    sine.duration = INFINITE;
    // The four words are magnitude, offset, phase and period. The period of 50000 microseconds
    // becomes 50 ms, while the phase stays 9000 because both sides count hundredths of a degree,
    // here 90 degrees.
    sine.typeSpecific = {10000, 0, 9000, 50000};
    ASSERT_TRUE(SdlEffectFromDirectInput(sine, &sdl));
    EXPECT_EQ(sdl.type, SDL_HAPTIC_SINE);
    EXPECT_EQ(sdl.periodic.magnitude, 32767);
    EXPECT_EQ(sdl.periodic.period, 50);
    EXPECT_EQ(sdl.periodic.phase, 9000);
    EXPECT_EQ(sdl.periodic.length, SDL_HAPTIC_INFINITY);

    sine.typeSpecific.pop_back();  // a block of the wrong size
    EXPECT_FALSE(SdlEffectFromDirectInput(sine, &sdl));
}

// The two effects cover both forms of a record: one axis with an envelope and one parameter word,
// and two axes without an envelope and with six words. A reader that misjudges the length of the
// first would not find the second.
TEST(FfeFile, RoundTripAndRejections) {
    FfeEffect boost;
    boost.type = GUID_ConstantForce;
    boost.name = "Boost";
    boost.axes = {DIJOFS_Y};
    boost.directions = {-1};
    boost.duration = 250000;
    boost.hasEnvelope = true;
    boost.envelope = {sizeof(DIENVELOPE), 1000, 20000, 0, 50000};
    boost.typeSpecific = {7000};
    const std::vector<FfeEffect> effects = {boost, SpringEffect()};
    const std::vector<uint8_t> bytes = WriteFfe(effects);
    std::vector<FfeEffect> read;
    std::string error;
    ASSERT_TRUE(ReadFfe(bytes.data(), bytes.size(), &read, &error)) << error;
    ASSERT_EQ(read.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(read[i].type == effects[i].type);
        EXPECT_EQ(read[i].name, effects[i].name);
        EXPECT_EQ(read[i].flags, effects[i].flags);
        EXPECT_EQ(read[i].duration, effects[i].duration);
        EXPECT_EQ(read[i].axes, effects[i].axes);
        EXPECT_EQ(read[i].directions, effects[i].directions);
        EXPECT_EQ(read[i].hasEnvelope, effects[i].hasEnvelope);
        EXPECT_EQ(read[i].typeSpecific, effects[i].typeSpecific);
    }
    EXPECT_EQ(read[0].envelope.dwFadeTime, 50000u);

    // Every truncation and a trailing byte are rejected.
    for (size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(ReadFfe(bytes.data(), n, &read)) << n;
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(ReadFfe(longer.data(), longer.size(), &read));

    // Single-field corruptions (offsets into the first effect, which starts at byte 12).
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value;
    };
    // The header takes 12 bytes and the effect's type another 16, so the name's length is at 28.
    // Four bytes of length and the five letters of Boost put the parameters at 37. An axis and its
    // direction add 8 bytes after the axis count, and the envelope 16 after its flag. Another
    // name, axis count or envelope in the first effect would shift the offsets in the table.
    const size_t name = 12 + 16;
    const size_t params = name + 4 + 5;
    const Case cases[] = {
        {"magic", 0, 0x46464546 ^ 1},
        {"version", 4, 2},
        {"count", 8, 65},
        {"huge count", 8, 0xFFFFFFFF},
        {"name length", name, 100000},
        {"flags", params, 0x3},
        {"gain", params + 12, 10001},
        {"axis count", params + 28, 0},
        {"axis count high", params + 28, 4},
        {"envelope flag", params + 32 + 8, 2},
        {"parameter size", params + 32 + 8 + 4 + 16, 8},
        {"huge parameter size", params + 32 + 8 + 4 + 16, 0xFFFFFFFC},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = bytes;
        // Replaces four bytes, lowest first, as the file stores its numbers: 10001 is 0x2711 and
        // is written as 0x11, 0x27, 0, 0.
        for (int i = 0; i < 4; ++i) bad[c.offset + i] = uint8_t(c.value >> (8 * i));
        EXPECT_FALSE(ReadFfe(bad.data(), bad.size(), &read)) << c.what;
        // A refused file must leave the list empty, so that a caller never gets the effects read
        // before the damage.
        EXPECT_TRUE(read.empty()) << c.what;
    }
}

}  // namespace
