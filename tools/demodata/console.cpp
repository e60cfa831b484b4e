// The console's background "Textures\Console.VZT": a dark blue panel with faint scan lines and a
// brighter bottom rim (32-bit ARGB, one level; drawn stretched over the screen).
#include <sys/stat.h>

#include <cerrno>

#include "engine/render/texture_writer.h"
#include "tools/demodata/demo_set.h"

namespace demodata {

void WriteConsole(Output& out) {
    if (mkdir("Textures", 0755) != 0 && errno != EEXIST) {
        out.errors.push_back("cannot create Textures");
        return;
    }
    constexpr int32_t kWidth = 128, kHeight = 128;
    std::vector<uint8_t> pixels;
    pixels.reserve(static_cast<size_t>(kWidth) * kHeight * 4);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {  // rows are uniform
            const bool rim = y >= kHeight - 3;
            const int shade = rim ? 160 : 24 + (y % 4 == 0 ? 10 : 0) + y / 8;
            pixels.push_back(static_cast<uint8_t>(rim ? 255 : shade * 3));  // B
            pixels.push_back(static_cast<uint8_t>(shade));  // G
            pixels.push_back(static_cast<uint8_t>(shade / 2));  // R
            pixels.push_back(static_cast<uint8_t>(rim ? 255 : 224));  // A
        }
    if (!SaveTextureFile(u"Textures\\Console.VZT", MakeTextureFile(kPixelA8R8G8B8, kWidth, kHeight, pixels)))
        out.errors.push_back("cannot write Textures\\Console.VZT");
}

}  // namespace demodata
