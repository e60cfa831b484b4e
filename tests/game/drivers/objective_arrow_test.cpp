// The objective arrow of the driving display, drawn through the real Direct3D 9 driver from the
// demo's "Models\Arrow.VZM" as the chase camera's display shows it: whichever way the objective
// lies, the arrow reads as an arrow (a shaft and a wider head, wholly in view, not a thin slab)
// and its head points the way to the objective. Set QZ_SHOT_DIR to keep the pictures.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/game/drivers/hud_fixture.h"
#include "tests/support/screen_checks.h"

namespace {

using drivertest::HudTest;
using drivertest::kHeight;
using drivertest::kWidth;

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
    // The game's camera at the origin looks along -z (+x shows on the left of the picture), as a
    // chase camera behind a car that drives that way.
    struct Case {
        const char* name;
        vzVec3 objective;
        // Where its tip lies from its tail on the picture: right (+1) or left (-1).
        float headSide;
    };
    const Case cases[] = {
        // Ahead: the arrow points away, into the picture and toward its middle.
        {"ahead", {0.0f, 0.0f, -500.0f}, 1.0f},
        {"ahead_right", {-300.0f, 0.0f, -500.0f}, 1.0f},
        {"right", {-500.0f, 0.0f, 0.0f}, 1.0f},
        {"left", {500.0f, 0.0f, 0.0f}, -1.0f},
        // Behind: it points back at the viewer, out of the picture toward its left edge.
        {"behind", {0.0f, 0.0f, 500.0f}, -1.0f},
    };
    entity->targetColour = {0.0f, 1.0f, 0.0f};
    entity->targetFade = 1.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        entity->targetPosition = c.objective;
        Draw(vzColour{0.0f, 0.0f, 0.0f, 1.0f});
        Keep(std::string("arrow_") + c.name);
        const Shape shape = Arrow();
        ASSERT_GT(shape.points.size(), 150u);
        // Wholly in the picture, in its upper left quarter.
        EXPECT_GT(shape.left, 0);
        EXPECT_GT(shape.top, 0);
        EXPECT_LT(shape.right, kWidth / 2);
        EXPECT_LT(shape.bottom, kHeight / 2);
        const Reading r = Read(shape);
        // An arrow, not a slab: its head, toward the tip, a third wider at least than the
        // shaft at its tail, and the whole no thin sliver.
        EXPECT_GT(r.width, 1.3f * r.tailWidth) << "head " << r.width << ", shaft " << r.tailWidth;
        EXPECT_GE(r.widest, 0.3f) << "the widest part lies " << r.widest << " of the way to the tip";
        EXPECT_GT(r.width, 0.3f * r.length) << "length " << r.length << ", width " << r.width;
        EXPECT_GT(r.dx * c.headSide, 0.3f) << "the tip lies " << r.dx << ", " << r.dy << " from the tail";
    }
}

}  // namespace
