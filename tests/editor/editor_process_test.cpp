// The editor started from a "-TEST" game, on the real program as a user meets it: full screen (the
// game holds the pointer grabbed in relative mode), on a virtual X server of 1024 x 768 with no
// window manager, so that only what the program itself does moves the input focus. The game lets
// go of the pointer and the keyboard for the editor and runs no frames behind it; a click and a
// key reach the editor; the palette stands whole on the screen; Run gives the game its window,
// keys and frames back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/game_clock.h"
#include "tests/support/game_process.h"
#include "tests/support/temp_folder.h"

namespace {

using testsupport::GameProcess;

// What xdotool answers on the program's display (its output without the last line break).
std::string XTool(const GameProcess& game, const std::string& arguments) {
    const std::string command = "DISPLAY=" + game.Display() + " xdotool " + arguments + " 2>/dev/null";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof(buffer), pipe) != nullptr) out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// Waits until `done` holds or the time is up; whether it held.
template <class Done>
bool Until(Done done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        GameProcess::Pause(0.25);
    }
    return true;
}

// Asks until the answer is what `done` wants or the time is up; the last answer.
template <class Done>
std::string WaitFor(const GameProcess& game, const std::string& arguments, Done done, double seconds) {
    std::string answer;
    Until(
        [&] {
            answer = XTool(game, arguments);
            return done(answer);
        },
        seconds);
    return answer;
}

// The end of a long text, for a failure's message.
std::string Tail(const std::string& text) { return text.substr(text.size() > 3000 ? text.size() - 3000 : 0); }

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

constexpr const char* kGameFrame = "vzEngine: Using Game for";

TEST(EditorProcess, TheGameLetsGoOfTheEditorAndTakesItBackOnRun) {
    ASSERT_TRUE(GameProcess::Available()) << "Xvfb and xdotool are needed";
    GameProcess::Options options;
    options.binary = QZ_PROGRAM;
    options.data = QZ_DEMO_DATA;
    // Full screen, no intro movies; every frame names the module in use.
    options.arguments = {"-TEST", "-M", "-W3"};
    options.screenWidth = 1024;
    options.screenHeight = 768;
    // The editor's windows on the X server too (this suite's own Qt runs offscreen), and its
    // settings in a folder of the test's own.
    TempFolder config;
    // The X keyboard library that Qt's xcb platform uses hands strndup buffers with no closing
    // zero, which is allowed, but which the sanitizer's strict string checks report: relaxed for
    // this program.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    options.environment = {
        {"QT_QPA_PLATFORM", "xcb"},
        {"XDG_CONFIG_HOME", config.Path()},
        {"ASAN_OPTIONS", std::string(sanitizer != nullptr ? sanitizer : "") + ":strict_string_checks=0"}};
    GameProcess game(options);
    ASSERT_TRUE(game.Start()) << game.Error();
    ASSERT_TRUE(game.WaitForWindow(120.0)) << game.Output();
    ASSERT_TRUE(game.WaitForLog(kGameFrame, 300.0)) << game.Output();
    // The console's keys are held over whole frames of the game (a quick tap can fall between two
    // frames of a game just started); the editor opens in front of the game as the command runs.
    const bool entered = testsupport::EnterConsoleCommand(game, "MISSIONEDITOR");
    ASSERT_TRUE(entered) << "the console never took the command\n" << Tail(game.Log());

    const auto named = [&](const std::string& title) {
        return FirstLine(WaitFor(
            game, "search --name '^" + title + "$'", [](const std::string& a) { return !a.empty(); }, 120.0));
    };
    const std::string editor = named("RelationalEditor - AutoLoad.vzScript");
    ASSERT_FALSE(editor.empty()) << game.Output() << XTool(game, "search --name '.'") << "\n" << Tail(game.Log());
    // The editor is the active window, and the game behind it runs no frames.
    EXPECT_EQ(WaitFor(
                  game, "getwindowfocus", [&](const std::string& a) { return a == editor; }, 30.0),
              editor);
    GameProcess::Pause(1.0);
    const int framesBehind = game.CountInLog(kGameFrame);
    GameProcess::Pause(2.0);
    EXPECT_EQ(game.CountInLog(kGameFrame), framesBehind) << "the game ran frames behind the active editor";

    // The palette stands whole on the screen.
    const std::string palette = named("Mission editor");
    ASSERT_FALSE(palette.empty());
    const std::string where = XTool(game, "getwindowgeometry --shell " + palette);
    int x = -1, y = -1, width = 0, height = 0;
    for (const char* field : {"X=", "Y=", "WIDTH=", "HEIGHT="}) {
        const size_t at = where.find(std::string("\n") + field);
        ASSERT_NE(at, std::string::npos) << where;
        const int value = std::stoi(where.substr(at + 1 + std::string(field).size()));
        (field[0] == 'X' ? x : field[0] == 'Y' ? y : field[0] == 'W' ? width : height) = value;
    }
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + width, 1024) << where;
    EXPECT_LE(y + height, 768) << where;

    // A click in the editor and a key reach it: a new mission opens.
    XTool(game, "mousemove --window " + editor + " 400 300 click 1");
    XTool(game, "key --delay 60 ctrl+n");
    EXPECT_FALSE(named("RelationalEditor - Mission1").empty()) << "a key did not reach the editor";

    // Run: the game's window takes the keyboard back and runs its frames again.
    XTool(game, "key --delay 60 ctrl+r");
    EXPECT_EQ(WaitFor(
                  game, "getwindowfocus", [&](const std::string& a) { return a == game.Window(); }, 30.0),
              game.Window());
    const int framesBefore = game.CountInLog(kGameFrame);
    EXPECT_TRUE(Until([&] { return game.CountInLog(kGameFrame) > framesBefore + 10; }, 60.0))
        << "the game ran no frames after Run";
    game.Stop(20.0);
}

}  // namespace
