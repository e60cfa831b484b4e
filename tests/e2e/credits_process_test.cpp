// The credits opened from the main menu of the game binary as a player opens them: the pointer on
// the entry, then Return pressed once and held as a hand holds it. The program runs with its most
// talkative log, which names the current screen at the start of every frame ("vzEngine: Using
// <screen> for <seconds> seconds"); the test waits on those lines and on the picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/support/game_clock.h"
#include "tests/support/game_process.h"
#include "tests/support/screen_checks.h"

namespace {

using testsupport::BlueOf;
using testsupport::GameProcess;
using testsupport::GreenOf;
using testsupport::RedOf;
using testsupport::SaveShotIfAsked;
using testsupport::Screenshot;
using testsupport::SecondsSince;
using testsupport::ShareOf;
using testsupport::ShotWhen;
using Clock = testsupport::ScreenClock;

constexpr const char* kFrameLine = "vzEngine: Using ";
constexpr const char* kMainMenuLine = "vzEngine: Using Main for ";
constexpr const char* kCreditsLine = "vzEngine: Using Credits for ";

// Waits until the program has begun `frames` more frames (each begins with a log line naming its
// screen): a key sent before has then been read.
bool WaitFrames(GameProcess& game, int frames, double timeoutSeconds = 60.0) {
    const int target = game.CountInLog(kFrameLine) + frames;
    const auto start = Clock::now();
    while (game.CountInLog(kFrameLine) < target) {
        if (SecondsSince(start) > timeoutSeconds || !game.Running()) return false;
        GameProcess::Pause(0.02);
    }
    return true;
}

// Down for a tenth of a second of the game's time, as a hand holds it, and on until the program
// has begun three more frames (the screen the press opens then has read input with the key down:
// on a busy machine one slow frame could otherwise take the press and the release in one
// reading); then up.
bool HoldKey(GameProcess& game, const std::string& name) {
    if (!game.KeyDown(name)) return false;
    const bool read = testsupport::WaitForGameTime(game, 0.1) && WaitFrames(game, 3);
    return game.KeyUp(name) && read;
}

// Waits until the log holds `text` after the last occurrence of `after`.
bool WaitForLogAfter(GameProcess& game, const std::string& text, const std::string& after, double timeoutSeconds) {
    const auto start = Clock::now();
    for (;;) {
        const std::string log = game.Log();
        const size_t from = log.rfind(after);
        if (from != std::string::npos && log.find(text, from) != std::string::npos) return true;
        if (SecondsSince(start) > timeoutSeconds || !game.Running()) return false;
        GameProcess::Pause(0.05);
    }
}

// The end of the log, for a failure's message.
std::string LogTail(const GameProcess& game) {
    const std::string log = game.Log();
    return "\n...\n" + log.substr(log.size() > 1500 ? log.size() - 1500 : 0);
}

// The credits picture: its gold title in the upper middle, nothing gold along the top edge.
bool CreditsShown(const Screenshot& s) {
    auto gold = [](uint32_t p) {
        return RedOf(p) > 140 && GreenOf(p) > 100 && BlueOf(p) < 90 && RedOf(p) > GreenOf(p);
    };
    return ShareOf(s, 200, 50, 600, 100, gold) > 0.15 && ShareOf(s, 0, 0, 800, 40, gold) == 0.0;
}

}  // namespace

// A fresh player's main menu: the pointer on Credits, and one press of Return opens them. They
// stay up for a second of the page's own time although Return was still down when the page came,
// and one more press of Return leaves them for the main menu.
TEST(CreditsProcess, OnePressOpensTheCreditsAndOneMoreLeavesThem) {
    ASSERT_TRUE(GameProcess::Available());
    GameProcess::Options options;
    options.binary = QZ_GAME_BINARY;
    options.data = QZ_DEMO_DATA;
    options.arguments = {"-M", "-W3"};  // no intro movies; every frame names its screen
    if (const char* display = std::getenv("QZ_E2E_DISPLAY")) options.display = display;
    GameProcess game(options);
    ASSERT_TRUE(game.Start()) << game.Error();
    ASSERT_TRUE(game.WaitForWindow(120.0)) << game.Error() << game.Output();
    ASSERT_TRUE(game.WaitForLog(kMainMenuLine, 180.0)) << "no main menu\n" << game.Output();
    // The entries have slid in after three seconds of the menu's time.
    // (On the menu's own clock: one slow frame can take it from 2.9 s to past 4.)
    ASSERT_TRUE(testsupport::WaitForModuleTime(game, "Main", 3.0, 120.0)) << LogTail(game);

    // The pointer over Credits hovers them (arrow keys held through one of the menu's slow first
    // frames would repeat).
    ASSERT_TRUE(testsupport::WalkPointerTo(game, 160, 398)) << "the program stopped drawing";
    ASSERT_TRUE(HoldKey(game, "Return"));
    ASSERT_TRUE(game.WaitForLog(kCreditsLine, 60.0)) << "Return on Credits did not open them";
    // A second of the page's time as the current screen: the held Return did not take it away.
    EXPECT_TRUE(testsupport::WaitForModuleTime(game, "Credits", 1.0, 120.0)) << "the credits left at once";
    const Screenshot credits = ShotWhen(game, 30.0, CreditsShown);
    SaveShotIfAsked(credits, "credits");
    EXPECT_TRUE(CreditsShown(credits)) << "the credits picture is not shown";
    EXPECT_FALSE(WaitForLogAfter(game, kMainMenuLine, kCreditsLine, 0.0)) << "the main menu came back by itself";

    ASSERT_TRUE(HoldKey(game, "Return"));
    EXPECT_TRUE(WaitForLogAfter(game, kMainMenuLine, kCreditsLine, 60.0)) << "Return did not leave the credits";
    game.Stop();
}
