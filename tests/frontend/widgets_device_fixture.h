// A suite fixture for widget screens drawn by the Direct3D 9 driver: a hidden 800x600 window,
// the demo data through the file sources (shaders, textures, sounds, language), the HUD font as
// the engine's default font, and a capture target read back after each frame.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "engine/d3d9/d3d9_video.h"
#include "engine/d3d9/d3d9_video_testing.h"
#include "engine/main/engine.h"
#include "engine/render/texture.h"
#include "engine/ui/font.h"
#include "engine/ui/sprite_renderer.h"
#include "frontend/panel.h"
#include "tests/engine/menu/menu_fixture.h"
#include "tests/support/headless_window.h"
#include "tests/support/video_device.h"

namespace widgettest {

constexpr int32_t kScreenWidth = 800;
constexpr int32_t kScreenHeight = 600;

class DeviceTest : public testsupport::HeadlessWindowTest<kScreenWidth, kScreenHeight> {
protected:
    static void SetUpTestSuite() {
        HeadlessWindowTest::SetUpTestSuite();
        if (HasFatalFailure()) return;
        menutest::UseDemoData();
        ASSERT_TRUE(RegisterFontFile(vzString(WideFromUtf8(QZ_DEMO_DATA "/Fonts/HUD Font.TTF"))));
    }
    static void TearDownTestSuite() { HeadlessWindowTest::TearDownTestSuite(); }

    void SetUp() override {
        menutest::UseDemoData();
        std::vector<vzTexture*> none;
        video.InitWithHandle(window_, false, kScreenWidth, kScreenHeight, none);
        ASSERT_NE(D3D9VideoTesting::Device(video), nullptr);
        renderer = std::make_unique<vzSpriteRenderer>(&video);
        capture.reset(testsupport::CreatePictureTarget(video, kScreenWidth, kScreenHeight));
        ASSERT_NE(capture, nullptr);
        font.reset(CreateFontFromSets(&video, FontCharsAll, u"DejaVu Sans", 16, false, 0, 0, vzColour{1, 1, 1, 1},
                                      vzColour{0, 0, 0, 1}));
        ASSERT_NE(font, nullptr);
        vzEngine& e = Engine();
        e.video = &video;
        e.spriteRenderer = renderer.get();
        e.defaultFont = font.get();
        e.input = nullptr;
        e.audio = &audio;
        SetAudio(&audio);
        e.frameTime = 0.0f;
    }
    void TearDown() override {
        vzEngine& e = Engine();
        e.video = nullptr;
        e.spriteRenderer = nullptr;
        e.defaultFont = nullptr;
        e.audio = nullptr;
        SetAudio(nullptr);
        font.reset();
        capture.reset();
        renderer.reset();
    }

    // One frame into the capture target (cleared black), read back.
    void DrawWith(const std::function<void()>& draw) {
        video.BeginScene();
        video.PushRenderTarget(capture.get());
        video.Clear(vzVideo::ClearTarget | vzVideo::ClearDepth, vzColour{0, 0, 0, 1}, 1.0f, 0);
        draw();
        video.PopRenderTarget();
        video.EndScene();
        ASSERT_TRUE(video.ReadRenderTarget(capture.get(), pixels));
        ASSERT_EQ(pixels.size(), static_cast<size_t>(kScreenWidth) * kScreenHeight);
    }
    // The panel rendered as the root of a widget stack.
    void Draw(vzNewPanel& root) {
        vzWidgetStack stack;
        stack.Push(&root);
        vzWidgetContext context{&stack, 0.0f};
        DrawWith([&] { root.Render(context); });
    }
    uint32_t At(int x, int y) const {
        return static_cast<uint32_t>(pixels[static_cast<size_t>(y) * kScreenWidth + x]) & 0xFFFFFFu;
    }
    // Pixels inside [x0, x1) x [y0, y1) that differ from the colour.
    int Lit(int x0, int y0, int x1, int y1, uint32_t background) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += At(x, y) != background ? 1 : 0;
        return n;
    }
    // Each channel within the tolerance.
    static bool Near(uint32_t a, uint32_t b, int tolerance = 2) {
        for (int shift : {0, 8, 16})
            if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
                return false;
        return true;
    }

    D3D9Video video;
    std::unique_ptr<vzSpriteRenderer> renderer;
    std::unique_ptr<vzTexture> capture;
    std::unique_ptr<vzFont> font;
    menutest::RecordingAudio audio;
    std::vector<int32_t> pixels;
};

}  // namespace widgettest
