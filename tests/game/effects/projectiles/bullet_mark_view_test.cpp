// A bullet's mark as the player sees it: bullets fired into the duel's street and into the wall
// beside it each leave a mark (the bullet's own hit, the city's marks queued by a game frame and
// drawn through the real driver, lit by the duel's evening sky), looked at once the hit's dust has
// gone. Seen from straight in front, each reads as a bullet's mark: a small spot, well under a
// demo car's wheel across; dark grey, never black; soft, darkening from nothing at its rim to its
// middle over a good part of its radius.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "game/effects/bullet.h"
#include "game/effects/decals.h"
#include "game/effects/emitters.h"
#include "game/world/sky.h"
#include "game/world/world_geometry.h"
#include "tests/game/effects/effect_device.h"

namespace bulletmark {

constexpr int kView = 128;
constexpr vzColour kBackground{0.0f, 0.0f, 0.0f, 1.0f};

int RedOf(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
int GreenOf(uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
int BlueOf(uint32_t p) { return static_cast<int>(p & 0xFF); }
int Brightness(uint32_t p) { return RedOf(p) + GreenOf(p) + BlueOf(p); }

class BulletMarkView : public effecttest::GameDeviceTest<vzCamera, kView, kView> {
protected:
    void SetUp() override {
        GameDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        LoadCity();
        LoadCars();
        // The story's evening sky, which lights the duel.
        ReplaceWorldSky(new vzSky(u"Skies\\Orange1"));
    }

    // Fires a bullet from the point along the direction and runs the game until it has hit and
    // its puff of dust has gone: the mark's middle (the middle of its decal's corners), and
    // whether it made one.
    bool Shoot(const vzVec3& from, const vzVec3& direction, vzVec3& middle) {
        vzWorldGeometry* city = game->world.worldGeometry;
        if (city == nullptr) return false;
        const size_t marks = city->decalMarks.size();
        vzBullet* bullet = FireBullet(nullptr, from, direction, false, 1.0f);
        if (bullet == nullptr) return false;
        Engine().frameTime = 1.0f / 75.0f;
        for (int i = 0; i < 10 && city->decalMarks.size() == marks; ++i) game->Frame();
        if (city->decalMarks.size() != marks + 1) return false;
        for (int i = 0; i < 75 * 10 && !SmokeMaker()->Live().empty(); ++i) game->Frame();
        const vzDecal* mark = vzDecalRing::Get(static_cast<uint32_t>(city->decalMarks.back()));
        if (mark == nullptr) return false;
        middle = (mark->corners[0] + mark->corners[1] + mark->corners[2] + mark->corners[3]) * 0.25f;
        return true;
    }

    // The width of a demo car's wheel (the smallest wheel of the demo cars, across).
    static float SmallestWheel() {
        float smallest = 1e9f;
        for (const auto& def : VehicleDefs())
            for (float r : def->wheelRadii)
                if (r > 0.0f) smallest = std::min(smallest, 2.0f * r);
        return smallest;
    }

    // What the mark does to the picture, seen from `distance` in front of its middle along the
    // surface's normal: the frame with the marks and the same frame without them (the ring's marks
    // forgotten, as a new game forgets them).
    struct Look {
        std::vector<uint32_t> marked, bare;
        float pixelsPerUnit = 0.0f;
    };
    Look LookAt(const vzVec3& middle, const vzVec3& normal, float distance) {
        Look look;
        // A small sideways offset keeps the view's up axis defined when looking straight down.
        Aim(middle + normal * distance + vzVec3{0.0f, 0.0f, 0.001f}, middle);
        DrawFrame(kBackground);
        look.marked.assign(pixels.begin(), pixels.end());
        vzDecalRing::Invalidate();
        DrawFrame(kBackground);
        look.bare.assign(pixels.begin(), pixels.end());
        for (uint32_t* frame : {look.marked.data(), look.bare.data()})
            for (int i = 0; i < kView * kView; ++i) frame[i] &= 0xFFFFFFu;
        const vzVec3 side = std::fabs(normal.y) > 0.5f ? vzVec3{1, 0, 0} : vzVec3{0, 1, 0};
        const vzVec2 a = camera.Project(middle), b = camera.Project(middle + side);
        look.pixelsPerUnit = std::hypot(a.x - b.x, a.y - b.y);
        return look;
    }
};

// The mark's footprint and profile: how much each pixel darkened, the darkest pixel, and the
// radius (in world units, from the area of the pixels darkened that much) within which the
// darkening is at least a share of the deepest.
struct Profile {
    int deepest = 0;  // the most a pixel darkened (the three channels summed)
    int groundAtDeepest = 0;  // the bare ground's brightness there
    uint32_t darkest = 0xFFFFFF;  // the marked pixel that darkened the most
    std::vector<int> darkening;
    float pixelsPerUnit = 1.0f;

    float RadiusAt(double share) const {
        int count = 0;
        for (int d : darkening) count += d > 0 && d >= share * deepest ? 1 : 0;
        return static_cast<float>(std::sqrt(count / 3.14159265)) / pixelsPerUnit;
    }
};

Profile ProfileOf(const std::vector<uint32_t>& marked, const std::vector<uint32_t>& bare, float pixelsPerUnit) {
    Profile p;
    p.pixelsPerUnit = pixelsPerUnit;
    for (size_t i = 0; i < marked.size(); ++i) {
        const int d = Brightness(bare[i]) - Brightness(marked[i]);
        p.darkening.push_back(d);
        if (d > p.deepest) {
            p.deepest = d;
            p.groundAtDeepest = Brightness(bare[i]);
            p.darkest = marked[i];
        }
    }
    return p;
}

TEST_F(BulletMarkView, ABulletsMarkIsASmallSoftDarkGreySpot) {
    const float wheel = SmallestWheel();
    ASSERT_GT(wheel, 0.0f) << "no demo car's wheels";
    struct Case {
        const char* what;
        vzVec3 from, direction, normal;
    };
    // The duel's street (the west street, where the player sets out), shot at from above, and
    // the east face of the building beside it, shot at from the street.
    const Case cases[] = {
        {"street", {-200, 40, -300}, {0, -1, 0}, {0, 1, 0}},
        {"wall", {-200, 40, -400}, {-1, 0, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vzVec3 middle;
        ASSERT_TRUE(Shoot(c.from, c.direction, middle)) << "the bullet left no mark";
        // Close enough to resolve the mark's profile (some 8 pixels a unit).
        const Look look = LookAt(middle, c.normal, 10.0f);
        const Profile p = ProfileOf(look.marked, look.bare, look.pixelsPerUnit);
        const float across = 2.0f * p.RadiusAt(0.1), inner = p.RadiusAt(0.75), outer = p.RadiusAt(0.25);
        std::printf(
            "%s: %.1f pixels a unit, the ground %d, darkened by %d at most to %06X; across %.2f units "
            "(a wheel %.1f), from 3/4 to 1/4 of the deepest between %.2f and %.2f units\n",
            c.what, look.pixelsPerUnit, p.groundAtDeepest, p.deepest, p.darkest, across, wheel, inner, outer);
        // Seen: its middle darkens the surface by a fifth at least.
        EXPECT_GE(p.deepest * 5, p.groundAtDeepest) << "the mark hardly shows";
        // Small: a fifth of a wheel across at most.
        EXPECT_LT(across, wheel / 5.0f) << "the mark is as large as " << across / wheel << " of a wheel";
        // Dark grey, not black: its darkest pixel keeps half the surface's brightness, and a
        // channel of 40 at least.
        EXPECT_GE(Brightness(p.darkest) * 2, p.groundAtDeepest) << "the mark's middle is black";
        EXPECT_GE(std::max({RedOf(p.darkest), GreenOf(p.darkest), BlueOf(p.darkest)}), 40)
            << "the mark's middle is black";
        // Soft: from three quarters of its darkening down to a quarter takes a third of its radius.
        EXPECT_GE(outer - inner, across / 2.0f / 3.0f) << "the mark's rim is hard";
    }
}

}  // namespace bulletmark
