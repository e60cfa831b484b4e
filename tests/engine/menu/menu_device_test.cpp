// Menu pages drawn by the Direct3D 9 driver on a hidden window with the real sprite shaders,
// the demo data's menu textures and the HUD font, read back pixel by pixel: a page fading in over
// the page below it, and a small demo page of every kind of item.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/file_sources.h"
#include "engine/core/resource_set.h"
#include "engine/menu/menu_items.h"
#include "engine/menu/menu_page.h"
#include "engine/d3d9/d3d9_video.h"
#include "engine/d3d9/d3d9_video_testing.h"
#include "engine/render/shader.h"
#include "engine/render/texture_writer.h"
#include "engine/ui/font.h"
#include "engine/ui/sprite_renderer.h"
#include "platform/win32/window.h"
#include "tests/support/demo_data.h"
#include "tests/support/headless_window.h"
#include "tests/support/temp_folder.h"
#include "tests/engine/menu/menu_fixture.h"
#include "tools/demodata/demo_set.h"
#include "tests/support/video_device.h"

namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;

// A solid 8 x 8 texture file.
void SolidTexture(const TempFolder& folder, const std::string& name, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 64; ++i) pixels.insert(pixels.end(), {b, g, r, 255});
    demodata::MemoryWriter bytes;
    ASSERT_TRUE(WriteTextureFile(bytes, MakeTextureFile(kPixelA8R8G8B8, 8, 8, pixels)));
    folder.Put("Textures/" + name, std::string(bytes.Bytes().begin(), bytes.Bytes().end()));
}

class MenuDeviceTest : public testsupport::HeadlessWindowTest<kWidth, kHeight> {
protected:
    static void SetUpTestSuite() {
        HeadlessWindowTest::SetUpTestSuite();
        if (HasFatalFailure()) return;
        menutest::UseDemoData();
        // The demo data's folders the pages read, and solid backgrounds of our own.
        folder_ = new TempFolder;
        ASSERT_TRUE(testsupport::CopyDemoData(*folder_, QZ_DEMO_DATA,
                                              {"Shaders", "Menu", "Misc", "Fonts", "Textures", "Data.VZP"}));
        FileSources::Instance().Reset(folder_->Path());
        SolidTexture(*folder_, "Red.VZT", 255, 0, 0);
        SolidTexture(*folder_, "Blue.VZT", 0, 0, 255);
        SolidTexture(*folder_, "Black.VZT", 0, 0, 0);
        ASSERT_TRUE(RegisterFontFile(folder_->Wide("Fonts/HUD Font.TTF")));
    }
    static void TearDownTestSuite() {
        FileSources::Instance().Clear();
        HeadlessWindowTest::TearDownTestSuite();
        delete folder_;
        folder_ = nullptr;
    }

    void SetUp() override {
        std::vector<vzTexture*> none;
        video.InitWithHandle(window_, false, kWidth, kHeight, none);
        ASSERT_NE(D3D9VideoTesting::Device(video), nullptr);
        renderer = std::make_unique<vzSpriteRenderer>(&video);
        capture.reset(testsupport::CreatePictureTarget(video, kWidth, kHeight));
        ASSERT_NE(capture, nullptr);
        vzEngine& e = Engine();
        e.video = &video;
        e.spriteRenderer = renderer.get();
        e.input = nullptr;
        e.audio = &audio;
        SetAudio(&audio);
        e.modules = vzModuleStack{};
        e.flags = ENGINE_STACK;
    }
    void TearDown() override {
        vzEngine& e = Engine();
        e.modules = vzModuleStack{};
        pages.clear();
        ReleaseMenuResources();
        font.reset();
        e.video = nullptr;
        e.spriteRenderer = nullptr;
        e.defaultFont = nullptr;
        e.audio = nullptr;
        SetAudio(nullptr);
        e.flags = 0;
        capture.reset();
        renderer.reset();
    }

    vzMenuPage* Page(const char16_t* name, const char16_t* background) {
        pages.push_back(std::make_unique<vzMenuPage>(name, background));
        return pages.back().get();
    }

    // One engine frame: the update step, then the modules rendered into the capture target,
    // read back.
    void Frame(float dt) {
        vzEngine& e = Engine();
        e.frameTime = dt;
        e.modules.UpdateModules(e.CurrentModule(), true);
        video.BeginScene();
        video.PushRenderTarget(capture.get());
        video.Clear(vzVideo::ClearTarget | vzVideo::ClearDepth, vzColour{0, 0, 0, 1}, 1.0f, 0);
        e.modules.RenderModules(true);
        video.PopRenderTarget();
        video.EndScene();
        ASSERT_TRUE(video.ReadRenderTarget(capture.get(), pixels));
        ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth) * kHeight);
    }
    uint32_t At(int x, int y) const {
        return static_cast<uint32_t>(pixels[static_cast<size_t>(y) * kWidth + x]) & 0xFFFFFFu;
    }
    // Pixels that are not black inside [x0, x1) x [y0, y1).
    int Lit(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += At(x, y) != 0 ? 1 : 0;
        return n;
    }

    static inline TempFolder* folder_ = nullptr;
    D3D9Video video;
    std::unique_ptr<vzSpriteRenderer> renderer;
    std::unique_ptr<vzTexture> capture;
    std::unique_ptr<vzFont> font;
    menutest::RecordingAudio audio;
    std::vector<std::unique_ptr<vzMenuPage>> pages;
    std::vector<int32_t> pixels;
};

int Channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

TEST_F(MenuDeviceTest, APushedPageFadesInOverThePageBelow) {
    vzMenuPage* below = Page(u"Below", u"Red.VZT");
    vzMenuPage* above = Page(u"Above", u"Blue.VZT");
    Engine().SetModule(below, true);
    below->fade = 1.0f;
    Frame(0.0f);
    EXPECT_EQ(At(320, 240), 0xFF0000u);
    vzTexture* belowTarget = below->renderTarget;
    ASSERT_NE(belowTarget, nullptr);
    EXPECT_EQ(below->useCount, 1);

    Engine().PushModule(above, true);
    EXPECT_EQ(above->fade, 0.0f);
    ASSERT_NE(above->renderTarget, nullptr);
    EXPECT_NE(above->renderTarget, belowTarget);
    // The page below is not updated any more: it shows the picture its target kept.
    for (int step = 1; step <= 3; ++step) {
        Frame(0.25f);
        const float a = 0.25f * static_cast<float>(step);
        const uint32_t c = At(320, 240);
        SCOPED_TRACE(step);
        EXPECT_NEAR(Channel(c, 16), 255.0f * (1.0f - a), 3.0f);
        EXPECT_EQ(Channel(c, 8), 0);
        EXPECT_NEAR(Channel(c, 0), 255.0f * a, 3.0f);
        EXPECT_EQ(At(5, 5), c);  // the whole viewport
    }
    // Fully shown: the page below leaves the stack and hands its target back to the pool.
    Frame(0.25f);
    EXPECT_EQ(At(320, 240), 0x0000FFu);
    EXPECT_TRUE(Engine().modules.Stacked().empty());
    EXPECT_EQ(below->useCount, 0);
    EXPECT_EQ(below->renderTarget, nullptr);
    vzMenuPage* next = Page(u"Next", u"Red.VZT");
    Engine().SetModule(next, true);
    EXPECT_EQ(next->renderTarget, belowTarget);
}

TEST_F(MenuDeviceTest, ADemoPageShowsEveryKindOfItem) {
    font.reset(CreateFontFromSets(&video, FontCharsAll, u"DejaVu Sans", 16, false, 0, 0, vzColour{1, 1, 1, 1},
                                  vzColour{0, 0, 0, 1}));
    ASSERT_NE(font, nullptr);
    Engine().defaultFont = font.get();

    vzMenuSliderValue volume;
    volume.value = 0.5f;
    vzMenuChoiceValue detail;
    detail.value = 1;
    vzMenuKeyValue fire;
    fire.value.codes[0] = 0x1E;
    fire.value.names[0] = u"A";
    fire.value.names[1] = u"None";
    vzMenuActionValue back;

    vzMenuPage* page = Page(u"Demo", u"Black.VZT");
    auto* title = new vzMenuText(u"OPTIONS", nullptr);
    title->SetPosition({320, 20}, true);
    auto* slider = new vzMenuSlider(u"Volume", &volume);
    slider->SetPosition({40, 120}, false);
    auto* choice = new vzMenuChoice(u"Detail", {u"Low", u"High"}, &detail, nullptr);
    choice->SetPosition({40, 170}, false);
    auto* keys = new vzMenuKeyItem(u"Fire", &fire);
    keys->SetPosition({40, 220}, false);
    auto* label = new vzMenuLabel(u"Greyed", true, nullptr);
    label->SetPosition({40, 270}, false);
    auto* action = new vzMenuAction(u"Back", &back);
    action->SetPosition({40, 320}, false);
    const std::vector<vzMenuText*> all{title, slider, choice, keys, label, action};
    for (vzMenuText* item : all) page->AddItem(item);
    page->rememberedFocus = 1;  // the slider
    Engine().SetModule(page, true);
    page->fade = 1.0f;
    Frame(0.0f);

    // Every text is drawn where its item stands; nothing lies in the empty right margin.
    for (vzMenuText* item : all) {
        const vzIntRect& r = item->rect;
        EXPECT_GT(r.right - r.left, 10);
        EXPECT_GT(Lit(r.left - 2, r.top, r.right, r.bottom + 2), 20) << NarrowFromWide(item->text);
    }
    EXPECT_EQ(Lit(560, 0, kWidth, kHeight), 0);
    // The slider bar shows its left half (value 0.5) at (290, 120): 100 of 200 texels.
    EXPECT_NE(At(300, 128), 0u);
    EXPECT_NE(At(385, 128), 0u);
    EXPECT_EQ(At(395, 128), 0u);
    EXPECT_GT(Channel(At(385, 128), 16), Channel(At(300, 128), 16));  // the ramp rises
    // The choice's option and the key item's two columns.
    EXPECT_GT(Lit(290, 170, 340, 190), 20);
    EXPECT_GT(Lit(290, 220, 310, 240), 10);
    EXPECT_GT(Lit(440, 220, 480, 240), 20);
    // The greyed label is blue-grey, the other texts white.
    uint32_t brightest = 0;
    for (int y = label->rect.top; y < label->rect.bottom; ++y)
        for (int x = label->rect.left; x < label->rect.right; ++x)
            if (Channel(At(x, y), 0) > Channel(brightest, 0)) brightest = At(x, y);
    EXPECT_GT(Channel(brightest, 0), Channel(brightest, 16));
}

}  // namespace
