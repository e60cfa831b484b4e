// The taxi manager's display drawn through the real Direct3D 9 driver (400 x 300, half the
// virtual screen): the cash panel with the taxi's cash only for the player's car in the run, the
// target in white until the cash reaches it and then in green, hidden while a passenger rides,
// and nothing outside pass 30 or while the HUD is off.
#include <SDL2/SDL.h>

#include <memory>
#include <vector>

#include "engine/core/language.h"
#include "engine/d3d9/d3d9_video.h"
#include "engine/d3d9/d3d9_video_testing.h"
#include "engine/render/texture.h"
#include "engine/render/texture_manager.h"
#include "engine/ui/font.h"
#include "engine/ui/sprite_renderer.h"
#include "game/world/world.h"
#include "tests/game/taxi/taxi_manager_fixture.h"
#include "tests/support/demo_data.h"
#include "tests/support/headless_window.h"

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 300;
constexpr float kScale = 0.5f;  // pixels per virtual unit

class TaxiDisplay : public taxitest::TaxiTest {
protected:
    static void SetUpTestSuite() {
        window_ = testsupport::OpenHeadlessWindow("taxi", kWidth, kHeight);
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
        // The demo texts: "$%.0f" and "Target: $%d".
        vzLanguages::Instance().FindLanguageFiles();
        vzLanguages::Instance().SelectLanguageByName(u"English");
        std::vector<vzTexture*> none;
        video.InitWithHandle(window_, false, kWidth, kHeight, none);
        ASSERT_NE(D3D9VideoTesting::Device(video), nullptr);
        sprites = std::make_unique<vzSpriteRenderer>(&video);
        TaxiTest::SetUp();
        Engine().video = &video;
        Engine().spriteRenderer = sprites.get();
        // The game is made without the driver: only the display's 15- and 20-point fonts (the
        // fourteenth and fifteenth) are made here.
        game->fonts.assign(13, nullptr);
        for (int32_t size : {15, 20})
            game->fonts.push_back(
                CreateFontFromSets(&video, FontCharsUpper | FontCharsLower | FontCharsDigits | FontCharsPunct,
                                   u"DejaVu Sans", size, true, 0, 0, vzColour{1, 1, 1, 1}, vzColour{0, 0, 0, 1}));
        vzTextureDesc desc;
        desc.format = kPixelA8R8G8B8;
        desc.width = desc.allocWidth = kWidth;
        desc.height = desc.allocHeight = kHeight;
        desc.mipLevels = 1;
        desc.renderTarget = 1;
        target.reset(video.CreateTexture(desc));
        ASSERT_NE(target, nullptr);
        car = AddCar(u"Coupe");
        other = AddCar(u"Coupe", {50, 2, 0});
        list = Names({car->id});
        manager = Add(new vzTaxiManager);
        ASSERT_NE(manager->CashPanel, nullptr);
        manager->SubjectLinks = {list->id};
        manager->AutoFinish = 0;
        manager->TargetCash = 300;
        Trigger(manager, 0);  // no player parameters: the car drives for the local human
        ASSERT_NE(LocalPlayer(), nullptr);
    }
    void TearDown() override {
        target.reset();
        TaxiTest::TearDown();
        Engine().video = nullptr;
        Engine().spriteRenderer = nullptr;
        sprites.reset();
    }

    // The pass of the manager over black, read back.
    void Draw(int32_t pass = vzTaxiManager::kHudPass) {
        video.BeginScene();
        video.PushRenderTarget(target.get());
        video.Clear(vzVideo::ClearTarget | vzVideo::ClearDepth, vzColour{0, 0, 0, 1}, 1.0f, 0);
        vzRenderInfo info;
        info.camera = game->camera;
        info.pass = pass;
        info.mask = 1u << pass;
        manager->HandleMessage(msg::vzRender.id, &info, sizeof(info), 0);
        video.PopRenderTarget();
        video.EndScene();
        ASSERT_TRUE(video.ReadRenderTarget(target.get(), pixels));
    }
    uint32_t At(float x, float y) const {
        const int px = static_cast<int>(x * kScale), py = static_cast<int>(y * kScale);
        return static_cast<uint32_t>(pixels[static_cast<size_t>(py) * kWidth + px]) & 0xFFFFFFu;
    }
    // Pixels of the virtual rectangle that match the test.
    template <class F>
    int Count(float x0, float y0, float x1, float y1, F test) const {
        int n = 0;
        for (float y = y0; y < y1; y += 2.0f)
            for (float x = x0; x < x1; x += 2.0f) n += test(At(x, y)) ? 1 : 0;
        return n;
    }
    static bool White(uint32_t c) { return ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) > 200 && (c & 0xFF) > 200; }
    static bool Green(uint32_t c) { return ((c >> 8) & 0xFF) > 200 && ((c >> 16) & 0xFF) < 60 && (c & 0xFF) < 60; }
    static bool Lit(uint32_t c) { return c != 0; }
    // The target text's corner: 310 left of and 38 above the bottom-right corner.
    int TargetWhite() const { return Count(480.0f, 540.0f, 800.0f, 600.0f, White); }
    int TargetGreen() const { return Count(480.0f, 540.0f, 800.0f, 600.0f, Green); }

    static inline HWND window_ = nullptr;
    D3D9Video video;
    std::unique_ptr<vzSpriteRenderer> sprites;
    std::unique_ptr<vzTexture> target;
    std::vector<int32_t> pixels;
    vzCar* car = nullptr;
    vzCar* other = nullptr;
    taxitest::CarList* list = nullptr;
    vzTaxiManager* manager = nullptr;
};

TEST_F(TaxiDisplay, PanelCashAndTargetForThePlayersCar) {
    car->cash = 120;
    Draw();
    // The panel at its size from the top left: its yellow rim and the cash in white right of
    // x 60 on the fare row.
    EXPECT_TRUE(Lit(At(1.0f, 60.0f)));
    EXPECT_GT(Count(60.0f, 41.0f, 142.0f, 70.0f, White), 3);
    EXPECT_EQ(Count(200.0f, 0.0f, 400.0f, 130.0f, Lit), 0);
    EXPECT_GT(TargetWhite(), 3);
    EXPECT_EQ(TargetGreen(), 0);
    // The target reached: green.
    car->cash = 300;
    Draw();
    EXPECT_EQ(TargetWhite(), 0);
    EXPECT_GT(TargetGreen(), 3);
    // A passenger rides: no target.
    car->passenger = other->id;
    Draw();
    EXPECT_EQ(TargetGreen(), 0);
}

TEST_F(TaxiDisplay, NothingOutsideItsPassWhileTheHudIsOffOrForACarOutsideTheRun) {
    Draw(31);
    EXPECT_EQ(Count(0.0f, 0.0f, 800.0f, 600.0f, Lit), 0);
    entity->hudVisible = 0;
    Draw();
    EXPECT_EQ(Count(0.0f, 0.0f, 800.0f, 600.0f, Lit), 0);
    entity->hudVisible = 1;
    LocalPlayer()->SetCar(other->id);
    Draw();
    EXPECT_EQ(Count(0.0f, 0.0f, 400.0f, 300.0f, Lit), 0);  // no panel
    EXPECT_GT(TargetWhite(), 3);  // the target still shows
}

}  // namespace
