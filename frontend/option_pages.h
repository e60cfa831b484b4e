// The Video, Audio and Controls pages of the options menu: engine menu pages on "Options.VZT"
// whose items are bound to the options of the program's vzProfile. Every option has a change
// operation that applies it (the video driver's mip level, shader detail and gamma ramp, the
// sound groups' volumes) and arms the settings-save countdown; the settings file sets the values
// through the same operations when it is read, so the items always show what is in force.
//
// The Controls page shows the selected control profile (vzControlsState of controls.h): choosing
// a device selects its profile, a new binding takes its key away from any other action.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/string.h"
#include "settings/controls.h"

class vzMenuChoice;
class vzMenuKeyItem;
class vzMenuPage;
class vzMenuSlider;
class vzVideo;

// The value lists of the pages (language texts, percentages, the driver's modes).
struct vzOptionLists {
    std::vector<vzString> offOn;  // 520, 521
    std::vector<vzString> threeLevels;  // 66400..66402
    std::vector<vzString> water;  // 640, 641
    std::vector<vzString> carLights;  // 650..653
    std::vector<vzString> percent;  // "0%".."100%"
    std::vector<vzString> adapter;  // the driver's adapter description
    std::vector<vzString> displayModes;  // "%d*%d@%d", each text once
    std::vector<vzString> devices;  // 170 (the keyboard), then the controllers' names
};
vzOptionLists& OptionLists();

// Fills the lists from the language and the driver (null: no adapter, no modes) and hands the
// display modes to the profile.
void BuildOptionLists(vzVideo* video);
// The distinct "%d*%d@%d" texts of the modes with a size, in the driver's order.
std::vector<vzString> DisplayModeTexts(vzVideo* video);

// The pages; the caller owns them. The option items are bound to Profile().options, so make
// them before the settings are opened.
vzMenuPage* CreateVideoPage();
vzMenuPage* CreateAudioPage();
// After the control profiles were matched (OptionLists().devices holds the devices).
vzMenuPage* CreateControlsPage(vzInput& input);
// Drops the pages' item pointers (the pages are going).
void ForgetOptionPages();

// Places the page's items at x 135 from y 277 - 9 n, 18 apart; Escape and Backspace choose the
// last item (Back).
void LayOutOptionPage(vzMenuPage& page);

// The Video page's items by the renderer's capability level (the driver's pixel shader version
// as major x 10 + minor; 0 without a driver): shader detail, car lights and water reflection.
void ApplyVideoCapabilities();
void ApplyVideoCapabilities(int32_t level);
int32_t VideoCapabilityLevel();

// The Controls page's device choice: the first profile of that device number becomes the
// selected one (the settings are saved) and the page shows it. Nothing happens without profiles
// or without a profile of that device.
void SelectControlProfile(int32_t deviceNumber);
// The same by profile index (start-up: the remembered profile, clamped to the list).
void SelectControlProfileIndex(int32_t index);
// The Controls page's model; null before the page exists.
vzControlsState* ControlsState();

// The items, for the pages' users and tests (null before the pages exist).
struct vzOptionItems {
    vzMenuChoice* adapter = nullptr;
    vzMenuChoice* displayMode = nullptr;
    vzMenuChoice* textureDetail = nullptr;
    vzMenuChoice* shaderDetail = nullptr;
    vzMenuChoice* motionBlur = nullptr;
    vzMenuChoice* waterReflection = nullptr;
    vzMenuChoice* carLights = nullptr;
    vzMenuChoice* brightness = nullptr;
    vzMenuChoice* contrast = nullptr;
    vzMenuSlider* effectsVolume = nullptr;
    vzMenuSlider* musicVolume = nullptr;
    vzMenuChoice* device = nullptr;
    vzMenuKeyItem* keys[kControlActions] = {};
    vzMenuChoice* controllerOption = nullptr;
    vzMenuSlider* strength = nullptr;
};
vzOptionItems& OptionItems();
