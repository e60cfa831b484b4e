// Arbitrary bytes as a settings file: loading ends in a profile (or the file is rejected),
// always with the keyboard profile first and a selected profile in range.
#include <cstddef>
#include <cstdint>

#include "settings/profile.h"
#include "tests/fuzz/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = FuzzFolder() + "/Fuzz.MCS";
    WriteFuzzFile(path, data, size);
    vzProfile profile;
    profile.displayModes = {u"800*600@32"};
    profile.settingsPath = path;
    if (profile.Load()) {
        if (profile.controlProfiles.empty()) __builtin_trap();
        if (profile.selectedControlProfile < 0 ||
            profile.selectedControlProfile >= static_cast<int32_t>(profile.controlProfiles.size()))
            __builtin_trap();
        if (profile.ownedCars.size() > size / 12 || profile.missionResults.size() > size / 8) __builtin_trap();
        profile.Serialise();
    }
    return 0;
}
