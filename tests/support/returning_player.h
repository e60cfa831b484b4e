// The settings file of a returning player, for tests that start the program as its own process: the
// prologue done, `progress` story missions won, the car chosen on the select menu.
#pragma once

#include <cstdint>
#include <string>

#include "settings/profile.h"
#include "tests/support/temp_folder.h"

namespace testsupport {

// The file's bytes; empty for a new player (`progress` below 0) or when it cannot be written.
inline std::string ReturningPlayerSettings(int32_t progress, const char16_t* car) {
    if (progress < 0) return {};
    TempFolder folder;
    vzProfile profile;
    profile.SetDefaults();
    profile.prologueDone = 1;
    profile.progress = progress;
    profile.cash = 100.0f;
    profile.carName = vzString(car).Upper();
    profile.playerName = u"Tester";
    profile.settingsPath = folder / "Kelvo.MCS";
    if (!profile.Save()) return {};
    return folder.Get("Kelvo.MCS");
}

}  // namespace testsupport
