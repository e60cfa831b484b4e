// Fonts rasterised from the HUD font (DejaVu Sans) through the GDI layer, with their textures
// caught by a recording video driver.
#include "engine/ui/font.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "engine/ui/sprite_renderer.h"
#include "fake_video.h"
#include "platform/gdi/gdi.h"
#include "tests/support/demo_data.h"
#include "tests/support/temp_folder.h"

namespace {

// Fonts are built through a recording driver, and their glyph rectangles, measurements and texture
// bytes are compared with fixed expectations or with what GDI itself reports for the same face and
// size. The font file is registered once for the suite, which has to happen before a font is
// created, while each test gets its own 800 x 600 driver. Creating a font rasterises its
// characters and uploads them, and the tests then reach the stored bytes through the texture
// pointer in each glyph.
constexpr const char16_t* kFace = u"DejaVu Sans";

class FontTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The folder lives as long as the suite because the font is registered from a file inside
        // it.
        folder_ = new TempFolder;
        ASSERT_TRUE(testsupport::PutHudFont(*folder_));
        ASSERT_TRUE(RegisterFontFile(folder_->Wide("Fonts\\HUD Font.TTF")));
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }

    // The cast is valid because the fonts in these tests get their textures from the fake driver.
    // A character that is not cached makes at() throw, which fails the test.
    fakevideo::Texture* TextureOf(vzFont& font, char16_t c) {
        return static_cast<fakevideo::Texture*>(font.glyphs.at(c).texture);
    }

    // The GDI cell of one character in the font's face and size (regular weight).
    static SIZE Cell(char16_t c, int32_t size) {
        HDC dc = CreateCompatibleDC(nullptr);
        // A negative height asks GDI for the character height instead of the cell height. Points
        // become pixels at 96 per inch, so 12 points give 16 pixels.
        HFONT font = CreateFontW(-MulDiv(size, 96, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, kFace);
        SelectObject(dc, font);
        SIZE s{0, 0};
        GetTextExtentPoint32W(dc, &c, 1, &s);
        // The DC goes first, since a font must not be deleted while it is still selected into one.
        DeleteDC(dc);
        DeleteObject(font);
        return s;
    }

    static TempFolder* folder_;
    fakevideo::Video video{800, 600};
};

TempFolder* FontTest::folder_ = nullptr;

TEST_F(FontTest, CharacterSetsInOrder) {
    struct Case {
        uint32_t flags;
        int32_t count;
        char16_t first, last;
    };
    // Sets are joined in a fixed order, lower case, upper case, digits, punctuation, the rest: 26
    // + 26 + 10 + 33 + 161 = 256 for flags 31. Flags 6 skip the lower case and so run from 'A' to
    // '9'.
    const Case cases[] = {{1, 26, u'a', u'z'},      {2, 26, u'A', u'Z'},    {4, 10, u'0', u'9'}, {8, 33, u' ', u'~'},
                          {0x10, 161, 0x7F, 0x11F}, {31, 256, u'a', 0x11F}, {6, 36, u'A', u'9'}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        const vzArray<char16_t> list = FontCharsFromSets(c.flags);
        ASSERT_EQ(list.Count(), c.count) << c.flags;
        // An empty list has no first or last element to index.
        if (c.count == 0) continue;
        EXPECT_EQ(list[0], c.first);
        EXPECT_EQ(list[c.count - 1], c.last);
    }
    // Punctuation is four runs with the digits and letters cut out: 16 characters up to 0x2F, 7
    // from 0x3A, 6 from 0x5B and 4 from 0x7B. The runs therefore begin at indices 0, 16, 23 and
    // 29.
    const vzArray<char16_t> punct = FontCharsFromSets(8);
    EXPECT_EQ(punct[15], 0x2F);
    EXPECT_EQ(punct[16], 0x3A);
    EXPECT_EQ(punct[22], 0x40);
    EXPECT_EQ(punct[23], 0x5B);
    EXPECT_EQ(punct[29], 0x7B);
}

TEST_F(FontTest, DefaultFontCachesAllSetsInOneTextureAndAddsMissesWithAMargin) {
    std::unique_ptr<vzFont> font(
        CreateFontFromSets(&video, 31, kFace, 12, true, 0.25f, 2.0f, ColorTable[0], ColorTable[4]));
    EXPECT_EQ(font->glyphs.size(), 256u);
    ASSERT_EQ(font->textures.size(), 1u);
    EXPECT_EQ(font->blur, 0.0f);  // consumed by the first batch
    EXPECT_EQ(font->marginX, 2.0f);
    EXPECT_EQ(font->marginY, 2.0f);
    auto* t = TextureOf(*font, u'a');
    EXPECT_EQ(t->desc.format, 0);
    EXPECT_EQ(t->desc.allocWidth, 2048);
    EXPECT_EQ(t->desc.mipLevels, 1);
    EXPECT_EQ(t->updatePitch, 2048 * 4);
    EXPECT_EQ(t->rect, (vzIntRect{0, 0, 2048, t->desc.allocHeight}));
    EXPECT_GT(t->desc.width, 100);  // the largest lit x

    // A character outside the sets: a texture of its own, a glyph with the margin.
    float rect[4];
    float advance = 0;
    vzTexture* texture = nullptr;
    // 0x20AC lies beyond 0x11F, the last character of the sets, so this call has to rasterise it
    // on demand.
    font->GetGlyph(0x20AC, rect, advance, texture);
    ASSERT_EQ(font->textures.size(), 2u);
    EXPECT_EQ(texture, font->textures[1]);
    EXPECT_EQ(rect[0], 0.0f);  // pen at (outline, outline) minus the margin
    EXPECT_EQ(rect[1], 0.0f);
    EXPECT_GT(advance, 0.0f);
    // The rectangle is wider than the advance by the margin of 2 on both sides.
    EXPECT_EQ(rect[2] - rect[0], advance + 4.0f);
    font->GetGlyph(0x20AC, rect, advance, texture);
    EXPECT_EQ(font->textures.size(), 2u);  // cached now
}

TEST_F(FontTest, OutlineMarginsAndMeasuring) {
    std::unique_ptr<vzFont> font(
        CreateFontFromSets(&video, 31, kFace, 16, false, 0, 2.0f, ColorTable[0], ColorTable[7]));
    // Every rectangle is the GDI cell plus 2 on each side.
    for (char16_t c : {u'A', u'W', u'i', u'^', u'0', char16_t{0xE9}}) {
        // GDI is asked directly, so the expected sizes follow the installed face instead of being
        // fixed numbers.
        const SIZE cell = Cell(c, 16);
        const vzGlyph& g = font->glyphs.at(c);
        EXPECT_EQ(g.advance, static_cast<float>(cell.cx)) << static_cast<int>(c);
        EXPECT_EQ(g.right - g.left, static_cast<float>(cell.cx + 4));
        EXPECT_EQ(g.bottom - g.top, static_cast<float>(cell.cy + 4));
    }
    // Consecutive glyphs: the next rectangle starts 4 after the previous one ends.
    EXPECT_EQ(font->glyphs.at(u'b').left, font->glyphs.at(u'a').right + 4.0f);

    const float a = font->GetAdvance(u'A');
    const float caret = font->GetAdvance(u'^');
    struct Case {
        const char16_t* text;
        float width;
    };
    // The width is the sum of the advances less 2, which leaves -2 for no visible text. A caret
    // with a digit adds nothing, a caret pair counts as one caret, and a lone caret at the end
    // counts as itself.
    const Case cases[] = {{u"", -2},
                          {u"A", a - 2},
                          {u"^1A", a - 2},
                          {u"^^", caret - 2},
                          {u"A^", a + caret - 2},
                          {u"^9", -2},
                          {u"^1A^7A^^", 2 * a + caret - 2}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(font->MeasureText(c.text), c.width) << NarrowFromWide(c.text);
    // The arguments are start and count: two characters from index 1 give two advances.
    EXPECT_FLOAT_EQ(font->MeasureRange(u"AAAA", 1, 2), 2 * a - 2);
    EXPECT_FLOAT_EQ(font->MeasureRange(u"AA", 1, 100), a - 2);  // cut to the string

    // The index of the character that crosses the width.
    EXPECT_EQ(font->CharsInWidth(u"AAAA", 2.5f * a - 2, 0, 4), 2);
    EXPECT_EQ(font->CharsInWidth(u"AAAA", 2.0f * a - 2, 0, 4), 1);  // used up exactly: that one
    EXPECT_EQ(font->CharsInWidth(u"AAAA", 10 * a, 0, 4), 4);
    // The result is an index into the whole string, not a count: a range that fits completely
    // gives its end, 1 + 2 = 3.
    EXPECT_EQ(font->CharsInWidth(u"AAAA", 10 * a, 1, 2), 3);
    // The escape takes up indices 0 and 1 but no width, so the second letter, which crosses 1.5a -
    // 2, is index 3.
    EXPECT_EQ(font->CharsInWidth(u"^1AAA", 1.5f * a - 2, 0, 5), 3);

    // The outline: colour 2 (blue) around the glyphs, the body shaded towards colour 1.
    auto* t = TextureOf(*font, u'A');
    bool outlinePixel = false, bodyPixel = false;
    for (int32_t y = 0; y < t->desc.allocHeight; ++y) {
        for (int32_t x = 0; x < 2048; ++x) {
            const uint8_t* p = t->Pixel(x, y);
            if (p[3] == 0) continue;
            // Bytes are ordered blue, green, red, alpha, so 255, 0, 0 is pure blue; alpha below
            // 255 picks a partly covered outline pixel.
            if (p[0] == 255 && p[1] == 0 && p[2] == 0 && p[3] < 255) outlinePixel = true;
            if (p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255) bodyPixel = true;
        }
    }
    EXPECT_TRUE(outlinePixel);
    EXPECT_TRUE(bodyPixel);
}

TEST_F(FontTest, PlainFontCarriesTheGdiCoverageAsAlpha) {
    const vzColour colour{1.0f, 0.5f, 0.25f, 1.0f};
    std::unique_ptr<vzFont> font(
        CreateFontFromSets(&video, FontCharsDigits, kFace, 20, false, 0, 0, colour, ColorTable[4]));
    EXPECT_EQ(font->marginX, 0.0f);
    // The same character drawn by GDI alone at the glyph's place.
    HDC dc = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    // The negative height makes the bitmap top-down, so row 0 is the top row, as in the texture. A
    // row is 64 pixels of 4 bytes.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 64, -64, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HFONT gdiFont = CreateFontW(-MulDiv(20, 96, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH, kFace);
    SelectObject(dc, dib);
    SelectObject(dc, gdiFont);
    // With white on black, each colour byte of an antialiased pixel equals its coverage, which can
    // be compared directly with the font's alpha.
    SetTextColor(dc, 0xFFFFFF);
    SetBkColor(dc, 0);
    const char16_t seven = u'7';
    ASSERT_TRUE(ExtTextOutW(dc, 0, 0, ETO_OPAQUE, nullptr, &seven, 1, nullptr));
    const vzGlyph& g = font->glyphs.at(u'7');
    auto* t = static_cast<fakevideo::Texture*>(g.texture);
    int lit = 0;
    // The texture height follows the character's pixel height, which can be less than the cell
    // height, so the rows are cut to those the texture holds.
    const int32_t rows = std::min(static_cast<int32_t>(g.bottom - g.top), t->desc.allocHeight);
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < static_cast<int32_t>(g.right - g.left); ++x) {
            const uint8_t coverage = static_cast<const uint8_t*>(bits)[(y * 64 + x) * 4];
            const uint8_t* p = t->Pixel(static_cast<int32_t>(g.left) + x, static_cast<int32_t>(g.top) + y);
            ASSERT_EQ(p[3], coverage) << x << "," << y;
            // Colour channels are truncated, not rounded: 0.25 * 255 = 63.75 gives 63 and 0.5 *
            // 255 = 127.5 gives 127. They hold even where the coverage is 0.
            EXPECT_EQ(p[0], 63);
            EXPECT_EQ(p[1], 127);
            EXPECT_EQ(p[2], 255);
            lit += coverage != 0;
        }
    }
    // Two blank images would also match, so a minimum of lit pixels is required.
    EXPECT_GT(lit, 20);
    DeleteDC(dc);
    DeleteObject(dib);
    DeleteObject(gdiFont);
}

TEST_F(FontTest, TextureHeightIsTheSmallestPowerOfTwoAboveTheLastRow) {
    struct Case {
        float rowEnd;
        int32_t height;
    };
    // The power of two must be strictly greater than the row end: 511.5 fits in 512, but 512 needs
    // 1024. The result stops at 2048, even for 5000.
    for (const Case& c : {Case{300, 512}, Case{511.5f, 512}, Case{512, 1024}, Case{1024, 2048}, Case{5000, 2048},
                          Case{0.5f, 1}, Case{20, 32}}) {
        EXPECT_EQ(GlyphTextureHeight(c.rowEnd), c.height) << c.rowEnd;
    }
    // One character, no margin, outline 0: the row ends at the pixel height (225 pt = 300 px,
    // 384 pt = 512 px).
    for (const Case& c : {Case{225, 512}, Case{384, 1024}}) {
        std::unique_ptr<vzFont> font(CreateFontWithChars(&video, u"I", kFace, static_cast<int32_t>(c.rowEnd), false, 0,
                                                         ColorTable[0], ColorTable[4]));
        ASSERT_EQ(font->textures.size(), 1u);
        EXPECT_EQ(TextureOf(*font, u'I')->desc.allocHeight, c.height);
        EXPECT_EQ(font->blur, 0.0f);
    }
    // A character given twice keeps its first entry.
    std::unique_ptr<vzFont> font(CreateFontWithChars(&video, u"WW", kFace, 30, false, 0, ColorTable[0], ColorTable[4]));
    EXPECT_EQ(font->glyphs.size(), 1u);
    // A second entry would have replaced the rectangle with one further right, so a left edge of 0
    // shows that the first was kept.
    EXPECT_EQ(font->glyphs.at(u'W').left, 0.0f);
    // The factor is clamped to 0..1: 2 gives the second colour and -1 the first.
    EXPECT_EQ(LerpColor(ColorTable[4], ColorTable[0], 2.0f), ColorTable[0]);
    EXPECT_EQ(LerpColor(ColorTable[4], ColorTable[0], -1.0f), ColorTable[4]);
    EXPECT_EQ(LerpColor(vzColour{0, 0, 0, 0}, vzColour{1, 2, 4, 8}, 0.5f), (vzColour{0.5f, 1, 2, 4}));
}

TEST_F(FontTest, RowsWrapAtTheDibWidth) {
    // 60 points: the 52 letters take more than one row of 2048 pixels.
    std::unique_ptr<vzFont> font(CreateFontFromSets(&video, FontCharsUpper | FontCharsLower, kFace, 60, false, 0, 0,
                                                    ColorTable[0], ColorTable[4]));
    const SIZE cell = Cell(u'A', 60);
    float maxRight = 0;
    std::vector<float> rowTops;
    for (char16_t c : FontCharsFromSets(FontCharsUpper | FontCharsLower)) {
        const vzGlyph& g = font->glyphs.at(c);
        maxRight = std::max(maxRight, g.right);
        // A change of top marks a new row. This works because the characters are visited in the
        // order in which they were laid out.
        if (rowTops.empty() || g.top != rowTops.back()) rowTops.push_back(g.top);
    }
    ASSERT_GE(rowTops.size(), 2u);
    EXPECT_LE(maxRight + 2, 2048.0f);
    // Rows are one cell height plus 4 apart, although this font has no outline.
    for (size_t i = 1; i < rowTops.size(); ++i) EXPECT_EQ(rowTops[i] - rowTops[i - 1], static_cast<float>(cell.cy + 4));
    // The last row is counted to the pixel height, 60 * 96 / 72 = 80, below its top and not to the
    // bottom of the cell.
    EXPECT_EQ(TextureOf(*font, u'z')->desc.allocHeight, GlyphTextureHeight(rowTops.back() + MulDiv(60, 96, 72)));
}

}  // namespace
