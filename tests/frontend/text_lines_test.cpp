// Lines of text that the screens place at fixed offsets, measured through the real font made from
// the demo data's HUD font: each font's line (its cell) fits the offset its lines are drawn at,
// so no line reaches into the next.
#include <gtest/gtest.h>

#include <memory>

#include "engine/ui/font.h"

namespace {

TEST(DemoFontLines, EveryLineFitsTheOffsetItsScreenGivesIt) {
    ASSERT_TRUE(RegisterFontFile(vzString(WideFromUtf8(QZ_DEMO_DATA "/Fonts/HUD Font.TTF"))));
    const struct {
        const char* where;
        int32_t size;
        bool bold;
        float blur, outline;
        float step;
    } cases[] = {
        // The select menu's statistics and its mission and cash lines: the game's 15-point font.
        {"select menu", 15, true, 1.0f, 3.0f, 15.0f},
        // The race's standings and results rows: the 9-point HUD font.
        {"race rows", 9, false, 0.0f, 2.0f, 10.0f},
    };
    const vzString text = u"0-100 km/h Top speed Weight Fuel Damage Mission Cash Won Lost 1. AI 3 +0:01.25 gjpqy ÄÉ";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        std::unique_ptr<vzFont> font(CreateFontFromSets(nullptr, 31, u"DejaVu Sans", c.size, c.bold, c.blur, c.outline,
                                                        vzColour{1, 1, 1, 1}, vzColour{0, 0, 0, 1}));
        ASSERT_NE(font, nullptr);
        float tallest = 0.0f;
        for (char16_t ch : text) {
            const auto glyph = font->glyphs.find(ch);
            ASSERT_NE(glyph, font->glyphs.end()) << static_cast<int>(ch);
            // A glyph's rectangle is its cell with the outline around it.
            tallest = std::max(tallest, glyph->second.bottom - glyph->second.top - 2.0f * c.outline);
        }
        EXPECT_GT(tallest, c.step * 0.6f);  // still a readable size
        EXPECT_LE(tallest, c.step);
    }
}

}  // namespace
