// The 2D layer's quad maths, batching and text escapes over a recording video driver.
#include "engine/ui/sprite_renderer.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/ui/font.h"
#include "fake_video.h"

namespace {

// A font whose glyph for character c is texels (c, 0, c + 8, 12) of one texture, advance 10.
class GridFont : public vzFont {
public:
    // The margin of 1 comes off the start position, so text asked for at (100, 50) has its first
    // corner at (99, 49); the expected pen positions in the text test rest on this.
    explicit GridFont(vzTexture* t) : texture(t) { marginX = marginY = 1.0f; }
    // Glyphs are made only for the characters handed in. emplace keeps an entry that is already
    // there, so a repeated character changes nothing.
    void AddChars(const vzArray<char16_t>& chars) override {
        for (char16_t c : chars) {
            // The character code doubles as the texel column, which lets a test tell from u alone
            // which glyph was drawn: 'a' is 97, so its u is 97.5 / 64. That is past the 64-texel
            // texture, but the tests only compare the numbers.
            const float x = static_cast<float>(c);
            glyphs.emplace(c, vzGlyph{texture, x, 0.0f, x + 8.0f, 12.0f, 10.0f});
        }
    }
    // Not owned: the fixture holds the texture and has to outlive the font.
    vzTexture* texture;
};

// Each test calls Make first, with the screen size its numbers are worked out for; until then the
// three pointers are null. Draws go through the renderer into the video's list of records, which
// the tests read back.
class SpriteRendererTest : public ::testing::Test {
protected:
    void Make(int32_t w, int32_t h) {
        video = std::make_unique<fakevideo::Video>(w, h);
        renderer = std::make_unique<vzSpriteRenderer>(video.get());
        vzTextureDesc desc;
        // Logical and allocated size are both 64, so one texel is 1/64 in u and v.
        desc.width = desc.height = desc.allocWidth = desc.allocHeight = 64;
        texture.reset(video->CreateTexture(desc));
    }
    // The renderer and the texture were made from the video and go before it. A test may have
    // reset the renderer already; a second reset does nothing.
    void TearDown() override {
        renderer.reset();
        texture.reset();
    }
    // Needs at least one recorded draw. The reference points into a vector, so read it before the
    // next draw call or clear.
    const fakevideo::DrawRecord& Last() { return video->draws.back(); }

    // Declared first, so destroyed last, after the objects made from it.
    std::unique_ptr<fakevideo::Video> video;
    std::unique_ptr<vzSpriteRenderer> renderer;
    std::unique_ptr<vzTexture> texture;
};

TEST_F(SpriteRendererTest, ConstructionMakesRingsDeclarationShadersAndWhiteTexture) {
    Make(1024, 768);
    // Position, colour and texture coordinates start at bytes 0, 8 and 12 and take 8 + 4 + 8 = 20
    // bytes, the same offsets as in the declaration below.
    EXPECT_EQ(video->vb->stride, 20);
    EXPECT_EQ(video->vb->count, 65536);
    EXPECT_EQ(video->ib->count, 65536);
    auto* d = dynamic_cast<fakevideo::Declaration*>(renderer->declaration);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->elements,
              (std::vector<vzVertexElement>{{0, 0, 1, 0, 0, 0}, {0, 8, 4, 0, 10, 0}, {0, 12, 1, 0, 5, 0}}));
    ASSERT_NE(SpriteShaderSolid, nullptr);
    EXPECT_EQ(static_cast<fakevideo::Shader*>(SpriteShaderSolid)->name, u"vzSprite_Solid.VZS");
    EXPECT_EQ(static_cast<fakevideo::Shader*>(SpriteShaderAlpha)->name, u"vzSprite_Alpha.VZS");
    EXPECT_EQ(static_cast<fakevideo::Shader*>(SpriteShaderAdd)->name, u"vzSprite_Add.VZS");
    // The shaders are globals whose parent is the first renderer. The second one below is built
    // and destroyed within its block without changing them; resetting the first sets the pointer
    // back to null.
    EXPECT_EQ(SpriteShaderAlpha->parent, renderer.get());
    // A second renderer keeps the loaded shaders.
    vzShader* alpha = SpriteShaderAlpha;
    { vzSpriteRenderer second(video.get()); }
    EXPECT_EQ(SpriteShaderAlpha, alpha);
    auto* white = static_cast<fakevideo::Texture*>(renderer->whiteTexture);
    EXPECT_EQ(white->desc.format, 2);
    EXPECT_EQ(white->desc.allocWidth, 1);
    // One pixel of three bytes makes a row of 3 bytes.
    EXPECT_EQ(white->updatePitch, 3);
    EXPECT_EQ(white->data, (std::vector<uint8_t>{255, 255, 255}));
    renderer.reset();
    EXPECT_EQ(SpriteShaderAlpha, nullptr);
}

TEST_F(SpriteRendererTest, SpriteQuadInVirtualScreenAndHalfTexelRule) {
    Make(1024, 768);
    renderer->SetVirtualSize(800, 600);
    // On the 800 x 600 virtual screen x maps to x / 400 - 1 and y to 1 - y / 300, so (400, 300)
    // becomes (0, 0), whatever the real 1024 x 768 size is.
    renderer->DrawSpriteAt(texture.get(), vzRect{0, 0, 64, 64}, vzVec2{400, 300}, vzColour{1, 0.5f, 0.25f, 0.75f},
                           SpriteShaderAlpha);
    ASSERT_EQ(video->draws.size(), 1u);
    const auto& d = Last();
    EXPECT_EQ(d.firstIndex, 0);
    EXPECT_EQ(d.indexCount, 6);
    EXPECT_EQ(d.vertexCount, 4);
    EXPECT_EQ(d.type, 4);
    EXPECT_EQ(d.shader, SpriteShaderAlpha);
    EXPECT_EQ(d.texture, texture.get());
    // The world matrix is the identity: the vertices already carry final screen coordinates from
    // -1 to 1.
    EXPECT_EQ(d.world, (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    // Corners run top-left, bottom-left, bottom-right, top-right; the two triangles share the
    // diagonal from 0 to 2.
    EXPECT_EQ(d.indices, (std::vector<uint16_t>{0, 2, 1, 0, 3, 2}));
    // Top-left at the centre; 64 virtual units are 64 / 400 of the half width.
    const float xs[4] = {0, 0, 64.0f / 400, 64.0f / 400};
    // Screen y grows downwards but the result grows upwards, hence the minus: the bottom edge is 1
    // - 364 / 300 = -64 / 300.
    const float ys[4] = {0, -64.0f / 300, -64.0f / 300, 0};
    // Both edges move by half a texel, so the quad still spans 64 texels and its right edge lies
    // slightly past 1.
    const float us[4] = {0.5f / 64, 0.5f / 64, 64.5f / 64, 64.5f / 64};
    const float vs[4] = {0.5f / 64, 64.5f / 64, 64.5f / 64, 0.5f / 64};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(d.vertices[i].x, xs[i]) << i;
        EXPECT_FLOAT_EQ(d.vertices[i].y, ys[i]) << i;
        EXPECT_FLOAT_EQ(d.vertices[i].u, us[i]) << i;
        EXPECT_FLOAT_EQ(d.vertices[i].v, vs[i]) << i;
        // Packed as alpha, red, green, blue with fractions cut off: 0.75 * 255 = 191.25 gives BF,
        // 0.5 gives 127 or 7F, and 0.25 gives 63 or 3F.
        EXPECT_EQ(d.vertices[i].colour, 0xBFFF7F3Fu);
    }
    // Screen flag 0x20 adds the virtual width: x 0 lands on the right edge.
    renderer->DrawSprite(texture.get(), vzRect{0, 0, 64, 64}, AlignTop | AlignLeft, vzVec2{0, 0}, AlignRight,
                         ColorTable[0], SpriteShaderAlpha);
    EXPECT_FLOAT_EQ(Last().vertices[0].x, 1.0f);
    // Sprite and screen centring: the quad's centre on the screen's centre.
    renderer->DrawSprite(texture.get(), vzRect{0, 0, 64, 64}, AlignVCenter | AlignHCenter, vzVec2{0, 0},
                         AlignVCenter | AlignHCenter | AlignBottom | AlignRight, ColorTable[0], SpriteShaderAlpha);
    // Opposite corners of a centred quad cancel out: x runs from -32 / 400 to 32 / 400. The screen
    // flags also hold bottom and right, so centring wins over them. A fixed tolerance is used
    // because a relative one is too strict around zero.
    EXPECT_NEAR(Last().vertices[0].x + Last().vertices[2].x, 0.0f, 1e-6f);
    EXPECT_NEAR(Last().vertices[0].y + Last().vertices[2].y, 0.0f, 1e-6f);
    // Virtual screen off: viewport pixels.
    renderer->ResetScale();
    // Half the viewport is now 512 x 384, so x 512 gives 0, x 1024 gives 1 and y 768 gives -1.
    // Stretching leaves the texture coordinates to the source rectangle: 32 texels end at 32.5 /
    // 64.
    renderer->DrawSpriteStretched(texture.get(), vzRect{0, 0, 32, 32}, vzRect{512, 384, 1024, 768}, ColorTable[5],
                                  SpriteShaderSolid);
    EXPECT_FLOAT_EQ(Last().vertices[0].x, 0.0f);
    EXPECT_FLOAT_EQ(Last().vertices[2].x, 1.0f);
    EXPECT_FLOAT_EQ(Last().vertices[2].y, -1.0f);
    EXPECT_FLOAT_EQ(Last().vertices[2].u, 32.5f / 64);
    EXPECT_EQ(Last().vertices[0].colour, 0xFFFF0000u);
}

TEST_F(SpriteRendererTest, ColoursPackTruncatedAndWrap) {
    struct Case {
        vzColour c;
        uint32_t packed;
    };
    // Each channel is multiplied by 255, truncated and masked, with no clamping. 0.999 gives 254
    // (FE), 0.0039 gives 0.99 and so 0; 510 is 0x1FE and keeps FE, and -255 keeps 01.
    const Case cases[] = {{{1, 1, 1, 1}, 0xFFFFFFFFu},
                          {{0.999f, 0.5f, 0.0039f, 0}, 0x00FE7F00u},
                          {{2.0f, 0, 0, 1}, 0xFFFE0000u},  // 510: low 8 bits
                          {{-1.0f, 0, 0, 1}, 0xFF010000u}};  // -255
    for (const Case& c : cases) EXPECT_EQ(PackSpriteColour(c.c), c.packed);
    // Channels multiply one by one and factors above 1 count in full: 0.25 * 4 = 1.
    EXPECT_EQ(MultiplyColor(vzColour{0.5f, 1, 0.25f, 1}, vzColour{0.5f, 0.5f, 4, 0}), (vzColour{0.25f, 0.5f, 1, 0}));
}

// Drawing calls that name no shader (the HUD's texts and bars) draw with the alpha-blended one: the
// device would draw nothing without a shader.
TEST_F(SpriteRendererTest, NoShaderDrawsWithTheDefaultShader) {
    Make(800, 600);
    // With a null alpha shader the first check below would compare null with null and pass.
    ASSERT_NE(SpriteShaderAlpha, nullptr);
    renderer->DrawRect(vzRect{0, 0, 800, 100}, ColorTable[1], nullptr);
    EXPECT_EQ(Last().shader, SpriteShaderAlpha);
    renderer->DrawRect(vzRect{0, 0, 800, 100}, ColorTable[1], SpriteShaderSolid);
    EXPECT_EQ(Last().shader, SpriteShaderSolid);
}

TEST_F(SpriteRendererTest, SolidRotatedAndViewport) {
    Make(800, 600);
    // The right and bottom flags add the screen size, so the rectangle becomes (700, 550) to (800,
    // 600), flush with the corner.
    renderer->DrawRectAligned(vzRect{-100, -50, 0, 0}, AlignBottom | AlignRight, ColorTable[8], SpriteShaderSolid);
    EXPECT_EQ(Last().texture, renderer->whiteTexture);
    EXPECT_FLOAT_EQ(Last().vertices[0].x, 700.0f / 400 - 1);
    EXPECT_FLOAT_EQ(Last().vertices[2].y, -1.0f);
    EXPECT_EQ(Last().vertices[0].colour, 0xFFFFFF00u);

    // A quarter turn: (ox, oy) -> (-oy, ox) with m = (0, 1, -1, 0).
    vzTextureDesc desc;
    // The picture is smaller than its 32 x 32 allocation, which tells the two sizes apart: texture
    // coordinates divide by the allocated one, so the right edge is 20.5 / 32.
    desc.width = 20;
    desc.height = 10;
    desc.allocWidth = desc.allocHeight = 32;
    std::unique_ptr<vzTexture> t(video->CreateTexture(desc));
    const float m[4] = {0, 1, -1, 0};
    // The given point is where the sprite's centre goes, even with the top and left flags. The
    // rotated offset puts the first corner at (405, 290).
    renderer->DrawSpriteRotated(t.get(), vzRect{0, 0, 20, 10}, AlignTop | AlignLeft, vzVec2{400, 300}, m, 0,
                                ColorTable[0], SpriteShaderAlpha);
    // Top-left offset (-10, -5) becomes (5, -10).
    EXPECT_FLOAT_EQ(Last().vertices[0].x, 405.0f / 400 - 1);
    EXPECT_FLOAT_EQ(Last().vertices[0].y, 1 - 290.0f / 300);
    EXPECT_FLOAT_EQ(Last().vertices[3].u, 20.5f / 32);

    renderer->SetVirtualSize(400, 300);
    // A 400 x 300 virtual screen on 800 x 600 pixels doubles every value of the rectangle; after
    // ResetScale it passes through unchanged.
    renderer->SetViewport(nullptr, vzRect{10, 20, 200, 150}, 0, 1);
    EXPECT_EQ(video->viewport, (vzRect{20, 40, 400, 300}));
    renderer->ResetScale();
    renderer->SetViewport(nullptr, vzRect{10, 20, 200, 150}, 0, 1);
    EXPECT_EQ(video->viewport, (vzRect{10, 20, 200, 150}));
}

TEST_F(SpriteRendererTest, RingsAppendAndRestartWhenTheBatchReachesTheEnd) {
    Make(800, 600);
    renderer->DrawSpriteAt(texture.get(), vzRect{0, 0, 8, 8}, vzVec2{}, ColorTable[0], SpriteShaderAlpha);
    renderer->DrawSpriteAt(texture.get(), vzRect{0, 0, 8, 8}, vzVec2{}, ColorTable[0], SpriteShaderAlpha);
    // A quad takes 6 indices and 4 vertices, so the second batch starts at 6 and 4. Its indices
    // still count from 0, since the vertex base of 4 leads them to its own vertices.
    EXPECT_EQ(video->ib->locks[1].first, 6);
    EXPECT_EQ(video->ib->locks[1].flags, kLockNoOverwrite);
    EXPECT_EQ(video->vb->locks[1].first, 4);
    EXPECT_EQ(video->ib->base, 6);
    EXPECT_EQ(video->vb->base, 4);
    EXPECT_EQ(renderer->indexRing->position, 12);

    // position + 6n one short of the capacity: appended; equal to it: restarted with discard.
    struct Case {
        int32_t position, first;
        uint32_t flags;
    };
    // 65529 + 6 = 65535 is below the capacity and appends. 65530 + 6 = 65536 would just fit, yet
    // restarts at 0, because the test is for strictly less.
    for (const Case& c : {Case{65536 - 7, 65536 - 7, kLockNoOverwrite}, Case{65536 - 6, 0, kLockDiscard}}) {
        renderer->indexRing->position = c.position;
        renderer->DrawSpriteAt(texture.get(), vzRect{0, 0, 8, 8}, vzVec2{}, ColorTable[0], SpriteShaderAlpha);
        EXPECT_EQ(video->ib->locks.back().first, c.first);
        EXPECT_EQ(video->ib->locks.back().flags, c.flags);
        EXPECT_EQ(renderer->indexRing->position, c.first + 6);
        EXPECT_EQ(Last().indices, (std::vector<uint16_t>{0, 2, 1, 0, 3, 2}));
    }
    // The rings restart independently: the index ring stands at 6 here, while 65532 + 4 reaches
    // the end of the vertex ring.
    renderer->vertexRing->position = 65536 - 4;
    renderer->DrawSpriteAt(texture.get(), vzRect{0, 0, 8, 8}, vzVec2{}, ColorTable[0], SpriteShaderAlpha);
    EXPECT_EQ(video->vb->locks.back().first, 0);
    EXPECT_EQ(video->vb->locks.back().flags, kLockDiscard);
    // A batch larger than a ring draws nothing and writes nowhere.
    const size_t draws = video->draws.size();
    // 20000 quads need 80000 vertices and 120000 indices, more than the 65536 of either ring.
    // AddQuad and Flush must cope with a Begin that got no room.
    renderer->Begin(20000, texture.get(), SpriteShaderAlpha);
    renderer->AddQuad(vzRect{0, 0, 8, 8}, vzVec2{}, ColorTable[0]);
    renderer->Flush(20000);
    EXPECT_EQ(video->draws.size(), draws);
}

TEST_F(SpriteRendererTest, TextEscapesColoursShadowAndFlags) {
    Make(800, 600);
    GridFont font(texture.get());
    struct Case {
        const char16_t* text;
        std::u16string drawn;
        std::vector<uint32_t> colours;
    };
    const uint32_t W = 0xFF7F7F7Fu, R = 0xFF7F0000u;  // caller colour 0.5 grey
    // A caret and a digit are swallowed and set the colour, multiplied by the caller's: red times
    // 0.5 grey is 7F0000. A double caret draws one, a caret at the end is drawn itself, and ^9 is
    // swallowed but leaves the colour alone.
    const Case cases[] = {
        {u"^1Red^7White", u"RedWhite", {R, R, R, W, W, W, W, W}},
        {u"a^^b", u"a^b", {W, W, W}},
        {u"ab^", u"ab^", {W, W, W}},
        {u"^9x", u"x", {W}},
        {u"^0a^2b^3c^4d^5e^6f",
         u"abcdef",
         {0xFF000000u, 0xFF007F00u, 0xFF7F7F00u, 0xFF00007Fu, 0xFF007F7Fu, 0xFF7F007Fu}},
    };
    const vzColour grey{0.5f, 0.5f, 0.5f, 1.0f};
    for (const Case& c : cases) {
        video->draws.clear();
        renderer->DrawTextAt(c.text, &font, vzVec2{100, 50}, grey, SpriteShaderAlpha, false);
        // Each glyph without a shadow is a draw of its own, so the index of a draw is that of a
        // visible character. Stopping on a mismatch keeps the loop below within the list.
        ASSERT_EQ(video->draws.size(), c.drawn.size()) << NarrowFromWide(c.text);
        for (size_t i = 0; i < c.drawn.size(); ++i) {
            const auto& d = video->draws[i];
            // The glyph's texels and the pen: start minus the margin, 10 per glyph.
            EXPECT_FLOAT_EQ(d.vertices[0].u, (static_cast<float>(c.drawn[i]) + 0.5f) / 64);
            // Only drawn characters move the pen: the W of "RedWhite" is glyph 3 at 99 + 30 = 129,
            // in spite of the two escapes before it.
            EXPECT_FLOAT_EQ(d.vertices[0].x, (99.0f + 10.0f * static_cast<float>(i)) / 400 - 1);
            EXPECT_EQ(d.vertices[0].colour, c.colours[i]) << i;
        }
    }
    // A character 0 ends the text; a range draws only its part; an empty range nothing.
    video->draws.clear();
    // The explicit length keeps the characters after the zero in the string, so it is the drawing
    // that has to stop there.
    renderer->DrawTextAt(vzString(u"ab\0cd", 5), &font, vzVec2{}, grey, SpriteShaderAlpha, false);
    EXPECT_EQ(video->draws.size(), 2u);
    video->draws.clear();
    renderer->DrawTextRange(u"abcdef", 2, 3, &font, vzVec2{}, grey, SpriteShaderAlpha, false);
    ASSERT_EQ(video->draws.size(), 3u);
    EXPECT_FLOAT_EQ(video->draws[0].vertices[0].u, (u'c' + 0.5f) / 64);
    renderer->DrawTextRange(u"abcdef", 2, 0, &font, vzVec2{}, grey, SpriteShaderAlpha, false);
    // From index 1 only "b" is left of the 50 characters asked for. The list was not cleared, so
    // the total is 3 + 0 + 1 = 4.
    renderer->DrawTextRange(u"ab", 1, 50, &font, vzVec2{}, grey, SpriteShaderAlpha, false);  // cut to the string
    EXPECT_EQ(video->draws.size(), 4u);

    // The shadow: the same glyph first at (+5, +2), black at half the caller's alpha.
    video->draws.clear();
    renderer->DrawTextAt(u"a", &font, vzVec2{100, 50}, vzColour{1, 1, 1, 0.5f}, SpriteShaderAlpha, true);
    ASSERT_EQ(video->draws.size(), 1u);
    const auto& d = video->draws[0];
    // Shadow and glyph share one batch of two quads, the shadow's first so that the glyph covers
    // it; the second quad's indices are the first's plus 4.
    ASSERT_EQ(d.vertices.size(), 8u);
    EXPECT_EQ(d.indices, (std::vector<uint16_t>{0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6}));
    EXPECT_FLOAT_EQ(d.vertices[0].x, 104.0f / 400 - 1);
    EXPECT_FLOAT_EQ(d.vertices[0].y, 1 - 51.0f / 300);
    // Half of the caller's 0.5 alpha is 0.25, and 0.25 * 255 = 63.75 is cut to 3F.
    EXPECT_EQ(d.vertices[0].colour, 0x3F000000u);
    EXPECT_FLOAT_EQ(d.vertices[4].x, 99.0f / 400 - 1);
    EXPECT_EQ(d.vertices[4].colour, 0x7FFFFFFFu);

    // Text flags change nothing; screen flags move every glyph.
    std::vector<fakevideo::DrawRecord> runs[3];
    const uint32_t textFlags[3] = {9, 0x12, 0x24};
    for (int i = 0; i < 3; ++i) {
        video->draws.clear();
        renderer->DrawText(u"ab", &font, textFlags[i], vzVec2{10, 10}, AlignBottom | AlignHCenter, grey,
                           SpriteShaderAlpha, false);
        // Copied, as the next pass clears the list.
        runs[i] = video->draws;
    }
    for (int i = 1; i < 3; ++i) {
        ASSERT_EQ(runs[i].size(), 2u);
        for (int g = 0; g < 2; ++g) {
            for (int v = 0; v < 4; ++v) {
                // Exact equality is meant: flags without influence leave the arithmetic, and so
                // every bit, the same.
                EXPECT_EQ(runs[i][g].vertices[v].x, runs[0][g].vertices[v].x);
                EXPECT_EQ(runs[i][g].vertices[v].y, runs[0][g].vertices[v].y);
            }
        }
    }
    // The pen starts at 10 - 1 = 9; centring adds half the width, 400, and the bottom flag the
    // full height, 600. That puts y at 609, below the screen, and the glyph is still drawn there.
    EXPECT_FLOAT_EQ(runs[0][0].vertices[0].x, (9.0f + 400) / 400 - 1);
    EXPECT_FLOAT_EQ(runs[0][0].vertices[0].y, 1 - (9.0f + 600) / 300);
}

}  // namespace
