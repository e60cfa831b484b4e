#include "tests/support/game_clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// How much of the log's end is read for the newest frame line: many frames' worth, and more than
// the longest run of other lines a frame writes between two of them.
constexpr std::streamoff kTailBytes = 64 * 1024;
// Frames a program draws with a key held down, at most, before the key has taken effect.
constexpr int kFramesToTakeAKey = 20;

// Counts a program's frames from its making: each new frame line read when asked is one more (a
// few frames drawn between two questions count as one).
class FrameCounter {
public:
    explicit FrameCounter(const GameProcess& game) : game_(game), last_(ReadGameClock(game)) {}
    int Count() {
        const GameClockReading now = ReadGameClock(game_);
        if (now.Valid() && !(now == last_)) {
            ++seen_;
            last_ = now;
        }
        return seen_;
    }

private:
    const GameProcess& game_;
    GameClockReading last_;
    int seen_ = 0;
};

std::string ReadTail(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    const std::streamoff size = in.tellg();
    const std::streamoff from = std::max<std::streamoff>(0, size - kTailBytes);
    in.seekg(from);
    std::string out(static_cast<size_t>(size - from), '\0');
    in.read(out.data(), static_cast<std::streamsize>(out.size()));
    out.resize(static_cast<size_t>(in.gcount()));
    return out;
}

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// Game time that passed from one reading to the next: the difference in one module, or the new
// module's own time after a change (its clock starts when it becomes current).
double GameTimeBetween(const GameClockReading& before, const GameClockReading& now) {
    if (!now.Valid()) return 0.0;
    if (before.Valid() && before.module == now.module && now.seconds >= before.seconds)
        return now.seconds - before.seconds;
    return now.seconds;
}

}  // namespace

GameClockReading ReadGameClock(const GameProcess& game) {
    static const std::string kPrefix = "vzEngine: Using ";
    static const std::string kFor = " for ";
    const std::string tail = ReadTail(game.WorkFolder() + "/Console.RTF");
    GameClockReading reading;
    size_t at = tail.rfind(kPrefix);
    // A line still being written has no end yet: the one before it is the newest whole one.
    while (at != std::string::npos) {
        const size_t end = tail.find("\\par", at);
        const size_t name = at + kPrefix.size();
        const size_t forAt = tail.find(kFor, name);
        if (end != std::string::npos && forAt != std::string::npos && forAt < end) {
            reading.module = tail.substr(name, forAt - name);
            reading.seconds = std::strtod(tail.c_str() + forAt + kFor.size(), nullptr);
            return reading;
        }
        if (at == 0) break;
        at = tail.rfind(kPrefix, at - 1);
    }
    return reading;
}

double ReadWorldSeconds(const GameProcess& game) {
    static const std::string kLine = "vzEngine: Using Game for ", kEnd = " seconds";
    // The longest frame time the world's fixed-step update takes.
    constexpr double kLongestFrame = 1.0;
    const std::string log = game.Log();
    double world = 0.0, last = -1.0;
    for (size_t at = log.find(kLine); at != std::string::npos; at = log.find(kLine, at)) {
        const size_t end = log.find('\n', at);
        // The last line may still be being written: only a whole line counts.
        if (end == std::string::npos || log.compare(end - kEnd.size(), kEnd.size(), kEnd) != 0) break;
        const double seconds = std::strtod(log.c_str() + at + kLine.size(), nullptr);
        // The line gives the module's time before its frame: the step from the line before is that
        // frame's time. A module made current anew starts its clock again at 0.
        world = last < 0.0 || seconds < last ? 0.0 : world + std::min(seconds - last, kLongestFrame);
        last = seconds;
        at = end;
    }
    return world;
}

bool WaitForWorldSeconds(GameProcess& game, double seconds, double timeoutSeconds) {
    const auto start = Clock::now();
    while (ReadWorldSeconds(game) < seconds) {
        if (!game.Running() || SecondsSince(start) > timeoutSeconds) return false;
        Sleep(0.05);
    }
    return true;
}

bool WaitForFrames(GameProcess& game, int frames, double timeoutSeconds) {
    const auto start = Clock::now();
    FrameCounter drawn(game);
    while (drawn.Count() < frames) {
        if (!game.Running() || SecondsSince(start) > timeoutSeconds) return false;
        Sleep(0.01);
    }
    return true;
}

bool WaitForGameTime(GameProcess& game, double seconds, double timeoutSeconds) {
    const auto start = Clock::now();
    GameClockReading last = ReadGameClock(game);
    double passed = 0.0;
    while (passed < seconds) {
        if (!game.Running() || SecondsSince(start) > timeoutSeconds) return false;
        Sleep(0.01);
        const GameClockReading now = ReadGameClock(game);
        if (!now.Valid()) continue;
        passed += GameTimeBetween(last, now);
        last = now;
    }
    return true;
}

bool WaitForModuleTime(GameProcess& game, const std::string& module, double seconds, double timeoutSeconds) {
    const auto start = Clock::now();
    for (;;) {
        const GameClockReading now = ReadGameClock(game);
        if (now.module == module && now.seconds >= seconds) return true;
        if (!game.Running() || SecondsSince(start) > timeoutSeconds) return false;
        Sleep(0.02);
    }
}

bool PressKey(GameProcess& game, const std::string& key) {
    const bool down = game.KeyDown(key);
    const bool drawn = WaitForFrames(game, 2);
    return game.KeyUp(key) && down && drawn;
}

bool ConsoleCommands(GameProcess& game, const std::vector<std::string>& commands) {
    bool ok = PressKey(game, "grave") && WaitForFrames(game, 1);
    for (const std::string& command : commands)
        ok = ok && game.Type(command) && WaitForFrames(game, 2) && PressKey(game, "Return");
    ok = PressKey(game, "grave") && ok;
    // The console slides away over a second of the game's time.
    return WaitForGameTime(game, 1.1) && ok;
}

bool EnterConsoleCommand(GameProcess& game, const std::string& command, double timeoutSeconds) {
    const int before = game.CountInLog(command);
    const bool typed = PressKey(game, "grave") && WaitForFrames(game, 1) && game.Type(command) &&
                       WaitForFrames(game, 2) && game.KeyDown("Return");
    // The frame that takes the key in writes the command; a busy program's frames can each take
    // seconds, so the wait ends after frames drawn without it, the wall clock bounding only a
    // program that draws none.
    const auto start = Clock::now();
    FrameCounter drawn(game);
    const auto entered = [&] { return game.CountInLog(command) > before; };
    while (typed && !entered() && game.Running() && drawn.Count() < kFramesToTakeAKey &&
           SecondsSince(start) < timeoutSeconds)
        GameProcess::Pause(0.05);
    const bool taken = typed && entered();
    return game.KeyUp("Return") && taken;
}

bool WalkPointerTo(GameProcess& game, int x, int y) {
    return game.PushPointerToCorner() && WaitForFrames(game, 2) && game.StepPointerFromCorner(x, y) &&
           WaitForFrames(game, 2);
}

bool HoldKeys(GameProcess& game, const std::vector<std::string>& keys, double seconds) {
    bool ok = true;
    for (const std::string& key : keys) ok = game.KeyDown(key) && ok;
    ok = WaitForGameTime(game, seconds) && ok;
    for (const std::string& key : keys) ok = game.KeyUp(key) && ok;
    return ok;
}

GamePace::GamePace(GameProcess& game, double gameSecondsPerLook)
    : game_(game), target_(gameSecondsPerLook), last_(ReadGameClock(game)) {}

GamePace::~GamePace() {
    if (scale_ != 1.0 && game_.Running()) SetScale(1.0);
}

void GamePace::Calibrate(int looks) {
    // At least a few frames and a second of the wall clock: a busy program may not draw a frame
    // during a few quick looks.
    last_ = ReadGameClock(game_);
    const auto start = Clock::now();
    double game = 0.0;
    int taken = 0, frames = 0;
    while (game_.Running() && (taken < looks || frames < 3 || SecondsSince(start) < 1.0) &&
           SecondsSince(start) < 60.0) {
        game_.Shot();
        const GameClockReading now = ReadGameClock(game_);
        game += GameTimeBetween(last_, now);
        frames += now == last_ ? 0 : 1;
        last_ = now;
        ++taken;
    }
    const double perLook = game / std::max(taken, 1);
    if (perLook > 1.3 * target_) SetScale(std::max(0.05, std::round(scale_ * target_ / perLook * 100.0) / 100.0));
}

void GamePace::Looked() {
    const GameClockReading now = ReadGameClock(game_);
    gameSinceMeasure_ += GameTimeBetween(last_, now);
    last_ = now;
    // Several looks make one measure: a single long frame says little, and each change of the
    // time scale opens the console over the picture for a moment. A play far behind the game is
    // slowed after three looks.
    ++looksSinceMeasure_;
    const double perLook = gameSinceMeasure_ / looksSinceMeasure_;
    if (looksSinceMeasure_ < (perLook > 4.0 * target_ ? 3 : 8)) return;
    gameSinceMeasure_ = 0.0;
    looksSinceMeasure_ = 0;
    if (perLook <= 0.0) return;
    const bool behind = perLook > 2.0 * target_;
    const bool ahead = perLook < 0.33 * target_ && scale_ < highest_;
    if (!behind && !ahead) return;
    // The game's time a look is about proportional to the time scale.
    const double scale = std::clamp(std::round(scale_ * target_ / perLook * 100.0) / 100.0, 0.05, highest_);
    if (scale != scale_) SetScale(scale);
}

void GamePace::Skip() { last_ = ReadGameClock(game_); }

void GamePace::Held(double asked) {
    const GameClockReading now = ReadGameClock(game_);
    gameSinceMeasure_ += std::max(0.0, GameTimeBetween(last_, now) - asked);
    last_ = now;
}

void GamePace::StartAt(double scale) {
    last_ = ReadGameClock(game_);
    scale = std::min(scale, highest_);
    if (scale != scale_) SetScale(scale);
}

void GamePace::SlowTo(double scale) {
    highest_ = std::min(highest_, scale);
    if (scale < scale_) SetScale(scale);
}

void GamePace::SetScale(double scale) {
    // Said in the test's output: how slow the machine was, and where.
    std::printf("pace: time scale %.2f -> %.2f at %s %.2f s\n", scale_, scale, last_.module.c_str(), last_.seconds);
    char command[32];
    std::snprintf(command, sizeof command, "T %.2f", scale);
    ConsoleCommands(game_, {command});
    scale_ = scale;
    lowest_ = std::min(lowest_, scale);
    // The time the console was open is not the play's.
    last_ = ReadGameClock(game_);
    gameSinceMeasure_ = 0.0;
    looksSinceMeasure_ = 0;
}

}  // namespace testsupport
