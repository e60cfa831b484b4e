// The world: the fixed-step accumulator, the damage scale, the render passes and the light
// callback's choice of contact.
#include <gtest/gtest.h>

#include "engine/core/scene.h"
#include "engine/render/camera.h"
#include "game/world/world.h"
#include "tests/game/world/game_fixture.h"

namespace {

// The step accumulator, step rate and pause flag are shared by every world in the process and
// outlive a test, so each test starts by resetting them. The recorder joins the scene after the
// listeners, so they are in place when it arrives.
class WorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        StepAccumulator() = 0.0f;
        StepRate() = 75;
        PhysicsPaused() = false;
        group.AddMessage(msg::vzUpdate.id);
        finalGroup.AddMessage(msg::vzFinalUpdate.id);
        scene.AddListener(&group);
        scene.AddListener(&finalGroup);
        scene.AddListener(&world.grid);
        world.updateGroup = &group;
        world.finalUpdateGroup = &finalGroup;
        scene.AddWithId(&recorder, 5);
    }
    // Members are destroyed in reverse order, the recorder before the scene, so it has to leave
    // while both are alive.
    void TearDown() override { scene.Remove(&recorder); }

    struct Scene : vzScene {
        int32_t NewId() override { return ++idCounter; }
    } scene;
    vzMessageGroup group;
    vzMessageGroup finalGroup;
    vzWorld world{nullptr};
    gametest::Recorder recorder;
};

TEST_F(WorldTest, AccumulatorRunsWholeStepsAndClampsLongFrames) {
    struct Case {
        int32_t rate;
        float frame;
        int32_t steps;
    };
    // 3 s counts as 1 s; one step length runs one step; 0 runs none while nothing is owed.
    for (const Case& c : {Case{75, 3.0f, 75}, Case{75, 1.0f / 75.0f, 1}, Case{75, 0.0f, 0}, Case{30, 1.0f, 30}}) {
        // Time owed or borrowed by the previous case would change this case's step count.
        StepAccumulator() = 0.0f;
        StepRate() = c.rate;
        recorder.updates.clear();
        EXPECT_EQ(world.Update(nullptr, c.frame), c.steps) << c.rate << " " << c.frame;
        ASSERT_EQ(static_cast<int32_t>(recorder.updates.size()), c.steps);
        if (c.steps > 0) {
            EXPECT_FLOAT_EQ(recorder.updates[0], 1.0f / static_cast<float>(c.rate));
        }
        // Only the upper side is bounded: a borrowed step may leave the accumulator below zero.
        EXPECT_LE(StepAccumulator(), 1e-5f);
    }
    // A frame may borrow up to one step from the next: half a step runs one, the next half none.
    StepAccumulator() = 0.0f;
    StepRate() = 75;
    // Half a step is owed, so one whole step runs and leaves about -0.5/75. The next half brings
    // that back to zero, and nothing is due.
    EXPECT_EQ(world.Update(nullptr, 0.5f / 75.0f), 1);
    EXPECT_EQ(world.Update(nullptr, 0.5f / 75.0f), 0);
}

TEST_F(WorldTest, PausedPhysicsStillFinishesEachStep) {
    PhysicsPaused() = true;
    // Paused steps still count in the return value; they send the final update but not the update.
    EXPECT_EQ(world.Update(nullptr, 2.0f / 75.0f), 2);
    EXPECT_TRUE(recorder.updates.empty());
    EXPECT_EQ(recorder.finalUpdates, 2);
    PhysicsPaused() = false;
}

TEST_F(WorldTest, DamageScaleTable) {
    // The table's factor here is 0.125: 100 becomes 12.5.
    EXPECT_FLOAT_EQ(ScaleDamage(100.0f, 0, 2), 12.5f);
    EXPECT_FLOAT_EQ(ScaleDamage(100.0f, 2, 1), 100.0f);
    EXPECT_FLOAT_EQ(ScaleDamage(100.0f, 3, 0), 12.5f);
    EXPECT_FLOAT_EQ(ScaleDamage(100.0f, 7, 9), 100.0f);  // outside the table: unscaled
}

TEST_F(WorldTest, PassesReachDrawnEntitiesWithTheirMaskAndSkipNullEntries) {
    vzCamera camera;
    vzVisibleSet set;
    set.entities = {nullptr};  // logged and skipped
    // First pass 17, 15 passes: 17 to 31, so the last mask is the top bit of 32.
    world.RenderPasses(&camera, 17, 15, set);
    ASSERT_EQ(recorder.passes.size(), 15u);
    for (size_t i = 0; i < recorder.passes.size(); ++i) {
        EXPECT_EQ(recorder.passes[i], 17 + static_cast<int32_t>(i));
        EXPECT_EQ(recorder.masks[i], 1u << recorder.passes[i]);
    }
    // View and Proj are the camera's matrices transposed.
    camera.view.m[0][1] = 5.0f;
    // Drawing again publishes the changed matrix. Element [0][1] moves to [1][0] when transposed,
    // which is float 4 of the flat array.
    world.RenderPasses(&camera, 0, 1, set);
    const vzShaderVariable* view = FindShaderVar(&world, ViewVarId());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->Data(), nullptr);
    EXPECT_FLOAT_EQ(static_cast<const float*>(view->Data())[4], 5.0f);
}

TEST(LightCallback, KeepsTheMostUpwardContactInEitherOrder) {
    const vzVec3 low{0.0f, 0.5f, 0.87f};
    const vzVec3 high{0.0f, 0.9f, 0.44f};
    for (bool highFirst : {false, true}) {
        vzLightCallback sink;
        for (const vzVec3& n : highFirst ? std::vector<vzVec3>{high, low} : std::vector<vzVec3>{low, high}) {
            vzContactData contact;
            contact.position = vzVec3{1.0f, 2.0f, 3.0f};
            contact.normal = n;
            sink.HandleMessage(msg::vzContact.id, &contact, sizeof(contact), 0);
        }
        EXPECT_EQ(sink.normal, high);
        // The point is the contact position moved 1.6 along the kept normal: 2 + 1.44 = 3.44 in y.
        // Keeping the lower normal would give 2.8.
        EXPECT_FLOAT_EQ(sink.point.y, 2.0f + 1.6f * 0.9f);
        vzMatrix frame;
        sink.GetHitFrame(frame);
        // Row 1 of the frame carries the kept normal, hence its y of 0.9 here.
        EXPECT_FLOAT_EQ(frame.m[1][1], 0.9f);
        EXPECT_FLOAT_EQ(frame.m[3][3], 1.0f);
    }
}

}  // namespace
