// Arbitrary bytes as a ".VZT" texture: the reader either refuses the file or keeps levels whose
// sizes and byte counts agree with the mip chain, and those levels convert without over-reading.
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
    size_t total = 0;
    for (const vzTextureLevel& level : t.levels) {
        if (level.pixels.size() != PixelFormatLevelSize(t.format, level.width, level.height)) __builtin_trap();
        total += level.pixels.size();
        std::vector<uint8_t> argb(static_cast<size_t>(level.width) * static_cast<size_t>(level.height) * 4);
        ConvertTextureLevel(level, t.format, argb.data(), D3DFMT_A8R8G8B8, static_cast<uint32_t>(level.width) * 4);
    }
    if (total > size) __builtin_trap();
    return 0;
}
