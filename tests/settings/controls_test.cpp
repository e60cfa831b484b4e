// Control mapping through the real input device (synthetic SDL events, SDL's virtual
// controllers): default bindings, mouse and controller half-axes, profile matching with code
// shifts, the binding steal and the Video page's capability rules.
#include "settings/controls.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "engine/input/di8_input.h"
#include "tests/support/input_window_fixture.h"
#include "tests/support/sdl_events.h"
#include "tests/support/temp_folder.h"

namespace {

class ControlsTest : public testsupport::InputWindowTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(OpenWindow("controls")) << SDL_GetError();
        profile.settingsPath = folder / "Kelvo.MCS";
        profile.controlProfiles = {DefaultKeyboardProfile()};
    }
    void TearDown() override {
        CloseInput();
        CloseWindow();
    }

    TempFolder folder;
    vzProfile profile;
};

}  // namespace

TEST_F(ControlsTest, DefaultKeysAndMouseHalfAxesDrive) {
    DI8Input& in = Start();
    const auto& up = profile.controlProfiles[0].bindings[0];
    testsupport::PushKey(SDL_SCANCODE_UP, true);
    testsupport::PushMouseMotion(-3, 0);
    in.Poll(0.016f);
    EXPECT_EQ(GetControlValue(in, up.first), 1.0f);
    EXPECT_TRUE(IsControlActive(in, up.first));
    EXPECT_TRUE(WasControlPressed(in, up.first));
    EXPECT_FALSE(WasControlPressed(in, -1));
    EXPECT_EQ(GetControlValue(in, -1), 0.0f);
    EXPECT_FALSE(IsControlActive(in, profile.controlProfiles[0].bindings[1].first));  // Down
    EXPECT_NEAR(GetControlValue(in, kMouseAxisFirst), 0.3f, 1e-6f);  // left
    EXPECT_EQ(GetControlValue(in, kMouseAxisFirst + 1), 0.0f);  // right
    testsupport::PushMouseMotion(200, 0);
    in.Poll(0.016f);
    EXPECT_EQ(GetControlValue(in, kMouseAxisFirst + 1), 1.0f);  // clamped
    EXPECT_FALSE(WasControlPressed(in, up.first));  // held, not pressed again
}

TEST_F(ControlsTest, ControllersAreMatchedShiftedAndGivenDefaults) {
    SDL_Joystick* first = Attach();
    SDL_Joystick* second = Attach();
    DI8Input& in = Start();
    ASSERT_EQ(in.GetJoystickCount(), 2);
    vzString name;
    int32_t key = 0, instance = 0;
    ASSERT_TRUE(in.GetJoystickInfo(0, name, key, instance));

    // Two stored profiles of this product, stored with the first controller's codes.
    vzControlProfile stored;
    stored.deviceKey = key;
    stored.bindings.assign(kControlActions, {-1, -1});
    stored.bindings[0] = {kJoystickFirst + kJoystickAxisHalfFirst, 30};
    profile.controlProfiles.push_back(stored);
    profile.controlProfiles.push_back(stored);
    profile.selectedControlProfile = 2;
    std::vector<vzString> devices = {u"Keyboard"};
    const int32_t selected = MatchControlProfiles(profile, in, devices);
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(devices.size(), 3u);
    ASSERT_EQ(profile.controlProfiles.size(), 3u);
    EXPECT_EQ(profile.controlProfiles[0].deviceNumber, 0);
    EXPECT_EQ(profile.controlProfiles[0].extraOptions, 0);
    EXPECT_EQ(profile.controlProfiles[1].deviceNumber, 1);
    EXPECT_EQ(profile.controlProfiles[2].deviceNumber, 2);
    EXPECT_EQ(profile.controlProfiles[1].bindings[0], std::make_pair(kJoystickFirst + kJoystickAxisHalfFirst, 30));
    const int32_t secondXMinus = kJoystickFirst + kJoystickCodes + kJoystickAxisHalfFirst;
    EXPECT_EQ(profile.controlProfiles[2].bindings[0], std::make_pair(secondXMinus, 30));

    // The second controller's stick to the left drives its X-minus code, not the first's.
    SDL_JoystickSetVirtualAxis(second, 0, -32767);
    SDL_JoystickSetVirtualAxis(first, 1, 32767);
    in.Poll(0.016f);
    EXPECT_GT(GetControlValue(in, secondXMinus), 0.9f);
    EXPECT_EQ(GetControlValue(in, secondXMinus + 1), 0.0f);
    EXPECT_EQ(GetControlValue(in, kJoystickFirst + kJoystickAxisHalfFirst), 0.0f);
    EXPECT_GT(GetControlValue(in, kJoystickFirst + kJoystickAxisHalfFirst + 3), 0.9f);  // first, Y plus
    EXPECT_EQ(GetControlValue(in, kJoystickFirst + 2 * kJoystickCodes + kJoystickAxisHalfFirst), 0.0f);  // absent

    // Saved, the second controller's codes fold back to the first's.
    profile.Save();
    vzProfile reread;
    reread.settingsPath = profile.settingsPath;
    ASSERT_TRUE(reread.Load());
    EXPECT_EQ(reread.controlProfiles[2].bindings[0], std::make_pair(kJoystickFirst + kJoystickAxisHalfFirst, 30));
}

TEST_F(ControlsTest, NewControllerProfilesAndDamagedSelections) {
    Attach();
    DI8Input& in = Start();
    vzString name;
    int32_t key = 0, instance = 0;
    ASSERT_TRUE(in.GetJoystickInfo(0, name, key, instance));

    // A stored profile of a controller that is absent lies before the selection: the keyboard.
    vzControlProfile absent;
    absent.deviceKey = key ^ 0x5A5A5A5A;
    absent.bindings.assign(kControlActions, {-1, -1});
    profile.controlProfiles.push_back(absent);
    profile.selectedControlProfile = 1;
    std::vector<vzString> devices;
    EXPECT_EQ(MatchControlProfiles(profile, in, devices), 0);
    ASSERT_EQ(profile.controlProfiles.size(), 3u);
    EXPECT_EQ(profile.controlProfiles[1].deviceNumber, -1);
    const vzControlProfile& fresh = profile.controlProfiles[2];
    EXPECT_EQ(fresh.deviceNumber, 1);
    EXPECT_EQ(fresh.optionFlag, 1);
    EXPECT_EQ(fresh.strength, 1.0f);
    EXPECT_EQ(fresh.bindings, DefaultPadBindings(key, 0));

    // A selection past the list (a damaged file) selects the keyboard.
    vzProfile damaged;
    damaged.controlProfiles = {DefaultKeyboardProfile()};
    damaged.selectedControlProfile = 7;
    EXPECT_EQ(MatchControlProfiles(damaged, in, devices), 0);
}

TEST(PadLayouts, KnownKeysAndTheRest) {
    const int32_t base = kJoystickFirst + kJoystickCodes;  // the second controller
    const auto pad = DefaultPadBindings(0x334D7D82, 1);
    EXPECT_EQ(pad[0].first, base + 130);  // Y minus
    EXPECT_EQ(pad[1].first, base + 131);
    EXPECT_EQ(pad[2].first, base + 128);  // X minus
    EXPECT_EQ(pad[3].first, base + 129);
    EXPECT_EQ(pad[6].first, base + 7);
    EXPECT_EQ(pad[12].first, -1);
    const auto keys = DefaultPadBindings(0x4E4CDA83, 0);
    EXPECT_EQ(keys[0].first, kJoystickFirst + 134);  // slider minus
    EXPECT_EQ(keys[8].first, 35);  // keyboard H
    EXPECT_EQ(keys[9].first, 38);  // keyboard L
    EXPECT_EQ(DefaultPadBindings(0xC4D0252B, 0), DefaultPadBindings(12345, 0));
    EXPECT_EQ(DefaultPadBindings(0x17D650DB, 0)[6].first, kJoystickFirst + 9);
}

TEST_F(ControlsTest, BindingAKeyTakesItFromItsOtherAction) {
    DI8Input& in = Start();
    std::vector<vzString> devices;
    ASSERT_EQ(MatchControlProfiles(profile, in, devices), 0);
    vzControlsState page(profile, in);
    page.SelectProfileIndex(0);
    EXPECT_EQ(profile.saveCount, 1);
    ASSERT_EQ(page.bindings[0].codes[0], 200);
    EXPECT_FALSE(page.extraOptionsEnabled);  // the keyboard has no on/off or strength
    vzKeyBinding up = page.bindings[3];
    up.codes[0] = 200;  // action 3 (Right) now on Up
    up.names[0] = in.GetKeyName(200);
    page.BindingChanged(3, 0, up);
    EXPECT_EQ(page.bindings[0].codes[0], -1);
    EXPECT_EQ(page.bindings[0].names[0], u"----");
    EXPECT_EQ(page.bindings[3].codes[0], 200);
    EXPECT_EQ(profile.controlProfiles[0].bindings[0], std::make_pair(-1, -1));
    EXPECT_EQ(profile.controlProfiles[0].bindings[3], std::make_pair(200, -1));
    EXPECT_EQ(profile.settingsSaveCountdown, kSettingsSaveDelay);

    // The second column steals too: Space's partner Left Alt goes to action 7.
    vzKeyBinding alt = page.bindings[7];
    alt.codes[1] = 56;
    page.BindingChanged(7, 1, alt);
    EXPECT_EQ(page.bindings[4].codes[1], -1);
    EXPECT_EQ(page.bindings[4].codes[0], 57);
    EXPECT_EQ(profile.controlProfiles[0].bindings[7], std::make_pair(44, 56));

    // Selecting by a device number nobody has changes nothing.
    EXPECT_FALSE(page.SelectControlProfile(5));
    EXPECT_EQ(profile.selectedControlProfile, 0);
}

TEST(VideoCapabilities, LevelsZeroFourteenAndTwenty) {
    struct Case {
        int32_t capability, shader, lights, water;
        bool shaderOn, lightsOn;
        int32_t entries, lightsAfter;
        bool waterOn;
    };
    const Case cases[] = {
        {0, 2, 3, 1, false, false, 4, 3, false},  // no shaders: all three off, values kept
        {14, 2, 3, 1, true, true, 2, 1, false},  // lights clamped 3 -> 1, no water
        {14, 0, 3, 1, true, false, 4, 3, false},  // shader detail 0: lights off
        {20, 2, 3, 1, true, true, 4, 3, true},  // everything
        {20, 1, 2, 1, true, true, 4, 2, false},  // water needs shader detail 2
        {13, 2, 1, 1, true, false, 4, 1, false},  // below 14: lights off
    };
    for (const Case& c : cases) {
        vzOptions o;
        o.shaderDetail.value = c.shader;
        o.carLights.value = c.lights;
        o.waterReflection.value = c.water;
        const vzVideoCapabilityState s = ApplyVideoCapabilities(o, c.capability);
        SCOPED_TRACE(c.capability * 10 + c.shader);
        EXPECT_EQ(s.shaderDetailEnabled, c.shaderOn);
        EXPECT_EQ(s.shaderDetailShown, c.shaderOn ? c.shader : 0);
        EXPECT_EQ(s.carLightsEnabled, c.lightsOn);
        EXPECT_EQ(s.carLightsShown, c.lightsOn ? c.lightsAfter : 0);
        EXPECT_EQ(s.carLightsEntries, c.entries);
        EXPECT_EQ(o.carLights.value, c.lightsAfter);
        EXPECT_EQ(s.waterEnabled, c.waterOn);
        EXPECT_EQ(s.waterShown, c.waterOn ? 1 : 0);
        EXPECT_EQ(o.shaderDetail.value, c.shader);
    }
}
