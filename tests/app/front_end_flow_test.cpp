// The front end driven as a player drives it: the real program started headless in the demo data
// folder, keys pushed into SDL's queue for the real input device, frame after frame. Main menu ->
// options -> a video option and a key binding changed -> back; the settings file holds them and a
// second start shows them. New game -> loading screen (its progress and its bar read back from the
// driver) -> the game -> Escape back to the menu with Continue enabled.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/entry.h"
#include "app/services.h"
#include "engine/main/engine.h"
#include "engine/main/gui_console.h"
#include "engine/menu/menu_items.h"
#include "engine/render/video.h"
#include "frontend/load_screen.h"
#include "frontend/menu_bar.h"
#include "frontend/option_pages.h"
#include "frontend/select_menu.h"
#include "game/drivers/player.h"
#include "game/modes/race_finish.h"
#include "game/modes/rush_nodes.h"
#include "game/vehicles/car.h"
#include "game/world/game_entity.h"
#include "game/world/game_mlp.h"
#include "game/world/sky.h"
#include "tests/support/program_run.h"
#include "tests/support/sdl_events.h"
#include "tests/support/temp_folder.h"

namespace {

using testsupport::ProgramRun;
using testsupport::Walk;

vzMLP* Current() { return Engine().CurrentModule(); }

// The module is current and fully shown.
template <class M>
bool Shown(M* module) {
    return module != nullptr && Current() == static_cast<vzMLP*>(module) && module->fade >= 1.0f;
}

// A menu bar whose entries have all slid into place.
bool Settled(vzMenuBar* bar) {
    if (!Shown(bar)) return false;
    for (const vzMenuBar::Entry& e : bar->entries)
        if (e.x < -1.0f || e.x > 1.0f) return false;
    return true;
}

uint32_t At(const std::vector<int32_t>& pixels, int x, int y) {
    return static_cast<uint32_t>(pixels[static_cast<size_t>(y) * 800u + static_cast<size_t>(x)]);
}
int Red(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
int Green(uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
int Blue(uint32_t p) { return static_cast<int>(p & 0xFF); }
bool NearWhite(uint32_t p) { return Red(p) > 200 && Green(p) > 200 && Blue(p) > 200; }

// Bright text pixels in the rectangle.
int WhitePixels(const std::vector<int32_t>& pixels, int left, int top, int right, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) n += NearWhite(At(pixels, x, y)) ? 1 : 0;
    return n;
}

// Saves the picture as a TGA into $QZ_SHOT_DIR when it is set (to look at the screens).
void MaybeSave(const char* name, const std::vector<int32_t>& pixels) {
    const char* dir = std::getenv("QZ_SHOT_DIR");
    if (dir == nullptr || pixels.size() != 800u * 600u) return;
    WriteScreenshot(WideFromNarrow((std::string(dir) + "/" + name).c_str()), 800, 600, pixels);
}

}  // namespace

// Main menu -> Options -> Video: texture detail stepped; -> Controls: Accelerate bound to the
// left arrow, which leaves Steer left; back out with Escape. The settings file holds both, and
// the next start of the program shows them.
TEST(FrontEndFlow, OptionsChangedInTheMenusPersistAcrossStarts) {
    ProgramRun run;
    ASSERT_TRUE(run.HasData()) << "no demo data";
    Walk walk(240.0);
    std::vector<int32_t> menuPixels;
    int32_t hoveredAtStart = -1;
    // The picture is read a few frames after the entries settled: on a busy machine one long first
    // frame can settle them before the menu's first picture has been shown.
    int32_t settledFrames = 0;
    walk.Then(
        "main menu settled",
        [&] {
            settledFrames = Settled(GetMainMenu()) ? settledFrames + 1 : 0;
            return settledFrames >= 3;
        },
        [&] {
            hoveredAtStart = GetMainMenu()->hovered;
            Engine().video->ReadFrontBuffer(menuPixels);
            MaybeSave("main_menu.tga", menuPixels);
            walk.Press(SDL_SCANCODE_DOWN);
        });
    // A fresh profile: Continue and the select menu are off, the hover starts on New game.
    walk.Then(
        "Multiplayer hovered", [] { return GetMainMenu()->hovered == vzMainMenu::kMultiplayer; },
        [&] { walk.Press(SDL_SCANCODE_DOWN); });
    walk.Then(
        "Options hovered", [] { return GetMainMenu()->hovered == vzMainMenu::kOptions; },
        [&] { walk.Press(SDL_SCANCODE_RETURN); });
    walk.Then(
        "options menu", [] { return Settled(GetOptionsMenu()); }, [&] { walk.Press(SDL_SCANCODE_RETURN); });
    // The Video page: the adapter and the spacer cannot take the focus.
    walk.Then(
        "video page", [] { return Shown(GetVideoPage()); }, [&] { walk.Press(SDL_SCANCODE_DOWN); });
    walk.Then(
        "display mode focused",
        [] { return GetVideoPage()->FocusedItem() == static_cast<vzMenuItem*>(OptionItems().displayMode); },
        [&] { walk.Press(SDL_SCANCODE_DOWN); });
    walk.Then(
        "texture detail focused",
        [] { return GetVideoPage()->FocusedItem() == static_cast<vzMenuItem*>(OptionItems().textureDetail); },
        [&] {
            EXPECT_EQ(Profile().options.textureDetail.value, 2);
            walk.Press(SDL_SCANCODE_RIGHT);  // high wraps round to low
        });
    walk.Then(
        "texture detail low", [] { return Profile().options.textureDetail.value == 0; },
        [&] {
            std::vector<int32_t> page;
            Engine().video->ReadFrontBuffer(page);
            MaybeSave("video_page.tga", page);
            walk.Press(SDL_SCANCODE_ESCAPE);
        });
    walk.Then(
        "back on the options menu", [] { return Settled(GetOptionsMenu()); }, [&] { walk.Press(SDL_SCANCODE_UP); });
    walk.Then(
        "Back hovered (wrapped)", [] { return GetOptionsMenu()->hovered == vzOptionsMenu::kBack; },
        [&] { walk.Press(SDL_SCANCODE_UP); });
    walk.Then(
        "Controls hovered", [] { return GetOptionsMenu()->hovered == vzOptionsMenu::kControls; },
        [&] { walk.Press(SDL_SCANCODE_RETURN); });
    walk.Then(
        "controls page", [] { return Shown(GetControlsPage()); }, [&] { walk.Press(SDL_SCANCODE_DOWN); });
    walk.Then(
        "Accelerate focused",
        [] { return GetControlsPage()->FocusedItem() == static_cast<vzMenuItem*>(OptionItems().keys[0]); },
        [&] { walk.Press(SDL_SCANCODE_RETURN); });
    walk.Then(
        "waiting for a key", [] { return OptionItems().keys[0]->waiting != 0; },
        [&] { walk.Press(SDL_SCANCODE_LEFT); });
    walk.Then(
        "bound", [] { return OptionItems().keys[0]->waiting == 0; },
        [&] {
            const vzControlProfile& keyboard = Profile().controlProfiles[0];
            EXPECT_EQ(keyboard.bindings[0].first, DIK_LEFT);
            EXPECT_EQ(keyboard.bindings[2].first, -1);  // Steer left lost its key
            EXPECT_EQ(OptionItems().keys[2]->Binding().names[0], vzString(u"----"));
            walk.Press(SDL_SCANCODE_ESCAPE);
        });
    walk.Then(
        "options menu again", [] { return Settled(GetOptionsMenu()); }, [&] { walk.Press(SDL_SCANCODE_ESCAPE); });
    walk.Then(
        "main menu again", [] { return Settled(GetMainMenu()); }, [&] { Engine().console->QueueCommand(u"EXIT"); });
    EXPECT_EQ(run.Run(u"-F", [&] { walk.Frame(); }), 0);
    EXPECT_TRUE(walk.Done());
    EXPECT_EQ(hoveredAtStart, vzMainMenu::kNewGame);

    // The menu shows its entries: text where New game stands, none where Continue would be.
    ASSERT_EQ(menuPixels.size(), 800u * 600u);
    EXPECT_GT(WhitePixels(menuPixels, 80, 248, 300, 290), 100);  // "New Game" at y 158 + 2 x 45
    EXPECT_EQ(WhitePixels(menuPixels, 60, 150, 300, 195), 0);  // Continue is not drawn
    EXPECT_NE(At(menuPixels, 700, 500), At(menuPixels, 700, 100));  // the backdrop is a picture
    // The hovered entry's picture shows through the backdrop's window at (486, 175): its ring.
    const uint32_t ring = At(menuPixels, 614 + 93, 303);
    EXPECT_GT(Red(ring) + Green(ring) + Blue(ring), 150);

    vzProfile stored;
    stored.settingsPath = run.SettingsFile();
    ASSERT_TRUE(stored.Load());
    EXPECT_EQ(stored.options.textureDetail.value, 0);
    ASSERT_FALSE(stored.controlProfiles.empty());
    EXPECT_EQ(stored.controlProfiles[0].bindings[0].first, DIK_LEFT);
    EXPECT_EQ(stored.controlProfiles[0].bindings[2].first, -1);

    // A second start reads them back into the pages.
    int32_t shownDetail = -1;
    vzKeyBinding shownAccelerate;
    Walk again(120.0);
    again.Then(
        "main menu", [] { return Shown(GetMainMenu()); },
        [&] {
            shownDetail = OptionItems().textureDetail->value;
            shownAccelerate = OptionItems().keys[0]->Binding();
            Engine().console->QueueCommand(u"EXIT");
        });
    EXPECT_EQ(run.Run(u"-F", [&] { again.Frame(); }), 0);
    EXPECT_EQ(shownDetail, 0);
    EXPECT_EQ(shownAccelerate.codes[0], DIK_LEFT);
}

// New game on a fresh profile starts at once: the loading screen runs its three phases, draws
// its bar, starts the prologue's script when the progress reaches 1 and fades into the game;
// Escape brings the main menu back with Continue enabled.
TEST(FrontEndFlow, NewGameLoadsThroughTheLoadingScreenIntoTheGame) {
    ProgramRun run;
    ASSERT_TRUE(run.HasData()) << "no demo data";
    Walk walk(240.0);
    std::vector<float> progress;
    std::vector<int32_t> barPixels;
    float barProgress = 0.0f;
    bool scriptStartedAtFull = false;
    int fullFrame = -1, readyFrame = -1, gameFrame = -1;
    float fadeSeconds = 0.0f;  // frame time summed from the script start to the game
    vzLoadScreen* screen = nullptr;
    float shownProgress = 0.0f;  // what the last frame drew
    walk.Then(
        "main menu settled", [] { return Settled(GetMainMenu()); }, [&] { walk.Press(SDL_SCANCODE_RETURN); });
    // Every frame of the loading screen records its progress (whatever step the walk is at, so
    // slow frames lose none); in the level phase the bar is read.
    int frame = 0;
    auto watch = [&] {
        ++frame;
        vzGameMLP* game = GameModule();
        if (readyFrame >= 0 && gameFrame < 0) fadeSeconds += Engine().frameTime;
        if (screen != nullptr && gameFrame < 0 && Current() == static_cast<vzMLP*>(game)) gameFrame = frame;
        if (auto* shown = dynamic_cast<vzLoadScreen*>(Current())) screen = shown;
        if (screen == nullptr || Current() != static_cast<vzMLP*>(screen)) return;
        if (progress.empty() || progress.back() != screen->progress) progress.push_back(screen->progress);
        // The page draws itself before it advances: the picture shows the last frame's value.
        const float drawn = shownProgress;
        shownProgress = screen->progress;
        if (screen->progress >= 1.0f && fullFrame < 0) fullFrame = frame;
        if (screen->ready != 0 && readyFrame < 0) {
            readyFrame = frame;
            scriptStartedAtFull = screen->progress == 1.0f && game->scriptGame != nullptr;
        }
        if (barPixels.empty() && screen->progress > 0.3f && screen->progress < 0.85f) {
            barProgress = drawn;
            Engine().video->ReadFrontBuffer(barPixels);
            MaybeSave("loading.tga", barPixels);
        }
    };
    walk.Then(
        "the game", [&] { return gameFrame >= 0; }, [&] { walk.Press(SDL_SCANCODE_ESCAPE); });
    walk.Then(
        "main menu over the game", [] { return Shown(GetMainMenu()); },
        [&] {
            // The prologue's script was read and started in the game.
            ASSERT_NE(GameModule()->scriptGame, nullptr);
            EXPECT_FALSE(GameModule()->scriptGame->roots.empty());
            EXPECT_EQ(StartedFromNewGame, 1);
            EXPECT_TRUE(GameActive());
            EXPECT_NE(GetMainMenu()->entries[vzMainMenu::kContinue].enabled, 0);
            Engine().console->QueueCommand(u"EXIT");
        });
    EXPECT_EQ(run.Run(u"-F",
                      [&] {
                          watch();
                          walk.Frame();
                      }),
              0);
    EXPECT_TRUE(walk.Done());

    // 0.01 .. 0.10 in ten frames, the level between 0.1 and 0.9, 0.91 .. 1.0 in ten frames.
    ASSERT_GE(progress.size(), 21u);
    std::vector<float> first;
    for (float p : progress)
        if (p > 0.0f && p <= 0.1f + 1e-6f) first.push_back(p);
    ASSERT_GE(first.size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(first[static_cast<size_t>(i)], 0.01f * (i + 1), 1e-5f);
    std::vector<float> last(progress.end() - 10, progress.end());
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(last[static_cast<size_t>(i)], 0.91f + 0.01f * i, 1e-5f);
    for (size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i], progress[i - 1]);
    // The script starts as the last step's frame has shown full progress, at most a frame later.
    EXPECT_TRUE(scriptStartedAtFull);
    EXPECT_LE(readyFrame - fullFrame, 1);
    // The fade to black takes two seconds of frame time, however long the frames are.
    EXPECT_GT(gameFrame, readyFrame);
    // Slow frames at either end of the fade may fall outside the sum (a loaded machine draws this
    // fade in a handful of long frames); a fade that was skipped sums to almost nothing.
    EXPECT_GE(fadeSeconds, 1.0f);
    EXPECT_LT(fadeSeconds, 3.0f);

    // The bar: orange in its middle, as wide as the progress, 14 units above the bottom.
    ASSERT_EQ(barPixels.size(), 800u * 600u);
    const int y = 600 - 14 - 8;
    const uint32_t middle = At(barPixels, 400, y);
    EXPECT_GT(Red(middle), 200);
    EXPECT_LT(Blue(middle), 80);
    const int halfWidth = static_cast<int>(256.0f * barProgress);
    const uint32_t inside = At(barPixels, 400 + halfWidth - 4, y);
    EXPECT_GT(Red(inside), 200);
    const uint32_t beyond = At(barPixels, 400 + halfWidth + 8, y);
    EXPECT_LT(Red(beyond), 150) << "the bar reaches past its progress " << barProgress;
}

// "LOADSCRIPT" exists only on the main menu of a "-TEST" start: it loads the named mission on the
// demo map through a loading screen; a name that reaches out of "Scripts" is refused.
TEST(FrontEndFlow, LoadScriptCommandOfTheTestStart) {
    ProgramRun run;
    ASSERT_TRUE(run.HasData()) << "no demo data";
    Walk walk(240.0);
    vzString loadedScript;
    walk.Then(
        "the test start's game",
        [] { return GameModule() != nullptr && Current() == static_cast<vzMLP*>(GameModule()); },
        [&] { walk.Press(SDL_SCANCODE_ESCAPE); });
    walk.Then(
        "main menu over the game", [] { return Shown(GetMainMenu()); },
        [&] { Engine().console->QueueCommand(u"LOADSCRIPT ..\\Autoload"); });
    walk.Then(
        "refused", [] { return true; },
        [&] {
            EXPECT_EQ(Current(), static_cast<vzMLP*>(GetMainMenu()));
            Engine().console->QueueCommand(u"LOADSCRIPT VolumeDemo");
        });
    walk.Then(
        "loading screen",
        [&] {
            auto* screen = dynamic_cast<vzLoadScreen*>(Current());
            if (screen != nullptr) loadedScript = screen->scriptPath;
            return screen != nullptr;
        },
        [] {});
    walk.Then(
        "the mission's game", [] { return Current() == static_cast<vzMLP*>(GameModule()); },
        [&] {
            ASSERT_NE(GameModule()->scriptGame, nullptr);
            EXPECT_FALSE(GameModule()->scriptGame->roots.empty());
            Engine().console->QueueCommand(u"EXIT");
        });
    EXPECT_EQ(run.Run(u"-F -TEST", [&] { walk.Frame(); }), 0);
    EXPECT_TRUE(walk.Done());
    EXPECT_EQ(loadedScript, vzString(u"Scripts\\VolumeDemo.vzScript"));

    // Without "-TEST" the main menu knows no such command.
    Walk plain(120.0);
    plain.Then(
        "main menu", [] { return Shown(GetMainMenu()); },
        [&] { Engine().console->QueueCommand(u"LOADSCRIPT VolumeDemo"); });
    plain.Then(
        "still the main menu", [] { return true; },
        [&] {
            EXPECT_EQ(Current(), static_cast<vzMLP*>(GetMainMenu()));
            Engine().console->QueueCommand(u"EXIT");
        });
    EXPECT_EQ(run.Run(u"-F", [&] { plain.Frame(); }), 0);
    EXPECT_TRUE(plain.Done());
}

namespace {

bool InGame() { return GameModule() != nullptr && Current() == static_cast<vzMLP*>(GameModule()); }

// The folder of the game's sky when its files were read ("" for the default sky).
vzString ReadSkyFolder() {
    const vzSky* sky = GameModule() != nullptr ? GameModule()->world.sky : nullptr;
    return sky != nullptr && sky->flare != 0 ? sky->folder : vzString();
}

vzSelectMenuModule* SelectMenu() { return dynamic_cast<vzSelectMenuModule*>(Current()); }

// Holds the player's car on the west street's lane (x = -170, facing the line) while it drives
// on its own engine: on a loaded machine a frame of the program can last most of a second, too
// coarse for steering by keys, so the test sets the car back on the lane each frame (its place
// across the street, its heading and its sideways motion) and leaves the rest to the car.
}  // namespace

// A fresh profile's New game plays the prologue to its end: its scores wait for Enter, then the
// booking completes the prologue and pays its money, and the select menu opens over the game.
// The select menu's start of the first mission, with the opponents it draws, is a race against
// computer racers; a player who never drives loses it when the first of them crosses the line:
// its scores, then the select menu again, and the settings file holds the lost result.
TEST(FrontEndFlow, ThePrologueAndTheSelectMenusRaceEndOnTheSelectMenu) {
    ProgramRun run;
    ASSERT_TRUE(run.HasData()) << "no demo data";
    Walk walk(400.0);
    walk.Then(
        "main menu settled", [] { return Settled(GetMainMenu()); }, [&] { walk.Press(SDL_SCANCODE_RETURN); });
    walk.Then("the prologue's game", InGame, [] {});
    walk.Then(
        "the prologue's end", [] { return EndSequence() != 0; },
        [&] {
            EXPECT_EQ(Profile().prologueDone, 0);
            EXPECT_EQ(ReadSkyFolder(), vzString(u"Skies\\Orange1"));
            walk.Press(SDL_SCANCODE_RETURN);
        });
    walk.Then(
        "the select menu", [] { return SelectMenu() != nullptr; },
        [&] {
            EXPECT_EQ(Profile().prologueDone, 1);
            EXPECT_EQ(Profile().cash, 100.0f);
            EXPECT_EQ(Profile().progress, 0);
            EXPECT_FALSE(GameActive());
            EXPECT_NE(GetMainMenu()->entries[vzMainMenu::kSelectMenu].enabled, 0);
            ASSERT_NE(SelectMenu()->menu, nullptr);
            EXPECT_TRUE(SelectMenu()->menu->StartSinglePlayer(true));
        });
    // The race: the player and three computer racers in the standings; the player holds no key.
    walk.Then(
        "the race",
        [] {
            return InGame() && FinishNodes().size() == 1 && LocalPlayer() != nullptr &&
                   LocalPlayer()->GetCar() != nullptr;
        },
        [&] {
            EXPECT_EQ(ReadSkyFolder(), vzString(u"Skies\\Orange1"));
            const vzFinish* finish = FinishNodes()[0];
            ASSERT_EQ(finish->Records.size(), 4u);
            int32_t computers = 0;
            for (const vzRaceRecord& record : finish->Records) computers += record.Human == 0 ? 1 : 0;
            EXPECT_EQ(computers, 3);
        });
    walk.Then(
        "the race's scores", [] { return EndSequence() != 0; },
        [&] {
            ASSERT_EQ(FinishNodes().size(), 1u);
            const vzRaceRecord* mine = FinishNodes()[0]->PlayerRecord();
            ASSERT_NE(mine, nullptr);
            EXPECT_EQ(mine->Finished, 0);
            walk.Press(SDL_SCANCODE_RETURN);
        });
    walk.Then(
        "the select menu again", [] { return SelectMenu() != nullptr; },
        [&] {
            EXPECT_EQ(Profile().prologueDone, 1);
            EXPECT_EQ(Profile().progress, 0);
            EXPECT_FALSE(GameActive());
            Engine().console->QueueCommand(u"EXIT");
        });
    EXPECT_EQ(run.Run(u"-F", [&] { walk.Frame(); }), 0);
    EXPECT_TRUE(walk.Done());
    vzProfile stored;
    stored.settingsPath = run.SettingsFile();
    ASSERT_TRUE(stored.Load());
    EXPECT_EQ(stored.prologueDone, 1);
    EXPECT_EQ(stored.progress, 0);
    ASSERT_EQ(stored.missionResults.size(), 1u);
    EXPECT_EQ(stored.missionResults[0].name, vzString(u"Mission01"));
    EXPECT_EQ(stored.missionResults[0].result, 0);
}

// The story's end when the money has run out: the game-over script shows its message, then leaves
// the game for the credits instead of holding the player in a game with no car.
TEST(FrontEndFlow, TheGameOverScriptEndsOnTheCredits) {
    ProgramRun run;
    ASSERT_TRUE(run.HasData()) << "no demo data";
    Walk walk(240.0);
    walk.Then("the test start's game", InGame, [&] { walk.Press(SDL_SCANCODE_ESCAPE); });
    walk.Then(
        "main menu over the game", [] { return Shown(GetMainMenu()); },
        [&] { Engine().console->QueueCommand(u"LOADSCRIPT GameOver"); });
    walk.Then(
        "the game-over script", [] { return InGame() && GameModule()->scriptGame != nullptr; },
        [] { EXPECT_EQ(GameModule()->scriptGame->scriptName, vzString(u"GameOver")); });
    walk.Then(
        "the credits", [] { return Shown(GetCreditsPage()); },
        [&] {
            EXPECT_FALSE(GameActive());
            Engine().console->QueueCommand(u"EXIT");
        });
    EXPECT_EQ(run.Run(u"-F -TEST", [&] { walk.Frame(); }), 0);
    EXPECT_TRUE(walk.Done());
}
