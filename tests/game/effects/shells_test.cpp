// Shell casings: the sensor's planes from the world's static geometry, bounces and clinks, losing
// the sensor, leaving the scene after an out-of-view render, and the clink sounds' names.
#include "game/effects/shells.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/d3d9/d3d9_video.h"
#include "engine/d3d9/d3d9_video_testing.h"
#include "engine/render/camera.h"
#include "engine/render/mesh.h"
#include "engine/render/model_instance.h"
#include "platform/win32/window.h"
#include "tests/support/headless_window.h"
#include "tests/game/effects/game_effects_fixture.h"
#include "tests/support/temp_folder.h"

namespace {

using effecttest::GameEffectsTest;

class ShellsTest : public GameEffectsTest {
protected:
    void SetUp() override {
        GameEffectsTest::SetUp();
        // The static world: a ground slab whose top is y = 0.
        ground.SetPosition({0, -50, 0});
        game->world.collisionGeometry = &ground;
        LoadShellResources();
    }
    void TearDown() override {
        game->world.collisionGeometry = nullptr;
        GameEffectsTest::TearDown();  // the game's reset pools the casings still out
        FreeShellResources();
    }
    // Fixed steps of the game (sensor first, then the casings, in the order they were made).
    void Run(int steps) {
        for (int i = 0; i < steps; ++i) RunFrame(1.0f / 75.0f);
    }
    static bool InPool(vzShell* shell) {
        return std::find(ShellPool().begin(), ShellPool().end(), shell) != ShellPool().end();
    }

    vzGeomBox ground{vzVec3{500, 50, 500}};
};

TEST_F(ShellsTest, SensorCollectsTheGroundAsAPlaneThroughTheWorld) {
    vzShellSensor* sensor = SpawnShellSensor({0, 5, 0}, {0, 0, 0});
    Run(1);
    ASSERT_FALSE(sensor->planes.empty());
    const vzShellSensor::Plane& p = sensor->planes[0];
    EXPECT_NEAR(p.normal.y, 1.0f, 1e-4f);
    // A point just under the ground is behind the plane, one above it is not.
    EXPECT_GT(p.d - vzVec3::Dot(p.normal, {0, 0.2f, 0}), 0.0f);
    EXPECT_LT(p.d - vzVec3::Dot(p.normal, {0, 2.0f, 0}), 0.0f);
    ReleaseShellSensor(sensor);
}

TEST_F(ShellsTest, BurstCasingsBounceOffTheGroundAndClinkOnceEach) {
    vzShellSensor* sensor = SpawnShellSensor({0, 6, 0}, {0, 0, 0});
    vzShell* shells[3];
    for (int i = 0; i < 3; ++i)
        shells[i] = SpawnShell({static_cast<float>(i), 3, 0}, {}, {0, -40, 0}, {1, 2, 3}, sensor);
    EXPECT_EQ(sensor->references, 4);
    const int32_t first = ShellResources().next;
    float lowest = 0.0f;
    for (int i = 0; i < 150; ++i) {
        Run(1);
        for (vzShell* s : shells)
            if (s->sensor != nullptr) lowest = MinFloat(lowest, s->position.y);
    }
    EXPECT_GT(lowest, -1.0f) << "held at the ground while they bounce";
    EXPECT_EQ(ShellResources().next, (first + 3) % 8) << "one clink per casing";
    for (vzShell* s : shells) {
        EXPECT_EQ(s->flags & vzShell::kClinkPending, 0u);
        // Come to rest, they let go of the sensor (and fall on without bouncing).
        EXPECT_EQ(s->sensor, nullptr);
    }
    EXPECT_EQ(sensor->references, 1);  // the weapon's own
    ReleaseShellSensor(sensor);
    EXPECT_EQ(sensor->scene, nullptr);
}

TEST_F(ShellsTest, CasingWithoutASensorFallsThroughSilently) {
    vzShell* shell = SpawnShell({0, 3, 0}, {}, {0, -40, 0}, {}, nullptr);
    const int32_t first = ShellResources().next;
    Run(75);
    EXPECT_LT(shell->position.y, -40.0f);
    EXPECT_NE(shell->flags & vzShell::kClinkPending, 0u);
    EXPECT_EQ(ShellResources().next, first);
}

TEST_F(ShellsTest, SlowBounceLetsGoOfTheSensor) {
    vzShellSensor* sensor = SpawnShellSensor({0, 6, 0}, {0, 0, 0});
    Run(1);  // the sensor has its planes
    ASSERT_FALSE(sensor->planes.empty());
    vzShell* shell = SpawnShell({0, 0.3f, 0}, {}, {0, -1, 0}, {}, sensor);
    Step(*shell, 0.0f);  // behind the plane: bounces to 0.5 upward, |v|^2 0.25
    EXPECT_EQ(shell->sensor, nullptr);
    EXPECT_NEAR(shell->velocity.y, 0.5f, 1e-4f);
    EXPECT_EQ(sensor->references, 1);
    ReleaseShellSensor(sensor);
}

TEST_F(ShellsTest, OldCasingSeenOutOfViewLeavesInItsNextUpdateNotDuringTheRender) {
    // The casing model needs a driver for its passes.
    HWND window = testsupport::OpenHeadlessWindow("shells", 32, 32);
    ASSERT_NE(window, nullptr);
    testsupport::AddFolderOnce(ShaderResources(), u"Shaders");
    testsupport::AddFolderOnce(TextureResources(), u"Textures");
    {
        D3D9Video video;
        std::vector<vzTexture*> none;
        video.InitWithHandle(window, false, 32, 32, none);
        ASSERT_NE(D3D9VideoTesting::Device(video), nullptr);
        SetMeshVideo(&video);
        FreeShellResources();
        LoadShellResources();
        ASSERT_NE(ShellResources().model->Update(0) & 2u, 0u);

        vzCamera camera;
        camera.SetFarClip(30000.0f);
        camera.Update();  // at the origin, looking down -z
        vzShell* old = SpawnShell({0, 0, 50}, {}, {}, {}, nullptr);
        vzShell* young = SpawnShell({0, 0, 50}, {}, {}, {}, nullptr);
        old->lifetime = 24.9f;
        young->lifetime = 25.1f;
        vzRenderInfo info;
        info.camera = &camera;
        info.pass = 1;
        info.mask = 2;
        old->Render(&info);
        young->Render(&info);
        EXPECT_EQ(old->scene, &Container()) << "the render walk is not edited";
        EXPECT_TRUE(old->leaving);
        EXPECT_FALSE(young->leaving);
        Step(*old, 1.0f / 75.0f);
        EXPECT_EQ(old->scene, nullptr);
        EXPECT_TRUE(InPool(old));
        EXPECT_FALSE(InPool(young));
        // Reused, it starts afresh.
        EXPECT_EQ(SpawnShell({}, {}, {}, {}, nullptr), old);
        EXPECT_FALSE(old->leaving);
        EXPECT_EQ(old->lifetime, vzShell::kLifetime);
        FreeShellResources();
        SetMeshVideo(nullptr);
    }
    DestroyGLWindow(window);
}

TEST_F(ShellsTest, ClinkSoundsCycleThroughTheShellFilesOrFallBack) {
    // The demo set has two: the eight sounds take them in turn.
    EXPECT_EQ(ShellResources().soundNames[0], vzString(u"Audio\\SHELL1.WAV"));
    EXPECT_EQ(ShellResources().soundNames[1], vzString(u"Audio\\SHELL2.WAV"));
    EXPECT_EQ(ShellResources().soundNames[6], vzString(u"Audio\\SHELL1.WAV"));
    FreeShellResources();
    TempFolder empty;
    FileSources::Instance().Reset(empty.Path());
    LoadShellResources();
    for (const vzString& name : ShellResources().soundNames) EXPECT_EQ(name, vzString(u"Audio\\Shell.WAV"));
}

}  // namespace
