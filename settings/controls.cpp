// The control queries, default pad layouts, control-profile matching, the Controls page's
// bindings and the Video page's capability rules.
#include "settings/controls.h"

#include <algorithm>

#include "engine/input/input.h"

namespace {

// Codes within a controller's block (see input.h).
constexpr int32_t kAxisXMinus = 128, kAxisXPlus = 129, kAxisYMinus = 130, kAxisYPlus = 131;
constexpr int32_t kSliderMinus = 134, kSliderPlus = 135;
constexpr int32_t kKeyboardFlag = 0x10000;  // marks a keyboard code in the layout table
constexpr int32_t kNone = -1;

// The half of an axis value on the side of the code: even codes the negative side.
float HalfAxis(float v, int32_t half) {
    // The parity test works because the half-axis codes start on even numbers (128, 130, 134):
    // -0.4 gives 0.4 for an even code and 0 for the odd one beside it, so the result is never
    // negative.
    if (half % 2 == 0) return v < 0.0f ? -v : 0.0f;
    return v > 0.0f ? v : 0.0f;
}

}  // namespace

// The digital state is asked first, then the code is placed in the mouse-axis range or a
// controller's block; a code that fits neither falls through to 0.
float GetControlValue(vzInput& input, int32_t code) {
    if (code < 0) return 0.0f;
    if (input.IsDown(code)) return 1.0f;
    if (code >= kMouseAxisFirst && code < kMouseAxisFirst + kMouseAxisCount) {
        const int32_t k = code - kMouseAxisFirst;
        const vzVec3 delta = input.GetMouseDelta();
        const float axes[3] = {delta.x, delta.y, delta.z};
        // k / 2 picks the axis and the parity of k its side, so k = 3 is the plus side of axes[1].
        // A movement of 4 becomes 0.4, and one of 15 is cut from 1.5 to 1. kMouseAxisCount must
        // not exceed 6, or the index leaves the array.
        const float v = std::clamp(axes[k / 2] * kMouseAxisScale, -1.0f, 1.0f);
        return std::min(HalfAxis(v, k), 1.0f);
    }
    if (code >= kJoystickFirst) {
        // Splits the code into controller number and offset within its block, the reverse of the
        // sum built in DefaultPadBindings.
        const int32_t j = (code - kJoystickFirst) / kJoystickCodes;
        const int32_t r = (code - kJoystickFirst) % kJoystickCodes;
        // A binding may still name a controller that is not connected; it reads as 0 without
        // asking the input layer for that index.
        if (j >= input.GetJoystickCount()) return 0.0f;
        if (r >= kJoystickAxisHalfFirst && r < kJoystickSliderHalfFirst) {
            const vzVec3 axes = input.GetJoystickAxes(j);
            const float values[3] = {axes.x, axes.y, axes.z};
            return std::min(HalfAxis(values[(r - kJoystickAxisHalfFirst) / 2], r), 1.0f);
        }
        if (r >= kJoystickSliderHalfFirst)
            return std::min(HalfAxis(input.GetJoystickSlider(j, (r - kJoystickSliderHalfFirst) / 2), r), 1.0f);
    }
    // A button that is not held ends here, since IsDown has already answered for the held ones.
    return 0.0f;
}

bool IsControlActive(vzInput& input, int32_t code) { return GetControlValue(input, code) >= kControlActiveThreshold; }

bool WasControlPressed(vzInput& input, int32_t code) { return code >= 0 && input.WasPressed(code); }

std::vector<std::pair<int32_t, int32_t>> DefaultPadBindings(int32_t deviceKey, int32_t joystick) {
    // Offsets within the controller's block for actions 0..11 (12 and 13 unbound); keyboard
    // codes carry kKeyboardFlag. The product keys are those of four known pads.
    static constexpr int32_t kLayouts[4][12] = {
        {kSliderMinus, kSliderPlus, kAxisXMinus, kAxisXPlus, 0, 1, 9, 8, 2, 4, 3, 5},
        {kAxisYMinus, kAxisYPlus, kAxisXMinus, kAxisXPlus, 0, 1, 7, 6, 4, 2, 3, 5},
        {kSliderMinus, kSliderPlus, kAxisXMinus, kAxisXPlus, 2, 3, 1, 0, kKeyboardFlag | 35, kKeyboardFlag | 38, 5, 4},
        {kAxisYMinus, kAxisYPlus, kAxisXMinus, kAxisXPlus, 3, 2, 5, 4, 7, 6, 0, 1},
    };
    // Layout 3 is the fallback for unknown product keys. The fourth key that IsKnownPad accepts
    // has no case here because it takes the fallback too.
    int layout = 3;
    switch (static_cast<uint32_t>(deviceKey)) {
    case 0x17D650DBu: layout = 0; break;
    case 0x334D7D82u: layout = 1; break;
    case 0x4E4CDA83u: layout = 2; break;
    default: break;
    }
    // The table fills only the first column of actions 0 to 11, so the second column and the last
    // two actions keep -1. The loop needs kControlActions to be at least 12.
    std::vector<std::pair<int32_t, int32_t>> pairs(kControlActions, {kNone, kNone});
    for (int i = 0; i < 12; ++i) {
        const int32_t v = kLayouts[layout][i];
        // A flagged entry drops to its plain key code and is the same for every controller: the 35
        // and 38 of layout 2 are the codes DefaultKeyboardProfile gives the same two actions.
        // Other entries move into the block of this joystick.
        pairs[static_cast<size_t>(i)].first =
            (v & kKeyboardFlag) != 0 ? (v & 0xFF) : kJoystickFirst + kJoystickCodes * joystick + v;
    }
    return pairs;
}

namespace {

bool IsKnownPad(int32_t key) {
    // The cast to unsigned is needed because 0xC4D0252B does not fit a positive int32_t; such a
    // key arrives as a negative number.
    switch (static_cast<uint32_t>(key)) {
    case 0x17D650DBu:
    case 0x334D7D82u:
    case 0x4E4CDA83u:
    case 0xC4D0252Bu: return true;
    default: return false;
    }
}

}  // namespace

int32_t MatchControlProfiles(vzProfile& profile, vzInput& input, std::vector<vzString>& deviceNames) {
    auto& profiles = profile.controlProfiles;
    if (profiles.empty()) profiles.push_back(DefaultKeyboardProfile());
    // The stored selection indexes the stored list; a damaged one selects the keyboard.
    int32_t r = profile.selectedControlProfile;
    if (r < 0 || r >= static_cast<int32_t>(profiles.size())) r = 0;
    // Profiles appended below lie past this count, so neither the search nor the final check looks
    // at them.
    const size_t stored = profiles.size();
    // With no profile selected, StoreControlsIntoProfile returns early. The first
    // SelectProfileIndex after this call therefore cannot overwrite a loaded profile with a page
    // that has not been filled yet.
    profile.selectedControlProfile = -1;
    profiles[0].deviceNumber = 0;
    profiles[0].extraOptions = 0;

    const int32_t count = input.GetJoystickCount();
    for (int32_t j = 0; j < count; ++j) {
        vzString name;
        int32_t key = 0, instance = 0;
        if (!input.GetJoystickInfo(j, name, key, instance)) continue;
        deviceNames.push_back(name);
        // The search skips the keyboard at index 0 and profiles already taken, so two pads of the
        // same product get separate profiles. The iterators are made anew for each controller
        // because push_back may move the list.
        auto found = std::find_if(profiles.begin() + 1, profiles.begin() + static_cast<ptrdiff_t>(stored),
                                  [&](const vzControlProfile& p) { return p.deviceKey == key && p.deviceNumber < 0; });
        if (found != profiles.begin() + static_cast<ptrdiff_t>(stored)) {
            found->deviceNumber = j + 1;
            // Stored as codes of the first controller: shift them to this one.
            for (auto& [a, b] : found->bindings) {
                // Keyboard codes and -1 lie below kJoystickFirst and stay as they are. For j = 2 a
                // controller code moves up by two blocks; vzProfile::Serialise folds it back.
                if (a >= kJoystickFirst) a += kJoystickCodes * j;
                if (b >= kJoystickFirst) b += kJoystickCodes * j;
            }
            continue;
        }
        vzControlProfile fresh;
        fresh.deviceKey = key;
        fresh.deviceNumber = j + 1;
        fresh.optionFlag = 1;
        fresh.strength = 1.0f;
        fresh.extraOptions = 1;
        fresh.bindings = DefaultPadBindings(key, j);
        profiles.push_back(std::move(fresh));
        // Only a first controller without a stored profile can replace the stored selection, and
        // only if its product is known.
        if (j == 0 && IsKnownPad(key)) r = static_cast<int32_t>(profiles.size()) - 1;
    }
    // The check covers every loaded profile up to r, not just r: with r = 2, an absent controller
    // at index 1 also selects the keyboard. Index 0 never triggers it, as its number was set to 0
    // above.
    for (int32_t i = 0; i <= r && i < static_cast<int32_t>(stored); ++i)
        if (profiles[static_cast<size_t>(i)].deviceNumber < 0) {
            r = 0;
            break;
        }
    return r;
}

vzKeyBinding vzControlsState::MakeBinding(int32_t first, int32_t second) {
    vzKeyBinding b;
    b.codes[0] = first;
    b.codes[1] = second;
    for (int c = 0; c < 2; ++c) b.names[c] = b.codes[c] < 0 ? vzString(u"----") : input.GetKeyName(b.codes[c]);
    return b;
}

void vzControlsState::SelectProfileIndex(int32_t index) {
    auto& profiles = profile.controlProfiles;
    if (index < 0 || index >= static_cast<int32_t>(profiles.size())) return;
    // This must come before the selection changes: the page still holds the old profile's
    // bindings, which would otherwise be written into the new one.
    StoreControlsIntoProfile();
    profile.selectedControlProfile = index;
    profile.Save();
    const vzControlProfile& p = profiles[static_cast<size_t>(index)];
    for (int32_t k = 0; k < kControlActions; ++k) {
        // A profile with fewer pairs than actions shows the rest as unbound.
        const auto pair = k < static_cast<int32_t>(p.bindings.size()) ? p.bindings[static_cast<size_t>(k)]
                                                                      : std::make_pair(kNone, kNone);
        bindings[k] = MakeBinding(pair.first, pair.second);
    }
    optionIndex = p.optionFlag != 0 ? 1 : 0;
    strength = p.strength;
    extraOptionsEnabled = p.extraOptions != 0;
}

bool vzControlsState::SelectControlProfile(int32_t deviceNumber) {
    auto& profiles = profile.controlProfiles;
    for (size_t i = 0; i < profiles.size(); ++i)
        if (profiles[i].deviceNumber == deviceNumber) {
            SelectProfileIndex(static_cast<int32_t>(i));
            return true;
        }
    return false;
}

void vzControlsState::StoreControlsIntoProfile() {
    const int32_t s = profile.selectedControlProfile;
    if (s < 0 || s >= static_cast<int32_t>(profile.controlProfiles.size())) return;
    vzControlProfile& p = profile.controlProfiles[static_cast<size_t>(s)];
    // The list only grows here, so pairs beyond kControlActions are kept.
    p.bindings.resize(std::max<size_t>(p.bindings.size(), kControlActions));
    for (int32_t k = 0; k < kControlActions; ++k)
        p.bindings[static_cast<size_t>(k)] = {bindings[k].codes[0], bindings[k].codes[1]};
    p.optionFlag = optionIndex != 0 ? 1 : 0;
    p.strength = strength;
}

void vzControlsState::RemoveKeyFromBindings(int32_t code) {
    if (code < 0) return;
    for (vzKeyBinding& b : bindings)
        for (int c = 0; c < 2; ++c)
            if (b.codes[c] == code) {
                b.codes[c] = kNone;
                b.names[c] = u"----";
            }
}

void vzControlsState::BindingChanged(int32_t action, int32_t column, const vzKeyBinding& binding) {
    if (action < 0 || action >= kControlActions || column < 0 || column > 1) return;
    // The key is removed first; done after the assignment, it would clear the slot just set.
    // Binding key 57 to another action leaves its old slot at -1.
    RemoveKeyFromBindings(binding.codes[column]);
    bindings[action] = binding;
    StoreControlsIntoProfile();
    // Each edit restarts the countdown, so a run of quick edits ends in one save by
    // TickSettingsCountdown.
    profile.settingsSaveCountdown = kSettingsSaveDelay;
}

vzVideoCapabilityState ApplyVideoCapabilities(vzOptions& options, int32_t capability) {
    vzVideoCapabilityState s;
    const int32_t shader = options.shaderDetail.value;
    s.shaderDetailEnabled = capability != 0;
    s.shaderDetailShown = s.shaderDetailEnabled ? shader : 0;
    // Levels of the renderer that allow the car lights and the water reflection.
    constexpr int32_t kLightsLevel = 14, kWaterLevel = 20;
    if (capability < kLightsLevel || shader == 0 || !s.shaderDetailEnabled) {
        s.carLightsEnabled = false;
        s.carLightsShown = 0;
    } else {
        s.carLightsEntries = capability == kLightsLevel ? 2 : 4;
        // This changes the stored option, not only the index shown: at level 14 two entries
        // remain, so a stored 3 becomes 1. When the item is disabled, the stored value is left
        // alone.
        if (options.carLights.value > s.carLightsEntries - 1) options.carLights.value = s.carLightsEntries - 1;
        s.carLightsShown = options.carLights.value;
    }
    // The water needs shader detail exactly 2, whereas the car lights accept any value but 0.
    s.waterEnabled = capability >= kWaterLevel && shader == 2;
    s.waterShown = s.waterEnabled ? options.waterReflection.value : 0;
    return s;
}
