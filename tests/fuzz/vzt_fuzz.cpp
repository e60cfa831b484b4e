// Arbitrary bytes as a ".VZT" texture: the reader either refuses the file or keeps levels inside
// the mip chain holding no more bytes than the file, and those levels copy and convert without
// over-reading.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/file_sources.h"
#include "engine/render/texture_file.h"
#include "tests/fuzz/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        FileSources::Instance().Reset(FuzzFolder());
        return true;
    }();
    (void)ready;
    WriteFuzzFile(FuzzFolder() + "/Fuzz.VZT", data, size);
    const vzTextureFile t = LoadTextureFile(u"fuzz.vzt");
    if (!t.IsValid()) return 0;
    if (t.levelCount != static_cast<int32_t>(t.levels.size())) __builtin_trap();
    size_t total = 0;
    for (size_t i = 0; i < t.levels.size(); ++i) {
        const vzTextureLevel& level = t.levels[i];
        const int32_t chainW = t.width >> i > 0 ? t.width >> i : 1;
        const int32_t chainH = t.height >> i > 0 ? t.height >> i : 1;
        if (level.width < 0 || level.height < 0 || level.width > chainW || level.height > chainH) __builtin_trap();
        total += level.pixels.size();
        // Large levels are left out of the copies: their zero-filled buffers are only memory.
        if (static_cast<uint64_t>(level.width) * static_cast<uint64_t>(level.height) > (1u << 20)) continue;
        const std::vector<uint8_t> tight = TightTextureLevel(level, t.format);
        if (level.width > 0 && level.height > 0 &&
            tight.size() != PixelFormatLevelSize(t.format, level.width, level.height))
            __builtin_trap();
        std::vector<uint8_t> argb(static_cast<size_t>(level.width) * static_cast<size_t>(level.height) * 4);
        ConvertTextureLevel(level, t.format, argb.data(), D3DFMT_A8R8G8B8, static_cast<uint32_t>(level.width) * 4);
    }
    if (total > size) __builtin_trap();
    return 0;
}
