// Textures: small procedural images in the three layouts of ".VZT" files (32-bit ARGB, 24-bit RGB
// and DXT1 blocks), written with the engine's texture writer into "Textures" and "Menu".
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "engine/render/texture_writer.h"
#include "tools/demodata/demo_set.h"

namespace demodata {

namespace {

struct Rgba {
    uint8_t r, g, b, a;
};

// Pixels of one level, in the file layout of the format (ARGB as B,G,R,A; RGB as B,G,R).
template <class F>
std::vector<uint8_t> Pixels(int32_t format, int32_t w, int32_t h, F colour) {
    const int bytes = format == kPixelA8R8G8B8 ? 4 : 3;
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(w) * static_cast<size_t>(h) * bytes);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const Rgba c = colour(x, y, w, h);
            out.push_back(c.b);
            out.push_back(c.g);
            out.push_back(c.r);
            if (bytes == 4) out.push_back(c.a);
        }
    return out;
}

template <class F>
vzTextureFile WithMips(int32_t format, int32_t w, int32_t h, F colour) {
    vzTextureFile t = MakeTextureFile(format, w, h, Pixels(format, w, h, colour));
    while (t.levels.back().width > 1 || t.levels.back().height > 1) {
        const int32_t lw = std::max(1, t.levels.back().width / 2);
        const int32_t lh = std::max(1, t.levels.back().height / 2);
        AddTextureLevel(t, Pixels(format, lw, lh, colour));
    }
    return t;
}

uint8_t Clamp255(double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Stone-grey value noise from a fixed hash: the same bytes on every machine.
double Noise(int32_t x, int32_t y) {
    uint32_t n = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
    n = (n ^ (n >> 13)) * 1274126177u;
    return static_cast<double>((n ^ (n >> 16)) & 0xFF) / 255.0;
}

uint16_t Rgb565(int r, int g, int b) { return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)); }

// DXT1 level: one 8-byte block per 4x4 texels (at least one), two endpoint colours from the
// block's place in the image, a diagonal ramp of indices between them.
std::vector<uint8_t> DxtLevel(int32_t w, int32_t h) {
    const int32_t bw = std::max(1, (w + 3) / 4), bh = std::max(1, (h + 3) / 4);
    std::vector<uint8_t> out;
    for (int32_t by = 0; by < bh; ++by)
        for (int32_t bx = 0; bx < bw; ++bx) {
            const int shade = 96 + ((bx + by) % 4) * 32;
            uint16_t c0 = Rgb565(shade + 32, shade + 16, shade);
            uint16_t c1 = Rgb565(shade / 3, shade / 3, shade / 4);
            if (c0 <= c1) c0 = static_cast<uint16_t>(c1 + 1);  // four-colour blocks
            out.push_back(static_cast<uint8_t>(c0 & 0xFF));
            out.push_back(static_cast<uint8_t>(c0 >> 8));
            out.push_back(static_cast<uint8_t>(c1 & 0xFF));
            out.push_back(static_cast<uint8_t>(c1 >> 8));
            for (int row = 0; row < 4; ++row) {
                uint8_t bits = 0;
                for (int col = 0; col < 4; ++col) {
                    static const uint8_t kRamp[4] = {0, 2, 3, 1};  // c0, 2/3 c0, 1/3 c0, c1
                    bits |= static_cast<uint8_t>(kRamp[(row + col) / 2 % 4] << (2 * col));
                }
                out.push_back(bits);
            }
        }
    return out;
}

}  // namespace

void WriteTextures(Output& out) {
    if (!CreateFolder("Textures", out) || !CreateFolder("Menu", out)) return;

    // The mouse cursor: a white arrow with a dark rim over transparency (ARGB, one level).
    SaveTexture(u"Menu\\Mouse.VZT",
                MakeTextureFile(kPixelA8R8G8B8, 32, 32,
                                Pixels(kPixelA8R8G8B8, 32, 32,
                                       [](int32_t x, int32_t y, int32_t, int32_t) {
                                           const bool inside = x <= y / 2 + y / 4 && y < 24 && x < 16;
                                           const bool rim = inside && (x == 0 || x == y / 2 + y / 4 || y == 23);
                                           if (!inside) return Rgba{0, 0, 0, 0};
                                           return rim ? Rgba{16, 16, 24, 255} : Rgba{255, 255, 255, 255};
                                       })),
                out);

    // The slider bar: a left-to-right ramp (ARGB, 200 x 16: not a power of two, so it clamps).
    SaveTexture(u"Menu\\Slider.VZT",
                MakeTextureFile(kPixelA8R8G8B8, 200, 16,
                                Pixels(kPixelA8R8G8B8, 200, 16,
                                       [](int32_t x, int32_t y, int32_t w, int32_t) {
                                           const uint8_t v = Clamp255(64 + 191.0 * x / (w - 1));
                                           const uint8_t a = (y == 0 || y == 15) ? 128 : 255;
                                           return Rgba{v, static_cast<uint8_t>(v / 2 + 64), 32, a};
                                       })),
                out);

    // World textures: detail noise (RGB), shininess ramp (RGB), soft round shadow (ARGB) and
    // rock blocks (DXT1), each with its full mip chain.
    SaveTexture(u"Textures\\Detail.VZT",
                WithMips(kPixelR8G8B8, 64, 64,
                         [](int32_t x, int32_t y, int32_t w, int32_t) {
                             const int s = 64 / w;  // the same pattern at every level
                             const uint8_t v =
                                 Clamp255(112 + 96 * Noise(x * s / 4, y * s / 4) + 32 * Noise(x * s, y * s));
                             return Rgba{v, v, v, 255};
                         }),
                out);
    SaveTexture(u"Textures\\Shiny.VZT",
                WithMips(kPixelR8G8B8, 32, 32,
                         [](int32_t, int32_t y, int32_t, int32_t h) {
                             const uint8_t v = Clamp255(255.0 * y / std::max(1, h - 1));
                             return Rgba{v, v, v, 255};
                         }),
                out);
    // The city airship's envelope (RGB): pale silver fabric whose seams run along its length.
    SaveTexture(u"Textures\\Envelope.VZT",
                WithMips(kPixelR8G8B8, 32, 32,
                         [](int32_t x, int32_t, int32_t w, int32_t) {
                             const bool seam = w >= 8 && x % (w / 8) == 0;
                             const uint8_t v = seam ? 200 : 240;
                             return Rgba{v, v, static_cast<uint8_t>(v - 8), 255};
                         }),
                out);
    SaveTexture(u"Textures\\Shadow.VZT",
                WithMips(kPixelA8R8G8B8, 64, 64,
                         [](int32_t x, int32_t y, int32_t w, int32_t h) {
                             const double dx = (x + 0.5) / w - 0.5, dy = (y + 0.5) / h - 0.5;
                             const double d = std::sqrt(dx * dx + dy * dy) * 2.0;
                             return Rgba{0, 0, 0, Clamp255(200.0 * (1.0 - d))};
                         }),
                out);
    vzTextureFile rock = MakeTextureFile(kPixelDXT1, 64, 64, DxtLevel(64, 64));
    for (int32_t s = 32; s >= 1; s /= 2) AddTextureLevel(rock, DxtLevel(s, s));
    SaveTexture(u"Textures\\RockEffect.VZT", rock, out);
}

}  // namespace demodata
