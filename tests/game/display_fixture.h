// What the game display tests share: a game test fixture (the Base) drawn through the real
// Direct3D 9 driver into a 400 x 300 render target (half the 800 x 600 virtual screen), with the
// demo data's HUD font registered, the texture loaders and the shader and texture folders, a
// sprite renderer given to the engine, and one object's render pass read back as pixels.
#pragma once

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "engine/core/file_sources.h"
#include "engine/core/language.h"
#include "engine/d3d9/d3d9_video.h"
#include "engine/d3d9/d3d9_video_testing.h"
#include "engine/main/engine.h"
#include "engine/render/texture.h"
#include "engine/render/texture_manager.h"
#include "engine/ui/font.h"
#include "engine/ui/sprite_renderer.h"
#include "game/world/world.h"
#include "tests/support/demo_data.h"
#include "tests/support/headless_window.h"
#include "tests/support/video_device.h"

namespace displaytest {

constexpr int kWidth = 400;
constexpr int kHeight = 300;
constexpr float kScale = 0.5f;  // pixels per virtual unit

template <class Base>
class DisplayTest : public Base {
protected:
    static void SetUpTestSuite() {
        window_ = testsupport::OpenHeadlessWindow("display", kWidth, kHeight);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        ASSERT_TRUE(RegisterFontFile(vzString(WideFromUtf8(QZ_DEMO_DATA "/Fonts/HUD Font.TTF"))));
    }
    static void TearDownTestSuite() {
        DestroyGLWindow(window_);
        window_ = nullptr;
    }
    void SetUp() override {
        FileSources::Instance().Reset(QZ_DEMO_DATA);
        RegisterTextureLoaders();
        testsupport::AddFolderOnce(ShaderResources(), u"Shaders");
        testsupport::AddFolderOnce(TextureResources(), u"Textures");
        std::vector<vzTexture*> none;
        video.InitWithHandle(window_, false, kWidth, kHeight, none);
        ASSERT_NE(D3D9VideoTesting::Device(video), nullptr);
        sprites = std::make_unique<vzSpriteRenderer>(&video);
        BeforeGame();
        Base::SetUp();
        Engine().video = &video;
        Engine().spriteRenderer = sprites.get();
        target.reset(testsupport::CreatePictureTarget(video, kWidth, kHeight));
        ASSERT_NE(target, nullptr);
    }
    void TearDown() override {
        target.reset();
        Base::TearDown();
        Engine().video = nullptr;
        Engine().spriteRenderer = nullptr;
        sprites.reset();
    }
    // What a test needs made with the video driver before the game (the Base) is set up.
    virtual void BeforeGame() {}

    // One render pass of the object over the clear colour, read back into pixels.
    void DrawPass(vzObject* object, int32_t pass, const vzColour& clear, vzCamera* camera) {
        video.BeginScene();
        video.PushRenderTarget(target.get());
        video.Clear(vzVideo::ClearTarget | vzVideo::ClearDepth, clear, 1.0f, 0);
        vzRenderInfo info;
        info.camera = camera;
        info.pass = pass;
        info.mask = 1u << pass;
        object->HandleMessage(msg::vzRender.id, &info, sizeof(info), 0);
        video.PopRenderTarget();
        video.EndScene();
        ASSERT_TRUE(video.ReadRenderTarget(target.get(), pixels));
        ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth) * kHeight);
    }
    // 0xRRGGBB at a point of the virtual screen.
    uint32_t AtVirtual(float x, float y) const {
        const int px = static_cast<int>(x * kScale), py = static_cast<int>(y * kScale);
        return static_cast<uint32_t>(pixels[static_cast<size_t>(py) * kWidth + px]) & 0xFFFFFFu;
    }
    // A font of the demo's sans face with upper and lower case, digits and punctuation.
    vzFont* MakeFont(int32_t size, bool bold) {
        return CreateFontFromSets(&video, FontCharsUpper | FontCharsLower | FontCharsDigits | FontCharsPunct,
                                  u"DejaVu Sans", size, bold, 0, 0, vzColour{1, 1, 1, 1}, vzColour{0, 0, 0, 1});
    }

    // The game is made without the driver (making all of its fonts takes seconds): the HUD fonts a
    // display draws with are made here, into the slots from the first one on, those before it
    // left empty.
    void MakeHudFonts(size_t firstSlot, std::initializer_list<int32_t> sizes, bool bold) {
        this->game->fonts.assign(firstSlot, nullptr);
        for (int32_t size : sizes) this->game->fonts.push_back(MakeFont(size, bold));
    }
    // The demo data's English texts as the language table.
    static void UseEnglishTexts() {
        vzLanguages::Instance().FindLanguageFiles();
        vzLanguages::Instance().SelectLanguageByName(u"English");
    }

    static inline HWND window_ = nullptr;
    D3D9Video video;
    std::unique_ptr<vzSpriteRenderer> sprites;
    std::unique_ptr<vzTexture> target;
    std::vector<int32_t> pixels;
};

}  // namespace displaytest
