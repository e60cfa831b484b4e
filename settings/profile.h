// The settings and player-profile file (".MCS") and the program-wide vzProfile: video and audio
// options, control profiles, and the story game's player profile.
//
// File layout (little-endian; narrow and wide strings as in stream.h, except that narrow bytes
// 0x80..0xFF read back sign-extended as 0xFF80..0xFFFF):
//   "VZ2", int32 version (written 0x10000002, 0x10000001 read alike), narrow display mode
//   "%d*%d@%d", int32 texture detail, shader detail, motion blur, water reflection, car lights,
//   brightness, contrast, float effects volume, music volume, int32 profile count C, C x {int32
//   device key, int32 pair count P, P x (int32, int32), byte option flag, float strength}, int32
//   selected profile, byte prologue done, wide player name, wide character name, float cash,
//   int32 N, N x {narrow car name, float condition, float fuel}, int32 T, T x narrow text,
//   narrow car name, int32 car variant, int32 progress, byte car option, int32 M, M x {narrow
//   mission, int32 result}, wide lobby text, int32 profile value, int32 browse mode.
//
// Saving is atomic (temporary file, flushed, then renamed over the old one), so a crash while
// writing never costs the profile. Reading is bounded by the file: a file that ends early keeps
// every field read in full and gives the defaults only to the rest.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/string.h"

class vzStream;

// The file's version numbers.
inline constexpr int32_t kProfileVersion = 0x10000002;
inline constexpr int32_t kProfileVersionOld = 0x10000001;
// Seconds between an option change and the save that follows the burst of changes.
inline constexpr float kSettingsSaveDelay = 0.1f;
// Joystick key codes: joystick j's inputs start at 269 + 138 j.
inline constexpr int32_t kFirstJoystickCode = 269;
inline constexpr int32_t kJoystickCodeSpan = 138;
// One pair of key codes per action.
inline constexpr int32_t kControlActions = 14;

// An option of the option pages: the change operation applies it; SetOptionValue calls that and
// then stores the value.
template <class T>
struct vzOptionValue {
    T value{};
    std::function<void(T)> changed;
};

struct vzOptions {
    vzOptionValue<int32_t> displayMode;  // index into the display-mode list
    vzOptionValue<int32_t> textureDetail;
    vzOptionValue<int32_t> shaderDetail;
    vzOptionValue<int32_t> motionBlur;
    vzOptionValue<int32_t> waterReflection;
    vzOptionValue<int32_t> carLights;
    vzOptionValue<int32_t> brightness;
    vzOptionValue<int32_t> contrast;
    vzOptionValue<float> effectsVolume;
    vzOptionValue<float> musicVolume;
};

struct vzControlProfile {
    int32_t deviceKey = -1;  // -1: the keyboard; else the product key of the joystick
    std::vector<std::pair<int32_t, int32_t>> bindings;  // one pair per action, -1 where unbound
    uint8_t optionFlag = 0;
    float strength = 0.0f;
    // Not stored.
    uint8_t extraOptions = 1;
    int32_t deviceNumber = -1;  // 0 keyboard, j + 1 joystick j, -1 not matched
};

struct vzOwnedCar {
    vzString name;  // upper case
    float condition = 1.0f;
    float fuel = 0.0f;
};

struct vzMissionResult {
    vzString name;
    int32_t result = 0;  // 1 won
};

class vzProfile {
public:
    // Chooses the settings path for the code name ("$XDG_DATA_HOME/qz9n/<code>.MCS", the folder
    // made when missing; "Misc/Config.MCS" when no home is known), then loads the file, or
    // applies the defaults when it is missing or not a settings file. A file that exists but is
    // rejected is kept beside as "<name>.bad" so the next save does not destroy it.
    void Open(const vzString& codeName);
    // Reads SettingsPath. False (nothing changed) when the file is missing, shorter than 10
    // bytes or has another magic or version.
    bool Load();
    // Reads a stream in the file's layout; as Load.
    bool LoadFrom(vzStream& stream);
    // Writes the whole file atomically. False when it could not be written (the old file stays).
    bool Save();
    // The bytes Save writes.
    std::vector<uint8_t> Serialise() const;
    void SetDefaults();
    void ResetForNewGame();

    template <class T>
    void SetOptionValue(vzOptionValue<T>& option, T value) {
        if (option.changed) option.changed(value);
        option.value = value;
        settingsSaveCountdown = kSettingsSaveDelay;
    }
    // Index of the first display mode equal to the text; 0 when none is.
    int32_t FindDisplayMode(const vzString& text) const;
    // The selected display mode's text; without that entry in the list, the text last read or
    // defaulted (so a file read before the list exists keeps its mode).
    vzString DisplayModeText() const;

    // Lowers the save countdown by the frame time; saves once when it crosses from above 0 to 0
    // or below. True when it saved.
    bool TickSettingsCountdown(float frameTime);
    // The console command "CAR": no cars owned, saved at once.
    void ClearOwnedCars();

    vzOptions options;
    std::vector<vzString> displayModes;  // "%d*%d@%d" texts of the video modes
    vzString displayModeText = u"800*600@32";

    uint8_t prologueDone = 0;
    vzString playerName;
    vzString characterName;
    float cash = 0.0f;
    std::vector<vzOwnedCar> ownedCars;
    std::vector<vzString> storedTexts;
    vzString carName;
    int32_t carVariant = 0;
    int32_t progress = 0;
    uint8_t carOption = 1;
    std::vector<vzMissionResult> missionResults;
    std::vector<vzControlProfile> controlProfiles;
    int32_t selectedControlProfile = 0;
    vzString lobbyText;
    int32_t profileValue = 4;
    int32_t browseMode = 1;

    float settingsSaveCountdown = 0.0f;
    std::string settingsPath;  // the real path on this machine
    int32_t saveCount = 0;  // successful saves

    // Enables the main menu's select entry (set by the front end).
    std::function<void(bool)> setSelectEntryEnabled;

    // The player and car choice texts of the player parameters.
    vzString choiceTexts[3] = {u"Player", u"AI", u"Car"};

private:
    void SetSelectEntry(bool enabled) {
        if (setSelectEntryEnabled) setSelectEntryEnabled(enabled);
    }
};

// The keyboard profile of the defaults.
vzControlProfile DefaultKeyboardProfile();
// The program's one profile.
vzProfile& Profile();
// The folder of the settings: "$XDG_DATA_HOME/qz9n", else "$HOME/.local/share/qz9n"; empty when
// neither is known.
std::string SettingsFolder();
