// The story played through the game binary as the player runs it: a process of its own on an X
// server, keys and mouse through the X server, its picture, its log and its settings file read
// back. Each story mission is started from the select menu by a returning player (the settings
// file says how far the story went and which car was chosen).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <set>
#include <string>

#include "settings/profile.h"
#include "tests/support/first_race.h"
#include "tests/support/game_clock.h"
#include "tests/support/game_process.h"
#include "tests/support/returning_player.h"
#include "tests/support/screen_checks.h"

namespace {

using testsupport::BlueOf;
using testsupport::ClickAt;
using testsupport::GameProcess;
using testsupport::GreenOf;
using testsupport::KeptShot;
using testsupport::MainMenuShown;
using testsupport::MarkRed;
using testsupport::NearestMark;
using testsupport::RedOf;
using testsupport::SaveShotIfAsked;
using testsupport::Screenshot;
using testsupport::SecondsSince;
using testsupport::SelectMenuShown;
using testsupport::ShareOf;
using testsupport::ShotWhen;
using Clock = testsupport::ScreenClock;

GameProcess::Options StoryOptions(int32_t progress = -1, const char16_t* car = u"Coupe") {
    GameProcess::Options options;
    options.binary = QZ_GAME_BINARY;
    options.data = QZ_DEMO_DATA;
    options.arguments = {"-M", "-W3"};  // no intro movies; the game's clock in the log
    options.settingsBytes = testsupport::ReturningPlayerSettings(progress, car);
    return options;
}

// The Coupe's red paint, lit or in shade.
bool CoupeRed(uint32_t p) { return RedOf(p) > 70 && RedOf(p) > 2 * GreenOf(p) && RedOf(p) > 2 * BlueOf(p); }

// White text on the screens and displays, its antialiased edges included (the backgrounds behind
// the measured lines are dark or warm: one channel at least stays low).
bool WhiteInk(uint32_t p) { return RedOf(p) > 90 && GreenOf(p) > 90 && BlueOf(p) > 90; }

bool WhiteInkAt(const Screenshot& s, int x, int y) { return WhiteInk(s.At(x, y)); }

// The driver's display draws its text neutral grey to white with a dark outline, over the moving
// picture: a glyph's pixel has a dark pixel within two of it on its row. Bright scenery behind the
// display (tyre smoke, sparks, a lamp's glow, a lit wall) is coloured or has no such edge.
bool OutlinedInkAt(const Screenshot& s, int x, int y) {
    const uint32_t p = s.At(x, y);
    const int low = std::min({RedOf(p), GreenOf(p), BlueOf(p)}), high = std::max({RedOf(p), GreenOf(p), BlueOf(p)});
    if (low < 110 || high - low > 24) return false;
    for (int dx = -2; dx <= 2; ++dx) {
        if (dx == 0 || x + dx < 0 || x + dx >= s.width) continue;
        const uint32_t q = s.At(x + dx, y);
        if (std::max({RedOf(q), GreenOf(q), BlueOf(q)}) < 60) return true;
    }
    return false;
}

// The text lines of a rectangle as drawn: each run of pixel rows holding ink (two pixels at
// least) is one band. Lines laid out too close run into one band (one line's descenders touch the
// next one's capitals), so the count of bands is the count of lines that stand apart.
int InkBands(const Screenshot& s, int left, int top, int right, int bottom,
             bool (*ink)(const Screenshot&, int, int) = WhiteInkAt) {
    int bands = 0;
    bool inBand = false;
    for (int y = top; y < bottom && y < s.height; ++y) {
        int inked = 0;
        for (int x = left; x < right && x < s.width && inked < 2; ++x) inked += ink(s, x, y) ? 1 : 0;
        const bool row = inked >= 2;
        if (row && !inBand) ++bands;
        inBand = row;
    }
    return bands;
}

// A returning player's program on its main menu, then the select menu (Return on its first entry)
// and the select menu's Start: the story mission `progress` begins. With a pace, the mission starts
// at `startPace` of the game's pace, a quarter unless said (the play's looks speed it up again on a
// quick machine), so that a busy machine's first looks at it do not come seconds of its time
// apart. False (with a failure) when a screen does not come.
bool StartMission(GameProcess& game, const std::string& name, testsupport::GamePace* pace = nullptr,
                  double startPace = 0.25) {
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
    testsupport::WaitForModuleTime(game, "Main", 3.0);  // the entries slide in
    Screenshot select;
    for (int tries = 0; tries < 3 && !SelectMenuShown(select); ++tries) {
        game.Key("Return");
        select = ShotWhen(game, 60.0, SelectMenuShown);
    }
    SaveShotIfAsked(select, name + "_select");
    if (!SelectMenuShown(select)) {
        ADD_FAILURE() << "no select menu";
        return false;
    }
    // The chosen car's statistics: five lines 15 pixels apart in the real font, each apart.
    EXPECT_EQ(InkBands(select, 205, 398, 390, 488), 5)
        << "the select menu's statistics run together" << KeptShot(select, name + "_select");
    testsupport::WaitForModuleTime(game, "SelectMenu", 2.0);
    if (pace != nullptr) pace->StartAt(startPace);
    if (!testsupport::StartFromSelectMenu(game)) {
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

// The score screen's gold header bar.
bool Gold(uint32_t p) { return RedOf(p) > 140 && GreenOf(p) > 100 && BlueOf(p) < 70 && RedOf(p) > GreenOf(p); }
bool ScoresShown(const Screenshot& s) { return ShareOf(s, 20, 102, 780, 128, Gold) > 0.6; }

// Waits for the scores; `before` is the last picture taken before them (how the mission told its
// end). Returns the picture that showed them (the last one taken when they never came).
Screenshot ScoresAfter(GameProcess& game, double timeoutSeconds, Screenshot& before) {
    return ShotWhen(game, timeoutSeconds, [&](const Screenshot& s) {
        if (ScoresShown(s)) return true;
        before = s;
        return false;
    });
}

// Enter on the scores when they show, once: then waits until they are gone, since on the select
// menu that follows Enter would start the next mission (a busy program can take a while to leave).
void ConfirmShownScores(GameProcess& game) {
    if (!ScoresShown(game.Shot())) return;
    game.Key("Return");
    ShotWhen(game, 30.0, [](const Screenshot& s) { return !ScoresShown(s); });
}

// Waits until the settings file books `count` results of the mission (the scores confirmed with
// Enter).
std::vector<int32_t> ConfirmScores(GameProcess& game, const std::string& mission, double timeoutSeconds,
                                   size_t count = 1) {
    const auto start = Clock::now();
    std::vector<int32_t> results;
    while (results.size() < count && SecondsSince(start) < timeoutSeconds && game.Running()) {
        ConfirmShownScores(game);
        GameProcess::Pause(2.0);
        results = BookedResults(game, mission);
    }
    return results;
}

// Log lines naming a file that is not found.
std::string MissingFiles(const std::string& log) {
    std::string out;
    size_t at = 0;
    while (at < log.size()) {
        const size_t end = log.find('\n', at);
        const std::string line = log.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (line.find("not found") != std::string::npos) out += line + "\n";
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return out;
}

// -- A returning player's tour of the story missions, each started with each demo car --------------

// The demo cars' first skins as the chase camera shows them in the evening light.
bool BuggyYellow(uint32_t p) {
    return RedOf(p) > 120 && GreenOf(p) > 90 && BlueOf(p) < GreenOf(p) - 40 && RedOf(p) > BlueOf(p) + 70;
}
// The Truck's dark grey: red and green alike, blue a little lower (the street around is browner).
bool TruckGrey(uint32_t p) {
    const int r = RedOf(p), g = GreenOf(p), b = BlueOf(p);
    return r > 40 && r < 100 && r - g >= 0 && r - g <= 10 && g - b >= 0 && g - b <= 12;
}

struct DemoCar {
    const char* name;
    bool (*paint)(uint32_t);
};
constexpr DemoCar kCoupe{"Coupe", CoupeRed};
constexpr DemoCar kBuggy{"Buggy", BuggyYellow};
constexpr DemoCar kTruck{"Truck", TruckGrey};

// The main menu's blue backdrop along its top (a game picture has its sky there).
bool MenuBackdrop(uint32_t p) { return BlueOf(p) > RedOf(p) + 40 && BlueOf(p) > GreenOf(p) + 40; }
bool MenuShownOverGame(const Screenshot& s) { return ShareOf(s, 0, 0, 800, 40, MenuBackdrop) > 0.8; }

// The car's paint in the middle of the picture.
bool CarInMiddle(const Screenshot& s, const DemoCar& car) { return ShareOf(s, 300, 250, 500, 450, car.paint) > 0.04; }

// A cut scene's letterbox: black bars over the top and bottom 100 rows, the game between them.
bool LetterboxShown(const Screenshot& s) {
    const auto black = [](uint32_t p) { return (p & 0xFFFFFF) == 0; };
    return ShareOf(s, 0, 5, 800, 95, black) > 0.9 && ShareOf(s, 0, 505, 800, 595, black) > 0.9 &&
           ShareOf(s, 0, 150, 800, 450, black) < 0.5;
}

// The display's white texts.
bool BrightWhite(uint32_t p) { return RedOf(p) > 200 && GreenOf(p) > 200 && BlueOf(p) > 200; }

// How many pixels of the rectangle differ between two pictures.
int DifferentPixels(const Screenshot& a, const Screenshot& b, int left, int top, int right, int bottom) {
    if (a.Empty() || b.Empty()) return 0;
    int count = 0;
    for (int y = top; y < bottom && y < a.height && y < b.height; ++y)
        for (int x = left; x < right && x < a.width && x < b.width; ++x) count += a.At(x, y) != b.At(x, y) ? 1 : 0;
    return count;
}

// On the select menu: clicks ">" until `steps` cars on, then Start; true once the menu has gone.
// Each click must change the car's name between the arrows before the next: a click a busy
// program did not take changes nothing there, and the player clicks again (else the race would
// start with the car before, and a rival of the wanted paint ahead of it could pass for it).
bool StartWithNextCar(GameProcess& game, int steps) {
    const auto nameChanged = [](const Screenshot& before, const Screenshot& now) {
        return DifferentPixels(before, now, 530, 406, 640, 434) > 40;
    };
    for (int i = 0; i < steps; ++i) {
        const Screenshot before = game.Shot();
        Screenshot now = before;
        for (int tries = 0; tries < 3 && !nameChanged(before, now); ++tries) {
            ClickAt(game, 667, 414);
            now = ShotWhen(game, 15.0, [&](const Screenshot& s) { return nameChanged(before, s); });
        }
        if (!nameChanged(before, now)) {
            ADD_FAILURE() << "\">\" did not change the car" << KeptShot(now, "next_car");
            return false;
        }
    }
    return testsupport::StartFromSelectMenu(game);
}

// From a mission under way back to the select menu: Escape brings the main menu over the game
// (its first entry continues the game), Down and Return choose the select menu.
bool BackToSelectMenu(GameProcess& game) {
    // Each key held over whole frames: a busy program's frame may come long after a quick press.
    testsupport::PressKey(game, "Escape");
    if (!MenuShownOverGame(ShotWhen(game, 60.0, MenuShownOverGame))) return false;
    testsupport::WaitForModuleTime(game, "Main", 2.0);  // the entries slide in
    testsupport::PressKey(game, "Down");
    testsupport::WaitForFrames(game, 2);
    testsupport::PressKey(game, "Return");
    const Screenshot select = ShotWhen(game, 60.0, SelectMenuShown);
    testsupport::WaitForModuleTime(game, "SelectMenu", 2.0);
    return SelectMenuShown(select);
}

// A mission just started: once the car the player drives is in the middle of the picture with the
// game's own camera (after the loading screen and any fly-in under the letterbox bars, whose path
// may show the car in the middle on the way), a second picture, taken once the game has drawn on,
// still shows it there: the chase camera has the player's car, not another, and nothing has
// thrown it out of view. A rival's blast can hide the car for a moment, so each picture is waited
// for rather than taken at a set time. (Whether it stands exactly still is measured in the game
// itself, race_mission_test.cpp.) Failures name the mission and the car chosen and keep the
// picture.
Screenshot ExpectCarInView(GameProcess& game, const DemoCar& shown, const std::string& label) {
    const auto driving = [&](const Screenshot& s) {
        return CarInMiddle(s, shown) && !MenuShownOverGame(s) && !LetterboxShown(s);
    };
    const Screenshot first = ShotWhen(game, 180.0, driving);
    SaveShotIfAsked(first, label);
    if (!driving(first)) {
        ADD_FAILURE() << label << ": the player's " << shown.name << " is not in the middle" << KeptShot(first, label);
        return first;
    }
    // The picture has moved on (the game drew new frames: the world, its lights or the display
    // change) and shows the car in the middle again.
    const auto later = [&](const Screenshot& s) {
        return DifferentPixels(first, s, 0, 0, 800, 600) > 2000 && CarInMiddle(s, shown) && !MenuShownOverGame(s);
    };
    const Screenshot second = ShotWhen(game, 60.0, later);
    if (!later(second))
        ADD_FAILURE() << label << ": the player's " << shown.name << " left the middle"
                      << KeptShot(second, label + "_later");
    return first;
}

// The race display's results board: the chequered band along the bottom of its top-left picture.
bool ResultsBoardShown(const Screenshot& s) { return ShareOf(s, 0, 122, 400, 138, BrightWhite) > 0.3; }
// Its column of totals, a row of ten pixels for each of the four places from 15 down: the rows
// that show a racer's result (a total, an estimate, or that it ran out of time or was wrecked).
int ResultRowsShown(const Screenshot& s) {
    int rows = 0;
    for (int place = 0; place < 4; ++place)
        rows += ShareOf(s, 150, 15 + 10 * place, 230, 24 + 10 * place, WhiteInk) > 0.02 ? 1 : 0;
    return rows;
}
// An idle player's board shows its own "Out of time" in one row, wherever it stands among the
// racers (a rival that stood still as long would rank below it); another row with a result is a
// rival's.
bool RivalTotalShown(const Screenshot& s) { return ResultRowsShown(s) > 1; }

// The mission's message on the results board: white text on a dark band under the title, at the
// middle of the picture (the band dims what lies behind it, so only the text is this bright).
bool Dim(uint32_t p) { return RedOf(p) < 140 && GreenOf(p) < 140 && BlueOf(p) < 160; }
bool ResultsMessageShown(const Screenshot& s) {
    return ShareOf(s, 340, 322, 460, 338, BrightWhite) > 0.015 && ShareOf(s, 340, 315, 460, 318, Dim) > 0.9;
}

// The minimap at the bottom right turns with the view (ahead is up) around the chase camera,
// which stands some 100 units (13 pixels of the map) behind the car: the pending checkpoint's
// yellow ring on it gives the way from the car to that checkpoint as a person reads it, in degrees
// right of straight ahead. (Read from the map's centre, the way turns right later the longer the
// car: a Truck's driver then turns too late or, once the view swings round, too sharply.) False
// when the ring does not show.
bool RingYellow(uint32_t p) { return RedOf(p) > 200 && GreenOf(p) > 160 && GreenOf(p) < 235 && BlueOf(p) < 90; }
bool CheckpointBearing(const Screenshot& s, double& bearing) {
    constexpr int kCentreX = 736, kCentreY = 536, kRadius = 60, kCarAboveCentre = 13;
    double sumX = 0.0, sumY = 0.0;
    int count = 0;
    for (int y = kCentreY - kRadius; y < kCentreY + kRadius && y < s.height; ++y)
        for (int x = kCentreX - kRadius; x < kCentreX + kRadius && x < s.width; ++x)
            if ((x - kCentreX) * (x - kCentreX) + (y - kCentreY) * (y - kCentreY) < kRadius * kRadius &&
                RingYellow(s.At(x, y))) {
                sumX += x;
                sumY += y;
                ++count;
            }
    if (count < 4) return false;
    bearing = std::atan2(sumX / count - kCentreX, kCentreY - kCarAboveCentre - sumY / count) * 180.0 / 3.14159265358979;
    return true;
}

// The call "Checkpoint!" as the player's car passes one: white letters edged in black above the
// middle of the picture. Counted where a white pixel has a black one a few pixels to its side, as
// no sky, wall or road shows.
bool CheckpointCallShown(const Screenshot& s) {
    const auto white = [](uint32_t p) { return RedOf(p) > 235 && GreenOf(p) > 235 && BlueOf(p) > 235; };
    const auto black = [](uint32_t p) { return RedOf(p) < 40 && GreenOf(p) < 40 && BlueOf(p) < 40; };
    int edged = 0;
    for (int y = 110; y < 200 && y < s.height; ++y)
        for (int x = 230; x < 570 && x + 4 < s.width; ++x) {
            if (!white(s.At(x, y))) continue;
            for (int dx = 2; dx <= 4; ++dx)
                if (black(s.At(x + dx, y)) || black(s.At(x - dx, y))) {
                    ++edged;
                    break;
                }
        }
    return edged > 60;
}

// Drives the race's first leg as a person reading the minimap: the accelerator held up the street
// until the first checkpoint lies far to the right, 81 degrees as the minimap reads (the car well
// into the crossing: steered toward it sooner, the car cuts the corner into the building beside
// it; later, it slides wide into the buildings across the way), then the arrow toward the pending
// checkpoint whenever it lies more than a little off ahead, until the game calls the checkpoint
// passed. The game runs on at most a fifth of a second of its time between two looks (slowed down
// while a busy machine takes long over each). False when the ring never came round to the right or
// the call never came.
bool DriveToFirstCheckpoint(GameProcess& game) {
    constexpr double kTurnBearing = 81.0;
    testsupport::GamePace pace(game, 0.2);
    pace.Calibrate();
    // Up the street and into the turn at a fifth of the game's pace from the start: a look that
    // comes late there takes the car past the crossing.
    pace.SlowTo(0.2);
    double bearing = 0.0;
    // A key held down or let go only when the play's wish for it changes.
    std::set<std::string> held;
    const auto want = [&](const std::string& key, bool down) {
        if (down == (held.count(key) != 0)) return;
        if (down) {
            game.KeyDown(key);
            held.insert(key);
        } else {
            game.KeyUp(key);
            held.erase(key);
        }
    };
    want("Up", true);
    Screenshot level;
    const auto start = Clock::now();
    // The race over before the checkpoint came round (its results board or the scores): nothing
    // left to steer for.
    const auto over = [](const Screenshot& s) { return ResultsBoardShown(s) || ScoresShown(s); };
    while (game.Running() && SecondsSince(start) < 600.0) {
        level = game.Shot();
        pace.Looked();
        if ((CheckpointBearing(level, bearing) && bearing >= kTurnBearing) || over(level)) break;
    }
    SaveShotIfAsked(level, "race_rival_turn");
    if (!CheckpointBearing(level, bearing) || bearing < kTurnBearing) return false;
    // Steered until the game calls the checkpoint passed, however long a busy machine takes: the
    // arrow toward the checkpoint while it lies off ahead, the accelerator held only while it lies
    // within 60 degrees of ahead (the car takes the corner rolling, as a careful driver does).
    bool passed = false;
    while (!passed && SecondsSince(start) < 900.0 && game.Running()) {
        const Screenshot s = game.Shot();
        pace.Looked();
        passed = CheckpointCallShown(s);
        if (passed) SaveShotIfAsked(s, "race_rival_passed");
        if (!passed && over(s)) {
            SaveShotIfAsked(s, "race_rival_over");
            break;
        }
        if (passed || !CheckpointBearing(s, bearing)) continue;
        want("Right", bearing > 12.0);
        want("Left", bearing < -12.0);
        // Far off ahead, the accelerator down for every other fifth of a second of the game's time:
        // the car rolls on through the turn at about half its pace, and never stands still, however
        // close together the looks come.
        const double now = testsupport::ReadGameClock(game).seconds;
        want("Up", std::fabs(bearing) < 60.0 || std::fmod(now, 0.4) < 0.2);
    }
    // The accelerator stays down (a racer after the checkpoint; the caller lets it go).
    want("Right", false);
    want("Left", false);
    want("Up", true);
    std::printf("first checkpoint: lowest time scale %.2f\n", pace.LowestScale());
    return passed;
}

// The message panel at the top of the driver's display holding one line (how a fight ended, who
// won the race): its gold top and bottom edges, and the dark body between them. The body lets some
// of the picture behind it through (over a red wall its blue hardly passes its red); the edges do
// not.
bool MessagePanelShown(const Screenshot& s) {
    const auto dark = [](uint32_t p) { return RedOf(p) < 130 && GreenOf(p) < 130; };
    return ShareOf(s, 230, 9, 510, 15, Gold) > 0.25 && ShareOf(s, 230, 62, 510, 69, Gold) > 0.2 &&
           ShareOf(s, 420, 20, 500, 55, dark) > 0.9;
}

}  // namespace

// The first story mission from the select menu with each demo car in turn (the Coupe chosen,
// then the next two with ">"; back to the select menu through the main menu between them): at
// the countdown the chase camera shows the player's car of the chosen paint in the middle of the
// picture, and the standings list each racer once. With the last car a player who holds no key
// runs out of time and loses the race, the results board saying so with the mission's message and
// the scores following it before any rival's time shows on it, and once the scores are confirmed
// the settings file holds the loss (saved at once, not at the program's end). The log names no
// missing file.
TEST(StoryProcess, AnIdlePlayerLosesTheRaceAndTheLossIsOnDisk) {
    if (!GameProcess::Available()) GTEST_SKIP() << "no Xvfb or xdotool";
    GameProcess game(StoryOptions(0, u"Coupe"));
    if (!StartMission(game, "race")) return;
    // The chooser's order after the Coupe.
    const DemoCar cars[] = {kCoupe, kTruck, kBuggy};
    for (size_t i = 0; i < std::size(cars); ++i) {
        if (i > 0) {
            ASSERT_TRUE(BackToSelectMenu(game)) << "no way back to the select menu";
            ASSERT_TRUE(StartWithNextCar(game, 1)) << "the select menu's Start did not start the race";
        }
        const Screenshot start = ExpectCarInView(game, cars[i], std::string("race_") + cars[i].name);
        // The race display's standings, while shown: a line for each of the four racers, 10 pixels
        // apart, each apart (a field started twice shows eight). On a busy machine the look at the
        // start can take longer than the idle player's 40 seconds of checkpoint time: the results
        // board has then taken the standings' place.
        const int lines = InkBands(start, 20, 80, 140, 175, OutlinedInkAt);
        if (!ResultsBoardShown(start))
            EXPECT_TRUE(lines == 4 || lines == 0)
                << cars[i].name << ": " << lines << " lines of standings" << KeptShot(start, cars[i].name);
    }
    // Idle, the player runs out of checkpoint time: the race display's results board says so, and
    // the scores follow a few seconds later, not once the computer racers are across the line: no
    // rival's total shows on the board before the scores. (How many seconds later is measured in
    // the game itself, race_mission_test.cpp.)
    bool boardShown = false, rivalTimeShown = false, messageShown = false;
    Screenshot board, rivalTime;
    const Screenshot scores = ShotWhen(game, 300.0, [&](const Screenshot& s) {
        if (ResultsBoardShown(s)) {
            if (!boardShown) SaveShotIfAsked(s, "race_out_of_time");
            boardShown = true;
            board = s;
            if (!rivalTimeShown && RivalTotalShown(s)) {
                rivalTimeShown = true;
                rivalTime = s;
            }
            if (!messageShown && ResultsMessageShown(s)) {
                SaveShotIfAsked(s, "race_out_of_time_message");
                messageShown = true;
            }
        }
        return ScoresShown(s);
    });
    EXPECT_TRUE(ScoresShown(scores)) << "no scores after the idle race" << KeptShot(scores, "no_scores");
    EXPECT_FALSE(rivalTimeShown) << "the race went on until a rival was across the line"
                                 << KeptShot(rivalTime, "rival_time");
    // The out-of-time message shows on the board before the scores.
    EXPECT_TRUE(messageShown) << "no message on the results board" << KeptShot(board, "race_board");
    const std::vector<int32_t> results = ConfirmScores(game, "Mission01", 60.0);
    EXPECT_EQ(results, std::vector<int32_t>{0});
    SaveShotIfAsked(game.Shot(), "race_after");
    EXPECT_EQ(MissingFiles(game.Log()), "");
    game.Stop();
}

// The race by a returning player who lets the rivals go first, drives up the first street, turns
// right at its first crossing through the first checkpoint, and then keeps the accelerator down
// against the wall at the street's end, with each demo car in turn (the Coupe chosen, then the
// next two with ">" on the select menu the confirmed scores lead back to): a computer racer
// crosses the line first, the message at the top of the display names it while the player is
// still in the race, and the scores follow; the settings file books each loss.
TEST(StoryProcess, ARivalsWinIsNamedBeforeTheScores) {
    if (!GameProcess::Available()) GTEST_SKIP() << "no Xvfb or xdotool";
    GameProcess game(StoryOptions(0, u"Coupe"));
    if (!StartMission(game, "race_rival")) return;
    // The chooser's order after the Coupe.
    const DemoCar cars[] = {kCoupe, kTruck, kBuggy};
    for (size_t i = 0; i < std::size(cars); ++i) {
        const std::string name = cars[i].name;
        SCOPED_TRACE(name);
        if (i > 0) {
            const Screenshot select = ShotWhen(game, 60.0, SelectMenuShown);
            ASSERT_TRUE(SelectMenuShown(select)) << "no select menu after the scores" << KeptShot(select, "select");
            testsupport::WaitForModuleTime(game, "SelectMenu", 2.0);
            ASSERT_TRUE(StartWithNextCar(game, 1)) << "the select menu's Start did not start the race";
        }
        ExpectCarInView(game, cars[i], "race_rival_start_" + name);
        // The rivals, on the street's other half, cross the player's half to take the first turn
        // right: the player lets them go through it first, until the game's world has run ten
        // seconds (the countdown and seven of racing), however late the look above came, and the
        // drive's first looks take some seconds more before the car moves (the last truck is round
        // the turn some nine seconds after the start). Started together with them, the player's
        // car would meet them at the turn only when its keys came late.
        EXPECT_TRUE(testsupport::WaitForWorldSeconds(game, 10.0)) << "the game's clock stood still";
        if (!DriveToFirstCheckpoint(game))
            ADD_FAILURE() << "the first checkpoint never came round" << KeptShot(game.Shot(), "turn_" + name);
        // The race is forgiving: the winning rival crosses the line after 55 s of racing or more.
        // The race's clock runs with the game's world, from the level's first frame, 3 s of
        // countdown before the start: the world's time read before each look that shows no
        // winner yet bounds the winner's time from below, less the time the message panel takes
        // to slide into place (it closes three quarters of its way a half second, and shows whole
        // within 2 s). (The game module's own clock runs ahead of the world's over frames longer
        // than the world takes, on a busy machine many seconds.) The game runs on at most half a
        // second between two looks, however long a busy machine takes over each.
        constexpr double kCountdown = 3.0, kPanelSlidesIn = 2.0;
        double noWinnerYet = 0.0, moduleClock = 0.0;
        Screenshot named;
        {
            testsupport::GamePace pace(game, 0.5);
            pace.Skip();
            const auto looking = Clock::now();
            while (game.Running() && SecondsSince(looking) < 600.0) {
                const double world = testsupport::ReadWorldSeconds(game);
                const testsupport::GameClockReading clock = testsupport::ReadGameClock(game);
                named = game.Shot();
                pace.Looked();
                if (MessagePanelShown(named) || ResultsBoardShown(named) || ScoresShown(named)) break;
                noWinnerYet = world;
                moduleClock = clock.seconds;
            }
        }
        game.KeyUp("Up");
        SaveShotIfAsked(named, "race_rival_named_" + name);
        EXPECT_TRUE(MessagePanelShown(named)) << "no message before the race ended" << KeptShot(named, "named_" + name);
        EXPECT_FALSE(ScoresShown(named));
        const double racing = noWinnerYet - kCountdown - kPanelSlidesIn;
        std::printf("%s: no winner after %.2f s of racing (the game module's clock read %.2f s)\n", name.c_str(),
                    racing, moduleClock);
        EXPECT_GE(racing, testsupport::kRivalsWinAfter)
            << "a rival won after " << racing << " s of racing or less" << KeptShot(named, "rival_soon_" + name);
        const Screenshot scores = ShotWhen(game, 60.0, ScoresShown);
        EXPECT_TRUE(ScoresShown(scores)) << "no scores within a minute of the message";
        EXPECT_EQ(ConfirmScores(game, "Mission01", 60.0, i + 1), std::vector<int32_t>(i + 1, 0));
    }
    EXPECT_EQ(MissingFiles(game.Log()), "");
    game.Stop();
}

namespace {

// How a fight played by FightUntilBooked went: the mission's booked results, and whether the
// picture before the scores showed the message panel (the game saying how the fight ended).
struct FightPlay {
    std::vector<int32_t> results;
    bool saidBeforeScores = false;
    // How the last fight went, for a failure's message: the game's seconds from the first look to
    // the scores, and the player's health bar at the last look before them.
    std::string told;
};

// A building's wall right in front of the car: its brick red fills the picture just above the
// car's roof (a wall down the street fills only a part of it).
bool Brick(uint32_t p) { return RedOf(p) > 90 && RedOf(p) > 1.6 * GreenOf(p) && RedOf(p) > 2 * BlueOf(p); }
bool WallAhead(const Screenshot& s) { return ShareOf(s, 340, 170, 460, 240, Brick) > 0.8; }

// The player's health: the length of the red to yellow bar at the bottom left (200 pixels full).
int HealthBarLength(const Screenshot& s) {
    int length = 0;
    for (int x = 0; x < 200 && x < s.width; ++x) {
        const uint32_t p = s.At(x, 596);
        if (RedOf(p) > 180 && BlueOf(p) < 90) length = x + 1;
    }
    return length;
}

// How the player of a fight meets an enemy's mark: it fires whichever way the enemy lies, and
// turns to it as MoveTowardMark says (the duel's player), or, for the chopper hunt, fires only at
// a helicopter marked within `fireBearing` radians of the view's heading and backs up turning to
// one marked farther off than `backBearing`. A rocket turns toward the helicopter only when the
// car faces it: one fired with the helicopter well off the nose flies on straight into whatever
// lies ahead, the city's wall or a block, whose blasts throw the car back from its turn and hurt
// it. And a car that turns to a helicopter behind it by driving on runs into the street and the
// block ahead (thrown round by a helicopter's rockets, it may come down facing the blocks): the
// hunt then ran out of its clock with the car stuck at a wall, the helicopter behind it.
struct FightRules {
    double fireBearing = 10.0;
    double backBearing = 10.0;
};
constexpr FightRules kDuelRules{};
constexpr FightRules kHuntRules{0.6, 2.0};

// The move toward an enemy's mark by the rules: a mark farther off the heading than the rules'
// backBearing is turned to backing up, the opposite arrow swinging the nose toward it, the arrow
// held the longer the farther the nose has to turn; else MoveTowardMark's.
testsupport::MarkMove MoveByRules(const FightRules& rules, double bearing, double distance) {
    if (std::fabs(bearing) > rules.backBearing)
        return {{"Down", bearing > 0.0 ? "Left" : "Right"}, 0.2 + 0.4 * (3.15 - std::fabs(bearing))};
    return testsupport::MoveTowardMark(bearing, distance);
}

// A player in one of the story's fights, as a person plays whatever the machine's speed: looks at
// the minimap, turns toward the nearest enemy marked there or drives at it (MoveByRules), then
// presses F twice, unless the enemy's mark lies farther off the heading than the rules fire. With a
// wall right in front it holds its fire (a rocket
// bursts on the wall at once and the blast wrecks the firing car) and backs away from the wall,
// the nose swinging toward the enemy. The keys are held for the time the move asks, not until
// a slow machine shows the next picture. Enter on the scores once they show. Plays until the
// settings file books `count` results of the mission. The game runs on at most a quarter of a
// second of its time while the player looks and decides: `pace` (made with that, and set from the
// looks before the mission started) slows it down while a busy machine takes long over each look
// or draws frames longer than a key's hold.
FightPlay FightUntilBooked(GameProcess& game, const std::string& mission, size_t count, testsupport::GamePace& pace,
                           const FightRules& rules = kDuelRules) {
    const auto start = Clock::now();
    FightPlay play;
    // The game's time at the last look that showed the message panel (the fight's goal at its
    // start, how it ended at its end).
    double panelSeenAt = -100.0, lookedAt = 0.0;
    pace.Skip();
    // The keys are held for the game's time the move asks.
    const auto touch = [&](const std::vector<std::string>& keys, double seconds) {
        testsupport::HoldKeys(game, keys, seconds);
        pace.Held(seconds);
    };
    double firstLook = -1.0;
    int health = -1;
    while (play.results.size() < count && SecondsSince(start) < 900.0 && game.Running()) {
        const Screenshot s = game.Shot();
        if (ScoresShown(s)) {
            play.told = mission + ": the scores after " + std::to_string(static_cast<int>(lookedAt - firstLook)) +
                        " s of the game's time, the health bar at " + std::to_string(health) + " of 200 pixels";
            std::printf("%s\n", play.told.c_str());
            // Said a few seconds before the scores (a look may fall on the panel sliding away).
            play.saidBeforeScores = lookedAt - panelSeenAt < 8.0;
            SaveShotIfAsked(s, mission + "_scores");
            game.Key("Return");
            ShotWhen(game, 30.0, [](const Screenshot& now) { return !ScoresShown(now); });
            play.results = BookedResults(game, mission);
            pace.Skip();
            continue;
        }
        lookedAt = testsupport::ReadGameClock(game).seconds;
        if (firstLook < 0.0) firstLook = lookedAt;
        health = HealthBarLength(s);
        if (MessagePanelShown(s)) {
            panelSeenAt = lookedAt;
            SaveShotIfAsked(s, mission + "_said");
        }
        pace.Looked();
        double bearing = 0.0, distance = 0.0;
        const bool wall = WallAhead(s);
        const bool marked = NearestMark(s, bearing, distance);
        if (marked) {
            if (wall) {
                touch({"Down", bearing > 0.0 ? "Left" : "Right"}, 0.6);
            } else if (const testsupport::MarkMove move = MoveByRules(rules, bearing, distance); !move.keys.empty()) {
                touch(move.keys, move.seconds);
            }
        }
        if (!wall && (!marked || std::fabs(bearing) <= rules.fireBearing))
            for (int k = 0; k < 2; ++k) touch({"f"}, 0.2);
        play.results = BookedResults(game, mission);
        pace.Skip();
    }
    std::printf("%s: lowest time scale %.2f\n", mission.c_str(), pace.LowestScale());
    if (!game.Running()) ADD_FAILURE() << mission << ": the game stopped in the fight\n" << game.Output();
    return play;
}

// The duel played until it is won, at most twice: a player who turns to the rivals and fires can
// still lose it by chance, when a rival keeps away behind the blocks or off the map until the
// clock runs out (about one play in ten on two busy cores); a player would play it again from
// the select menu. The booked results; the last decides.
FightPlay FightToWin(GameProcess& game, const std::string& mission, testsupport::GamePace& pace) {
    const FightPlay first = FightUntilBooked(game, mission, 1, pace);
    if (first.results != std::vector<int32_t>{0}) return first;
    if (!SelectMenuShown(ShotWhen(game, 60.0, SelectMenuShown))) {
        ADD_FAILURE() << mission << ": no select menu after the lost fight";
        return first;
    }
    testsupport::WaitForModuleTime(game, "SelectMenu", 2.0);
    if (!testsupport::StartFromSelectMenu(game)) {
        ADD_FAILURE() << mission << ": the fight did not start again";
        return first;
    }
    return FightUntilBooked(game, mission, 2, pace);
}

// The display's time left at the top right, and the red marks on the minimap: a whole mark is
// some 70 pixels, one on the map's rim (an enemy off the map) some 50, cut by the map's round edge.
bool TimeLeftShown(const Screenshot& s) { return ShareOf(s, 720, 88, 796, 118, BrightWhite) > 0.03; }
bool MarksShown(const Screenshot& s) { return ShareOf(s, 672, 470, 800, 600, MarkRed) > 0.002; }

}  // namespace

// The chopper hunt from the select menu (the Buggy chosen; the hunt seats the player in its own
// car): the display shows the hunt's clock at the top right, and each helicopter as a red mark on
// the minimap once it is there; a player who turns to each and keeps pressing F while the car
// faces it brings them all down and wins, the game saying so before the scores; the settings file books the win.
TEST(StoryProcess, APlayerWhoFiresWinsTheChopperHunt) {
    if (!GameProcess::Available()) GTEST_SKIP() << "no Xvfb or xdotool";
    GameProcess game(StoryOptions(2, u"Buggy"));
    testsupport::GamePace pace(game, 0.25);
    if (!StartMission(game, "chopper", &pace)) return;
    const Screenshot hunt =
        ShotWhen(game, 120.0, [](const Screenshot& s) { return TimeLeftShown(s) && MarksShown(s); });
    SaveShotIfAsked(hunt, "chopper_start");
    EXPECT_TRUE(TimeLeftShown(hunt)) << "no time left at the top right" << KeptShot(hunt, "hunt");
    EXPECT_TRUE(MarksShown(hunt)) << "no helicopter on the minimap" << KeptShot(hunt, "hunt");
    const FightPlay play = FightUntilBooked(game, "Mission03", 1, pace, kHuntRules);
    SaveShotIfAsked(game.Shot(), "chopper_after");
    EXPECT_EQ(play.results, std::vector<int32_t>{1}) << "the hunt was not won: " << play.told;
    EXPECT_TRUE(play.saidBeforeScores) << "the scores came without the message that the hunt was won";
    EXPECT_EQ(MissingFiles(game.Log()), "");
    game.Stop();
}

// The rocket duel from the select menu (the Truck chosen; the duel seats the player in its own
// car): a player who turns to the rivals and keeps firing (F) wrecks both and wins (within two
// plays, FightToWin), the game saying so before the scores, on a busy machine as on a quiet one;
// the settings file books the win.
TEST(StoryProcess, APlayerWhoFiresWinsTheRocketDuel) {
    if (!GameProcess::Available()) GTEST_SKIP() << "no Xvfb or xdotool";
    GameProcess game(StoryOptions(1, u"Truck"));
    testsupport::GamePace pace(game, 0.25);
    if (!StartMission(game, "duel", &pace)) return;
    // The duel opens with a fly-in under the letterbox bars of a cut scene, looked for picture
    // after picture (a program on a busy machine draws its three seconds in few frames); once the
    // fight's display shows, the fly-in is over.
    Screenshot flyIn;
    const auto looking = Clock::now();
    while (game.Running() && SecondsSince(looking) < 60.0) {
        flyIn = game.Shot();
        if (LetterboxShown(flyIn) || (TimeLeftShown(flyIn) && MarksShown(flyIn))) break;
    }
    SaveShotIfAsked(flyIn, "duel_fly_in");
    EXPECT_TRUE(LetterboxShown(flyIn)) << "no letterbox bars over the duel's fly-in" << KeptShot(flyIn, "fly_in");
    // Then the display shows the time left at the top right, counting down, and the two rivals
    // as red marks on the minimap.
    const Screenshot fight = ShotWhen(
        game, 60.0, [&](const Screenshot& s) { return !LetterboxShown(s) && TimeLeftShown(s) && MarksShown(s); });
    SaveShotIfAsked(fight, "duel_fight");
    EXPECT_TRUE(TimeLeftShown(fight)) << "no time left at the top right" << KeptShot(fight, "fight");
    EXPECT_TRUE(MarksShown(fight)) << "no rivals on the minimap" << KeptShot(fight, "fight");
    // The clock counts down: its digits change within a few seconds of game time.
    const Screenshot counted =
        ShotWhen(game, 60.0, [&](const Screenshot& s) { return DifferentPixels(fight, s, 720, 88, 796, 118) > 20; });
    EXPECT_GT(DifferentPixels(fight, counted, 720, 88, 796, 118), 20)
        << "the time left stands still" << KeptShot(counted, "time_left");
    const FightPlay play = FightToWin(game, "Mission02", pace);
    SaveShotIfAsked(game.Shot(), "duel_after");
    ASSERT_FALSE(play.results.empty()) << "the duel did not end";
    EXPECT_EQ(play.results.back(), 1) << play.results.size() << " duels, none won; the last: " << play.told;
    EXPECT_TRUE(play.saidBeforeScores) << "the scores came without the message that the duel was won";
    EXPECT_EQ(MissingFiles(game.Log()), "");
    game.Stop();
}

namespace {

// Each story mission from the duel on, started from the select menu with each demo car in turn (the
// duel, the hunt and the taxi run seat the player in their own Coupe): each start shows that car in
// the middle of the picture. Returns the first start's picture (empty after a failure).
Screenshot StartWithEachCar(GameProcess& game, const std::string& mission) {
    Screenshot firstStart;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            EXPECT_TRUE(BackToSelectMenu(game)) << mission << ": no way back to the select menu";
            EXPECT_TRUE(StartWithNextCar(game, 1)) << mission << ": the select menu's Start did not start it";
            if (testing::Test::HasFailure()) return {};
        }
        const Screenshot shot = ExpectCarInView(game, kCoupe, mission + "_car" + std::to_string(i));
        if (i == 0) firstStart = shot;
    }
    return firstStart;
}

}  // namespace

// The rocket duel and then the chopper hunt by a returning player in one program, each started
// with each demo car: aimed fire wins the duel (within two plays), and the hunt that follows it
// starts with each car and does not end on its own while its starts are looked at. The settings
// file books the duel's outcomes as they came; the log names no missing file. (How the hunt ends
// is played in a program of its own, below: both plays in one program came near a long test's
// time limit on a slow machine.)
TEST(StoryProcess, TheDuelAndTheHuntInOneRunStartEachCarAndAimedFireWinsTheDuel) {
    if (!GameProcess::Available()) GTEST_SKIP() << "no Xvfb or xdotool";
    GameProcess game(StoryOptions(1, u"Coupe"));
    // The duel and the hunt's starts at a pace the looks can follow: on a busy machine a rival
    // or a helicopter must not wreck the car, nor the duel's clock run out, while the three
    // starts are looked at (a tenth of the game's pace: on a loaded machine the looks at the
    // first start took longer than the duel's hundred seconds at a quarter of it).
    testsupport::GamePace pace(game, 0.25);
    if (!StartMission(game, "tour", &pace, 0.1)) return;

    // The duel: the fly-in ends behind the player's car.
    StartWithEachCar(game, "duel");
    ASSERT_FALSE(HasFailure());
    const FightPlay duels = FightToWin(game, "Mission02", pace);
    EXPECT_TRUE(!duels.results.empty() && duels.results.back() == 1)
        << duels.results.size() << " duels, none won; the last: " << duels.told;

    // The hunt, next on the select menu.
    ASSERT_TRUE(SelectMenuShown(ShotWhen(game, 60.0, SelectMenuShown))) << "no select menu after the duel";
    testsupport::WaitForModuleTime(game, "SelectMenu", 2.0);
    ASSERT_TRUE(StartWithNextCar(game, 0));
    StartWithEachCar(game, "hunt");
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(BookedResults(game, "Mission03"), std::vector<int32_t>{})
        << "a hunt ended on its own while its start was looked at";
    EXPECT_EQ(MissingFiles(game.Log()), "");
    game.Stop();
}

// The chopper hunt by a returning player who won the duel: a player who neither drives nor fires
// loses it, the game saying why before the scores, and aimed fire wins it after that in the same
// program. The settings file books each outcome as it came; the log names no missing file.
TEST(StoryProcess, TheHuntLeftAloneIsLostAndSaysWhyThenAimedFireWinsIt) {
    if (!GameProcess::Available()) GTEST_SKIP() << "no Xvfb or xdotool";
    GameProcess game(StoryOptions(2, u"Coupe"));
    {
        // The start at a pace the looks can follow.
        testsupport::GamePace pace(game, 0.25);
        if (!StartMission(game, "hunt", &pace)) return;
        ExpectCarInView(game, kCoupe, "hunt_start");
        ASSERT_FALSE(HasFailure());
    }
    // Left alone at the game's own pace the hunt is lost: the message panel says why in the last
    // picture before the scores (the goal's panel has long gone by then).
    const auto idle = Clock::now();
    Screenshot said;
    const Screenshot scores = ScoresAfter(game, 400.0, said);
    SaveShotIfAsked(said, "hunt_lost_said");
    EXPECT_TRUE(ScoresShown(scores)) << "no scores after the idle hunt" << KeptShot(scores, "hunt_idle");
    EXPECT_TRUE(MessagePanelShown(said)) << "the lost hunt's scores came unexplained" << KeptShot(said, "hunt_lost");
    EXPECT_EQ(ConfirmScores(game, "Mission03", 120.0), std::vector<int32_t>{0});
    RecordProperty("idle_hunt_seconds", static_cast<int>(SecondsSince(idle)));
    ASSERT_TRUE(SelectMenuShown(ShotWhen(game, 60.0, SelectMenuShown))) << "no select menu after the lost hunt";
    testsupport::WaitForModuleTime(game, "SelectMenu", 2.0);
    testsupport::GamePace pace(game, 0.25);
    pace.StartAt(0.25);
    ASSERT_TRUE(StartWithNextCar(game, 0));
    EXPECT_EQ(FightUntilBooked(game, "Mission03", 2, pace, kHuntRules).results, (std::vector<int32_t>{0, 1}))
        << "the hunt was not won";
    EXPECT_EQ(MissingFiles(game.Log()), "");
    game.Stop();
}

// The taxi run by a returning player who won the first three missions, started with each demo
// car: a player who drives the taxi up the street in fits and starts wins or loses the run by the
// play (the target, a wreck or the clock), and the settings file books the outcome; a won run
// moves the story on to the night drive. The log names no missing file.
TEST(StoryProcess, TheTaxiRunStartsEachCarAndEndsByThePlay) {
    if (!GameProcess::Available()) GTEST_SKIP() << "no Xvfb or xdotool";
    GameProcess game(StoryOptions(3, u"Coupe"));
    if (!StartMission(game, "taxi")) return;
    StartWithEachCar(game, "taxi");
    ASSERT_FALSE(HasFailure());
    const auto drive = Clock::now();
    std::vector<int32_t> results;
    while (results.empty() && SecondsSince(drive) < 600.0 && game.Running()) {
        testsupport::HoldKeys(game, {"Up"}, 1.5);
        testsupport::HoldKeys(game, {"Down"}, 1.0);
        testsupport::WaitForGameTime(game, 4.0);
        if (ScoresShown(game.Shot())) game.Key("Return");
        results = BookedResults(game, "Mission04");
    }
    SaveShotIfAsked(game.Shot(), "taxi_after");
    ASSERT_EQ(results.size(), 1u) << "the taxi run did not end";
    vzProfile stored;
    stored.settingsPath = game.SettingsFile();
    ASSERT_TRUE(stored.Load());
    EXPECT_EQ(stored.progress, results[0] == 1 ? 4 : 3);
    EXPECT_EQ(MissingFiles(game.Log()), "");
    game.Stop();
}

namespace {

// The time left on the display's top right (as the duel shows its clock).
bool ClockShown(const Screenshot& s) { return TimeLeftShown(s); }

// How far right the line in the message panel at the top reaches (0 while no panel stands in its
// place: a panel sliding in or out leaves the bright sky under its line's rows).
int PanelLineEnd(const Screenshot& s) {
    if (!MessagePanelShown(s)) return 0;
    int end = 0;
    for (int y = 26; y < 46 && y < s.height; ++y)
        for (int x = 218; x < 512 && x < s.width; ++x)
            if (WhiteInk(s.At(x, y))) end = std::max(end, x);
    return end;
}
// A fare's words to the player as it gets into a rival's taxi ("Too slow, driver."): a line longer
// than a waiting fare's call ("Taxi!") and shorter than the run's goal or its end.
bool RivalTookAFare(const Screenshot& s) {
    const int end = PanelLineEnd(s);
    return end > 285 && end < 350;
}
// A line as long as the run's goal or the words of its end.
bool LongPanelLine(const Screenshot& s) { return PanelLineEnd(s) > 430; }

}  // namespace

// The story's taxi run by a player who never drives: its time left shows at the top right,
// counting down; the rival taxis take the waiting fares one after another within the run, each
// fare saying so in the message panel as it gets in; when the clock runs out the run says so
// before the scores, and the settings file books the loss without moving the story on.
TEST(StoryProcess, AnIdleTaxiRunShowsItsClockARivalTakingAFareAndWhyItEnded) {
    if (!GameProcess::Available()) GTEST_SKIP() << "no Xvfb or xdotool";
    GameProcess game(StoryOptions(3, u"Coupe"));
    if (!StartMission(game, "taxi_idle")) return;
    const auto start = Clock::now();
    const Screenshot clock = ShotWhen(game, 60.0, ClockShown);
    SaveShotIfAsked(clock, "taxi_clock");
    ASSERT_TRUE(ClockShown(clock)) << "no time left at the top right" << KeptShot(clock, "taxi_clock");
    // The clock counts down: its digits change within a few seconds of game time.
    const Screenshot counted =
        ShotWhen(game, 60.0, [&](const Screenshot& s) { return DifferentPixels(clock, s, 720, 88, 796, 118) > 20; });
    EXPECT_GT(DifferentPixels(clock, counted, 720, 88, 796, 118), 20)
        << "the time left stands still" << KeptShot(counted, "taxi_time_left");

    // The rivals go on taking fares: each fare's end brings the next one, and a rival sets out
    // for it.
    for (int fare = 0; fare < 2; ++fare) {
        const std::string name = "taxi_rival_took" + std::to_string(fare);
        const Screenshot taken = ShotWhen(game, 150.0, RivalTookAFare);
        SaveShotIfAsked(taken, name);
        ASSERT_TRUE(RivalTookAFare(taken)) << "no rival took fare " << fare << KeptShot(taken, name);
        RecordProperty(name + "_seconds", static_cast<int>(SecondsSince(start)));
        ASSERT_TRUE(BookedResults(game, "Mission04").empty()) << "the run ended before a rival took fare " << fare;
        // The next fare's call ("Taxi!") before the next one counts (a panel sliding in or out
        // reads as no line at all).
        ShotWhen(game, 60.0, [](const Screenshot& s) { return PanelLineEnd(s) > 0 && !RivalTookAFare(s); });
    }

    // The last picture before the scores says why the run ended (no fare's words over it).
    Screenshot said;
    const Screenshot scores = ScoresAfter(game, 260.0, said);
    SaveShotIfAsked(said, "taxi_end");
    ASSERT_TRUE(ScoresShown(scores)) << "no scores after the run" << KeptShot(scores, "taxi_no_scores");
    EXPECT_TRUE(LongPanelLine(said)) << "the run did not say why it ended" << KeptShot(said, "taxi_end");
    EXPECT_EQ(ConfirmScores(game, "Mission04", 120.0), std::vector<int32_t>{0});
    vzProfile stored;
    stored.settingsPath = game.SettingsFile();
    ASSERT_TRUE(stored.Load());
    EXPECT_EQ(stored.progress, 3);
    EXPECT_EQ(MissingFiles(game.Log()), "");
    game.Stop();
}
