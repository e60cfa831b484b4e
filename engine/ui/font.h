// Fonts and the glyph cache. A font draws its characters from textures it makes itself: characters
// are rasterised in batches through the GDI layer into one process-wide 2048 x 2048 DIB section,
// optionally softened and outlined, copied into a new texture of the video driver and recorded
// (texture, texel rectangle including the margin, advance). A character asked for and not cached
// yet is rasterised on the spot into a texture of its own. The font also measures text with the
// sprite renderer's caret escapes (^0..^7 colours, ^^ a caret, ^x hidden).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/string.h"

class vzTexture;
class vzVideo;

// Character-set flags of CreateFontFromSets (appended in this order).
enum : uint32_t {
    FontCharsLower = 1,  // a..z
    FontCharsUpper = 2,  // A..Z
    FontCharsDigits = 4,  // 0..9
    FontCharsPunct = 8,  // space and the 32 ASCII punctuation characters
    FontCharsExtended = 0x10,  // 0x7F..0x11F
    FontCharsAll = 0x1F,
};

// One cache entry: the texture (not owned), the rectangle in its texels (margin included) and the
// advance in pixels.
struct vzGlyph {
    vzTexture* texture = nullptr;
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float advance = 0.0f;
};

class vzFont {
public:
    vzFont() = default;
    // Deletes every texture of the list.
    virtual ~vzFont();
    vzFont(const vzFont&) = delete;
    vzFont& operator=(const vzFont&) = delete;

    // Rasterises the characters and adds them to the cache (a character already cached keeps its
    // entry).
    virtual void AddChars(const vzArray<char16_t>& chars) = 0;

    // The glyph of a character, rasterising it when it is not cached yet: rectangle (left, top,
    // right, bottom, texels), advance and texture. Zeros and null when it cannot be made.
    void GetGlyph(char16_t c, float rect[4], float& advance, vzTexture*& texture);
    float GetAdvance(char16_t c);
    // Width of the characters [start, start + count) (clipped to the string): minus the
    // margin, plus the advance of every character that draws a glyph under the caret escapes.
    float MeasureRange(const vzString& text, int32_t start, int32_t count);
    float MeasureText(const vzString& text);
    // Index of the first character of the range whose advance uses up the width (plus the
    // margin); start + count when the whole range fits.
    int32_t CharsInWidth(const vzString& text, float width, int32_t start, int32_t count);

    std::map<char16_t, vzGlyph> glyphs;
    vzString faceName;
    int32_t size = 0;
    uint8_t bold = 0;
    float marginX = 0.0f;
    float marginY = 0.0f;
    std::vector<vzTexture*> textures;
    float blur = 0.0f;
    float outline = 0.0f;
    vzColour colour1;
    vzColour colour2;

protected:
    // The glyph, rasterising on a miss; null when even that gives nothing.
    const vzGlyph* Find(char16_t c);
};

class vzTrueTypeFont : public vzFont {
public:
    // Blur 0, outline 0, colour 1 white, colour 2 black. Textures are made through `video`.
    vzTrueTypeFont(vzVideo* video, const vzString& faceName, int32_t size, bool bold);

    // Rasterises with a margin of the outline's width around every glyph.
    void AddChars(const vzArray<char16_t>& chars) override;
    // One batch into one texture; `margin` off leaves no room around the glyphs.
    void Rasterise(const vzArray<char16_t>& chars, bool margin);

    vzVideo* video = nullptr;
};

// The character list of a combination of FontChars flags.
vzArray<char16_t> FontCharsFromSets(uint32_t flags);

// A TrueType font holding the character sets of `flags`.
vzFont* CreateFontFromSets(vzVideo* video, uint32_t flags, const vzString& faceName, int32_t size, bool bold,
                           float blur, float outline, const vzColour& colour1, const vzColour& colour2);
// A TrueType font holding exactly these characters, blurred once, without a margin.
vzFont* CreateFontWithChars(vzVideo* video, const vzString& chars, const vzString& faceName, int32_t size, bool bold,
                            float outline, const vzColour& colour1, const vzColour& colour2);
// Registers a font file for this process; true when the system took it.
bool RegisterFontFile(const vzString& fileName);

// a + t (b - a) per component, t clamped to 0..1.
vzColour LerpColor(const vzColour& a, const vzColour& b, float t);

// The texture height of a batch whose last row reaches `rowEnd` (pen y + outline + pixel height):
// the smallest power of two above it, at most 2048.
int32_t GlyphTextureHeight(float rowEnd);
