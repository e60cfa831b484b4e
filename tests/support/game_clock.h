// The game's own clock, for tests that play the real program: what they wait for and how long
// they hold a key is counted in the game's time, not in the wall clock's, so a play does the same
// on a machine several times slower than this one.
//
// A program started with the log level 3 ("-W3") writes a line at the start of every frame:
// "vzEngine: Using <module> for <seconds> seconds", the current main-loop module's name and the
// time it has been current, on the game's clock (the engine's time scale included). The clock
// reads the newest such line from the end of the program's log.
//
// GamePace keeps a look-and-act loop in step with the game: a test looks (a picture), decides and
// presses keys, and on a busy machine the game runs on for a long time between two looks. The
// pace slows the game's clock with the console's time scale ("T") when the game runs on for more
// than the play allows between two looks, and speeds it up again (to at most 1) when the test
// keeps up.
#pragma once

#include <string>
#include <vector>

#include "tests/support/game_process.h"

namespace testsupport {

// One frame's line of the log.
struct GameClockReading {
    std::string module;  // empty when no line was read
    double seconds = 0.0;

    bool Valid() const { return !module.empty(); }
    bool operator==(const GameClockReading& other) const { return module == other.module && seconds == other.seconds; }
};

// The newest frame line of a program started with "-W3" (an invalid reading before its first).
GameClockReading ReadGameClock(const GameProcess& game);

// The time the game's world has run since the game module last became current, from its frame
// lines: each frame's time counted up to 1 s, the most the world's fixed-step update takes from a
// frame. A longer frame (the level's first pictures, a busy machine's) runs the module's clock on
// past the world's, and a race's or a mission's clock runs with the world: a bound on how long
// something in the game took reads this one. The frame still under way is not counted, so the
// world has run at least this long. (A paused game's frames count too.)
double ReadWorldSeconds(const GameProcess& game);

// Waits until the game's world has run `seconds` since the game module became current
// (ReadWorldSeconds). False when the program ended or `timeoutSeconds` of wall time passed first.
bool WaitForWorldSeconds(GameProcess& game, double seconds, double timeoutSeconds = 300.0);

// Waits until the program has drawn `frames` more frames (true), or until it ended or
// `timeoutSeconds` of wall time passed (false).
bool WaitForFrames(GameProcess& game, int frames, double timeoutSeconds = 120.0);

// Waits until `seconds` of game time have passed in the current module (a module change starts
// the count again from the new module's own time). False when the program ended or
// `timeoutSeconds` of wall time passed first.
bool WaitForGameTime(GameProcess& game, double seconds, double timeoutSeconds = 300.0);

// Waits until the named module is current and has been for at least `seconds` of game time (a
// menu's entries have slid in, say).
bool WaitForModuleTime(GameProcess& game, const std::string& module, double seconds, double timeoutSeconds = 300.0);

// Presses the key and holds it over two frames of the program, so that a busy program's frame
// sees it down whatever the time between two of them.
bool PressKey(GameProcess& game, const std::string& key);

// Console commands: the console key opens the console, each command is typed and entered, and the
// console key closes it again; each key is held over whole frames and each step waits for the
// program to draw, so nothing is typed into a console that has not opened yet. Returns once the
// console has slid away. The console writes each command into the log.
bool ConsoleCommands(GameProcess& game, const std::vector<std::string>& commands);

// Opens the console and enters one command, the Return key held until the log shows the command,
// and leaves the console open: for a command after which the game may draw no more frames (one
// that puts another window in front of it). False when the log did not show it within the frames
// that take a key in (or within `timeoutSeconds` of a program that draws none).
bool EnterConsoleCommand(GameProcess& game, const std::string& command, double timeoutSeconds = 120.0);

// Walks the game's own pointer to the window point (without a click): pushed into the top-left
// corner, then stepped to the point once the program has drawn frames since the push, and true once
// it has drawn frames since the last step. A frame adds up the mouse's motion since the frame
// before and then keeps the pointer on the screen, so steps taken in by the push's own frame would
// be lost at the screen's edge (on a busy machine a frame can outlast any fixed pause).
bool WalkPointerTo(GameProcess& game, int x, int y);

// Holds the keys down for `seconds` of game time.
bool HoldKeys(GameProcess& game, const std::vector<std::string>& keys, double seconds);

class GamePace {
public:
    // `gameSecondsPerLook`: how far the game may run on between two looks of the test.
    GamePace(GameProcess& game, double gameSecondsPerLook);
    // Back to the game's own pace (time scale 1) when the pace changed it.
    ~GamePace();
    GamePace(const GamePace&) = delete;
    GamePace& operator=(const GamePace&) = delete;

    // Looks a few times (pictures taken, nothing pressed) and sets the time scale from how far the
    // game ran on meanwhile: before a play, where the console may cover the picture for a moment.
    void Calibrate(int looks = 4);
    // Called once a look: measures how far the game ran on since the looks before and sets the
    // time scale when it is off by more than twice (rarely: the console covers the picture while
    // it changes).
    void Looked();
    // Forgets the game's time since the last look (the play held keys for a while on purpose).
    void Skip();
    // After keys held for `asked` seconds of the game's time: what the hold ran on past that (a
    // busy program's frame outlasts a short hold) counts as time between two looks, and the rest
    // is forgotten as after Skip().
    void Held(double asked);
    // Sets the game's clock to `scale` ahead of a stretch whose looks cannot be measured before it
    // starts (a menu's looks cost less of the game's time than the mission's that follows); the
    // looks then speed it up again, or slow it down further, as they measure it.
    void StartAt(double scale);
    // Slows the game's clock to `scale` at once when it runs faster, and keeps it at or below
    // that from then on: for a stretch of play where a single late look costs the play, before the
    // looks have measured it and after a few quick ones (a busy machine's pace changes within a
    // play, and every change of the scale opens the console over the picture for a moment).
    void SlowTo(double scale);
    // The time scale set (1 until the pace changed it).
    double Scale() const { return scale_; }
    // The lowest time scale the play needed.
    double LowestScale() const { return lowest_; }

private:
    void SetScale(double scale);

    GameProcess& game_;
    double target_;
    double scale_ = 1.0;
    double lowest_ = 1.0;
    double highest_ = 1.0;  // the most the pace may set
    GameClockReading last_;
    double gameSinceMeasure_ = 0.0;
    int looksSinceMeasure_ = 0;
};

}  // namespace testsupport
