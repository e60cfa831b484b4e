// The real program on a virtual X server that goes away under it: the game on its main menu
// notices the lost connection, says so in its log and ends at once with its own exit code, with
// no memory fault of a shutdown run from the X library's exit (no signal, no sanitizer report).
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/display_loss.h"
#include "tests/support/game_process.h"

namespace {

using testsupport::GameProcess;
using testsupport::VirtualDisplay;

TEST(DisplayLoss, TheGameEndsWithALogLineWhenItsDisplayGoesAway) {
    ASSERT_TRUE(GameProcess::Available());
    VirtualDisplay display;
    ASSERT_TRUE(display.Start()) << display.Error();
    GameProcess::Options options;
    options.binary = QZ_GAME_BINARY;
    options.data = QZ_DEMO_DATA;
    options.display = display.Name();
    options.arguments = {"-M", "-W3"};  // no intro movies; progress lines name the module in use
    GameProcess game(options);
    ASSERT_TRUE(game.Start()) << game.Error();
    ASSERT_TRUE(game.WaitForLog("vzEngine: Using Main for", 240.0)) << game.Output();

    display.Stop();
    const int code = game.Wait(120.0);
    EXPECT_EQ(code, kDisplayLostExitCode) << "128 + n: ended by signal n\n" << game.Output();
    EXPECT_TRUE(game.WaitForLog("Lost the display \"" + display.Name() + "\"", 1.0)) << game.Output();
    EXPECT_EQ(game.Output().find("Sanitizer"), std::string::npos) << game.Output();
    EXPECT_EQ(game.Output().find("runtime error"), std::string::npos) << game.Output();
}

}  // namespace
