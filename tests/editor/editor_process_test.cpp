// The editor started from a "-TEST" game, on the real program as a user meets it: full screen (the
// game holds the pointer grabbed in relative mode), on a virtual X server of 1024 x 768 with no
// window manager, so that only what the program itself does places the windows, stacks them and
// moves the input focus. The main window covers the screen and the palette stands whole on it; the
// game lets go of the pointer and the keyboard for the editor and draws no frames behind it; a
// click and a key reach the editor, and so does the keyboard after a node's dialog closes; Run
// gives the game its window, keys and frames back with its console closed, and "MISSIONEDITOR"
// typed in the game then brings the editor back above it with the keyboard. Set QZ_SHOT_DIR to
// keep the pictures.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

struct WindowPlace {
    int x = -1, y = -1, width = 0, height = 0;
};

// Where a window stands on the screen, as the X server has it.
std::optional<WindowPlace> PlaceOf(const GameProcess& game, const std::string& window) {
    const std::string where = XTool(game, "getwindowgeometry --shell " + window);
    WindowPlace place;
    for (const char* field : {"X=", "Y=", "WIDTH=", "HEIGHT="}) {
        const size_t at = where.find(std::string("\n") + field);
        if (at == std::string::npos) return std::nullopt;
        const int value = std::stoi(where.substr(at + 1 + std::string(field).size()));
        (field[0] == 'X' ? place.x : field[0] == 'Y' ? place.y : field[0] == 'W' ? place.width : place.height) = value;
    }
    return place;
}

// Whether `upper` stands above `lower` in the screen's stack of windows (both in it).
bool Above(const std::vector<std::string>& stack, const std::string& upper, const std::string& lower) {
    size_t up = stack.size(), low = stack.size();
    for (size_t i = 0; i < stack.size(); ++i) {
        if (stack[i] == upper) up = i;
        if (stack[i] == lower) low = i;
    }
    return up < stack.size() && low < stack.size() && up > low;
}

std::string StackText(const GameProcess& game) {
    std::string text = "the stack from the bottom:";
    for (const std::string& window : game.StackingOrder()) text += " " + window;
    return text;
}

// The first point of the picture left of `right` that has the colour.
std::optional<std::pair<int, int>> FindColour(const testsupport::Screenshot& shot, uint32_t colour, int right) {
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < std::min(right, shot.width); ++x)
            if (shot.At(x, y) == colour) return std::make_pair(x, y);
    return std::nullopt;
}

void KeepPicture(const testsupport::Screenshot& shot, const std::string& name) {
    if (const char* dir = std::getenv("QZ_SHOT_DIR")) shot.SavePng(std::string(dir) + "/" + name + ".png");
}

// The game's console over the picture: its bright blue bar across the bottom (from 97.7 % to
// 99 % of the height), read on the right half, clear of the prompt's text.
bool ConsoleShown(const testsupport::Screenshot& shot) {
    if (shot.Empty()) return false;
    int bright = 0, all = 0;
    for (int y = shot.height * 977 / 1000; y < shot.height * 990 / 1000; ++y)
        for (int x = shot.width / 2; x < shot.width * 99 / 100; ++x) {
            const uint32_t p = shot.At(x, y);
            bright += (p & 0xFF) > 200 && (p >> 16 & 0xFF) < 120 ? 1 : 0;
            ++all;
        }
    return all > 0 && bright > all * 8 / 10;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The editor's toolkit writes each mouse press it takes in with the X server's stamp (the
// program runs with the toolkit's input log on): "XI2 mouse press, button 1, time 123456, ...".
// The stamps of the left button's presses in the program's output, in order.
std::vector<uint32_t> LeftPressStamps(const GameProcess& game) {
    constexpr std::string_view kPress = "XI2 mouse press, button 1, time ";
    const std::string out = game.Output();
    std::vector<uint32_t> stamps;
    for (size_t at = out.find(kPress); at != std::string::npos; at = out.find(kPress, at + 1))
        // Written as a signed number: brought back to the server's 32 bits.
        stamps.push_back(static_cast<uint32_t>(std::stoll(out.substr(at + kPress.size(), 16))));
    return stamps;
}

constexpr const char* kGameFrame = "vzEngine: Using Game for";
// The body of a mission node that is not selected.
constexpr uint32_t kMissionBody = 0x800000;
// The toolkit's double-click time on X where no desktop's settings change it (the program is run
// with none).
constexpr uint32_t kDoubleClickMs = 400;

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
        {"ASAN_OPTIONS", std::string(sanitizer != nullptr ? sanitizer : "") + ":strict_string_checks=0"},
        // The mouse presses the editor takes in, with their stamps, on its output.
        {"QT_LOGGING_RULES", "qt.qpa.input.events.debug=true"},
        // No desktop's settings: the toolkit's own double-click time.
        {"XDG_CURRENT_DESKTOP", ""},
        {"DESKTOP_SESSION", ""},
        {"KDE_FULL_SESSION", ""},
        {"QT_QPA_PLATFORMTHEME", ""}};
    GameProcess game(options);
    ASSERT_TRUE(game.Start()) << game.Error();
    ASSERT_TRUE(game.WaitForWindow(120.0)) << game.Output();
    ASSERT_TRUE(game.WaitForLog(kGameFrame, 300.0)) << game.Output();
    // The game draws a known number of frames before the editor is raised; how long they take on
    // this machine is how long the editor is then watched for frames the game should not draw.
    constexpr int kFramesBefore = 20;
    const auto drawing = std::chrono::steady_clock::now();
    ASSERT_TRUE(testsupport::WaitForFrames(game, kFramesBefore, 300.0))
        << "the game did not draw " << kFramesBefore << " frames\n"
        << Tail(game.Log());
    const double framesTime = SecondsSince(drawing);
    // The console's keys are held over whole frames of the game (a quick tap can fall between two
    // frames of a game just started); the editor opens in front of the game as the command runs.
    const bool entered = testsupport::EnterConsoleCommand(game, "MISSIONEDITOR");
    ASSERT_TRUE(entered) << "the console never took the command\n" << Tail(game.Log());

    const auto named = [&](const std::string& title) {
        return FirstLine(WaitFor(
            game, "search --name '^" + title + "$'", [](const std::string& a) { return !a.empty(); }, 120.0));
    };
    const auto focusOn = [&](const std::string& window) {
        return WaitFor(
                   game, "getwindowfocus", [&](const std::string& a) { return a == window; }, 30.0) == window;
    };
    const std::string editor = named("RelationalEditor - AutoLoad.vzScript");
    ASSERT_FALSE(editor.empty()) << game.Output() << XTool(game, "search --name '.'") << "\n" << Tail(game.Log());
    // The editor is the active window. The game drew its last frame when the command ran, the
    // editor running inside it: from here to Run, over everything the editor does, the count stays.
    EXPECT_TRUE(focusOn(editor));
    const int framesAtEditor = game.CountInLog(kGameFrame);
    const auto editorUp = std::chrono::steady_clock::now();

    // With no window manager to maximise it, the main window is put over the whole screen.
    const std::optional<WindowPlace> main = PlaceOf(game, editor);
    ASSERT_TRUE(main.has_value());
    EXPECT_EQ(main->x, 0);
    EXPECT_EQ(main->y, 0);
    EXPECT_EQ(main->width, 1024);
    EXPECT_EQ(main->height, 768);

    // The palette stands whole on the screen, above the main window.
    const std::string palette = named("Mission editor");
    ASSERT_FALSE(palette.empty());
    const std::optional<WindowPlace> tools = PlaceOf(game, palette);
    ASSERT_TRUE(tools.has_value());
    EXPECT_GE(tools->x, 0);
    EXPECT_GE(tools->y, 0);
    EXPECT_LE(tools->x + tools->width, 1024);
    EXPECT_LE(tools->y + tools->height, 768);
    EXPECT_TRUE(Above(game.StackingOrder(), palette, editor)) << StackText(game);

    // A click in the editor and a key reach it: a new mission opens.
    XTool(game, "mousemove --window " + editor + " 400 300 click 1");
    XTool(game, "key --delay 60 ctrl+n");
    EXPECT_FALSE(named("RelationalEditor - Mission1").empty()) << "a key did not reach the editor";

    // A node's dialog, opened by a double click on a mission node where the screen shows one and
    // closed with OK (Return), gives the keyboard back to the main window. The X server stamps
    // each press as it takes it in, and the editor takes two presses as a double click when the
    // second is stamped less than the double-click time after the first; a starved server can
    // stamp them further apart, and the editor then rightly sees two clicks, which select the
    // node: only then is the double click sent again. A double click the editor took as one must
    // open the dialog. Each try waits out the double-click time first, so that its first press
    // makes no double click with one before it. Clicks that come once the dialog is open reach
    // only the main window, which the dialog blocks (the node stands clear of the dialog, checked
    // below).
    const std::optional<std::pair<int, int>> node = FindColour(game.ScreenShot(), kMissionBody, tools->x);
    ASSERT_TRUE(node.has_value()) << "no mission node on the screen";
    std::string dialog;
    std::string apart;  // the gaps of the tries that came too far apart
    for (int tries = 0; tries < 10 && dialog.empty(); ++tries) {
        GameProcess::Pause(2.0 * kDoubleClickMs / 1000.0);
        const size_t before = LeftPressStamps(game).size();
        XTool(game, "mousemove " + std::to_string(node->first) + " " + std::to_string(node->second) +
                        " click --repeat 2 --delay 80 1");
        std::vector<uint32_t> stamps;
        ASSERT_TRUE(Until(
            [&] {
                stamps = LeftPressStamps(game);
                return stamps.size() >= before + 2;
            },
            60.0))
            << "the editor saw " << stamps.size() - before << " of the double click's two presses\n"
            << Tail(game.Output());
        // Unsigned: the server's clock wraps around.
        const uint32_t gap = stamps[before + 1] - stamps[before];
        if (gap >= kDoubleClickMs) {
            apart += " " + std::to_string(gap);
            continue;
        }
        dialog = FirstLine(WaitFor(
            game, "search --name '^Mission$'", [](const std::string& a) { return !a.empty(); }, 60.0));
        ASSERT_FALSE(dialog.empty()) << "the editor took two presses " << gap
                                     << " ms apart as a double click and opened no dialog";
    }
    ASSERT_FALSE(dialog.empty()) << "every double click came to the editor as two clicks, their presses (ms apart):"
                                 << apart;
    if (const std::optional<WindowPlace> box = PlaceOf(game, dialog))
        EXPECT_FALSE(node->first >= box->x && node->first < box->x + box->width && node->second >= box->y &&
                     node->second < box->y + box->height)
            << "the dialog covers the node";
    EXPECT_TRUE(focusOn(dialog));
    XTool(game, "key Return");
    EXPECT_TRUE(Until([&] { return XTool(game, "search --onlyvisible --name '^Mission$'").empty(); }, 30.0))
        << "OK did not close the dialog";
    EXPECT_TRUE(focusOn(editor)) << "no window has the keyboard after the dialog closed";
    // Watched for at least as many frame times as the game drew before the editor came up: as
    // long as those frames took.
    Until([&] { return SecondsSince(editorUp) >= framesTime; }, framesTime + 1.0);
    EXPECT_EQ(game.CountInLog(kGameFrame), framesAtEditor) << "the game drew frames behind the active editor (it drew "
                                                           << kFramesBefore << " in " << framesTime << " s before it)";

    // Run (no click first): the game's window takes the keyboard back and draws its frames again.
    XTool(game, "key --delay 60 ctrl+r");
    EXPECT_TRUE(focusOn(game.Window())) << "Run did not reach the editor, or the game did not take the keyboard";
    const int framesAtRun = game.CountInLog(kGameFrame);
    EXPECT_TRUE(Until([&] { return game.CountInLog(kGameFrame) > framesAtRun + 10; }, 60.0))
        << "the game ran no frames after Run";
    EXPECT_TRUE(Above(game.StackingOrder(), game.Window(), editor)) << StackText(game);
    // The console the command was typed in has closed and slid away (over a second of the game's
    // time): the game is there to drive, not dimmed under it.
    ASSERT_TRUE(testsupport::WaitForGameTime(game, 1.1));
    const testsupport::Screenshot played = game.Shot();
    KeepPicture(played, "game-after-run");
    EXPECT_FALSE(ConsoleShown(played)) << "the console is still open over the game after Run";

    // "MISSIONEDITOR" typed in the game again brings the open editor back above the game, its
    // palette above it, with the keyboard.
    ASSERT_TRUE(testsupport::EnterConsoleCommand(game, "MISSIONEDITOR")) << "the console never took the command\n"
                                                                         << Tail(game.Log());
    EXPECT_TRUE(focusOn(editor)) << "the editor did not take the keyboard back";
    const std::vector<std::string> stack = game.StackingOrder();
    EXPECT_TRUE(Above(stack, editor, game.Window())) << StackText(game);
    EXPECT_TRUE(Above(stack, palette, editor)) << StackText(game);
    KeepPicture(game.ScreenShot(), "editor-back-after-run");
    const int framesBack = game.CountInLog(kGameFrame);
    // And Run works again straight from the keyboard.
    XTool(game, "key --delay 60 ctrl+r");
    EXPECT_TRUE(focusOn(game.Window())) << "Run did not reach the editor brought back";
    EXPECT_TRUE(Until([&] { return game.CountInLog(kGameFrame) > framesBack + 10; }, 60.0))
        << "the game ran no frames after the second Run";
    game.Stop(20.0);
}

}  // namespace
