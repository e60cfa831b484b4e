// Fonts, text extents and text output through FreeType.
#include <climits>
#include <cmath>

#include "platform/gdi/gdi_internal.h"

#include <freetype/ftoutln.h>
#include <freetype/ftsynth.h>
#include <freetype/tttables.h>

namespace gdi {
namespace {

constexpr int kMaxPixelHeight = 4096;  // larger fonts are refused
constexpr int kDefaultEm = 16;  // height 0: 12 points at 96 dots per inch
constexpr FT_Pos kMaxGlyphSide = 8192;  // glyphs larger than this (pixels) are not drawn
constexpr int64_t kMaxAdvance = 1 << 20;

int RoundToInt(double value) { return static_cast<int>(std::floor(value + 0.5)); }

// The ascent and descent that make a Windows cell, in font units: the OS/2 table's Windows
// metrics, or the horizontal header's when there are none.
void CellMetrics(FT_Face face, long* ascent, long* descent) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFFu && (os2->usWinAscent || os2->usWinDescent)) {
        *ascent = os2->usWinAscent;
        *descent = os2->usWinDescent;
    } else {
        *ascent = face->ascender;
        *descent = -face->descender;
    }
    if (*ascent < 0) *ascent = 0;
    if (*descent < 0) *descent = 0;
}

// The next character of UTF-16 text; a lone surrogate stands for itself (and finds no glyph).
uint32_t NextCharacter(const char16_t* text, size_t count, size_t* at) {
    uint32_t code = text[*at];
    ++*at;
    if (code >= 0xD800 && code <= 0xDBFF && *at < count && text[*at] >= 0xDC00 && text[*at] <= 0xDFFF) {
        code = 0x10000 + ((code - 0xD800) << 10) + (text[*at] - 0xDC00);
        ++*at;
    }
    return code;
}

// Loads a character's glyph into the face's slot, hinted and from its outline, emboldened when
// the font asks for it; a character the face lacks gets the missing glyph (index 0). Returns
// the advance in whole pixels, or -1 when not even the missing glyph loads.
int64_t LoadGlyph(const FontRecord& font, uint32_t code) {
    FT_Face face = font.face;
    const FT_Int32 flags = FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL;
    FT_UInt index = FT_Get_Char_Index(face, code);
    if (FT_Load_Glyph(face, index, flags) != 0) {
        if (index == 0 || FT_Load_Glyph(face, 0, flags) != 0) return -1;
    }
    if (font.emboldened) FT_GlyphSlot_Embolden(face->glyph);
    const int64_t advance = (static_cast<int64_t>(face->glyph->advance.x) + 32) / 64;
    return advance < 0 ? 0 : (advance > kMaxAdvance ? kMaxAdvance : advance);
}

// Renders the loaded glyph and blends its coverage in `color` with its origin at (x, baseline).
void DrawLoadedGlyph(FT_Face face, const BitmapRecord& target, int64_t x, int64_t baseline, COLORREF color) {
    FT_GlyphSlot slot = face->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        FT_BBox box{};
        FT_Outline_Get_CBox(&slot->outline, &box);
        if ((box.xMax - box.xMin) / 64 > kMaxGlyphSide || (box.yMax - box.yMin) / 64 > kMaxGlyphSide) return;
    }
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.pitch < static_cast<int>(bitmap.width) || !bitmap.buffer)
        return;
    const int maxValue = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 255;
    const int red = color & 0xFF, green = (color >> 8) & 0xFF, blue = (color >> 16) & 0xFF;
    const int64_t left = x + slot->bitmap_left;
    const int64_t top = baseline - slot->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        const int64_t y = top + row;
        if (y < 0 || y >= target.height) continue;
        uint8_t* line = target.Row(static_cast<int>(y));
        const uint8_t* source = bitmap.buffer + static_cast<size_t>(row) * static_cast<size_t>(bitmap.pitch);
        for (unsigned column = 0; column < bitmap.width; ++column) {
            const int64_t px = left + column;
            if (px < 0 || px >= target.width) continue;
            int a = source[column];
            if (a == 0) continue;
            if (maxValue != 255) a = a * 255 / maxValue;
            if (a > 255) a = 255;
            uint8_t* pixel = line + px * 4;
            pixel[0] = static_cast<uint8_t>((pixel[0] * (255 - a) + blue * a + 127) / 255);
            pixel[1] = static_cast<uint8_t>((pixel[1] * (255 - a) + green * a + 127) / 255);
            pixel[2] = static_cast<uint8_t>((pixel[2] * (255 - a) + red * a + 127) / 255);
        }
    }
}

void FillBox(const BitmapRecord& target, int64_t x0, int64_t y0, int64_t x1, int64_t y1, COLORREF color) {
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    x1 = x1 > target.width ? target.width : x1;
    y1 = y1 > target.height ? target.height : y1;
    for (int64_t y = y0; y < y1; ++y) {
        uint8_t* line = target.Row(static_cast<int>(y));
        for (int64_t x = x0; x < x1; ++x) {
            uint8_t* pixel = line + x * 4;
            pixel[0] = static_cast<uint8_t>(color >> 16);
            pixel[1] = static_cast<uint8_t>(color >> 8);
            pixel[2] = static_cast<uint8_t>(color);
            pixel[3] = 0;
        }
    }
}

// The font selected into a live context when it can draw text, else null.
FontRecord* TextFont(HDC dc) {
    GdiDeviceContext* context = LiveContext(dc);
    if (!context || !context->font || !context->font->face) return nullptr;
    return context->font;
}

}  // namespace
}  // namespace gdi

using namespace gdi;

HFONT CreateFontW(int height, int /*width*/, int /*escapement*/, int /*orientation*/, int weight, DWORD italic,
                  DWORD /*underline*/, DWORD /*strikeOut*/, DWORD /*charSet*/, DWORD /*outPrecision*/,
                  DWORD /*clipPrecision*/, DWORD /*quality*/, DWORD /*pitchAndFamily*/, LPCWSTR faceName) {
    if (height < -kMaxPixelHeight || height > kMaxPixelHeight) return nullptr;
    const bool bold = weight >= 600;
    std::lock_guard<std::mutex> hold(Lock());
    FaceChoice choice;
    if (!Library() || !ChooseFace(faceName, bold, italic != 0, &choice)) return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(Library(), choice.fileBytes->data(), static_cast<FT_Long>(choice.fileBytes->size()),
                           choice.index, &face) != 0)
        return nullptr;
    long ascent = 0, descent = 0;
    CellMetrics(face, &ascent, &descent);
    const double unitsPerEm = face->units_per_EM > 0 ? face->units_per_EM : 1;
    int em = kDefaultEm;
    if (height < 0)
        em = -height;
    else if (height > 0)
        em = ascent + descent > 0 ? RoundToInt(height * unitsPerEm / double(ascent + descent)) : height;
    if (em < 1) em = 1;
    if (em > kMaxPixelHeight) em = kMaxPixelHeight;
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em)) != 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    auto* font = new FontRecord;
    font->fileBytes = choice.fileBytes;
    font->face = face;
    font->emboldened = bold && !choice.bold;
    font->ascent = RoundToInt(ascent * em / unitsPerEm);
    font->descent = RoundToInt(descent * em / unitsPerEm);
    if (font->ascent + font->descent < 1) font->ascent = em;
    AddLiveObject(font);
    return font;
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size) {
    if (!size || count < 0 || (count > 0 && !text)) return FALSE;
    std::lock_guard<std::mutex> hold(Lock());
    FontRecord* font = TextFont(dc);
    if (!font) return FALSE;
    int64_t width = 0;
    for (size_t at = 0; at < static_cast<size_t>(count);) {
        const int64_t advance = LoadGlyph(*font, NextCharacter(text, static_cast<size_t>(count), &at));
        if (advance > 0) width += advance;
    }
    size->cx = static_cast<LONG>(width > INT_MAX ? INT_MAX : width);
    size->cy = font->CellHeight();
    return TRUE;
}

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const int* dx) {
    if ((options & ~ETO_OPAQUE) != 0 || rect || (count > 0 && !text)) return FALSE;
    std::lock_guard<std::mutex> hold(Lock());
    FontRecord* font = TextFont(dc);
    if (!font) return FALSE;
    const GdiDeviceContext& context = *dc;
    const BitmapRecord& target = *context.bitmap;

    // The origin of each character's cell.
    struct Placed {
        uint32_t code;
        int64_t x;
    };
    std::vector<Placed> placed;
    int64_t pen = x;
    for (size_t at = 0; at < count;) {
        const size_t first = at;
        const uint32_t code = NextCharacter(text, count, &at);
        placed.push_back({code, pen});
        int64_t advance = 0;
        if (dx) {
            for (size_t k = first; k < at; ++k) advance += dx[k];
        } else {
            advance = LoadGlyph(*font, code);
            if (advance < 0) advance = 0;
        }
        pen += advance;
    }

    // The background of the cells, then the glyphs over it.
    FillBox(target, pen < x ? pen : x, y, pen < x ? x : pen, int64_t{y} + font->CellHeight(), context.bkColor);
    const int64_t baseline = int64_t{y} + font->ascent;
    for (const Placed& p : placed)
        if (LoadGlyph(*font, p.code) >= 0) DrawLoadedGlyph(font->face, target, p.x, baseline, context.textColor);
    return TRUE;
}
