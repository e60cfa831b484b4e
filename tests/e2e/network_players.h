// What the tests of network play between programs share: a player's settings (name, car, the
// list that finds games), the program's start, the way from the main menu to the multiplayer
// screen, hosting, the lobby's go button, a console command, the game's own clock and log lines,
// and what the game shows (in the city, the match's table).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "settings/profile.h"
#include "tests/support/game_clock.h"
#include "tests/support/game_process.h"
#include "tests/support/screen_checks.h"
#include "tests/support/temp_folder.h"

namespace nettest {

using testsupport::BlueOf;
using testsupport::GameProcess;
using testsupport::GreenOf;
using testsupport::RedOf;
using testsupport::Screenshot;
using testsupport::ShareOf;

// The settings file of a returning player with the name, the car and the way of finding games
// (1 the local network's list, 0 the internet's).
inline std::string NetPlayerSettings(const char16_t* name, const char16_t* car, int32_t browseMode) {
    TempFolder folder;
    vzProfile profile;
    profile.SetDefaults();
    profile.prologueDone = 1;  // the multiplayer entry opens the multiplayer screen
    profile.playerName = name;
    profile.carName = vzString(car).Upper();
    profile.lobbyText = u"Loopback Match";
    profile.browseMode = browseMode;
    profile.settingsPath = folder / "Kelvo.MCS";
    if (!profile.Save()) return {};
    return folder.Get("Kelvo.MCS");
}

// The program of such a player, without intro movies, logging what each machine does; `lobby`
// names the lobby web server (none when empty).
inline GameProcess::Options NetPlayer(const char16_t* name, const char16_t* car, int32_t browseMode,
                                      const std::string& lobby = {}) {
    GameProcess::Options options;
    options.binary = QZ_GAME_BINARY;
    options.data = QZ_DEMO_DATA;
    options.arguments = {"-M", "-W3"};
    if (!lobby.empty()) options.arguments.push_back("-LOBBY=" + lobby);
    options.settingsBytes = NetPlayerSettings(name, car, browseMode);
    return options;
}

// The screen points the players use (800 x 600, the game's own pointer).
constexpr int kHostButtonX = 490, kHostButtonY = 75;  // the multiplayer screen's host button
constexpr int kStartX = 667, kStartY = 566;  // the lobby's start (host) or ready (guest) button
constexpr int kAwayX = 100, kAwayY = 450;  // a point on the lobby's backdrop, off every widget

inline bool NetMainMenuShown(const Screenshot& s) {
    return ShareOf(s, 0, 0, 800, 600, [](uint32_t p) { return p != 0; }) > 0.9;
}
// The multiplayer screen: its green host button, and the light host list below it.
inline bool MultiplayerScreenShown(const Screenshot& s) {
    return ShareOf(s, 460, 60, 520, 70, [](uint32_t p) { return GreenOf(p) > RedOf(p) + 40; }) > 0.8 &&
           ShareOf(s, 150, 250, 650, 400, [](uint32_t p) { return RedOf(p) > 150 && BlueOf(p) > 150; }) > 0.9;
}
// The game's speedometer: a dark dial in the bottom-left corner, ringed in light grey.
inline bool InGame(const Screenshot& s) {
    const auto dark = [](uint32_t p) { return RedOf(p) < 60 && GreenOf(p) < 60 && BlueOf(p) < 70; };
    return ShareOf(s, 70, 490, 120, 530, dark) > 0.7 &&
           ShareOf(s, 20, 500, 24, 510, [](uint32_t p) { return RedOf(p) > 150 && BlueOf(p) > 150; }) > 0.3;
}
// The match table's name at its place (0 to 3: small light grey letters at (80, 100), (480, 100),
// (80, 400), (480, 400)): the share of light grey pixels there.
inline double TablePlaceText(const Screenshot& s, int place) {
    const auto lightGrey = [](uint32_t p) {
        const int r = RedOf(p), g = GreenOf(p), b = BlueOf(p);
        return std::min({r, g, b}) > 170 && std::max({r, g, b}) - std::min({r, g, b}) < 40;
    };
    const int x = 76 + 400 * (place % 2), y = 98 + 300 * (place / 2);
    return ShareOf(s, x, y, x + 60, y + 18, lightGrey);
}
// The names where the table shows the first two sides.
inline double TableText(const Screenshot& s) { return TablePlaceText(s, 0) + TablePlaceText(s, 1); }
// The console (the key left of 1 opens it) over the game: its bright blue bottom bar.
inline bool ConsoleShown(const Screenshot& s) {
    return ShareOf(s, 400, 586, 790, 594, [](uint32_t p) { return BlueOf(p) > 200 && RedOf(p) < 120; }) > 0.8;
}
// The go button's label (ready on a guest's machine, start on the host's): green when this player
// (the host: every player) is ready, red when not. Read with the pointer off the button, whose
// label pulses under it.
inline bool GoLabelGreen(const Screenshot& s) {
    return ShareOf(s, 620, 548, 715, 576,
                   [](uint32_t p) { return GreenOf(p) > 120 && RedOf(p) < 60 && BlueOf(p) < 60; }) > 0.015;
}
inline bool GoLabelRed(const Screenshot& s) {
    return ShareOf(s, 620, 548, 715, 576,
                   [](uint32_t p) { return RedOf(p) > 180 && GreenOf(p) < 60 && BlueOf(p) < 60; }) > 0.015;
}

// The share of the rectangle's pixels that differ between two pictures of one program.
inline double ChangedShare(const Screenshot& a, const Screenshot& b, int left, int top, int right, int bottom) {
    if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return 1.0;
    int64_t changed = 0, all = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, a.height); ++y)
        for (int x = std::max(left, 0); x < std::min(right, a.width); ++x) {
            const size_t i = static_cast<size_t>(y) * static_cast<size_t>(a.width) + static_cast<size_t>(x);
            ++all;
            if ((a.pixels[i] & 0xFFFFFF) != (b.pixels[i] & 0xFFFFFF)) ++changed;
        }
    return all == 0 ? 0.0 : static_cast<double>(changed) / static_cast<double>(all);
}
// What moved between two looks at the game: the speedometer's needle and figures (bottom left),
// and the city in the view above the HUD.
inline double DialChange(const Screenshot& a, const Screenshot& b) { return ChangedShare(a, b, 30, 430, 165, 505); }
inline double ViewChange(const Screenshot& a, const Screenshot& b) { return ChangedShare(a, b, 0, 0, 800, 420); }

// The text after the last occurrence of `prefix` in the log, to the end of its line.
inline std::string LastLogLine(const GameProcess& game, const std::string& prefix) {
    const std::string log = game.Log();
    const size_t at = log.rfind(prefix);
    if (at == std::string::npos) return {};
    const size_t end = log.find('\n', at);
    return log.substr(at + prefix.size(), end == std::string::npos ? std::string::npos : end - at - prefix.size());
}
// The seconds the current game has run on the program's own clock (its frame log), -1 before.
inline double GameSeconds(const GameProcess& game) {
    const std::string seconds = LastLogLine(game, "vzEngine: Using Game for ");
    return seconds.empty() ? -1.0 : std::atof(seconds.c_str());
}
// Waits until the text is in the log `count` times.
inline bool WaitForCount(GameProcess& game, const std::string& text, int count, double timeoutSeconds) {
    const auto start = testsupport::ScreenClock::now();
    while (game.CountInLog(text) < count) {
        if (testsupport::SecondsSince(start) > timeoutSeconds || !game.Running()) return false;
        GameProcess::Pause(0.5);
    }
    return true;
}

// One console command at the program's own pace, for frames made long: each step waits for the
// frames that take it in. True once the console wrote the command to the log.
inline bool CommandAtItsPace(GameProcess& game, const std::string& command) {
    const bool given = testsupport::EnterConsoleCommand(game, command);
    return testsupport::PressKey(game, "grave") && given;
}

// A click on the go button, the pointer then taken off it again.
inline void ClickGo(GameProcess& game) {
    testsupport::WalkPointerTo(game, kStartX, kStartY);
    game.ClickHere();
    testsupport::WalkPointerTo(game, kAwayX, kAwayY);
}

// Starts the program (a failure is reported).
inline bool Launch(GameProcess& game) {
    if (game.Running()) return true;
    if (!game.Start()) {
        ADD_FAILURE() << game.Error();
        return false;
    }
    return true;
}

// Starts the program if needed and walks its main menu to the multiplayer screen; the picture is
// saved as `shot` when pictures are asked for.
inline bool ToMultiplayerScreen(GameProcess& game, const std::string& shot) {
    if (!Launch(game)) return false;
    if (!game.WaitForWindow(180.0)) {
        ADD_FAILURE() << game.Error() << game.Output();
        return false;
    }
    if (!NetMainMenuShown(testsupport::ShotWhen(game, 180.0, NetMainMenuShown))) {
        ADD_FAILURE() << "no main menu";
        return false;
    }
    // The entries slide in over the menu's first seconds.
    testsupport::WaitForModuleTime(game, "Main", 3.0);
    // A returning player's pointer rests on the select menu; two down is "Multiplayer". The program
    // draws frames between the keys, so that a busy program takes each on its own.
    game.Key("Down");
    testsupport::WaitForFrames(game, 2);
    game.Key("Down");
    testsupport::WaitForFrames(game, 2);
    game.Key("Return");
    const Screenshot screen = testsupport::ShotWhen(game, 60.0, MultiplayerScreenShown);
    testsupport::SaveShotIfAsked(screen, shot);
    if (!MultiplayerScreenShown(screen)) {
        ADD_FAILURE() << "no multiplayer screen";
        return false;
    }
    return true;
}

// The host: its multiplayer screen's host button opens a lobby. A program slowed down by a busy
// machine can miss a click between two of its frames; a player clicks again, and so does this
// (the lobby's log line says it opened).
inline bool HostGame(GameProcess& host) {
    bool hosting = false;
    for (int32_t attempt = 0; attempt < 3 && !hosting; ++attempt) {
        testsupport::WalkPointerTo(host, kHostButtonX, kHostButtonY);
        host.ClickHere();
        hosting = host.WaitForLog("Lobby: hosting", 20.0);
    }
    if (!hosting) {
        testsupport::SaveShotIfAsked(host.Shot(), "net_host_no_lobby");
        ADD_FAILURE() << "the host button opened no lobby\n" << host.Log();
    }
    return hosting;
}

// The guests get ready, the host starts: all load the same network map of the demo data (the
// start draws it), whose start line ("<script> with <n> players") is returned, empty when the match
// did not start. Each player looks at the go button's label before and after a click, as the lobby
// draws it: a busy program can take its time to show the lobby, or miss a click between two of its
// frames, and a player then clicks again; the ready button toggles, so a guest clicks only while
// it still reads "not ready". Each program's own next start is waited for (a player who joined
// after a match has started fewer than the host); `round` only names the pictures.
inline std::string StartMatch(GameProcess& host, const std::vector<GameProcess*>& guests, int round = 1) {
    const std::string tag = std::to_string(round);
    const std::string starting = "Lobby: starting ";
    std::vector<int> startsBefore;
    for (GameProcess* guest : guests) startsBefore.push_back(guest->CountInLog(starting));
    const int hostStartsBefore = host.CountInLog(starting);
    const auto lobbyShown = [](const Screenshot& s) { return GoLabelRed(s) || GoLabelGreen(s); };
    for (size_t g = 0; g < guests.size(); ++g) {
        GameProcess& guest = *guests[g];
        const std::string who = "guest" + (g == 0 ? std::string() : std::to_string(g + 1)) + "_";
        testsupport::WalkPointerTo(guest, kAwayX, kAwayY);
        const Screenshot guestLobby = testsupport::ShotWhen(guest, 60.0, lobbyShown);
        if (!lobbyShown(guestLobby)) {
            ADD_FAILURE() << "no lobby on the guest's screen"
                          << testsupport::KeptShot(guestLobby, who + "no_lobby_" + tag) << "\n"
                          << guest.Log();
            return {};
        }
        Screenshot guestReady = guestLobby;
        for (int attempt = 0; attempt < 3 && !GoLabelGreen(guestReady); ++attempt) {
            ClickGo(guest);
            guestReady = testsupport::ShotWhen(guest, 20.0, GoLabelGreen);
        }
        if (!GoLabelGreen(guestReady)) {
            ADD_FAILURE() << "the guest is not ready" << testsupport::KeptShot(guestReady, who + "not_ready_" + tag)
                          << "\n"
                          << guest.Log();
            return {};
        }
    }
    // The host's start button turns green once every player's ready flag reached it.
    testsupport::WalkPointerTo(host, kAwayX, kAwayY);
    const Screenshot hostReady = testsupport::ShotWhen(host, 30.0, GoLabelGreen);
    if (!GoLabelGreen(hostReady)) {
        ADD_FAILURE() << "the guests are not ready on the host's screen"
                      << testsupport::KeptShot(hostReady, "host_not_ready_" + tag) << "\n"
                      << host.Log();
        return {};
    }
    bool hostStarted = false;
    for (int attempt = 0; attempt < 3 && !hostStarted; ++attempt) {
        ClickGo(host);
        hostStarted = WaitForCount(host, starting, hostStartsBefore + 1, 20.0);
    }
    bool started = hostStarted;
    for (size_t g = 0; g < guests.size(); ++g)
        started = started && WaitForCount(*guests[g], starting, startsBefore[g] + 1, 30.0);
    if (!started) {
        std::string logs;
        for (GameProcess* guest : guests) logs += "\n--- guest ---\n" + guest->Log();
        ADD_FAILURE() << "the match did not start" << testsupport::KeptShot(host.Shot(), "host_no_start_" + tag) << "\n"
                      << host.Log() << logs;
        return {};
    }
    const std::string script = LastLogLine(host, starting);
    for (GameProcess* guest : guests) EXPECT_EQ(script, LastLogLine(*guest, starting));
    return script;
}
inline std::string StartMatch(GameProcess& host, GameProcess& guest, int round = 1) {
    return StartMatch(host, std::vector<GameProcess*>{&guest}, round);
}

// The rest of the match on the host's clock ten times as fast, in fewer, longer steps, back to a
// player's clock some 60 s of game time before the match's end (Arena lasts 180 s, Streets 300 s):
// its script ends the match and takes every machine back to the lobby, whose pings keep time on
// that clock (ten times as fast, a lobby would find its guests silent and drop them). A guest's
// table keeps its own time (the way back comes before the table's own way to the menus). The waits
// go by the host's own clock; the bounds in real time only keep a stuck program from holding the
// test (a slow machine may take many times the game's time). True once every program logged its
// next table ("Match over: ...").
inline bool RunMatchOut(GameProcess& host, const std::vector<GameProcess*>& guests, const std::string& script) {
    const std::string overLine = "Match over: ";
    const int hostTables = host.CountInLog(overLine);
    std::vector<int> guestTables;
    for (GameProcess* guest : guests) guestTables.push_back(guest->CountInLog(overLine));
    testsupport::ConsoleCommands(host, {"SETSTEPSIZE 25", "T 10"});
    const double turnBack = (script.find("Arena") != std::string::npos ? 180.0 : 300.0) - 60.0;
    testsupport::WaitForModuleTime(host, "Game", turnBack, 1200.0);
    testsupport::ConsoleCommands(host, {"T 1", "SETSTEPSIZE 75"});
    bool over = WaitForCount(host, overLine, hostTables + 1, 1200.0);
    for (size_t g = 0; g < guests.size(); ++g)
        over = over && WaitForCount(*guests[g], overLine, guestTables[g] + 1, 300.0);
    return over;
}

}  // namespace nettest
