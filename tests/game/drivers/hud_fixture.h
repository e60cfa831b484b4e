// The human driver's display drawn through the real Direct3D 9 driver (400 x 300, half the
// virtual screen): a game with the display's three HUD fonts and the minimap's textures, a car
// with a player and a human driver, and pass 29 drawn over a clear colour and read back.
#pragma once

#include <SDL2/SDL.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/language.h"
#include "engine/d3d9/d3d9_video.h"
#include "engine/d3d9/d3d9_video_testing.h"
#include "engine/main/engine.h"
#include "engine/render/mesh.h"
#include "engine/render/texture.h"
#include "engine/render/texture_manager.h"
#include "engine/ui/font.h"
#include "engine/ui/sprite_renderer.h"
#include "game/drivers/human_driver.h"
#include "tests/game/drivers/driver_fixture.h"
#include "tests/support/demo_data.h"
#include "tests/support/headless_window.h"

namespace drivertest {

constexpr int kWidth = 400;
constexpr int kHeight = 300;
constexpr float kScale = 0.5f;  // pixels per virtual unit

class HudTest : public drivertest::DriverTest {
protected:
    static void SetUpTestSuite() {
        window_ = testsupport::OpenHeadlessWindow("hud", kWidth, kHeight);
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
        testsupport::AddFolderOnce(ModelResources(), u"Models");
        vzLanguages::Instance().Table()[60040] = u"R";
        vzLanguages::Instance().Table()[60041] = u"N";
        vzLanguages::Instance().Table()[60042] = u"st";
        vzLanguages::Instance().Table()[60045] = u"th";
        std::vector<vzTexture*> none;
        video.InitWithHandle(window_, false, kWidth, kHeight, none);
        ASSERT_NE(D3D9VideoTesting::Device(video), nullptr);
        SetMeshVideo(&video);
        sprites = std::make_unique<vzSpriteRenderer>(&video);
        // The game is made without the driver (making all fifteen of its fonts takes seconds):
        // the display's three HUD fonts and the minimap's textures are given to it here.
        DriverTest::SetUp();
        Engine().video = &video;
        Engine().spriteRenderer = sprites.get();
        for (int32_t size : {18, 10, 14})
            game->fonts.push_back(
                CreateFontFromSets(&video, FontCharsLower | FontCharsUpper | FontCharsDigits | FontCharsPunct,
                                   u"DejaVu Sans", size, false, 0, 0, vzColour{1, 1, 1, 1}, vzColour{0, 0, 0, 1}));
        entity->mapMask = video.GetTexture(u"MapMask.VZT");
        entity->mapTexture = video.GetTexture(u"Map.VZT");
        entity->mapBorder = video.GetTexture(u"MapBorder.VZT");
        vzTextureDesc desc;
        desc.format = kPixelA8R8G8B8;
        desc.width = desc.allocWidth = kWidth;
        desc.height = desc.allocHeight = kHeight;
        desc.mipLevels = 1;
        desc.renderTarget = 1;
        target.reset(video.CreateTexture(desc));
        ASSERT_NE(target, nullptr);
        car = AddCar(u"Coupe");
        player = AddPlayer(car);
        driver = new vzHumanDriver;
        game->container->Add(driver);
        driver->Attach(player, game->camera);
    }
    void TearDown() override {
        if (game && game->container && driver != nullptr) game->container->Delete(driver);
        target.reset();
        DriverTest::TearDown();
        Engine().video = nullptr;
        Engine().spriteRenderer = nullptr;
        sprites.reset();
        SetMeshVideo(nullptr);
    }

    // Pass 29 of the driver over a clear colour, read back.
    void Draw(const vzColour& clear = vzColour{1.0f, 1.0f, 1.0f, 1.0f}) {
        video.BeginScene();
        video.PushRenderTarget(target.get());
        video.Clear(vzVideo::ClearTarget | vzVideo::ClearDepth, clear, 1.0f, 0);
        vzRenderInfo info;
        info.camera = game->camera;
        info.pass = 29;
        info.mask = 1u << 29;
        driver->HandleMessage(msg::vzRender.id, &info, sizeof(info), 0);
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
    static int Red(uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); }
    static int Green(uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
    static int Blue(uint32_t c) { return static_cast<int>(c & 0xFF); }
    // The needle's colour (orange-red) somewhere within a pixel of the virtual point.
    bool NeedleNear(float x, float y) const {
        for (float dx : {-2.0f, 0.0f, 2.0f})
            for (float dy : {-2.0f, 0.0f, 2.0f}) {
                const uint32_t c = AtVirtual(x + dx, y + dy);
                if (Red(c) > 200 && Green(c) < 120 && Blue(c) < 80) return true;
            }
        return false;
    }
    void ShowObjective(const char16_t* text) {
        game->scriptGame->messages = {vzGameMessage{0, text}};
        float dt = 0.1f;
        for (int i = 0; i < 40; ++i) driver->HandleMessage(msg::vzUpdate.id, &dt, sizeof(dt), 0);
    }

    static inline HWND window_ = nullptr;
    D3D9Video video;
    std::unique_ptr<vzSpriteRenderer> sprites;
    std::unique_ptr<vzTexture> target;
    std::vector<int32_t> pixels;
    vzCar* car = nullptr;
    vzPlayer* player = nullptr;
    vzHumanDriver* driver = nullptr;
};

}  // namespace drivertest
