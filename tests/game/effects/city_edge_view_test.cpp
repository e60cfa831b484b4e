// The view out over the demo city's edge walls through the real driver (headless GL): from near
// each wall, at the heights a chase camera takes and above, looking out level and a little down,
// every pixel is drawn (the ground, the wall, the sea or the sky): nothing is left of the cleared
// picture, which the game clears black. Under the evening sky and under the night drive's sky.
// Set QZ_SHOT_DIR to keep the pictures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/world/sky.h"
#include "tests/game/effects/effect_device.h"
#include "tests/support/screen_checks.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
// The clear colour: one no surface of the city or sky has, so that a pixel left as cleared is
// told from a dark one.
constexpr vzColour kClear{1.0f, 0.0f, 1.0f, 1.0f};
constexpr int32_t kCleared = 0xFF00FF;

class CityEdgeView : public effecttest::GameDeviceTest<vzCamera, kWidth, kHeight> {
protected:
    void SetUp() override {
        GameDeviceTest::SetUp();
        if (HasFatalFailure()) return;
        LoadCity();
        camera.SetFOV(75.0f * 3.14159265f / 180.0f);
    }
};

TEST_F(CityEdgeView, NoPartOfTheViewOverTheEdgeWallsIsLeftUndrawn) {
    struct Look {
        const char* name;
        vzVec3 eye;
        vzVec3 out;  // the horizontal direction looked in
    };
    // The walls' inner faces (30 high) stand 995 from the middle on every side, 145 ahead of each
    // eye; the sea lies east of the city beyond its wall.
    const Look looks[] = {
        {"north", {0.0f, 0.0f, 850.0f}, {0.0f, 0.0f, 1.0f}},
        {"south", {-400.0f, 0.0f, -850.0f}, {0.0f, 0.0f, -1.0f}},
        {"west", {-850.0f, 0.0f, 300.0f}, {-1.0f, 0.0f, 0.0f}},
        {"east_over_the_sea", {850.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
        {"into_the_north_east_corner", {850.0f, 0.0f, 850.0f}, {0.7071f, 0.0f, 0.7071f}},
    };
    for (const char* sky : {"Orange1", "Night"}) {
        ReplaceWorldSky(new vzSky(u"Skies\\" + vzString::FromNarrow(sky)));
        // A chase camera's heights, a high one's and one high over the walls; level and some 14
        // degrees down.
        for (const Look& look : looks)
            for (float height : {35.0f, 60.0f, 150.0f})
                for (float down : {0.0f, 0.25f}) {
                    const std::string name = std::string(sky) + "_" + look.name + "_" +
                                             std::to_string(static_cast<int>(height)) + (down > 0.0f ? "_down" : "");
                    SCOPED_TRACE(name);
                    const vzVec3 eye = look.eye + vzVec3{0.0f, height, 0.0f};
                    Aim(eye, eye + look.out * 100.0f - vzVec3{0.0f, down * 100.0f, 0.0f});
                    const std::vector<int32_t> seen = DrawFrame(kClear);
                    ASSERT_EQ(seen.size(), static_cast<size_t>(kWidth * kHeight));
                    testsupport::SavePixelsIfAsked(seen, kWidth, kHeight, "city_edge_" + name);
                    int cleared = 0;
                    for (int32_t p : seen)
                        if ((p & 0xFFFFFF) == kCleared) ++cleared;
                    EXPECT_EQ(cleared, 0) << "pixels left as cleared (black in the game)";
                }
    }
}

}  // namespace
