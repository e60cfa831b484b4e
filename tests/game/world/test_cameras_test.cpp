// The free and the map camera of a test start, read through the view matrix they leave: the mouse
// tilts about the camera's own horizontal axis (mouse down looks down, and a tilt after a turn
// never rolls the picture), turns about the world's up axis, and the keys move along the way the
// camera looks and its sides.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "engine/input/input.h"
#include "game/world/game_entity.h"
#include "tests/game/world/game_fixture.h"

namespace {

using gametest::GameTest;

// The camera's right, up and forward directions in the world, from its view matrix.
struct Axes {
    vzVec3 right, up, forward;
};

Axes ViewAxes(vzEntityCamera& camera) {
    camera.Update();
    const auto& v = camera.view.m;
    return {{v[0][0], v[1][0], v[2][0]}, {v[0][1], v[1][1], v[2][1]}, {v[0][2], v[1][2], v[2][2]}};
}

void ExpectNear(const vzVec3& actual, const vzVec3& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-3f) << what;
}

struct TestCamera {
    const char* name;
    int32_t mode;
    float tiltPerUnit;  // radians per unit of vertical mouse motion
};

// The map camera turns by 0.0029166667 x its zoom (2 at first) per mouse unit.
constexpr TestCamera kCameras[] = {
    {"free camera", kCamModeFree, 0.0175f},
    {"map camera", kCamModeMap, 0.0029166667f * 2.0f},
};

class TestCameraTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        game->container->Add(new vzScriptGame(u"x"));
        game->testStart = true;
        Engine().frameTime = 0.1f;
    }
    // One input step with the mouse motion (dx, dy) and nothing held.
    void Mouse(float dx, float dy) {
        input.held.clear();
        input.mouse = vzVec3{dx, dy, 0.0f};
        game->HandleInput();
    }
};

TEST_F(TestCameraTest, MouseDownTiltsDownAboutTheCamerasOwnAxisAfterAnyTurn) {
    for (const TestCamera& tested : kCameras) {
        SCOPED_TRACE(tested.name);
        vzEntityCamera& camera = *game->camera;
        camera.mode = tested.mode;
        // A turn sideways first (a quarter turn for the free camera), so a tilt about a world axis
        // would roll the picture.
        Mouse(1.5707964f / 0.0175f, 0.0f);
        const Axes before = ViewAxes(camera);
        Mouse(0.0f, 20.0f);
        const Axes after = ViewAxes(camera);
        const float a = 20.0f * tested.tiltPerUnit;
        // Looking down: the view direction leans from the forward towards the down direction.
        ExpectNear(after.forward, before.forward * std::cos(a) - before.up * std::sin(a), "forward");
        ExpectNear(after.right, before.right, "right");
    }
}

TEST_F(TestCameraTest, FreeCameraTurnsAboutTheWorldsUpAxisMouseRightTurningRight) {
    vzEntityCamera& camera = *game->camera;
    camera.mode = kCamModeFree;
    const Axes level = ViewAxes(camera);
    Mouse(30.0f, 0.0f);
    const Axes turned = ViewAxes(camera);
    const float b = 30.0f * 0.0175f;
    ExpectNear(turned.forward, level.forward * std::cos(b) + level.right * std::sin(b), "forward");
    ExpectNear(turned.up, vzVec3{0.0f, 1.0f, 0.0f}, "up");
    // Tilted down, a further turn keeps the horizon level.
    Mouse(0.0f, 25.0f);
    Mouse(-50.0f, 0.0f);
    const Axes tilted = ViewAxes(camera);
    EXPECT_NEAR(tilted.right.y, 0.0f, 1e-4f);
    EXPECT_NEAR(tilted.forward.y, -std::sin(25.0f * 0.0175f), 1e-3f);
}

// W/S along the view direction, A/D to the left/right, Numpad 1/0 up and down, at 75 units a
// second (1875 with Left Shift), whichever way the camera was turned and tilted.
TEST_F(TestCameraTest, KeysMoveAlongTheWayTheCameraLooks) {
    struct KeyCase {
        std::set<int32_t> held;
        float speed;
        vzVec3 (*direction)(const Axes&);
    };
    const KeyCase cases[] = {
        {{DIK_W}, 75.0f, [](const Axes& a) { return a.forward; }},
        {{DIK_S}, 75.0f, [](const Axes& a) { return a.forward * -1.0f; }},
        {{DIK_A}, 75.0f, [](const Axes& a) { return a.right * -1.0f; }},
        {{DIK_D, DIK_LSHIFT}, 1875.0f, [](const Axes& a) { return a.right; }},
        {{DIK_NUMPAD1},
         75.0f,
         [](const Axes&) {
             return vzVec3{0.0f, 1.0f, 0.0f};
         }},
        {{DIK_NUMPAD0},
         75.0f,
         [](const Axes&) {
             return vzVec3{0.0f, -1.0f, 0.0f};
         }},
    };
    for (const TestCamera& tested : kCameras) {
        SCOPED_TRACE(tested.name);
        vzEntityCamera& camera = *game->camera;
        camera.mode = tested.mode;
        Mouse(40.0f, 15.0f);
        for (const KeyCase& keys : cases) {
            const Axes axes = ViewAxes(camera);
            const vzVec3 start = camera.Position();
            input.mouse = vzVec3{};
            input.held = keys.held;
            game->HandleInput();
            camera.Update();
            ExpectNear(camera.Position() - start, keys.direction(axes) * (keys.speed * 0.1f), "move");
        }
    }
}

}  // namespace
