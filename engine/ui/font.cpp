/*
 * Makes fonts by drawing characters with GDI into one shared bitmap and turning each batch into a
 * texture. A lookup that misses rasterises the character on the spot, so even measuring text can
 * create a texture. A batch is laid out, softened, outlined and uploaded, and then its glyphs
 * enter the map that the lookups read. The measuring methods share one walk over the text that
 * leaves out caret escapes. The bitmap and its device context belong to the whole process and are
 * overwritten by each batch, so two batches must not run at once.
 */
#include "engine/ui/font.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/logger.h"
#include "engine/render/texture.h"
#include "engine/render/texture_file.h"
#include "engine/render/video.h"
#include "engine/ui/sprite_renderer.h"
#include "platform/gdi/gdi.h"

namespace {

constexpr int32_t kDibSize = 2048;
constexpr char16_t kCaret = u'^';

// The rasteriser's device context and DIB section, made once and kept for the process.
struct Rasteriser {
    HDC dc = nullptr;
    HBITMAP dib = nullptr;
    uint32_t* bits = nullptr;
};

// Null while either object is missing. Whatever could not be made is tried again on the next call.
Rasteriser* GetRasteriser() {
    static Rasteriser r;
    if (r.dc == nullptr) {
        r.dc = CreateCompatibleDC(nullptr);
    }
    if (r.dc != nullptr && r.dib == nullptr) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = kDibSize;
        // A negative height makes the rows run from the top down, the order in which the texture
        // is filled.
        info.bmiHeader.biHeight = -kDibSize;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        r.dib = CreateDIBSection(r.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        r.bits = r.dib != nullptr ? static_cast<uint32_t*>(bits) : nullptr;
    }
    return (r.dc != nullptr && r.bits != nullptr) ? &r : nullptr;
}

// A colour component as a byte: x 255, truncated, the low 8 bits kept.
uint8_t ComponentByte(float c) {
    // Converting a float outside the int32 range is undefined, so the value is limited first; the
    // upper bound is the largest float below 2^31. A component of 1.5 gives 382, whose low byte is
    // 126.
    const float v = std::clamp(c * 255.0f, -2147483648.0f, 2147483520.0f);
    return static_cast<uint8_t>(static_cast<int32_t>(v) & 0xFF);
}

// Walks [start, end) of the text with the caret escapes and calls f(index, character) for every
// character that draws a glyph (for ^^ the index of the first caret).
template <class F>
void WalkGlyphs(const vzString& text, int32_t start, int32_t count, F&& f) {
    const int64_t length = static_cast<int64_t>(text.size());
    const int64_t first = std::clamp<int64_t>(start, 0, length);
    // Worked out in 64 bits, so a huge count cannot overflow. The end counts from the unclamped
    // start: start -2 with count 5 covers the characters 0 to 2.
    const int64_t end = std::clamp<int64_t>(static_cast<int64_t>(start) + std::max(count, 0), first, length);
    for (int64_t i = first; i < end;) {
        const char16_t c = text[static_cast<size_t>(i)];
        // "a^1b" yields a and b, and "^^" yields one caret. A caret that is last in the range has
        // no partner there and is drawn as an ordinary character.
        if (c == kCaret && i + 1 < end) {
            const char16_t next = text[static_cast<size_t>(i + 1)];
            // A false return from f ends the walk.
            if (next == kCaret && !f(static_cast<int32_t>(i), kCaret)) return;
            i += 2;
            continue;
        }
        if (!f(static_cast<int32_t>(i), c)) return;
        ++i;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

vzFont::~vzFont() {
    // Glyphs only point at these textures; the font owns them.
    for (vzTexture* t : textures) delete t;
    textures.clear();
}

const vzGlyph* vzFont::Find(char16_t c) {
    auto it = glyphs.find(c);
    if (it == glyphs.end()) {
        // A missing character becomes a batch of its own with its own texture, so it is cheaper to
        // ask for the expected characters together when the font is made.
        vzArray<char16_t> one;
        one.Append(c);
        AddChars(one);
        it = glyphs.find(c);
    }
    return it != glyphs.end() ? &it->second : nullptr;
}

void vzFont::GetGlyph(char16_t c, float rect[4], float& advance, vzTexture*& texture) {
    const vzGlyph* g = Find(c);
    rect[0] = g ? g->left : 0.0f;
    rect[1] = g ? g->top : 0.0f;
    rect[2] = g ? g->right : 0.0f;
    rect[3] = g ? g->bottom : 0.0f;
    advance = g ? g->advance : 0.0f;
    texture = g ? g->texture : nullptr;
}

float vzFont::GetAdvance(char16_t c) {
    const vzGlyph* g = Find(c);
    return g ? g->advance : 0.0f;
}

float vzFont::MeasureRange(const vzString& text, int32_t start, int32_t count) {
    // The margin is taken off once for the whole range, not per glyph: advances of 10 and 12 with
    // a margin of 2 measure 20. An empty range therefore measures minus the margin.
    float width = -marginX;
    WalkGlyphs(text, start, count, [&](int32_t, char16_t c) {
        width += GetAdvance(c);
        return true;
    });
    return width;
}

float vzFont::MeasureText(const vzString& text) { return MeasureRange(text, 0, static_cast<int32_t>(text.size())); }

int32_t vzFont::CharsInWidth(const vzString& text, float width, int32_t start, int32_t count) {
    // Adds the margin that MeasureRange takes off, so both agree on what fits.
    float budget = width + marginX;
    int32_t result = -1;
    WalkGlyphs(text, start, count, [&](int32_t index, char16_t c) {
        budget -= GetAdvance(c);
        // Using up the budget exactly also stops. With no margin, a width of 30 and advances of
        // 10, the third glyph ends the walk and its index is returned. The result is a position in
        // the text, so skipped escapes count towards it.
        if (budget <= 0.0f) {
            result = index;
            return false;
        }
        return true;
    });
    return result >= 0 ? result : start + count;
}

// ---------------------------------------------------------------------------------------------

vzTrueTypeFont::vzTrueTypeFont(vzVideo* video_, const vzString& faceName_, int32_t size_, bool bold_) : video(video_) {
    faceName = faceName_;
    size = size_;
    bold = bold_ ? 1 : 0;
    // Nothing is drawn yet. Blur, outline and colours are read when a batch is rasterised, so they
    // must be set before the first lookup.
    blur = 0.0f;
    outline = 0.0f;
    colour1 = ColorTable[0];
    colour2 = ColorTable[4];
}

void vzTrueTypeFont::AddChars(const vzArray<char16_t>& chars) { Rasterise(chars, true); }

void vzTrueTypeFont::Rasterise(const vzArray<char16_t>& chars, bool margin) {
    // The margin widens the glyph rectangles and their spacing. The outline itself is drawn
    // whether or not there is a margin.
    const float p = margin ? outline : 0.0f;
    marginX = marginY = p;

    Rasteriser* r = GetRasteriser();
    if (r == nullptr) {
        LogPrintLevel1("vzFont: no glyph raster for %s", faceName);
    } else {
        // The bitmap still holds the previous batch, whose pixels would otherwise show up in this
        // texture.
        std::memset(r->bits, 0, sizeof(uint32_t) * kDibSize * kDibSize);
        SetMapMode(r->dc, MM_TEXT);
    }

    // Points to pixels: size 12 at 96 dots per inch gives 16. The minus sign passed to CreateFontW
    // asks for that character height rather than the height of the whole cell.
    const int32_t pixelHeight = MulDiv(size, r ? GetDeviceCaps(r->dc, LOGPIXELSY) : 96, 72);
    HFONT font = nullptr;
    HGDIOBJ oldFont = nullptr;
    if (r != nullptr) {
        font =
            CreateFontW(-pixelHeight, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                        CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, faceName.c_str());
        if (font == nullptr) {
            LogPrintLevel1("vzFont: no font for face %s", faceName);
        }
        SelectObject(r->dc, r->dib);
        if (font != nullptr) oldFont = SelectObject(r->dc, font);
        // White on black makes the brightness of a pixel its coverage, which is read back below as
        // alpha.
        SetTextColor(r->dc, 0xFFFFFF);
        SetBkColor(r->dc, 0);
        SetTextAlign(r->dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    }

    // Layout: rows from the pen at (outline, outline).
    struct Placed {
        char16_t c;
        vzGlyph glyph;
    };
    std::vector<Placed> placed;
    placed.reserve(static_cast<size_t>(chars.Count()));
    float penX = outline;
    float penY = outline;
    for (char16_t c : chars) {
        SIZE extent{0, 0};
        if (font == nullptr || !GetTextExtentPoint32W(r->dc, &c, 1, &extent)) {
            // A character that cannot be measured still gets a glyph, with no advance.
            extent = SIZE{0, 0};
        }
        const float cx = static_cast<float>(extent.cx);
        const float cy = static_cast<float>(extent.cy);
        // Starts a new row when the glyph, its margin and 2 spare pixels would pass the right
        // edge. With a width of 20 and a margin of 1 that happens once the pen is beyond 2025.
        if (static_cast<float>(kDibSize) < cx + penX + p + 2.0f) {
            penY = penY + cy + 4.0f + p;
            penX = p;
        }
        if (font != nullptr) {
            ExtTextOutW(r->dc, static_cast<int>(penX), static_cast<int>(penY), ETO_OPAQUE, nullptr, &c, 1, nullptr);
        }
        vzGlyph g;
        // With the pen at 100, a margin of 2 and a width of 10, the rectangle runs from 98 to 112
        // and the next pen is 118, which leaves 4 pixels between neighbouring rectangles. The
        // advance stays 10, without the margins.
        g.left = penX - p;
        g.top = penY - p;
        g.right = g.left + cx + 2.0f * p;
        g.bottom = g.top + cy + 2.0f * p;
        g.advance = cx;
        placed.push_back(Placed{c, g});
        penX = penX + (g.right - g.left) + 4.0f;
    }

    // The bottom of the last row decides how many bitmap rows are kept.
    const int32_t h = GlyphTextureHeight(penY + outline + static_cast<float>(pixelHeight));
    const size_t count = static_cast<size_t>(kDibSize) * static_cast<size_t>(h);
    std::vector<uint8_t> pixels(count * 4);
    const uint8_t b1 = ComponentByte(colour1.b), g1 = ComponentByte(colour1.g), r1 = ComponentByte(colour1.r);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* px = &pixels[i * 4];
        px[0] = b1;
        px[1] = g1;
        px[2] = r1;
        // Bitmap and texture are equally wide, so one index serves both. The grey level is the
        // same in each channel, and the low byte is enough.
        px[3] = r != nullptr ? static_cast<uint8_t>(r->bits[i] & 0xFF) : 0;
    }

    // Softening: in-place five-tap passes, each consuming up to 1.0 of the blur.
    const auto alpha = [&](int32_t x, int32_t y) -> uint8_t& {
        return pixels[(static_cast<size_t>(y) * kDibSize + static_cast<size_t>(x)) * 4 + 3];
    };
    // A blur of 1.5 gives two passes, with k = 1 and then 0.5.
    const float passes = std::trunc(blur + 0.99f);
    for (int32_t n = 0; n < passes; ++n) {
        const float k = std::min(blur, 1.0f);
        for (int32_t y = 0; y < h; ++y) {
            // At the border a missing neighbour is replaced by the pixel itself.
            const int32_t up = std::max(y - 1, 0), down = std::min(y + 1, h - 1);
            for (int32_t x = 0; x < kDibSize; ++x) {
                const int32_t left = std::max(x - 1, 0), right = std::min(x + 1, kDibSize - 1);
                const float sum = static_cast<float>(alpha(x, up)) + static_cast<float>(alpha(x, down)) +
                                  static_cast<float>(alpha(left, y)) + static_cast<float>(alpha(right, y));
                const float a = std::trunc(static_cast<float>(alpha(x, y)) + k * sum);
                // The centre weighs 1 and each neighbour k, so dividing by 1 + 4k keeps an even
                // area as it is. With k = 1, a lone pixel of 255 drops to 51. The upper and left
                // neighbours already hold their softened values.
                alpha(x, y) = static_cast<uint8_t>(std::clamp(std::trunc(a / (1.0f + 4.0f * k)), 0.0f, 255.0f));
            }
        }
        blur = blur - k;
    }

    // Outline: a disc of colour 2 around every lit pixel, the glyph body shaded from colour 2 to 1.
    const float radius = outline;
    if (radius != 0.0f) {
        uint8_t palette[256][4];
        for (int32_t i = 0; i < 256; ++i) {
            // Indexed by coverage: faint edge pixels take colour 2 and full ones colour 1. The
            // entries are opaque, since coverage is now expressed as colour.
            const vzColour c = LerpColor(colour2, colour1, static_cast<float>(i) * (1.0f / 255.0f));
            palette[i][0] = ComponentByte(c.b);
            palette[i][1] = ComponentByte(c.g);
            palette[i][2] = ComponentByte(c.r);
            palette[i][3] = 255;
        }
        const uint8_t b2 = ComponentByte(colour2.b), g2 = ComponentByte(colour2.g), r2 = ComponentByte(colour2.r);
        // Drawn into a second image because the tests below need the glyph's own coverage, without
        // any outline already added.
        std::vector<uint8_t> second(pixels.size(), 0);
        const float r2sq = radius * radius;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < kDibSize; ++x) {
                const int32_t a = alpha(x, y);
                if (a == 0) continue;
                std::memcpy(&second[(static_cast<size_t>(y) * kDibSize + static_cast<size_t>(x)) * 4], palette[a], 4);
                const float fx = static_cast<float>(x), fy = static_cast<float>(y);
                const int32_t x0 = static_cast<int32_t>(std::max(fx - radius, 0.0f));
                const int32_t x1 = static_cast<int32_t>(std::min(fx + radius, static_cast<float>(kDibSize - 1)));
                const int32_t y0 = static_cast<int32_t>(std::max(fy - radius, 0.0f));
                const int32_t y1 = static_cast<int32_t>(std::min(fy + radius, static_cast<float>(h - 1)));
                for (int32_t py = y0; py < y1; ++py) {
                    for (int32_t px = x0; px < x1; ++px) {
                        uint8_t* out = &second[(static_cast<size_t>(py) * kDibSize + static_cast<size_t>(px)) * 4];
                        // Glyph pixels keep their palette colour, and a fully opaque outline pixel
                        // cannot gain more.
                        if (alpha(px, py) != 0 || out[3] == 255) continue;
                        const float dx = static_cast<float>(px - x), dy = static_cast<float>(py - y);
                        const float d2 = dx * dx + dy * dy;
                        if (d2 > r2sq) continue;
                        // The ring fades over its outermost pixel. With radius 2, a distance of 1
                        // gives 255, a diagonal neighbour 149 and a distance of 2 gives 0.
                        const int32_t edge =
                            static_cast<int32_t>(std::clamp(radius - std::sqrt(d2), 0.0f, 1.0f) * 255.0f);
                        out[0] = b2;
                        out[1] = g2;
                        out[2] = r2;
                        // Scaled by the coverage of the pixel it surrounds. Where discs overlap
                        // the strongest value wins, so the order of the pixels does not matter.
                        out[3] = static_cast<uint8_t>(std::max<int32_t>(out[3], edge * a / 255));
                    }
                }
            }
        }
        // The alpha lambda holds a reference to the vector, so from here on it reads the outlined
        // image and the size below includes the outline.
        pixels.swap(second);
    }

    // Image size: the largest lit x and y.
    int32_t imageW = 0, imageH = 0;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < kDibSize; ++x) {
            if (alpha(x, y) != 0) {
                imageW = std::max(imageW, x);
                // Rows are visited from the top, so the last lit one is the largest. A batch with
                // nothing lit, such as a single space, leaves both sizes at 0.
                imageH = y;
            }
        }
    }

    if (font != nullptr) {
        // GDI does not delete a font that is still selected, so the old one goes back first.
        SelectObject(r->dc, oldFont);
        DeleteObject(font);
    }

    vzTexture* texture = nullptr;
    if (video != nullptr) {
        vzTextureDesc desc;
        desc.format = kPixelA8R8G8B8;
        desc.kind = 0;
        desc.width = imageW;
        desc.height = imageH;
        desc.allocWidth = kDibSize;
        desc.allocHeight = h;
        desc.mipLevels = 1;
        texture = video->CreateTexture(desc);
        if (texture != nullptr) {
            texture->UpdateFromMemory(vzIntRect{0, 0, kDibSize, h}, 0, pixels.data(), kDibSize * 4, kPixelA8R8G8B8);
        }
    }
    if (texture == nullptr) {
        LogPrintLevel1("vzFont: no texture for the glyphs of %s", faceName);
    }
    for (Placed& pl : placed) {
        pl.glyph.texture = texture;
        // A character already in the map keeps its first glyph. Glyphs are entered even without a
        // texture, so a failed character is not rasterised again at each lookup.
        glyphs.emplace(pl.c, pl.glyph);
    }
    if (texture != nullptr) textures.push_back(texture);
}

// ---------------------------------------------------------------------------------------------

int32_t GlyphTextureHeight(float rowEnd) {
    // Halves while the half is still larger than rowEnd: 100 gives 128, but 128 gives 256, as the
    // comparison is strict. From 1024 on the full 2048 remains.
    int32_t h = kDibSize;
    while (static_cast<float>(h / 2) > rowEnd && h > 1) h /= 2;
    return h;
}

vzArray<char16_t> FontCharsFromSets(uint32_t flags) {
    vzArray<char16_t> list;
    const auto range = [&](char16_t a, char16_t b) {
        // Both ends are included. The upper end must stay below 0xFFFF, or the 16-bit counter
        // would wrap and the loop would not finish.
        for (char16_t c = a; c <= b; ++c) list.Append(c);
    };
    if (flags & FontCharsLower) range(u'a', u'z');
    if (flags & FontCharsUpper) range(u'A', u'Z');
    if (flags & FontCharsDigits) range(u'0', u'9');
    if (flags & FontCharsPunct) {
        // Together these four runs are the printable ASCII characters, space included, that are
        // neither letters nor digits.
        range(0x20, 0x2F);
        range(0x3A, 0x40);
        range(0x5B, 0x60);
        range(0x7B, 0x7E);
    }
    if (flags & FontCharsExtended) range(0x7F, 0x11F);
    return list;
}

vzFont* CreateFontFromSets(vzVideo* video, uint32_t flags, const vzString& faceName, int32_t size, bool bold,
                           float blur, float outline, const vzColour& colour1, const vzColour& colour2) {
    auto* font = new vzTrueTypeFont(video, faceName, size, bold);
    font->blur = blur;
    font->outline = outline;
    font->colour1 = colour1;
    font->colour2 = colour2;
    // Comes after the fields above, because the batch is drawn with their values. The caller owns
    // the font.
    font->AddChars(FontCharsFromSets(flags));
    return font;
}

vzFont* CreateFontWithChars(vzVideo* video, const vzString& chars, const vzString& faceName, int32_t size, bool bold,
                            float outline, const vzColour& colour1, const vzColour& colour2) {
    auto* font = new vzTrueTypeFont(video, faceName, size, bold);
    font->outline = outline;
    font->blur = 1.0f;
    font->colour1 = colour1;
    font->colour2 = colour2;
    vzArray<char16_t> list;
    for (char16_t c : chars) list.Append(c);
    // Called directly rather than through AddChars to leave out the margin: each rectangle is just
    // the character cell. The blur of 1 set above means one softening pass at full strength.
    font->Rasterise(list, false);
    return font;
}

// The result of the call is the number of fonts added, 0 on failure. A file has to be registered
// before a font with its face name is made, as GDI otherwise substitutes another face.
bool RegisterFontFile(const vzString& fileName) { return AddFontResourceW(fileName.c_str()) > 0; }

vzColour LerpColor(const vzColour& a, const vzColour& b, float t) {
    // Values outside the range give a or b itself, never a colour beyond them.
    t = std::clamp(t, 0.0f, 1.0f);
    return vzColour{a.r + t * (b.r - a.r), a.g + t * (b.g - a.g), a.b + t * (b.b - a.b), a.a + t * (b.a - a.a)};
}
