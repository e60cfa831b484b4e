// The story played through the game binary as the player runs it: a process of its own on an X
// server, keys through the X server, its picture and its log read back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "tests/support/game_process.h"

namespace {

using testsupport::GameProcess;
using testsupport::Screenshot;

GameProcess::Options StoryOptions() {
    GameProcess::Options options;
    options.binary = QZ_GAME_BINARY;
    options.data = QZ_DEMO_DATA;
    options.arguments = {"-M"};  // no intro movies
    return options;
}

// Saves the picture as "<name>.png" into $QZ_SHOT_DIR when it is set (to look at the screens).
void MaybeSaveShot(const Screenshot& shot, const std::string& name) {
    if (const char* dir = std::getenv("QZ_SHOT_DIR")) shot.SavePng(std::string(dir) + "/" + name + ".png");
}

// Takes pictures until one satisfies the test (returned) or the time is up (the last one).
Screenshot ShotWhen(GameProcess& game, double timeoutSeconds, const std::function<bool(const Screenshot&)>& good) {
    const auto start = std::chrono::steady_clock::now();
    Screenshot shot;
    while (game.Running()) {
        shot = game.Shot();
        if (!shot.Empty() && good(shot)) break;
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > timeoutSeconds) break;
        GameProcess::Pause(0.5);
    }
    return shot;
}

// Share of pixels that are not black.
double LitShare(const Screenshot& shot) {
    if (shot.Empty()) return 0.0;
    size_t lit = 0;
    for (uint32_t p : shot.pixels) lit += (p & 0xFFFFFF) != 0 ? 1 : 0;
    return static_cast<double>(lit) / static_cast<double>(shot.pixels.size());
}

}  // namespace

// The program comes up in a window of its own on the X server and draws its main menu there;
// it logs no missing file on the way.
TEST(StoryProcess, TheProgramShowsItsMainMenuOnTheXServer) {
    if (!GameProcess::Available()) GTEST_SKIP() << "no Xvfb or xdotool";
    GameProcess game(StoryOptions());
    ASSERT_TRUE(game.Start()) << game.Error();
    ASSERT_TRUE(game.WaitForWindow(60.0)) << game.Error() << game.Output();
    const Screenshot menu = ShotWhen(game, 90.0, [](const Screenshot& s) { return LitShare(s) > 0.5; });
    MaybeSaveShot(menu, "main_menu");
    EXPECT_EQ(menu.width, 800);
    EXPECT_EQ(menu.height, 600);
    EXPECT_GT(LitShare(menu), 0.5);
    EXPECT_TRUE(game.Running());
    EXPECT_EQ(game.Log().find("not found"), std::string::npos) << game.Log();
    game.Stop();
}
