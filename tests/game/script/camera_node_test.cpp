// The camera node through a loaded mission: blends over time with and without easing, the links
// after arrival, a newer node taking over, a blend time of 0 and old dumps' easing words.
#include <gtest/gtest.h>

#include <cmath>

#include "game/script/camera_node.h"
#include "tests/game/script/action_fixture.h"

using namespace actiontest;

namespace {
class CameraNode : public ActionTest {
protected:
    // root -> camera (mode 13, no target) -> counter; returns the root.
    int32_t Mission(TestScene& scene, const std::function<void(vzCreateCamera&)>& setUp) {
        auto* root = scripttest::Make<vzStartTrigger>(scene);
        auto* camera = scripttest::Make<vzCreateCamera>(scene);
        auto* counter = scripttest::Make<vzCountTrigger>(scene);
        counter->maxCount = 1000;
        camera->startPosition = {0.0f, 10.0f, 0.0f};
        camera->endPosition = {100.0f, 10.0f, 0.0f};
        camera->endRotation = {0.0f, 1.0f, 0.0f, 0.0f};  // half a turn about y
        camera->startFov = 1.0f;
        camera->endFov = 2.0f;
        setUp(*camera);
        camera->links = {counter->id};
        root->links = {camera->id};
        return root->id;
    }
    vzCountTrigger* Counter() { return One<vzCountTrigger>(); }
    vzEntityCamera& Camera() { return *game->camera; }
};
}  // namespace

TEST_F(CameraNode, BlendsHalfWayAtHalfTimeAndFiresOnTheFirstStepPastTheEnd) {
    TestScene scene;
    Play(scene, Mission(scene, [](vzCreateCamera&) {}), "Camera");
    ASSERT_NE(game->camera, nullptr);
    EXPECT_EQ(Camera().mode, vzCreateCamera::kModeScripted);
    EXPECT_NEAR(Camera().Position().x, 0.0f, 1e-4f);
    Run(2.0f);
    EXPECT_NEAR(Camera().Position().x, 40.0f, 0.01f);
    EXPECT_NEAR(Camera().fov, 1.4f, 1e-3f);
    // Half a turn about y, two fifths of the way.
    EXPECT_NEAR(std::fabs(Camera().orientation.y), std::sin(0.4f * 3.14159265f / 2.0f), 1e-3f);
    Run(3.0f - 2 * kStep);
    EXPECT_EQ(Counter()->count, 0);
    Run(3 * kStep);
    EXPECT_EQ(Counter()->count, 1);
    EXPECT_NEAR(Camera().Position().x, 100.0f, 1e-3f);
    EXPECT_EQ(One<vzCreateCamera>()->active, 0);
    Run(1.0f);
    EXPECT_EQ(Counter()->count, 1);
}

TEST_F(CameraNode, EasedBlendIsSlowAtBothEndsAndExactlyMidwayAtHalfTime) {
    EXPECT_FLOAT_EQ(CameraBlend(0.5f, true, true), 0.5f);
    EXPECT_FLOAT_EQ(CameraBlend(0.25f, false, false), 0.25f);
    EXPECT_LT(CameraBlend(0.1f, true, true), 0.05f);
    EXPECT_GT(CameraBlend(0.9f, true, true), 0.95f);
    TestScene scene;
    Play(scene,
         Mission(scene,
                 [](vzCreateCamera& c) {
                     c.easeIn[0] = c.easeOut[0] = 1;
                     c.positionTime = 4.0f;
                 }),
         "Eased");
    Run(0.4f);
    EXPECT_LT(Camera().Position().x, 3.0f);
    Run(1.6f);
    EXPECT_NEAR(Camera().Position().x, 50.0f, 0.01f);
}

TEST_F(CameraNode, ANewerNodeStopsTheOlderWithoutFiringIt) {
    TestScene scene;
    Play(scene, Mission(scene, [](vzCreateCamera&) {}), "Two");
    vzCreateCamera* first = One<vzCreateCamera>();
    auto* second = new vzCreateCamera();
    second->startPosition = second->endPosition = {0.0f, 0.0f, -40.0f};
    game->container->Add(second);
    Run(1.0f);
    Fire(second);
    EXPECT_EQ(CurrentCameraNode(), second->id);
    Run(6.0f);
    EXPECT_EQ(first->active, 0);
    EXPECT_EQ(Counter()->count, 0);
    EXPECT_NEAR(Camera().Position().z, -40.0f, 1e-4f);
    // The current node is a handle: once it is gone nothing refers to it.
    const int32_t handle = second->id;
    game->container->Delete(second);
    EXPECT_NE(CurrentCameraNode(), handle);
}

TEST_F(CameraNode, ABlendTimeOfZeroArrivesAtOnceWithFiniteValues) {
    TestScene scene;
    const int32_t root = Mission(scene, [](vzCreateCamera& c) {
        c.positionTime = c.rotationTime = c.fovTime = 0.0f;
        c.easeIn[0] = c.easeOut[2] = 1;
    });
    Play(scene, root, "Zero");
    // Arrived on the trigger's own placing step: the links fired before any frame ran.
    EXPECT_EQ(Counter()->count, 1);
    EXPECT_TRUE(std::isfinite(Camera().Position().x));
    EXPECT_NEAR(Camera().Position().x, 100.0f, 1e-3f);
    EXPECT_NEAR(Camera().fov, 2.0f, 1e-3f);
    // A negative time never arrives: the camera stays at the start.
    vzCreateCamera* node = One<vzCreateCamera>();
    node->positionTime = -1.0f;
    node->easeIn[0] = 0;
    Fire(node);
    Run(1.0f);
    EXPECT_NEAR(Camera().Position().x, 0.0f, 1e-4f);
    EXPECT_EQ(Counter()->count, 1);
}

TEST_F(CameraNode, OldDumpsEaseOutAsTheyEaseIn) {
    // A camera record of data version 34: only the three ease-in words.
    scripttest::Bytes b;
    b.Header(1, 34).I(0).U(static_cast<uint32_t>(names::vzCreateCamera.id));
    b.I(1).I(0);  // target node: a null reference
    b.I(13).F(0).F(0).F(0).F(0).F(0).F(0).F(1).F(1.3f).F(0).F(0).F(0).F(0).F(0).F(0).F(1).F(1.3f);
    b.F(5).F(5).F(5).I(1).I(0).I(1).T();
    TestScene scene;
    std::vector<int32_t> roots;
    scripttest::ReadBytes(scene, b.data, roots);
    ASSERT_EQ(roots.size(), 1u);
    auto* camera = dynamic_cast<vzCreateCamera*>(scene.Find(roots[0]));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->easeOut[0], 1);
    EXPECT_EQ(camera->easeOut[1], 0);
    EXPECT_EQ(camera->easeOut[2], 1);
    // The saved form keeps all six words.
    vzSerialWriter writer(&scene);
    writer.WriteDump(roots);
    TestScene again;
    std::vector<int32_t> reread;
    scripttest::ReadBytes(again, writer.bytes, reread);
    auto* copy = dynamic_cast<vzCreateCamera*>(again.Find(reread.at(0)));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->easeOut[2], 1);
    EXPECT_FLOAT_EQ(copy->startFov, 1.3f);
}
