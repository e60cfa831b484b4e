// The front end built without a video driver over a scripted input device: the menus' hover and
// choices (disabled entries skipped with wrap, Escape on each menu, the new-game question), the
// Video page's items under the capability rules, the non-wrapping percentages, the display-mode
// text and SetGameActive's module flags.
#include "frontend/front_end.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "engine/main/engine.h"
#include "engine/menu/menu_items.h"
#include "engine/menu/menu_page.h"
#include "engine/net/net_client.h"
#include "frontend/menu_bar.h"
#include "frontend/option_pages.h"
#include "settings/profile.h"
#include "tests/engine/menu/menu_fixture.h"
#include "tests/engine/ui/fake_video.h"
#include "tests/game/world/game_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

class FrontEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_DATA_HOME", settings.Path().c_str(), 1);
        vzEngine& engine = Engine();
        savedFlags = engine.flags;
        engine.input = &input;
        engine.frameTime = 0.1f;
        engine.flags |= ENGINE_STACK;
        Profile() = vzProfile{};
        BuildFrontEnd();
        engine.SetModule(GetMainMenu(), true);
    }
    void TearDown() override {
        vzEngine& engine = Engine();
        engine.SetModule(nullptr, false);
        DestroyFrontEnd();
        engine.input = nullptr;
        engine.flags = savedFlags;
        Profile() = vzProfile{};
        unsetenv("XDG_DATA_HOME");
    }
    // One frame of the current module with these keys pressed.
    void Press(std::set<int32_t> keys) {
        input.pressed = std::move(keys);
        vzMLP* current = Engine().CurrentModule();
        current->Input();
        current->Update();
        input.pressed.clear();
    }
    vzMLP* Current() { return Engine().CurrentModule(); }

    TempFolder settings;
    gametest::ScriptedInput input;
    uint32_t savedFlags = 0;
};

TEST_F(FrontEndTest, MainMenuSkipsDisabledEntriesWithWrapAndSwitchesScreens) {
    vzMainMenu* menu = GetMainMenu();
    // A fresh profile: no game running, no select menu.
    EXPECT_FALSE(GameActive());
    EXPECT_EQ(menu->entries[vzMainMenu::kSelectMenu].enabled, 0);
    Press({});
    EXPECT_EQ(menu->hovered, vzMainMenu::kNewGame);
    Press({DIK_UP});  // wraps past the two disabled entries to Quit
    EXPECT_EQ(menu->hovered, vzMainMenu::kQuit);
    Press({DIK_DOWN});
    EXPECT_EQ(menu->hovered, vzMainMenu::kNewGame);
    // Escape does nothing without a game.
    Press({DIK_ESCAPE});
    EXPECT_EQ(Current(), static_cast<vzMLP*>(menu));
    EXPECT_EQ(menu->hovered, vzMainMenu::kNewGame);

    Press({DIK_DOWN});
    Press({DIK_DOWN});
    ASSERT_EQ(menu->hovered, vzMainMenu::kOptions);
    Press({DIK_RETURN});
    ASSERT_EQ(Current(), static_cast<vzMLP*>(GetOptionsMenu()));
    Press({});
    EXPECT_EQ(GetOptionsMenu()->hovered, vzOptionsMenu::kVideo);
    Press({DIK_NUMPADENTER});
    EXPECT_EQ(Current(), static_cast<vzMLP*>(GetVideoPage()));
    // The page's Back (Escape) returns to the screen it came from.
    Press({DIK_ESCAPE});
    ASSERT_EQ(Current(), static_cast<vzMLP*>(GetOptionsMenu()));
    // Escape on the options menu is Back: the main menu.
    Press({DIK_ESCAPE});
    EXPECT_EQ(GetOptionsMenu()->hovered, vzOptionsMenu::kBack);
    ASSERT_EQ(Current(), static_cast<vzMLP*>(menu));

    // Credits, and any of its keys back to the main menu.
    menu->hovered = vzMainMenu::kCredits;
    Press({DIK_RETURN});
    ASSERT_EQ(Current(), static_cast<vzMLP*>(GetCreditsPage()));
    Press({DIK_ESCAPE});
    EXPECT_EQ(Current(), static_cast<vzMLP*>(menu));

    menu->hovered = vzMainMenu::kQuit;
    Engine().flags |= ENGINE_RUN;
    Press({DIK_RETURN});
    EXPECT_FALSE(Engine().Running());
}

// Every entry plays "MenuBar.WAV" once as it slides past -30, one after the other; moving the
// hover plays "MenuOver.WAV".
TEST_F(FrontEndTest, MenuBarSoundsFollowTheSlideAndTheHover) {
    menutest::UseDemoData();
    menutest::RecordingAudio audio;
    Engine().audio = &audio;
    SetAudio(&audio);
    MenuSoundGroup().SetVolume(1.0f);
    vzMainMenu* menu = GetMainMenu();
    menu->Activate();
    EXPECT_FLOAT_EQ(menu->entries[0].x, -200.0f);
    EXPECT_FLOAT_EQ(menu->entries[1].x, -280.0f);
    EXPECT_NEAR(menu->entries[2].x, -200.0f - 80.0f * std::pow(2.0f, 0.9f), 1e-3f);
    Engine().frameTime = 0.02f;
    std::vector<int> soundFrames;
    for (int frame = 0; frame < 150; ++frame) {
        const size_t before = audio.Count("MENUBAR.WAV");
        menu->Update();
        if (audio.Count("MENUBAR.WAV") > before) soundFrames.push_back(frame);
    }
    ASSERT_EQ(soundFrames.size(), 7u);  // disabled entries slide in too
    for (size_t i = 1; i < soundFrames.size(); ++i) EXPECT_GT(soundFrames[i], soundFrames[i - 1]);
    EXPECT_EQ(soundFrames[0], 21);  // 8 units a frame from -200: past -30 in the 22nd frame
    for (const vzMenuBar::Entry& e : menu->entries) EXPECT_GT(e.x, -1.0f);
    EXPECT_EQ(audio.Count("MENUOVER.WAV"), 0u);
    Press({DIK_DOWN});
    EXPECT_EQ(audio.Count("MENUOVER.WAV"), 1u);
    Engine().audio = nullptr;
    SetAudio(nullptr);
    FileSources::Instance().Clear();
}

// A long frame (a loading hitch) brings the entries in but never past their place.
TEST_F(FrontEndTest, ALongFrameDoesNotThrowTheMenuEntriesPastTheirPlace) {
    vzMainMenu* menu = GetMainMenu();
    menu->Activate();
    Engine().frameTime = 1.5f;
    menu->Update();
    EXPECT_GT(menu->entries[0].x, -1.0f);  // 600 units from -200
    for (const vzMenuBar::Entry& e : menu->entries) EXPECT_LE(e.x, 0.0f);
}

// Escape on the main menu resumes a running game, which takes the effects volume back.
TEST_F(FrontEndTest, EscapeResumesARunningGame) {
    auto game = std::make_unique<vzGameMLP>(false);
    Profile().options.effectsVolume.value = 0.4f;
    GameSoundGroup().SetVolume(0.0f);
    SetGameActive(true);
    Press({});
    Press({DIK_ESCAPE});
    EXPECT_EQ(Current(), static_cast<vzMLP*>(game.get()));
    EXPECT_FLOAT_EQ(GameSoundGroup().GetVolume(), 0.4f);
    Engine().SetModule(nullptr, false);
}

// With the prologue done, New game asks first: Escape keeps everything, Enter starts over.
TEST_F(FrontEndTest, NewGameQuestionOnlyAfterThePrologue) {
    vzMainMenu* menu = GetMainMenu();
    vzProfile& profile = Profile();
    profile.prologueDone = 1;
    profile.cash = 500.0f;
    menu->hovered = vzMainMenu::kNewGame;
    Press({DIK_RETURN});
    EXPECT_EQ(menu->dialogShown, 1);
    EXPECT_FLOAT_EQ(profile.cash, 500.0f);
    Press({});
    ASSERT_GT(menu->dialogFade, 0.001f);
    // While the question shows, the arrows do not move the menu.
    Press({DIK_DOWN});
    EXPECT_EQ(menu->hovered, vzMainMenu::kNewGame);
    input.held = {DIK_ESCAPE};
    Press({});
    input.held.clear();
    EXPECT_EQ(menu->dialogShown, 0);
    EXPECT_FLOAT_EQ(profile.cash, 500.0f);
    EXPECT_EQ(profile.prologueDone, 1);

    for (int i = 0; i < 30 && menu->dialogFade >= 0.001f; ++i) Press({});
    Press({DIK_RETURN});
    ASSERT_EQ(menu->dialogShown, 1);
    Press({});
    Press({DIK_RETURN});
    EXPECT_EQ(menu->dialogShown, 0);
    EXPECT_EQ(profile.prologueDone, 0);
    EXPECT_FLOAT_EQ(profile.cash, 0.0f);
    EXPECT_EQ(menu->entries[vzMainMenu::kSelectMenu].enabled, 0);

    // On a fresh profile Multiplayer plays the prologue first, without a reset.
    for (int i = 0; i < 30 && menu->dialogFade >= 0.001f; ++i) Press({});
    profile.cash = 42.0f;
    menu->hovered = vzMainMenu::kMultiplayer;
    Press({DIK_RETURN});
    EXPECT_FLOAT_EQ(profile.cash, 42.0f);
}

// Capability levels 0, 14 and 20 on the Video page's items; a stored car-lights value of 3
// becomes 1 at level 14. A disabled item shows its first entry and keeps its value.
TEST_F(FrontEndTest, VideoItemsFollowTheRendererCapabilities) {
    vzProfile& profile = Profile();
    vzOptionItems& items = OptionItems();
    ASSERT_NE(items.carLights, nullptr);
    struct Case {
        int32_t level;
        int32_t shader;
        int32_t storedLights;
        bool shaderOn, lightsOn, waterOn;
        int32_t lightsAfter;
        int32_t lightEntries;
    };
    const Case cases[] = {
        {0, 2, 3, false, false, false, 3, 4}, {13, 2, 2, true, false, false, 2, 4}, {14, 2, 3, true, true, false, 1, 2},
        {14, 0, 3, true, false, false, 3, 4}, {20, 2, 3, true, true, true, 3, 4},   {20, 1, 3, true, true, false, 3, 4},
    };
    for (const Case& c : cases) {
        profile.SetOptionValue(profile.options.shaderDetail, c.shader);
        profile.SetOptionValue(profile.options.carLights, c.storedLights);
        profile.SetOptionValue(profile.options.waterReflection, 1);
        ApplyVideoCapabilities(c.level);
        SCOPED_TRACE(testing::Message() << "level " << c.level << " shader " << c.shader);
        EXPECT_EQ(items.shaderDetail->IsEnabled(), c.shaderOn);
        EXPECT_EQ(items.carLights->IsEnabled(), c.lightsOn);
        EXPECT_EQ(items.waterReflection->IsEnabled(), c.waterOn);
        EXPECT_EQ(profile.options.carLights.value, c.lightsAfter);
        EXPECT_EQ(items.carLights->value, c.lightsAfter);
        int32_t selectable = 0;
        for (uint8_t on : items.carLights->optionEnabled) selectable += on;
        if (c.lightsOn) {
            EXPECT_EQ(selectable, c.lightEntries);
        }
        // Disabled items show their first entry; the water keeps its stored value.
        EXPECT_EQ(items.waterReflection->disabledDisplay, 0);
        EXPECT_EQ(profile.options.waterReflection.value, 1);
    }
}

// Brightness and contrast stop at their ends; the display modes wrap. Every change arms the
// settings' save.
TEST_F(FrontEndTest, PercentagesStopAtTheirEndsAndModesWrap) {
    vzProfile& profile = Profile();
    vzOptionItems& items = OptionItems();
    profile.SetOptionValue(profile.options.brightness, 99);
    items.brightness->Next();
    items.brightness->Next();
    EXPECT_EQ(profile.options.brightness.value, 100);
    profile.SetOptionValue(profile.options.contrast, 0);
    items.contrast->Previous();
    EXPECT_EQ(profile.options.contrast.value, 0);

    items.displayMode->options = {u"640*480@32", u"800*600@32"};
    items.displayMode->optionEnabled = {1, 1};
    profile.displayModes = items.displayMode->options;
    profile.SetOptionValue(profile.options.displayMode, 1);
    profile.settingsSaveCountdown = 0.0f;
    items.displayMode->Next();
    EXPECT_EQ(profile.options.displayMode.value, 0);
    EXPECT_GT(profile.settingsSaveCountdown, 0.0f);
    EXPECT_EQ(profile.DisplayModeText(), vzString(u"640*480@32"));
}

// A driver that records the option calls.
class OptionVideo : public fakevideo::Video {
public:
    OptionVideo() : Video(800, 600) {}
    void SetGamma(float b, float c) override {
        brightness = b;
        contrast = c;
    }
    void SetShaderDetail(int32_t level) override { shaderLevel = level; }
    void SetMaxMipLevel(int32_t level) override { maxMip = level; }
    float brightness = -1.0f;
    float contrast = -1.0f;
    int32_t shaderLevel = -1;
    int32_t maxMip = -1;
};

// The options reach the driver as they change; the mode list holds each sized mode once.
TEST_F(FrontEndTest, OptionsReachTheDriver) {
    OptionVideo video;
    video.displayModes = {{800, 600, 32}, {0, 0, 32}, {1024, 768, 16}, {800, 600, 32}};
    EXPECT_EQ(DisplayModeTexts(&video), (std::vector<vzString>{u"800*600@32", u"1024*768@16"}));
    Engine().video = &video;
    vzProfile& profile = Profile();
    const std::pair<int32_t, int32_t> mips[] = {{0, 2}, {1, 1}, {2, 0}};
    for (const auto& [index, mip] : mips) {
        profile.SetOptionValue(profile.options.textureDetail, index);
        EXPECT_EQ(video.maxMip, mip);
    }
    const std::pair<int32_t, int32_t> shaders[] = {{0, 4}, {1, 3}, {2, 2}};
    for (const auto& [index, level] : shaders) {
        profile.SetOptionValue(profile.options.shaderDetail, index);
        EXPECT_EQ(video.shaderLevel, level);
    }
    profile.SetOptionValue(profile.options.brightness, 50);
    profile.SetOptionValue(profile.options.contrast, 30);
    EXPECT_FLOAT_EQ(video.brightness, 0.25f);
    EXPECT_NEAR(video.contrast, 0.1f, 1e-5f);
    // The effects volume goes to the menu sounds and the console's; the music to its group.
    profile.SetOptionValue(profile.options.effectsVolume, 0.3f);
    profile.SetOptionValue(profile.options.musicVolume, 0.7f);
    EXPECT_FLOAT_EQ(MenuSoundGroup().GetVolume(), 0.3f);
    EXPECT_FLOAT_EQ(Engine().volumeGroup.GetVolume(), 0.3f);
    EXPECT_FLOAT_EQ(MusicGroup().GetVolume(), 0.7f);
    EXPECT_FLOAT_EQ(OptionItems().musicVolume->value, 0.7f);
    Engine().video = nullptr;
}

// A network game goes on under the menus; a local one is frozen.
TEST_F(FrontEndTest, GameActiveKeepsOnlyANetworkGameRunningUnderTheMenus) {
    auto game = std::make_unique<vzGameMLP>(false);
    SetGameActive(true);
    EXPECT_TRUE(GameActive());
    EXPECT_EQ(game->flags & (MLP_UPDATE_STACKED | MLP_KEEP_ON_STACK), 0u);
    vzNetClient client;
    game->netClient = &client;
    SetGameActive(true);
    EXPECT_EQ(game->flags & (MLP_UPDATE_STACKED | MLP_KEEP_ON_STACK), MLP_UPDATE_STACKED | MLP_KEEP_ON_STACK);
    SetGameActive(false);
    EXPECT_FALSE(GameActive());
    EXPECT_EQ(game->flags & (MLP_UPDATE_STACKED | MLP_KEEP_ON_STACK), 0u);
    game->netClient = nullptr;
}

TEST(DisplayMode, TextParsesToWidthHeightAndBits) {
    struct Case {
        const char16_t* text;
        bool ok;
        int32_t w, h, b;
    };
    const Case cases[] = {
        {u"800*600@32", true, 800, 600, 32}, {u"1920*1080@16", true, 1920, 1080, 16},
        {u"1024*768", true, 1024, 768, 0},   {u"", false, 0, 0, 0},
        {u"800x600@32", false, 0, 0, 0},     {u"*600@32", false, 0, 0, 0},
        {u"0*600@32", false, 0, 0, 0},       {u"99999999999*600@32", false, 0, 0, 0},
        {u"800*600@32@1", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t w = 0, h = 0, b = 0;
        EXPECT_EQ(ParseDisplayMode(c.text, w, h, b), c.ok) << NarrowFromWide(c.text);
        if (!c.ok) continue;
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(b, c.b);
    }
}

}  // namespace
