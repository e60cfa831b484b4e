// Arbitrary bytes as a sky folder's files, read by the sky as a level's sky folder is. The first
// two bytes give the lengths of "Flare.MCS" and "Lighting.MCS", the rest is
// "DynamicLighting.MCS"; "CarLights.MCS" exists when the first byte is odd. A sky either reads
// all three into its six lights or keeps its default state; what it read comes back the same
// after it is written and read again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/core/file_sources.h"
#include "game/world/sky.h"
#include "tests/fuzz/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The sky reads its files through the file sources and writes them into its folder, relative
    // to the working folder unless the name is a full path: the sky gets the fuzz folder's "Sky" by
    // its full path, so that the working folder (and the fuzzer's corpus folders named relative to
    // it) stays as it was.
    static const std::string folder = [] {
        FileSources::Instance().Reset(FuzzFolder());
        const std::string path = FuzzFolder() + "/Sky";
        std::filesystem::create_directories(path);
        return path;
    }();
    static const vzString skyFolder = WideFromUtf8(folder);
    size_t at = size >= 2 ? 2 : size;
    const size_t flareBytes = size >= 2 ? std::min<size_t>(data[0], size - at) : 0;
    WriteFuzzFile(folder + "/Flare.MCS", data + at, flareBytes);
    at += flareBytes;
    const size_t lightingBytes = size >= 2 ? std::min<size_t>(data[1], size - at) : 0;
    WriteFuzzFile(folder + "/Lighting.MCS", data + at, lightingBytes);
    at += lightingBytes;
    WriteFuzzFile(folder + "/DynamicLighting.MCS", data + at, size - at);
    if (size > 0 && (data[0] & 1) != 0)
        WriteFuzzFile(folder + "/CarLights.MCS", data, 0);
    else
        std::remove((folder + "/CarLights.MCS").c_str());

    vzSky sky(skyFolder);
    if (sky.ready != 0 && sky.lightTable.size() != 2 * vzSky::kLights) __builtin_trap();
    if (sky.ready == 0 && (!sky.lightTable.empty() || sky.carLights != 0)) __builtin_trap();
    if (sky.ready == 0) return 0;
    // Written back and read again, the lights and the fog are the same bit for bit.
    if (!SaveSkyLighting(sky) || !SaveSkyFlare(sky)) __builtin_trap();
    vzLightRecord lights[vzSky::kLights];
    vzLightRecord dynamicLights[vzSky::kLights];
    vzFog fog;
    vzVec3 direction;
    if (!ReadLightingFile(skyFolder + u"\\Lighting.MCS", lights, &fog) ||
        !ReadLightingFile(skyFolder + u"\\DynamicLighting.MCS", dynamicLights, nullptr) ||
        !ReadFlareFile(skyFolder + u"\\Flare.MCS", direction))
        __builtin_trap();
    if (std::memcmp(&direction, &sky.flareDirection, sizeof(direction)) != 0) __builtin_trap();
    if (std::memcmp(lights, sky.staticLights, sizeof(lights)) != 0) __builtin_trap();
    if (std::memcmp(dynamicLights, sky.dynamicLights, sizeof(dynamicLights)) != 0) __builtin_trap();
    if (std::memcmp(&fog, &sky.fog, sizeof(vzFog)) != 0) __builtin_trap();
    return 0;
}
