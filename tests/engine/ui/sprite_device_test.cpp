// The 2D layer drawing through the Direct3D 9 driver on a hidden window with the real sprite
// shaders and the HUD font (DejaVu Sans), read back pixel by pixel.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/file_sources.h"
#include "engine/core/resource_set.h"
#include "engine/d3d9/d3d9_video.h"
#include "engine/d3d9/d3d9_video_testing.h"
#include "engine/render/shader.h"
#include "engine/ui/font.h"
#include "engine/ui/sprite_renderer.h"
#include "platform/win32/window.h"
#include "tests/support/demo_data.h"
#include "tests/support/headless_window.h"
#include "tests/support/temp_folder.h"
#include "tools/demodata/demo_set.h"
#include "tests/support/video_device.h"

namespace {

// Sprites, text and rectangles are drawn by the real device into an off-screen target, and the
// resulting pixels are compared with computed positions and colours. Start sets up device,
// renderer and target for one size and has to run before anything is created or drawn. Frame then
// runs a drawing callback on a cleared target and copies the result into the shared pixel array.
// At reads single pixels from that array and Lit finds the box around everything drawn, so both
// describe the latest frame only.
struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;  // inclusive; x1 < 0: empty
    bool operator==(const Box&) const = default;
};

class SpriteDeviceTest : public testsupport::HeadlessWindowTest<64, 48> {
protected:
    static void SetUpTestSuite() {
        HeadlessWindowTest::SetUpTestSuite();
        // A fatal failure in the base setup only returns from that function, so it has to be
        // checked here before going on.
        if (HasFatalFailure()) return;
        testsupport::AddFolderOnce(ShaderResources(), u"Shaders");
        folder_ = new TempFolder;
        testsupport::PutDemoShaders(*folder_);
        ASSERT_TRUE(testsupport::PutHudFont(*folder_));
        FileSources::Instance().Reset(folder_->Path());
        ASSERT_TRUE(RegisterFontFile(folder_->Wide("Fonts\\HUD Font.TTF")));
    }
    static void TearDownTestSuite() {
        // The file sources are cleared before the folder they point to is deleted.
        FileSources::Instance().Clear();
        HeadlessWindowTest::TearDownTestSuite();
        delete folder_;
        folder_ = nullptr;
    }

    void Start(int32_t w, int32_t h) {
        // Renderer and target belong to the previous device setup, so they are released before the
        // device is initialised again.
        renderer.reset();
        delete target;
        target = nullptr;
        std::vector<vzTexture*> none;
        video.InitWithHandle(window_, false, w, h, none);
        ASSERT_NE(D3D9VideoTesting::Device(video), nullptr);
        if (!renderer) renderer = std::make_unique<vzSpriteRenderer>(&video);
        ASSERT_NE(SpriteShaderSolid, nullptr);
        target = testsupport::CreatePictureTarget(video, w, h);
        ASSERT_NE(target, nullptr);
        width = w;
        height = h;
    }
    // The target is a raw pointer and needs its own delete. Everything made through the driver is
    // released here, while the video member still exists.
    void TearDown() override {
        font.reset();
        renderer.reset();
        delete target;
        target = nullptr;
    }

    // Clears the target to black, runs the drawing and reads the target back.
    template <class F>
    void Frame(F&& draw) {
        video.BeginScene();
        // The target has to be pushed before the clear, or the clear would hit another surface. It
        // is popped again before the pixels are read.
        video.PushRenderTarget(target);
        video.Clear(vzVideo::ClearTarget | vzVideo::ClearDepth, vzColour{0, 0, 0, 1}, 1.0f, 0);
        draw();
        video.PopRenderTarget();
        video.EndScene();
        ASSERT_TRUE(video.ReadRenderTarget(target, pixels));
        ASSERT_EQ(pixels.size(), static_cast<size_t>(width) * static_cast<size_t>(height));
    }
    // Pixels are stored row by row. The mask drops the alpha byte, which leaves 0xRRGGBB for
    // comparison.
    uint32_t At(int x, int y) const {
        return static_cast<uint32_t>(pixels[static_cast<size_t>(y) * width + x]) & 0xFFFFFFu;
    }
    // The box of pixels that are not black.
    Box Lit() const {
        // The minimums start huge and the maximums at -1, so the first lit pixel sets all four
        // edges and a black frame leaves x1 at -1.
        Box b;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Something drawn in pure black counts as not drawn, so tests that use the box
                // need a visible colour.
                if (At(x, y) == 0) continue;
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
        }
        return b;
    }

    static TempFolder* folder_;
    D3D9Video video;
    std::unique_ptr<vzSpriteRenderer> renderer;
    std::unique_ptr<vzFont> font;
    vzTexture* target = nullptr;
    std::vector<int32_t> pixels;
    int32_t width = 0, height = 0;
};

TempFolder* SpriteDeviceTest::folder_ = nullptr;

TEST_F(SpriteDeviceTest, SpriteAtWholePixelsSamplesEveryTexelExactly) {
    Start(128, 96);
    // Every texel different: red = 4x, green = 4y.
    vzTextureDesc desc;
    desc.format = kPixelA8R8G8B8;
    desc.width = desc.height = desc.allocWidth = desc.allocHeight = 64;
    desc.mipLevels = 1;
    std::unique_ptr<vzTexture> texture(video.CreateTexture(desc));
    ASSERT_NE(texture, nullptr);
    std::vector<uint8_t> texels(64 * 64 * 4);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = &texels[(y * 64 + x) * 4];
            // Bytes are blue, green, red, alpha. Full blue keeps even texel (0, 0) from being
            // black, so the lit box covers the whole sprite. The largest ramp value, 4 * 63 = 252,
            // still fits in a byte.
            p[0] = 255;
            p[1] = static_cast<uint8_t>(4 * y);
            p[2] = static_cast<uint8_t>(4 * x);
            p[3] = 255;
        }
    }
    ASSERT_TRUE(texture->UpdateFromMemory(vzIntRect{0, 0, 64, 64}, 0, texels.data(), 64 * 4, kPixelA8R8G8B8));
    Frame([&] {
        renderer->DrawSpriteAt(texture.get(), vzRect{0, 0, 64, 64}, vzVec2{10, 20}, ColorTable[0], SpriteShaderSolid);
    });
    // Exactly the 64 x 64 pixels at (10, 20) (pixel centres on the sprite's top and left edges are
    // inside, on its bottom and right edges outside), each showing the texel whose centre it samples.
    const Box b = Lit();
    EXPECT_EQ(b.x0, 10);
    // The box is inclusive, so 64 pixels starting at 10 end at 73.
    EXPECT_EQ(b.x1, 73);
    EXPECT_EQ(b.y0, 20);
    EXPECT_EQ(b.y1, 83);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Texel (1, 2) has red 4, green 8 and blue 255, so pixel (11, 22) must read 0x0408FF.
            // Any filtering between neighbours or an offset of one pixel would change the value.
            ASSERT_EQ(At(10 + x, 20 + y), (4u * x) << 16 | (4u * y) << 8 | 255u) << x << "," << y;
        }
    }
}

TEST_F(SpriteDeviceTest, TextLandsWhereTheScreenFlagsSayAtEveryBackBufferSize) {
    for (const auto& [w, h] : {std::pair{800, 600}, std::pair{1024, 768}, std::pair{640, 480}}) {
        Start(w, h);
        font.reset(
            CreateFontFromSets(&video, FontCharsUpper, u"DejaVu Sans", 20, false, 0, 0, ColorTable[0], ColorTable[4]));
        const float textW = font->MeasureText(u"HH");
        const float textH = font->glyphs.at(u'H').bottom - font->glyphs.at(u'H').top;
        // Pixels per virtual unit on each axis: 1 at 800 x 600, 1.28 at 1024 x 768 and 0.8 at 640
        // x 480.
        const float sx = static_cast<float>(w) / 800, sy = static_cast<float>(h) / 600;
        // The text at the virtual origin gives the reference box.
        Frame([&] {
            renderer->SetVirtualSize(800, 600);
            renderer->DrawText(u"HH", font.get(), 9, vzVec2{0, 0}, 9, ColorTable[0], SpriteShaderAlpha, false);
            renderer->ResetScale();
        });
        // The ink of a letter does not have to start at the corner of its cell. Comparing each
        // case with this box instead of with the bare position cancels that offset.
        const Box origin = Lit();
        // An empty reference box would make the comparisons below meaningless.
        ASSERT_GE(origin.x1, 0);
        struct Case {
            uint32_t flags;
            vzVec2 position;
            float shiftX, shiftY;  // where the text's top-left lands, virtual units
        };
        // The flags choose the point of the 800 x 600 area from which the position counts. With
        // 0x21 it is the right edge: 800 - 40 - textW = 760 - textW. With 0x24 the bottom is used
        // too, 600 - 30 - textH, and 0x12 starts from the centre, (400, 300).
        const Case cases[] = {
            {9, {40, 30}, 40, 30},
            {0x21, {-40 - textW, 30}, 760 - textW, 30},
            {0x24, {-40 - textW, -30 - textH}, 760 - textW, 570 - textH},
            {0x0C, {40, -30 - textH}, 40, 570 - textH},
            {0x12, {-textW / 2, -textH / 2}, 400 - textW / 2, 300 - textH / 2},
        };
        for (const Case& c : cases) {
            Frame([&] {
                renderer->SetVirtualSize(800, 600);
                renderer->DrawText(u"HH", font.get(), c.flags, c.position, c.flags, ColorTable[0], SpriteShaderAlpha,
                                   false);
                renderer->ResetScale();
            });
            const Box b = Lit();
            // The shift is in virtual units and the box in pixels, so 40 units become 51.2 pixels
            // at 1024 x 768.
            const float dx = c.shiftX * sx, dy = c.shiftY * sy;
            // Scaled glyphs: the edges land within a pixel of the reference moved by the shift.
            EXPECT_NEAR(b.x0, origin.x0 + dx, 1.5f) << w << " flags " << c.flags;
            EXPECT_NEAR(b.y0, origin.y0 + dy, 1.5f) << w << " flags " << c.flags;
            EXPECT_NEAR(b.x1, origin.x1 + dx, 1.5f) << w << " flags " << c.flags;
            EXPECT_NEAR(b.y1, origin.y1 + dy, 1.5f) << w << " flags " << c.flags;
        }
        // Renderer and font are let go before the next round initialises the device at another
        // size.
        renderer.reset();
        font.reset();
    }
}

TEST_F(SpriteDeviceTest, ColourEscapesAndCallerColourGiveExactColours) {
    Start(256, 64);
    font.reset(
        CreateFontFromSets(&video, FontCharsUpper, u"DejaVu Sans", 20, false, 0, 0, ColorTable[0], ColorTable[4]));
    const vzGlyph& m = font->glyphs.at(u'M');
    const float advance = m.advance;
    // The solid shader writes the whole glyph cell: texture colour (white) x vertex colour.
    struct Case {
        vzColour caller;
        uint32_t first, second;
    };
    // Each expected value is the escape's colour times the caller's colour, channel by channel.
    // Half of 255 becomes 0x7F, so red from ^1 with a caller red of 0.5 gives 0x7F0000, and white
    // from ^7 gives 0x7FFFFF.
    const Case cases[] = {{ColorTable[0], 0xFF0000u, 0xFFFFFFu},
                          {vzColour{0.5f, 1.0f, 1.0f, 1.0f}, 0x7F0000u, 0x7FFFFFu},
                          {MultiplyColor(ColorTable[8], ColorTable[2]), 0x7F0000u, 0x7F7F00u}};
    for (const Case& c : cases) {
        Frame([&] { renderer->DrawTextAt(u"^1M^7M", font.get(), vzVec2{10, 10}, c.caller, SpriteShaderSolid, false); });
        // The sample row is the middle of the cell. Since the solid shader fills the cell, the
        // sample need not hit the ink of the letter.
        const int y = 10 + static_cast<int>((m.bottom - m.top) / 2);
        EXPECT_EQ(At(12, y), c.first);
        // The escapes take no width, so the second cell starts one advance after the first. Both
        // samples lie 2 pixels inside their cell.
        EXPECT_EQ(At(static_cast<int>(10 + advance + 2), y), c.second);
    }
    // A caret pair draws one caret; a caret and another character draw nothing.
    Frame([&] { renderer->DrawTextAt(u"^x^9", font.get(), vzVec2{10, 10}, ColorTable[0], SpriteShaderAlpha, false); });
    // An untouched x1 of -1 means that no pixel was lit.
    EXPECT_EQ(Lit().x1, -1);
    Frame([&] { renderer->DrawTextAt(u"^^", font.get(), vzVec2{10, 10}, ColorTable[0], SpriteShaderAlpha, false); });
    EXPECT_GE(Lit().x1, 0);
    // Solid rectangles use the white texture.
    Frame([&] { renderer->DrawRect(vzRect{4, 4, 8, 6}, ColorTable[10], SpriteShaderSolid); });
    const Box rect = Lit();
    // Right and bottom are exclusive: the rectangle from (4, 4) to (8, 6) lights columns 4 to 7
    // and rows 4 to 5. The two opposite corners are then checked for the exact colour.
    EXPECT_EQ(rect.x0, 4);
    EXPECT_EQ(rect.x1, 7);
    EXPECT_EQ(rect.y0, 4);
    EXPECT_EQ(rect.y1, 5);
    EXPECT_EQ(At(4, 4), 0x00FFFFu);
    EXPECT_EQ(At(7, 5), 0x00FFFFu);
}

}  // namespace
