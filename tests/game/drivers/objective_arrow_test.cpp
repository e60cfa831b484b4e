// The objective arrow of the driving display, drawn through the real Direct3D 9 driver from the
// demo's "Models\Arrow.VZM" as the chase camera's display shows it: whichever way the objective
// lies, the arrow reads as an arrow (a shaft and a wider head, wholly in view, not a thin slab)
// and reads the way a player reads a compass seen from above: an objective ahead up the picture,
// one behind down it, one to a side toward that side. Set QZ_SHOT_DIR to keep the pictures.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/game/drivers/hud_fixture.h"
#include "tests/support/screen_checks.h"

namespace {

using drivertest::HudTest;
using drivertest::kHeight;
using drivertest::kScale;
using drivertest::kWidth;

// What stands beside the arrow on the virtual screen: the top left corner above it is a mission's
// own display (the taxi's cash panel reaches 130 down), and the objective panel starts 216 across.
constexpr float kCornerBottom = 130.0f;
constexpr float kPanelLeft = 216.0f;

// The arrow's pixels (the objective's green, lit or in shade) as points.
struct Shape {
    std::vector<std::pair<float, float>> points;
    int left = kWidth, right = -1, top = kHeight, bottom = -1;
};

class ObjectiveArrowTest : public HudTest {
protected:
    Shape Arrow() const {
        Shape s;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t c = static_cast<uint32_t>(pixels[static_cast<size_t>(y) * kWidth + x]);
                if (Green(c) < 70 || Red(c) > 40 || Blue(c) > 40) continue;
                s.points.push_back({static_cast<float>(x), static_cast<float>(y)});
                s.left = std::min(s.left, x);
                s.right = std::max(s.right, x);
                s.top = std::min(s.top, y);
                s.bottom = std::max(s.bottom, y);
            }
        return s;
    }
    void Keep(const std::string& name) const { testsupport::SavePixelsIfAsked(pixels, kWidth, kHeight, name); }
};

// The shape's long axis and its width across the axis in slices along it: the tip is the end
// that narrows to a point, the other end (the shaft's) is cut square. Returns the unit vector on
// the picture from the tail toward the tip, the shape's length and greatest width, where that
// width lies (0 at the tail, 1 at the tip) and the width at the tail.
struct Reading {
    float dx = 0.0f, dy = 0.0f;
    float length = 0.0f, width = 0.0f, widest = 0.0f, tailWidth = 0.0f;
};

Reading Read(const Shape& s) {
    Reading r;
    const float n = static_cast<float>(s.points.size());
    float mx = 0.0f, my = 0.0f;
    for (const auto& [x, y] : s.points) mx += x / n, my += y / n;
    float sxx = 0.0f, syy = 0.0f, sxy = 0.0f;
    for (const auto& [x, y] : s.points) {
        sxx += (x - mx) * (x - mx);
        syy += (y - my) * (y - my);
        sxy += (x - mx) * (y - my);
    }
    const float angle = 0.5f * std::atan2(2.0f * sxy, sxx - syy);
    const float ax = std::cos(angle), ay = std::sin(angle);
    float lo = 1e9f, hi = -1e9f;
    for (const auto& [x, y] : s.points) {
        const float t = (x - mx) * ax + (y - my) * ay;
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    r.length = hi - lo;
    constexpr int kSlices = 10;
    float low[kSlices], high[kSlices];
    std::fill(low, low + kSlices, 1e9f);
    std::fill(high, high + kSlices, -1e9f);
    for (const auto& [x, y] : s.points) {
        const float t = (x - mx) * ax + (y - my) * ay;
        const int k = std::min(kSlices - 1, static_cast<int>((t - lo) / r.length * kSlices));
        const float u = -(x - mx) * ay + (y - my) * ax;
        low[k] = std::min(low[k], u);
        high[k] = std::max(high[k], u);
    }
    float widths[kSlices];
    for (int k = 0; k < kSlices; ++k) widths[k] = high[k] >= low[k] ? high[k] - low[k] : 0.0f;
    const bool tipHigh = widths[kSlices - 1] <= widths[0];
    const int widest = static_cast<int>(std::max_element(widths, widths + kSlices) - widths);
    r.width = widths[widest];
    r.widest = (tipHigh ? static_cast<float>(widest) : static_cast<float>(kSlices - 1 - widest)) / (kSlices - 1);
    r.tailWidth = tipHigh ? widths[0] : widths[kSlices - 1];
    r.dx = tipHigh ? ax : -ax;
    r.dy = tipHigh ? ay : -ay;
    return r;
}

TEST_F(ObjectiveArrowTest, TheArrowReadsAsAnArrowPointingTheWayToTheObjective) {
    // The game's camera at the origin looks along -z, as a chase camera behind a car that drives
    // that way; the player's right is -x (it shows on the right of the picture).
    struct Case {
        const char* name;
        // The objective's bearing from the way the camera looks, in degrees clockwise seen from
        // above: 0 ahead, 90 right, 180 behind.
        float bearing;
    };
    const Case cases[] = {
        {"ahead", 0.0f},    {"ahead_right", 30.0f}, {"right", 90.0f},       {"behind_right", 150.0f},
        {"behind", 180.0f}, {"left", -90.0f},       {"ahead_left", -30.0f},
    };
    constexpr float kDegree = 3.14159265f / 180.0f;
    entity->targetColour = {0.0f, 1.0f, 0.0f};
    entity->targetFade = 1.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float b = c.bearing * kDegree;
        entity->targetPosition = vzVec3{-std::sin(b), 0.0f, -std::cos(b)} * 500.0f;
        Draw(vzColour{0.0f, 0.0f, 0.0f, 1.0f});
        Keep(std::string("arrow_") + c.name);
        const Shape shape = Arrow();
        ASSERT_GT(shape.points.size(), 150u);
        // Wholly in the picture, in its upper left quarter, below the corner's display and left
        // of the objective panel.
        EXPECT_GT(shape.left, 0);
        EXPECT_GT(static_cast<float>(shape.top), kCornerBottom * kScale);
        EXPECT_LT(static_cast<float>(shape.right), kPanelLeft * kScale);
        EXPECT_LT(shape.bottom, kHeight / 2);
        const Reading r = Read(shape);
        // An arrow, not a slab: its head, toward the tip, a third wider at least than the
        // shaft at its tail, and the whole no thin sliver.
        EXPECT_GT(r.width, 1.3f * r.tailWidth) << "head " << r.width << ", shaft " << r.tailWidth;
        EXPECT_GE(r.widest, 0.3f) << "the widest part lies " << r.widest << " of the way to the tip";
        EXPECT_GT(r.width, 0.3f * r.length) << "length " << r.length << ", width " << r.width;
        // The way from the tail to the tip on the picture (y grows downward), in degrees
        // clockwise from straight up: within 45 of the objective's bearing, so that ahead reads
        // up, behind down and a side toward that side.
        const float shown = std::atan2(r.dx, -r.dy) / kDegree;
        const float off = std::remainder(shown - c.bearing, 360.0f);
        EXPECT_LT(std::fabs(off), 45.0f) << "the tip lies " << r.dx << ", " << r.dy << " from the tail: " << shown
                                         << " degrees from straight up";
        // An objective off to a side is never shown on the other side, nor one ahead shown
        // pointing down or one behind pointing up.
        if (std::fabs(std::sin(b)) > 0.3f) EXPECT_GT(r.dx * std::sin(b), 0.0f) << "the tip's side";
        if (std::fabs(std::cos(b)) > 0.3f) EXPECT_GT(-r.dy * std::cos(b), 0.0f) << "the tip's height";
    }
}

}  // namespace
