// The story played through the game binary as the player runs it: a process of its own on an X
// server, keys and mouse through the X server, its picture, its log and its settings file read
// back. Each story mission is started from the select menu by a returning player (the settings
// file says how far the story went and which car was chosen).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "settings/profile.h"
#include "tests/support/game_process.h"
#include "tests/support/temp_folder.h"

namespace {

using testsupport::GameProcess;
using testsupport::Screenshot;

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The settings file of a player who finished the prologue and won `progress` story missions,
// with the car chosen on the select menu; empty for a new player.
std::string ReturningPlayer(int32_t progress, const char16_t* car) {
    if (progress < 0) return {};
    TempFolder folder;
    vzProfile profile;
    profile.SetDefaults();
    profile.prologueDone = 1;
    profile.progress = progress;
    profile.cash = 100.0f;
    profile.carName = vzString(car).Upper();
    profile.playerName = u"Tester";
    profile.settingsPath = folder / "Kelvo.MCS";
    if (!profile.Save()) return {};
    return folder.Get("Kelvo.MCS");
}

GameProcess::Options StoryOptions(int32_t progress = -1, const char16_t* car = u"Coupe") {
    GameProcess::Options options;
    options.binary = QZ_GAME_BINARY;
    options.data = QZ_DEMO_DATA;
    options.arguments = {"-M"};  // no intro movies
    options.settingsBytes = ReturningPlayer(progress, car);
    return options;
}

// Saves the picture as "<name>.png" into $QZ_SHOT_DIR when it is set (to look at the screens).
void MaybeSaveShot(const Screenshot& shot, const std::string& name) {
    if (const char* dir = std::getenv("QZ_SHOT_DIR")) shot.SavePng(std::string(dir) + "/" + name + ".png");
}

// Takes pictures until one satisfies the test (returned) or the time is up (the last one).
Screenshot ShotWhen(GameProcess& game, double timeoutSeconds, const std::function<bool(const Screenshot&)>& good) {
    const auto start = Clock::now();
    Screenshot shot;
    while (game.Running()) {
        shot = game.Shot();
        if (!shot.Empty() && good(shot)) break;
        if (Since(start) > timeoutSeconds) break;
        GameProcess::Pause(0.5);
    }
    return shot;
}

int Red(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
int Green(uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
int Blue(uint32_t p) { return static_cast<int>(p & 0xFF); }

// Share of the pixels of a rectangle that pass the test.
double Share(const Screenshot& shot, int left, int top, int right, int bottom,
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

bool NotBlack(uint32_t p) { return (p & 0xFFFFFF) != 0; }
// The select menu's warm backdrop.
bool Warm(uint32_t p) { return Red(p) > 100 && Red(p) > Green(p) + 30 && Green(p) > Blue(p); }
// The Coupe's red paint, lit or in shade.
bool CoupeRed(uint32_t p) { return Red(p) > 70 && Red(p) > 2 * Green(p) && Red(p) > 2 * Blue(p); }

bool MainMenuShown(const Screenshot& s) { return Share(s, 0, 0, 800, 600, NotBlack) > 0.9; }
bool SelectMenuShown(const Screenshot& s) { return Share(s, 600, 80, 780, 200, Warm) > 0.8; }

// The game draws its own pointer, moved by the mouse's motion: pushed into the top-left corner
// first, then moved to the point in steps, and clicked.
void ClickAt(GameProcess& game, int x, int y) {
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

// A returning player's program on its main menu, then the select menu (Return on its first entry)
// and the select menu's Start: the story mission `progress` begins. False (with a failure) when a
// screen does not come.
bool StartMission(GameProcess& game, const std::string& name) {
    EXPECT_TRUE(game.Start()) << game.Error();
    if (!game.WaitForWindow(120.0)) {
        ADD_FAILURE() << game.Error() << game.Output();
        return false;
    }
    const Screenshot menu = ShotWhen(game, 180.0, MainMenuShown);
    if (!MainMenuShown(menu)) {
        ADD_FAILURE() << "no main menu";
        return false;
    }
    GameProcess::Pause(3.0);  // the entries slide in
    Screenshot select;
    for (int tries = 0; tries < 3 && !SelectMenuShown(select); ++tries) {
        game.Key("Return");
        select = ShotWhen(game, 60.0, SelectMenuShown);
    }
    MaybeSaveShot(select, name + "_select");
    if (!SelectMenuShown(select)) {
        ADD_FAILURE() << "no select menu";
        return false;
    }
    GameProcess::Pause(2.0);
    ClickAt(game, 668, 565);
    const Screenshot leaving = ShotWhen(game, 120.0, [](const Screenshot& s) { return !SelectMenuShown(s); });
    if (SelectMenuShown(leaving)) {
        ADD_FAILURE() << "the select menu's Start did not start the mission";
        return false;
    }
    return true;
}

// What the settings file says of the story missions played: each result in order (1 won, 0 lost).
std::vector<int32_t> BookedResults(const GameProcess& game, const std::string& mission) {
    vzProfile stored;
    stored.settingsPath = game.SettingsFile();
    std::vector<int32_t> results;
    if (!stored.Load()) return results;
    for (const vzMissionResult& r : stored.missionResults)
        if (r.name == WideFromNarrow(mission.c_str())) results.push_back(r.result);
    return results;
}

// Waits until the settings file books a result of the mission (the scores confirmed with Enter).
std::vector<int32_t> ConfirmScores(GameProcess& game, const std::string& mission, double timeoutSeconds) {
    const auto start = Clock::now();
    std::vector<int32_t> results;
    while (results.empty() && Since(start) < timeoutSeconds && game.Running()) {
        game.Key("Return");
        GameProcess::Pause(2.0);
        results = BookedResults(game, mission);
    }
    return results;
}

// Log lines naming a file that is not found, but for the car light textures (not made yet).
std::string MissingFiles(const std::string& log) {
    std::string out;
    size_t at = 0;
    while (at < log.size()) {
        const size_t end = log.find('\n', at);
        const std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.find("not found") != std::string::npos && line.find("CarLight") == std::string::npos)
            out += line + "\n";
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return out;
}

}  // namespace

// The first story mission from the select menu, with the Coupe: at the countdown the chase camera
// shows the player's red car in the middle of the picture; a player who holds no key loses the
// race, and once the scores are confirmed the settings file holds the loss (saved at once, not at
// the program's end). The log names no missing file.
TEST(StoryProcess, AnIdlePlayerLosesTheRaceAndTheLossIsOnDisk) {
    if (!GameProcess::Available()) GTEST_SKIP() << "no Xvfb or xdotool";
    GameProcess game(StoryOptions(0, u"Coupe"));
    if (!StartMission(game, "race")) return;
    // The countdown: the loading screen gives way to the city.
    const Screenshot start =
        ShotWhen(game, 120.0, [](const Screenshot& s) { return Share(s, 300, 250, 500, 450, CoupeRed) > 0.04; });
    MaybeSaveShot(start, "race_start");
    EXPECT_GT(Share(start, 300, 250, 500, 450, CoupeRed), 0.04) << "the player's car is not in the middle";
    const std::vector<int32_t> results = ConfirmScores(game, "Mission01", 400.0);
    EXPECT_EQ(results, std::vector<int32_t>{0});
    MaybeSaveShot(game.Shot(), "race_after");
    EXPECT_EQ(MissingFiles(game.Log()), "");
    game.Stop();
}

// The chopper hunt from the select menu (the Buggy chosen; the hunt seats the player in its own
// car): a player who drives up the street and keeps pressing F brings the helicopter down and
// wins; the settings file books the win.
TEST(StoryProcess, APlayerWhoFiresWinsTheChopperHunt) {
    if (!GameProcess::Available()) GTEST_SKIP() << "no Xvfb or xdotool";
    GameProcess game(StoryOptions(2, u"Buggy"));
    if (!StartMission(game, "chopper")) return;
    GameProcess::Pause(5.0);
    MaybeSaveShot(game.Shot(), "chopper_start");
    const auto start = Clock::now();
    std::vector<int32_t> results;
    game.KeyDown("Up");
    while (results.empty() && Since(start) < 300.0 && game.Running()) {
        game.Key("f");
        if (Since(start) > 4.0) game.KeyUp("Up");
        GameProcess::Pause(1.0);
        game.Key("Return");
        results = BookedResults(game, "Mission03");
    }
    game.KeyUp("Up");
    MaybeSaveShot(game.Shot(), "chopper_after");
    EXPECT_EQ(results, std::vector<int32_t>{1});
    EXPECT_EQ(MissingFiles(game.Log()), "");
    game.Stop();
}

// The rocket duel from the select menu (the Truck chosen; the duel seats the player in its own
// car): a player who keeps firing (F) wrecks both rivals and wins; the settings file books the
// win.
TEST(StoryProcess, APlayerWhoFiresWinsTheRocketDuel) {
    if (!GameProcess::Available()) GTEST_SKIP() << "no Xvfb or xdotool";
    GameProcess game(StoryOptions(1, u"Truck"));
    if (!StartMission(game, "duel")) return;
    const auto start = Clock::now();
    std::vector<int32_t> results;
    bool shot = false;
    while (results.empty() && Since(start) < 300.0 && game.Running()) {
        for (int k = 0; k < 4; ++k) {
            game.Key("f");
            GameProcess::Pause(0.25);
        }
        if (!shot && Since(start) > 15.0) {
            MaybeSaveShot(game.Shot(), "duel_fight");
            shot = true;
        }
        game.Key("Return");
        results = BookedResults(game, "Mission02");
    }
    MaybeSaveShot(game.Shot(), "duel_after");
    EXPECT_EQ(results, std::vector<int32_t>{1});
    EXPECT_EQ(MissingFiles(game.Log()), "");
    game.Stop();
}
