// The night drive played through the game binary as the player runs it: a returning player who
// won the first four story missions starts the fifth from the select menu, and the picture of the
// night city shows the Coupe's headlight beam lighting the road ahead of it; the lights key turns
// the beam off.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "settings/profile.h"
#include "tests/support/game_process.h"
#include "tests/support/temp_folder.h"

namespace nightdrive {

using testsupport::GameProcess;
using testsupport::Screenshot;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The settings file of a player who finished the prologue and won four story missions, with the
// Coupe chosen.
std::string FifthMissionPlayer() {
    TempFolder folder;
    vzProfile profile;
    profile.SetDefaults();
    profile.prologueDone = 1;
    profile.progress = 4;
    profile.cash = 100.0f;
    profile.carName = u"COUPE";
    profile.playerName = u"Tester";
    profile.settingsPath = folder / "Kelvo.MCS";
    if (!profile.Save()) return {};
    return folder.Get("Kelvo.MCS");
}

// Saves the picture as "<name>.png" into $QZ_SHOT_DIR when it is set (to look at the screens).
void SaveShotFor(const Screenshot& shot, const std::string& name) {
    if (const char* dir = std::getenv("QZ_SHOT_DIR")) shot.SavePng(std::string(dir) + "/" + name + ".png");
}

// Takes pictures until one satisfies the test (returned) or the time is up (the last one).
Screenshot ShotOnceTrue(GameProcess& game, double timeoutSeconds, const std::function<bool(const Screenshot&)>& good) {
    const auto start = Clock::now();
    Screenshot shot;
    while (game.Running()) {
        shot = game.Shot();
        if (!shot.Empty() && good(shot)) break;
        if (SecondsSince(start) > timeoutSeconds) break;
        GameProcess::Pause(0.5);
    }
    return shot;
}

int RedOf(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
int GreenOf(uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
int BlueOf(uint32_t p) { return static_cast<int>(p & 0xFF); }

double ShareOf(const Screenshot& shot, int left, int top, int right, int bottom,
               const std::function<bool(uint32_t)>& is) {
    if (shot.Empty()) return 0.0;
    int hits = 0, all = 0;
    for (int y = top; y < bottom && y < shot.height; ++y)
        for (int x = left; x < right && x < shot.width; ++x) {
            ++all;
            hits += is(shot.At(x, y)) ? 1 : 0;
        }
    return all > 0 ? static_cast<double>(hits) / all : 0.0;
}

bool AnyColour(uint32_t p) { return (p & 0xFFFFFF) != 0; }
bool MenuWarm(uint32_t p) { return RedOf(p) > 100 && RedOf(p) > GreenOf(p) + 30 && GreenOf(p) > BlueOf(p); }
bool MainMenuUp(const Screenshot& s) { return ShareOf(s, 0, 0, 800, 600, AnyColour) > 0.9; }
bool SelectMenuUp(const Screenshot& s) { return ShareOf(s, 600, 80, 780, 200, MenuWarm) > 0.8; }

// The game draws its own pointer, moved by the mouse's motion: pushed into the top-left corner
// first, then moved to the point in steps, and clicked.
void ClickOn(GameProcess& game, int x, int y) {
    for (int i = 0; i < 10; ++i) game.MovePointerBy(-120, -120);
    GameProcess::Pause(0.5);
    int atX = 0, atY = 0;
    while (atX < x || atY < y) {
        const int dx = std::min(50, x - atX), dy = std::min(50, y - atY);
        game.MovePointerBy(dx, dy);
        atX += dx;
        atY += dy;
    }
    GameProcess::Pause(1.0);
    game.ClickHere();
}

}  // namespace nightdrive

using namespace nightdrive;

// The fifth story mission from the select menu. In the bonnet view (the camera key pressed three
// times from the chase view) the road ahead is lit bright by the beam; once the lights key turns
// the lights off the same stretch of road is night-dark.
TEST(NightDriveProcess, TheHeadlightsLightTheRoadAhead) {
    if (!GameProcess::Available()) GTEST_SKIP() << "no Xvfb or xdotool";
    GameProcess::Options options;
    options.binary = QZ_GAME_BINARY;
    options.data = QZ_DEMO_DATA;
    options.arguments = {"-M"};  // no intro movies
    options.settingsBytes = FifthMissionPlayer();
    ASSERT_FALSE(options.settingsBytes.empty());
    // A display of the caller's own, when given.
    if (const char* display = std::getenv("QZ_E2E_DISPLAY")) options.display = display;
    GameProcess game(options);
    ASSERT_TRUE(game.Start()) << game.Error();
    ASSERT_TRUE(game.WaitForWindow(120.0)) << game.Error() << game.Output();
    ASSERT_TRUE(MainMenuUp(ShotOnceTrue(game, 180.0, MainMenuUp))) << "no main menu";
    GameProcess::Pause(3.0);  // the entries slide in
    Screenshot select;
    for (int tries = 0; tries < 3 && !SelectMenuUp(select); ++tries) {
        game.Key("Return");
        select = ShotOnceTrue(game, 60.0, SelectMenuUp);
    }
    ASSERT_TRUE(SelectMenuUp(select)) << "no select menu";
    GameProcess::Pause(2.0);
    ClickOn(game, 668, 565);  // Start
    const Screenshot leaving = ShotOnceTrue(game, 120.0, [](const Screenshot& s) { return !SelectMenuUp(s); });
    ASSERT_FALSE(SelectMenuUp(leaving)) << "the select menu's Start did not start the mission";

    // The road in front of the bonnet, between the street's buildings and above the dials (some
    // 30 to 70 units ahead), and its stretch farther on (some 80 to 180 units ahead, where the
    // beam has faded a little).
    auto lit = [](uint32_t p) { return RedOf(p) > 170 && GreenOf(p) > 160 && BlueOf(p) > 120; };
    auto litFar = [](uint32_t p) { return RedOf(p) + GreenOf(p) + BlueOf(p) > 250; };
    auto roadLit = [&](const Screenshot& s) { return ShareOf(s, 330, 370, 470, 440, lit); };
    auto farLit = [&](const Screenshot& s) { return ShareOf(s, 360, 322, 440, 346, litFar); };
    // In the chase view at the start the car's lamps glow round it in the middle of the picture.
    const Screenshot chase =
        ShotOnceTrue(game, 120.0, [&](const Screenshot& s) { return ShareOf(s, 300, 250, 500, 400, lit) > 0.05; });
    SaveShotFor(chase, "night_chase");
    ASSERT_GT(ShareOf(chase, 300, 250, 500, 400, lit), 0.05) << "no lit car in the night city";
    for (int presses = 0; presses < 3; ++presses) {
        game.Key("c");
        GameProcess::Pause(0.5);
    }
    const Screenshot on =
        ShotOnceTrue(game, 20.0, [&](const Screenshot& s) { return roadLit(s) > 0.6 && farLit(s) > 0.8; });
    SaveShotFor(on, "night_lit");
    EXPECT_GT(roadLit(on), 0.6) << "the beam does not light the road ahead";
    EXPECT_GT(farLit(on), 0.8) << "the beam stops short on the road";
    game.Key("h");
    const Screenshot off =
        ShotOnceTrue(game, 20.0, [&](const Screenshot& s) { return roadLit(s) < 0.02 && farLit(s) < 0.02; });
    SaveShotFor(off, "night_dark");
    EXPECT_LT(roadLit(off), 0.02) << "the road stays lit with the lights off";
    EXPECT_LT(farLit(off), 0.02) << "the road stays lit with the lights off";
    game.Stop();
}
