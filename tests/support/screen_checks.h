// What the tests that play the program as its own process read from its pictures: pictures
// taken until one shows what the test waits for, the share of a rectangle's pixels that pass a
// test, the colour channels, the minimap's red marks and a fighter's move toward them, and
// pictures saved for a developer to look at or kept for a failed check.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/game_clock.h"
#include "tests/support/game_process.h"

namespace testsupport {

using ScreenClock = std::chrono::steady_clock;

inline double SecondsSince(ScreenClock::time_point start) {
    return std::chrono::duration<double>(ScreenClock::now() - start).count();
}

// Saves the picture as "<name>.png" into $QZ_SHOT_DIR when it is set (to look at the screens).
inline void SaveShotIfAsked(const Screenshot& shot, const std::string& name) {
    if (const char* dir = std::getenv("QZ_SHOT_DIR")) shot.SavePng(std::string(dir) + "/" + name + ".png");
}

// The same for a picture read back from a render target (0xAARRGGBB per pixel, rows from the top,
// as the video driver reads it), of the size given.
inline void SavePixelsIfAsked(const std::vector<int32_t>& pixels, int width, int height, const std::string& name) {
    Screenshot shot;
    shot.width = width;
    shot.height = height;
    shot.pixels.reserve(pixels.size());
    for (int32_t p : pixels) shot.pixels.push_back(static_cast<uint32_t>(p) & 0xFFFFFFu);
    SaveShotIfAsked(shot, name);
}

// Keeps a picture a check failed on as "<test>_<name>.png" in the test's temporary folder, where
// it outlives the test; returns a note naming the file for the failure message.
inline std::string KeptShot(const Screenshot& shot, const std::string& name) {
    std::string test = "test";
    if (const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info())
        test = std::string(info->test_suite_name()) + "." + info->name();
    const std::string path = ::testing::TempDir() + test + "_" + name + ".png";
    if (shot.Empty()) return " (no picture could be read)";
    return shot.SavePng(path) ? " (the picture: " + path + ")" : " (the picture could not be saved to " + path + ")";
}

// Takes pictures until one satisfies the test (returned) or the time is up (the last one).
inline Screenshot ShotWhen(GameProcess& game, double timeoutSeconds,
                           const std::function<bool(const Screenshot&)>& good) {
    const auto start = ScreenClock::now();
    Screenshot shot;
    while (game.Running()) {
        shot = game.Shot();
        if (!shot.Empty() && good(shot)) break;
        if (SecondsSince(start) > timeoutSeconds) break;
        GameProcess::Pause(0.5);
    }
    return shot;
}

inline int RedOf(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
inline int GreenOf(uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
inline int BlueOf(uint32_t p) { return static_cast<int>(p & 0xFF); }

// Share of the pixels of a rectangle that pass the test.
inline double ShareOf(const Screenshot& shot, int left, int top, int right, int bottom,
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

inline bool NotBlack(uint32_t p) { return (p & 0xFFFFFF) != 0; }
// The select menu's warm backdrop.
inline bool MenuWarm(uint32_t p) { return RedOf(p) > 100 && RedOf(p) > GreenOf(p) + 30 && GreenOf(p) > BlueOf(p); }

// The minimap at the bottom right turns with the view and has the player at its centre; the
// fights and the network matches mark the enemies on it in red (the map's own colours are
// duller; a mark off the map sits on its rim).
inline bool MarkRed(uint32_t p) { return RedOf(p) > 220 && GreenOf(p) < 60 && BlueOf(p) < 60; }
// A red mark on the minimap: its bearing from the car's heading, in radians (positive to the
// right), and its distance from the minimap's centre in pixels.
struct MinimapMark {
    double bearing = 0.0;
    double distance = 0.0;
};
// Every mark on the minimap: each a patch of joined red pixels (a speck of a few is the map's own).
inline std::vector<MinimapMark> MinimapMarks(const Screenshot& s) {
    constexpr int kLeft = 672, kTop = 472, kSize = 128;
    constexpr double kCentreX = 736.0, kCentreY = 536.0;
    std::vector<MinimapMark> marks;
    if (s.Empty()) return marks;
    std::vector<int> label(kSize * kSize, 0);
    for (int start = 0; start < kSize * kSize; ++start) {
        const int sx = kLeft + start % kSize, sy = kTop + start / kSize;
        if (label[start] != 0 || sx >= s.width || sy >= s.height || !MarkRed(s.At(sx, sy))) continue;
        // One mark: the red pixels joined to this one.
        std::vector<int> open{start};
        label[start] = 1;
        double sumX = 0.0, sumY = 0.0;
        int count = 0;
        while (!open.empty()) {
            const int at = open.back();
            open.pop_back();
            const int x = at % kSize, y = at / kSize;
            sumX += kLeft + x;
            sumY += kTop + y;
            ++count;
            for (const auto& [ox, oy] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
                const int nx = x + ox, ny = y + oy;
                if (nx < 0 || ny < 0 || nx >= kSize || ny >= kSize || label[ny * kSize + nx] != 0) continue;
                if (kLeft + nx >= s.width || kTop + ny >= s.height || !MarkRed(s.At(kLeft + nx, kTop + ny))) continue;
                label[ny * kSize + nx] = 1;
                open.push_back(ny * kSize + nx);
            }
        }
        if (count < 6) continue;  // a speck of red in the map's own colours
        const double dx = sumX / count - kCentreX, dy = sumY / count - kCentreY;
        marks.push_back({std::atan2(dx, -dy), std::hypot(dx, dy)});
    }
    return marks;
}
// The bearing and distance of the mark nearest the minimap's centre; false when no mark shows.
inline bool NearestMark(const Screenshot& s, double& bearing, double& distance) {
    const std::vector<MinimapMark> marks = MinimapMarks(s);
    const auto nearest = std::min_element(
        marks.begin(), marks.end(), [](const MinimapMark& a, const MinimapMark& b) { return a.distance < b.distance; });
    if (nearest == marks.end()) return false;
    bearing = nearest->bearing;
    distance = nearest->distance;
    return true;
}

// A fighter's move toward the nearest enemy on the minimap, as a person makes it: while the mark
// lies off the car's nose (more than some 25 degrees while it is far, 11 while it is close) the
// car turns toward it, driving on while it is far and backing up while it is close (the nose
// swings toward it either way, and the car does not ram it), the arrow key held the longer the
// farther it has to turn; an enemy far ahead is driven at. The keys and the game's seconds to
// hold them; no keys when the car already faces a near enemy.
struct MarkMove {
    std::vector<std::string> keys;
    double seconds = 0.0;
};
inline MarkMove MoveTowardMark(double bearing, double distance) {
    // A mark closer than this to the minimap's centre is some 60 units from the car; one farther
    // than kFar some 150 units.
    constexpr double kClose = 16.0, kFar = 40.0;
    if (std::fabs(bearing) > (distance >= kClose ? 0.45 : 0.2)) {
        // Backing up, the opposite arrow swings the nose toward the mark.
        const bool right = (bearing > 0.0) == (distance >= kClose);
        return {{distance >= kClose ? "Up" : "Down", right ? "Right" : "Left"}, 0.2 + 0.4 * std::fabs(bearing)};
    }
    if (distance > kFar) return {{"Up"}, 0.4};
    return {};
}
// MoveTowardMark for a player who looks again after each move and sees whether it did anything:
// when the mark stood where it stood for three looks in a row (the car backs up on the spot, held
// against the other car or a wall, or its rockets fly past an enemy that looks nearly ahead from
// the minimap's centre while it stands well off to the side of the car), the player drives
// forward for half a second, turning toward the mark.
struct MarkChase {
    MarkMove Next(double bearing, double distance) {
        const bool same = std::fabs(bearing - lastBearing) < 0.05 && std::fabs(distance - lastDistance) < 1.0;
        still = same ? still + 1 : 0;
        lastBearing = bearing;
        lastDistance = distance;
        if (still >= 3) {
            still = 0;
            return {{"Up", bearing > 0.0 ? "Right" : "Left"}, 0.5};
        }
        return MoveTowardMark(bearing, distance);
    }
    int still = 0;
    double lastBearing = 0.0, lastDistance = -1.0;
};

// The main menu fills the picture; the select menu shows its warm backdrop top right.
inline bool MainMenuShown(const Screenshot& s) { return ShareOf(s, 0, 0, 800, 600, NotBlack) > 0.9; }
inline bool SelectMenuShown(const Screenshot& s) { return ShareOf(s, 600, 80, 780, 200, MenuWarm) > 0.8; }

// The game draws its own pointer, moved by the mouse's motion: walked to the point, then clicked.
inline void ClickAt(GameProcess& game, int x, int y) {
    // The walk follows the program's frames in its log (a program started with "-W3").
    if (!WalkPointerTo(game, x, y)) ADD_FAILURE() << "the program's log showed no frames while the pointer walked";
    game.ClickHere();
}

// The select menu's Start: true once the menu has gone (the mission loads). A program slowed
// down by a busy machine can miss a click between two of its frames; a player clicks again, and
// so does this.
inline bool StartFromSelectMenu(GameProcess& game) {
    Screenshot shot;
    for (int tries = 0; tries < 3; ++tries) {
        ClickAt(game, 668, 565);
        shot = ShotWhen(game, tries < 2 ? 30.0 : 120.0, [](const Screenshot& s) { return !SelectMenuShown(s); });
        if (!SelectMenuShown(shot)) return true;
    }
    return false;
}

}  // namespace testsupport
