// Control mapping: the analog and digital queries of a key code, the default layouts of the
// known pads, the matching of stored control profiles to the controllers present, the Controls
// page's bindings (one key bound to one action) and the Video page's capability rules.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/menu/menu_items.h"
#include "settings/profile.h"

class vzInput;

// Values from this on count as active.
inline constexpr float kControlActiveThreshold = 0.05f;
// Mouse movement per frame to a half-axis value.
inline constexpr float kMouseAxisScale = 0.1f;

// 0..1: 1 for a held key or button; the half-axis of the mouse (movement x 0.1, clamped) or of a
// controller's axis or slider on its side; 0 for -1, a controller not present or anything else.
float GetControlValue(vzInput& input, int32_t code);
bool IsControlActive(vzInput& input, int32_t code);
// False for -1; else whether the key went down this frame.
bool WasControlPressed(vzInput& input, int32_t code);

// The 14 default pairs of a controller's new profile, as codes of joystick j.
std::vector<std::pair<int32_t, int32_t>> DefaultPadBindings(int32_t deviceKey, int32_t joystick);

// Start-up: gives the keyboard profile device number 0 (no extra options), matches every
// controller the input device describes to a stored profile by its product key (shifting its
// codes to that controller) or appends a new profile with the default layout, and lists the
// controllers' names after the keyboard's in deviceNames. Returns the index of the profile to
// select: the stored selection (clamped to the list), a new profile of a known pad as the first
// controller, or the keyboard's when a profile up to the selection has no controller present.
int32_t MatchControlProfiles(vzProfile& profile, vzInput& input, std::vector<vzString>& deviceNames);

// The Controls page's model: the bindings shown, the on/off choice and the strength slider.
class vzControlsState {
public:
    vzControlsState(vzProfile& owner, vzInput& device) : profile(owner), input(device) {}

    // Stores the page into the selected profile (when one is selected), selects the profile at
    // index and shows it; the settings are saved. An index outside the list changes nothing.
    void SelectProfileIndex(int32_t index);
    // The first profile with the device number, as SelectProfileIndex; false when none has it.
    bool SelectControlProfile(int32_t deviceNumber);
    // The page's bindings, on/off and strength into the selected profile.
    void StoreControlsIntoProfile();
    // Unbinds the code wherever it is bound (that column gets -1 and the name of -1).
    void RemoveKeyFromBindings(int32_t code);
    // Key item k got a new binding by editing column: the key leaves its other use first.
    void BindingChanged(int32_t action, int32_t column, const vzKeyBinding& binding);

    vzKeyBinding bindings[kControlActions];
    int32_t optionIndex = 0;
    float strength = 0.0f;
    bool extraOptionsEnabled = false;

private:
    vzKeyBinding MakeBinding(int32_t first, int32_t second);

    vzProfile& profile;
    vzInput& input;
};

// What the renderer's capability level allows on the Video page.
struct vzVideoCapabilityState {
    bool shaderDetailEnabled = true;
    bool carLightsEnabled = true;
    int32_t carLightsEntries = 4;  // entries that can be chosen
    bool waterEnabled = true;
    // The indices shown (a disabled item shows its first entry; its stored value is kept).
    int32_t shaderDetailShown = 0;
    int32_t carLightsShown = 0;
    int32_t waterShown = 0;
};
// Applies the rules for capability level c to the options: the car lights are clamped to the
// allowed entries at level 14. Returns what the items show and allow.
vzVideoCapabilityState ApplyVideoCapabilities(vzOptions& options, int32_t capability);
