// The input device driven by synthetic SDL events and SDL's virtual joysticks; the frame time
// is the poll's argument, so timing needs no sleeping.
#include "engine/input/di8_input.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/file_sources.h"
#include "engine/core/language.h"
#include "engine/core/logger.h"
#include "engine/core/registry.h"
#include "engine/core/window.h"
#include "platform/dinput/force_feedback.h"
#include "tests/support/log_capture.h"
#include "tests/support/input_window_fixture.h"
#include "tests/support/sdl_events.h"
#include "tools/demodata/demo_set.h"

namespace {

using testsupport::PushFocus;
using testsupport::PushKey;
using testsupport::PushMouseButton;
using testsupport::PushMouseMotion;

// A force-feedback actuator that records what it is asked to play.
struct Recorder : ForceFeedbackActuator {
    struct Call {
        char what;  // N new, U update, R run, S stop, D destroy
        uint32_t iterations;
        SDL_HapticEffect effect;
    };
    static std::vector<Call> calls;
    int next = 0;
    int Axes() const override { return 1; }
    int New(const SDL_HapticEffect& e) override {
        calls.push_back({'N', 0, e});
        return next++;
    }
    bool Update(int, const SDL_HapticEffect& e) override {
        calls.push_back({'U', 0, e});
        return true;
    }
    bool Run(int, uint32_t iterations) override {
        calls.push_back({'R', iterations, {}});
        return true;
    }
    bool Stop(int) override {
        calls.push_back({'S', 0, {}});
        return true;
    }
    void Destroy(int) override { calls.push_back({'D', 0, {}}); }
};
std::vector<Recorder::Call> Recorder::calls;

std::unique_ptr<ForceFeedbackActuator> MakeRecorder(SDL_Joystick*) { return std::make_unique<Recorder>(); }

class InputTest : public testsupport::InputWindowTest {
protected:
    // The demo data's language table and effect files, in a folder of their own that is the
    // working directory while the tests run (effect files are found from there).
    static void SetUpTestSuite() {
        oldCwd_ = std::filesystem::current_path();
        dir_ = std::filesystem::temp_directory_path() / ("qz_input_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_ / "Misc");
        std::filesystem::current_path(dir_);
        demodata::Output out;
        demodata::WriteLanguages(out);
        demodata::WriteEffects(out);
        ASSERT_TRUE(out.errors.empty());
        FileSources::Instance().Reset(dir_.string());
        vzLanguages::Instance().Table().clear();
        vzLanguage::Load(u"Misc\\English.VZL", vzLanguages::Instance().Table());
    }
    static void TearDownTestSuite() {
        FileSources::Instance().Clear();
        std::filesystem::current_path(oldCwd_);
        std::filesystem::remove_all(dir_);
    }

    void SetUp() override { ASSERT_TRUE(OpenWindow("input")) << SDL_GetError(); }
    void TearDown() override {
        CloseInput();
        SetForceFeedbackFactory(nullptr);
        CloseWindow();
    }

    static inline std::filesystem::path dir_;
    static inline std::filesystem::path oldCwd_;
};

TEST_F(InputTest, PressAndReleaseInOnePollBothCount) {
    DI8Input& in = Start();
    SDL_WarpMouseInWindow(window_, 30, 40);  // SDL's cursor, in the window
    PushKey(SDL_SCANCODE_SPACE, true);
    PushKey(SDL_SCANCODE_SPACE, false);
    PushKey(SDL_SCANCODE_A, true);
    in.Poll(0.016f);
    EXPECT_TRUE(in.WasPressed(DIK_SPACE));
    EXPECT_TRUE(in.WasReleased(DIK_SPACE));
    EXPECT_FALSE(in.IsDown(DIK_SPACE));
    EXPECT_TRUE(in.WasPressed(DIK_A));
    EXPECT_FALSE(in.WasReleased(DIK_A));
    EXPECT_TRUE(in.IsDown(DIK_A));
    EXPECT_TRUE(in.CursorInside());
    EXPECT_EQ(in.GetCursor(), (vzIntPoint{30, 40}));

    PushMouseButton(SDL_BUTTON_LEFT, true);
    PushMouseButton(SDL_BUTTON_LEFT, false);
    in.Poll(0.016f);
    EXPECT_FALSE(in.WasPressed(DIK_SPACE));  // only the last poll's events count
    EXPECT_TRUE(in.IsDown(DIK_A));
    EXPECT_FALSE(in.WasPressed(DIK_A));  // still held, not pressed again
    EXPECT_TRUE(in.WasPressed(kMouseButtonFirst));
    EXPECT_TRUE(in.WasReleased(kMouseButtonFirst));
    EXPECT_FALSE(in.IsDown(kMouseButtonFirst));

    // Codes without a digital state answer false; so does everything after Shutdown.
    for (int32_t code : {-1, 263, 268, kJoystickFirst + 128, kJoystickFirst + 137, kJoystickFirst + 5 * kJoystickCodes})
        EXPECT_FALSE(in.IsDown(code) || in.WasPressed(code) || in.HeldFor(code, 0.0f)) << code;
    in.Shutdown();
    EXPECT_FALSE(in.IsDown(DIK_A));
    in.Poll(0.016f);
    EXPECT_FALSE(in.WasPressed(DIK_A));
}

// Every press a poll brings keeps the time it was made and where the cursor was then, in the order
// they came: a release and the next press within one poll leave the button down, with both
// presses on record. The cursor at a press is the cursor after the poll moved back by the motion
// that came after it, kept in the window.
TEST_F(InputTest, EveryPressOfAPollKeepsTheTimeAndThePointItWasMadeAt) {
    DI8Input& in = Start();
    SDL_WarpMouseInWindow(window_, 30, 40);
    const Uint32 t = SDL_GetTicks() + 5000;
    testsupport::PushMouseButtonAt(SDL_BUTTON_LEFT, true, t);
    PushMouseMotion(50, 0);
    testsupport::PushMouseButtonAt(SDL_BUTTON_LEFT, false, t + 30);
    testsupport::PushMouseButtonAt(SDL_BUTTON_RIGHT, true, t + 50);
    PushMouseMotion(5, -10);
    testsupport::PushMouseButtonAt(SDL_BUTTON_LEFT, true, t + 80);
    PushMouseMotion(-20, 10);
    in.Poll(0.5f);
    EXPECT_EQ(in.GetCursor(), (vzIntPoint{30, 40}));
    EXPECT_EQ(in.Presses(kMouseButtonFirst), (std::vector<vzPress>{{t, {0, 40}}, {t + 80, {50, 30}}}));
    EXPECT_EQ(in.Presses(kMouseButtonFirst + 1), (std::vector<vzPress>{{t + 50, {45, 40}}}));
    EXPECT_TRUE(in.WasReleased(kMouseButtonFirst));
    EXPECT_TRUE(in.IsDown(kMouseButtonFirst));
    // Codes without a digital state, and the next poll without events, have none.
    EXPECT_TRUE(in.Presses(kMouseAxisFirst).empty());
    in.Poll(0.016f);
    EXPECT_TRUE(in.Presses(kMouseButtonFirst).empty());
    EXPECT_TRUE(in.IsDown(kMouseButtonFirst));
}

TEST_F(InputTest, RepeatAtThePressAfterDelayPlusIntervalThenEveryInterval) {
    DI8Input& in = Start();
    const float dt = 0.01f;
    for (int32_t code : {int32_t(DIK_DOWN), kMouseButtonFirst + 1}) {
        if (code == DIK_DOWN)
            PushKey(SDL_SCANCODE_DOWN, true);
        else
            PushMouseButton(SDL_BUTTON_RIGHT, true);
        std::vector<float> fired;
        for (int frame = 0; frame <= 53; ++frame) {  // up to 0.53 s
            in.Poll(dt);
            if (in.PressedWithRepeat(code, 0.25f, 0.05f)) fired.push_back(static_cast<float>(frame) * dt);
        }
        const float want[] = {0.0f, 0.30f, 0.35f, 0.40f, 0.45f, 0.50f};
        ASSERT_EQ(fired.size(), std::size(want)) << code;
        for (size_t i = 0; i < fired.size(); ++i) EXPECT_NEAR(fired[i], want[i], dt * 1.01f) << code << " #" << i;
    }
    // Only the device's last pressed input repeats.
    PushKey(SDL_SCANCODE_UP, true);
    for (int frame = 0; frame < 40; ++frame) in.Poll(dt);
    EXPECT_TRUE(in.PressedWithRepeat(DIK_UP, 0.25f, 0.05f));
    EXPECT_FALSE(in.PressedWithRepeat(DIK_DOWN, 0.25f, 0.05f));
    EXPECT_TRUE(in.IsDown(DIK_DOWN));
}

TEST_F(InputTest, HeldForCountsFromTheLastPress) {
    SDL_Joystick* pad = Attach();
    DI8Input& in = Start();
    const int32_t button = JoystickButtonCode(0, 2);
    struct Device {
        const char* what;
        int32_t code;
        void (*press)(SDL_Joystick*, bool);
    } devices[] = {
        {"key", DIK_RETURN, [](SDL_Joystick*, bool down) { PushKey(SDL_SCANCODE_RETURN, down); }},
        {"mouse", kMouseButtonFirst + 2, [](SDL_Joystick*, bool down) { PushMouseButton(SDL_BUTTON_MIDDLE, down); }},
        {"button", button,
         [](SDL_Joystick* j, bool down) { SDL_JoystickSetVirtualButton(j, 2, down ? SDL_PRESSED : SDL_RELEASED); }},
    };
    for (const Device& d : devices) {
        d.press(pad, true);
        in.Poll(0.1f);
        EXPECT_TRUE(in.HeldFor(d.code, 0.5f)) << d.what;  // the press itself
        for (int i = 0; i < 4; ++i) in.Poll(0.1f);
        EXPECT_FALSE(in.HeldFor(d.code, 0.5f)) << d.what;
        EXPECT_TRUE(in.HeldFor(d.code, 0.35f)) << d.what;
        in.Poll(0.1f);
        EXPECT_TRUE(in.HeldFor(d.code, 0.5f)) << d.what;
        d.press(pad, false);
        in.Poll(0.1f);
        EXPECT_TRUE(in.WasReleased(d.code)) << d.what;
        EXPECT_FALSE(in.HeldFor(d.code, 0.0f)) << d.what;
    }
}

// The system cursor and the window's place on the screen, as a test sets them.
class PlacedWindowInput : public DI8Input {
public:
    vzIntPoint topLeft{100, 50};
    vzIntPoint size{200, 100};
    vzIntPoint cursor{130, 90};

protected:
    bool ReadWindow(vzIntPoint& clientTopLeft, vzIntPoint& clientSize, vzIntPoint& system) override {
        clientTopLeft = topLeft;
        clientSize = size;
        system = cursor;
        return true;
    }
};

TEST_F(InputTest, CursorOutsideTheWindowReleasesTheButtonsAndReportsNoEvents) {
    auto placed = std::make_unique<PlacedWindowInput>();
    PlacedWindowInput& in = *placed;
    input_ = std::move(placed);
    in.Init(&record_, false);
    PushMouseButton(SDL_BUTTON_LEFT, true);
    in.Poll(0.016f);
    EXPECT_TRUE(in.CursorInside());
    EXPECT_EQ(in.GetCursor(), (vzIntPoint{30, 40}));
    EXPECT_TRUE(in.WasPressed(kMouseButtonFirst));
    EXPECT_TRUE(in.IsDown(kMouseButtonFirst));

    struct Place {
        vzIntPoint system;
        bool inside;
        vzIntPoint cursor;
    } places[] = {
        {{350, 30}, false, {199, 0}},  // beyond the right and top edges: clamped
        {{99, 149}, false, {0, 99}},  // left of the window
        {{300, 120}, false, {199, 70}},  // the right edge is outside
        {{100, 50}, true, {0, 0}},  // the top-left pixel is inside
        {{299, 149}, true, {199, 99}},  // and so is the bottom-right one
    };
    for (const Place& p : places) {
        in.cursor = p.system;
        PushMouseButton(SDL_BUTTON_RIGHT, true);
        in.Poll(0.016f);
        EXPECT_EQ(in.CursorInside(), p.inside) << p.system.x << "," << p.system.y;
        EXPECT_EQ(in.GetCursor(), p.cursor) << p.system.x << "," << p.system.y;
        EXPECT_EQ(in.WasPressed(kMouseButtonFirst + 1), p.inside) << p.system.x << "," << p.system.y;
        EXPECT_EQ(in.IsDown(kMouseButtonFirst + 1), p.inside) << p.system.x << "," << p.system.y;
        if (!p.inside) {
            EXPECT_FALSE(in.IsDown(kMouseButtonFirst));
        }
    }
}

TEST_F(InputTest, MouseDeltaWheelAndTheFullScreenCursor) {
    DI8Input& in = Start(true);
    PushMouseMotion(30, 40);
    PushMouseMotion(5, -10);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1;  // one notch away from the user
    SDL_PushEvent(&wheel);
    in.Poll(0.016f);
    EXPECT_EQ(in.GetMouseDelta(), (vzVec3{35.0f, 30.0f, -120.0f}));
    EXPECT_EQ(in.GetCursor(), (vzIntPoint{35, 30}));
    EXPECT_TRUE(in.CursorInside());

    PushMouseMotion(-1000, 1000);  // clamped into the 200x100 window
    in.Poll(0.016f);
    EXPECT_EQ(in.GetCursor(), (vzIntPoint{0, 99}));
    in.Poll(0.016f);
    EXPECT_EQ(in.GetMouseDelta(), (vzVec3{}));
    in.SetCursor(50, 60);
    EXPECT_EQ(in.GetCursor(), (vzIntPoint{50, 60}));
}

TEST_F(InputTest, LostFocusClearsTheKeysAndTheNextPollsAcquireAgain) {
    DI8Input& in = Start();
    PushKey(SDL_SCANCODE_W, true);
    in.Poll(0.016f);
    ASSERT_TRUE(in.IsDown(DIK_W));
    PushFocus(window_, false);
    in.Poll(0.016f);
    EXPECT_FALSE(in.IsDown(DIK_W));
    PushFocus(window_, true);
    in.Poll(0.016f);  // acquires again
    PushKey(SDL_SCANCODE_E, true);
    in.Poll(0.016f);
    EXPECT_TRUE(in.WasPressed(DIK_E));
}

TEST_F(InputTest, ControllerCodesAxesAndSliders) {
    SDL_Joystick* first = Attach();
    SDL_Joystick* second = Attach();
    testsupport::LineRecorder sink;
    Logger().AddSink(&sink);
    sink.SetLevel(3);
    DI8Input& in = Start();
    Logger().RemoveSink(&sink);
    ASSERT_EQ(in.GetJoystickCount(), 2);
    for (const char* line : {"ENGINE: Keyboard inited", "ENGINE: Mouse inited", "ENGINE: Setting up joystick 0",
                             "ENGINE: Joystick 0 set up", "ENGINE: Setting up joystick 1", "ENGINE: Joystick 1 set up"})
        EXPECT_TRUE(sink.Has(WideFromNarrow(line))) << line;

    SDL_JoystickSetVirtualButton(second, 0, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(first, 15, SDL_PRESSED);
    SDL_JoystickSetVirtualAxis(first, 0, 32767);
    SDL_JoystickSetVirtualAxis(first, 1, 1640);  // 0.05 of the range: the controls' threshold
    SDL_JoystickSetVirtualAxis(first, 2, -32768);
    SDL_JoystickSetVirtualAxis(first, 3, 16384);  // slider 1
    SDL_JoystickSetVirtualAxis(second, 4, -16384);
    in.Poll(0.016f);
    EXPECT_TRUE(in.WasPressed(kJoystickFirst + kJoystickCodes));  // controller 2, button 1
    EXPECT_TRUE(in.IsDown(kJoystickFirst + kJoystickCodes));
    EXPECT_FALSE(in.IsDown(kJoystickFirst));
    EXPECT_TRUE(in.WasPressed(JoystickButtonCode(0, 15)));
    const vzVec3 axes = in.GetJoystickAxes(0);
    EXPECT_FLOAT_EQ(axes.x, 1.0f);
    EXPECT_NEAR(axes.y, 0.05f, 1e-6f);
    EXPECT_FLOAT_EQ(axes.z, -1.0f);
    EXPECT_FLOAT_EQ(in.GetJoystickSlider(0, 0), 0.5f);
    EXPECT_FLOAT_EQ(in.GetJoystickSlider(1, 1), -0.5f);
    // The half-axis codes have no digital state, however far the axis goes.
    for (int32_t k = 128; k < 138; ++k) EXPECT_FALSE(in.IsDown(kJoystickFirst + k)) << k;
    EXPECT_EQ(in.GetJoystickAxes(2), vzVec3{});
    EXPECT_EQ(in.GetJoystickAxes(-1), vzVec3{});
    EXPECT_EQ(in.GetJoystickSlider(2, 0), 0.0f);
    EXPECT_EQ(in.GetJoystickSlider(0, 2), 0.0f);

    vzString name;
    int32_t product[2] = {}, instance[2] = {};
    ASSERT_TRUE(in.GetJoystickInfo(0, name, product[0], instance[0]));
    EXPECT_EQ(name, u"Virtual Controller");
    ASSERT_TRUE(in.GetJoystickInfo(1, name, product[1], instance[1]));
    EXPECT_FALSE(in.GetJoystickInfo(2, name, product[1], instance[1]));
    // The product id is the registry rule over the GUID's bytes (SDL's GUID here), no retry.
    const SDL_JoystickGUID guid = SDL_JoystickGetGUID(first);
    EXPECT_EQ(product[0], static_cast<int32_t>(CrcBytes(0, reinterpret_cast<const char*>(guid.data), 16) ^ 16u));
    EXPECT_EQ(product[0], product[1]);  // the same product twice
    EXPECT_NE(instance[0], instance[1]);
}

TEST_F(InputTest, KeyNames) {
    Attach();
    DI8Input& in = Start();
    struct Case {
        int32_t code;
        const char16_t* name;
    } cases[] = {
        {-1, u"None"},
        {DIK_SPACE, u"Space"},
        {0x54, u"Key 84"},  // a scan code without a key
        {kMouseButtonFirst, u"Mouse Left"},
        {kMouseButtonFirst + 7, u"Mouse 8"},
        {kMouseAxisFirst, u"Mouse Left Move"},
        {kMouseAxisFirst + 5, u"Wheel Down"},
        {kJoystickFirst, u"Joy1 Button 1"},
        {kJoystickFirst + kJoystickCodes + 4, u"Joy2 Button 5"},
        {kJoystickFirst + 127, u"Joy1 Button 128"},
        {kJoystickFirst + 128, u"Joy1 X Axis -"},
        {kJoystickFirst + 133, u"Joy1 Z Axis +"},
        {kJoystickFirst + 134, u"Joy1 Slider 1 -"},
        {kJoystickFirst + 135, u"Joy1 Slider 1 +"},
        {kJoystickFirst + 136, u"Joy1 Slider 2 -"},
        {kJoystickFirst + kJoystickCodes + 137, u"Joy2 Slider 2 +"},
    };
    for (const Case& c : cases) EXPECT_EQ(in.GetKeyName(c.code), vzString(c.name)) << c.code;
    // Without a keyboard device the scan codes fall back to the numbered name.
    DI8Input idle;
    EXPECT_EQ(idle.GetKeyName(DIK_SPACE), u"Key 57");
}

TEST_F(InputTest, TextReceivers) {
    DI8Input in;
    in.TypeCharacter(u'x');  // nobody listens
    vzTextReceiver console, field;
    in.PushTextReceiver(&console);
    in.TypeCharacter(8);  // backspace on an empty receiver
    EXPECT_EQ(console.text, u"");
    EXPECT_EQ(console.count, 0);
    in.TypeCharacter(u'a');
    in.PushTextReceiver(&field);  // the front one receives
    for (char16_t ch : std::u16string_view(u"h\u00e9y")) in.TypeCharacter(ch);
    in.TypeCharacter(8);
    EXPECT_EQ(field.text, vzString(u"h\u00e9"));
    EXPECT_EQ(field.count, 2);
    EXPECT_TRUE(in.RemoveTextReceiver(&field));
    EXPECT_FALSE(in.RemoveTextReceiver(&field));
    in.TypeCharacter(u'b');
    EXPECT_EQ(console.text, u"ab");
    EXPECT_EQ(console.count, 2);
}

// Characters come from the window's messages as the engine hands them on (WM_CHAR, whose
// previous-state bit marks a typematic repeat): a key still held from before a text field came
// (from a match, or the screen before) types nothing into it however long it repeats; pressed
// again it types, and so do its repeats.
TEST_F(InputTest, AKeyHeldFromBeforeAFieldCameTypesNothingIntoIt) {
    DI8Input& in = Start();
    vzWindowHooks hooks;
    hooks.typeCharacter = [&](char16_t c, bool repeat) { in.TypeCharacter(c, repeat); };
    vzEngineWindowHandlers handlers;
    handlers.Register(hooks);
    vzWindow window(u"QZ9N", vzIntRect{0, 0, 800, 600}, false);
    ASSERT_NE(window.handle, nullptr);
    // F goes down (or repeats) and types its character, as SDL reports a key.
    const auto typeF = [&](bool repeat, int times = 1) {
        for (int i = 0; i < times; ++i) {
            PushKey(SDL_SCANCODE_F, true, SDLK_f, window.handle->window, repeat);
            testsupport::PushText(window.handle->window, "f");
            window.PumpMessages();
            in.Poll(0.02f);
        }
    };
    typeF(false);  // pressed with no field (in the match)
    typeF(true, 3);
    vzTextReceiver chat;
    in.PushTextReceiver(&chat);  // the field comes while F is held
    typeF(true, 20);
    EXPECT_EQ(chat.text, u"");
    PushKey(SDL_SCANCODE_F, false, SDLK_f, window.handle->window);
    typeF(false);  // pressed again with the field there
    typeF(true, 2);
    EXPECT_EQ(chat.text, u"fff");
    EXPECT_EQ(chat.count, 3);
}

TEST_F(InputTest, ForceEffectFromTheDemoFiles) {
    SetForceFeedbackFactory(&MakeRecorder);
    Attach();
    DI8Input& in = Start();
    Recorder::calls.clear();

    std::unique_ptr<vzForceEffect> spring(in.CreateForceEffect(0, u"MISC\\steerspring.ffe"));
    ASSERT_TRUE(spring->HasController());
    ASSERT_EQ(spring->EffectCount(), 1u);
    ASSERT_EQ(Recorder::calls.size(), 1u);
    EXPECT_EQ(Recorder::calls[0].effect.type, SDL_HAPTIC_SPRING);

    // The driver's construction: magnitude 0, then start.
    spring->SetGain(0.0f, true);
    EXPECT_EQ(Recorder::calls.back().what, 'U');
    EXPECT_EQ(Recorder::calls.back().effect.condition.right_coeff[0], 0);
    spring->Start();
    spring->Start();  // already started: nothing more
    ASSERT_EQ(Recorder::calls.back().what, 'R');
    EXPECT_EQ(Recorder::calls.back().iterations, SDL_HAPTIC_INFINITY);
    EXPECT_EQ(std::count_if(Recorder::calls.begin(), Recorder::calls.end(), [](auto& c) { return c.what == 'R'; }), 1);

    struct Force {
        float value;
        int center;
    } forces[] = {{-0.5f, -5000 * 32767 / 10000}, {3.0f, 32767}, {-7.0f, -32767}, {0.25f, 2500 * 32767 / 10000}};
    for (const Force& f : forces) {
        spring->SetForce(f.value, true);
        EXPECT_EQ(Recorder::calls.back().what, 'U') << f.value;
        EXPECT_EQ(Recorder::calls.back().effect.condition.center[0], f.center) << f.value;
    }
    spring->SetGain(2.0f, true);  // clamped to the full gain
    EXPECT_EQ(Recorder::calls.back().effect.condition.right_coeff[0], 32767);
    const size_t before = Recorder::calls.size();
    spring->SetGain(0.5f, false);  // not downloaded until the next start
    EXPECT_EQ(Recorder::calls.size(), before);
    EXPECT_FLOAT_EQ(spring->Gain(), 0.5f);
    spring->Stop();
    EXPECT_EQ(Recorder::calls.back().what, 'S');
    spring->Start();
    ASSERT_GE(Recorder::calls.size(), before + 3);
    EXPECT_EQ(Recorder::calls[before + 1].what, 'U');
    EXPECT_EQ(Recorder::calls[before + 1].effect.condition.right_coeff[0], 32767 / 2);
    spring.reset();
    EXPECT_EQ(Recorder::calls.back().what, 'D');

    // The other demo effects load as well.
    for (const char16_t* file : {u"Misc\\Boost.FFE", u"Misc\\CollisionL.FFE", u"Misc\\CollisionR.FFE",
                                 u"Misc\\CollisionF.FFE", u"Misc\\CollisionB.FFE"}) {
        std::unique_ptr<vzForceEffect> effect(in.CreateForceEffect(0, file));
        EXPECT_EQ(effect->EffectCount(), 1u) << NarrowFromWide(file);
    }

    // No such controller, or no such file: an effect that does nothing.
    Recorder::calls.clear();
    std::unique_ptr<vzForceEffect> none(in.CreateForceEffect(1, u"Misc\\Boost.FFE"));
    EXPECT_FALSE(none->HasController());
    none->Start();
    none->SetForce(1.0f, true);
    EXPECT_FALSE(none->IsStarted());
    std::unique_ptr<vzForceEffect> missing(in.CreateForceEffect(0, u"Misc\\Missing.FFE"));
    EXPECT_EQ(missing->EffectCount(), 0u);
    missing->Start();
    EXPECT_TRUE(Recorder::calls.empty());
}

}  // namespace
