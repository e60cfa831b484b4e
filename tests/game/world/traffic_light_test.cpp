// The traffic lights: the group's cycle and the stop flags it drives, the lamps' fade and pools,
// and the demo city's lights made by the loader and run by the game module.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/file_sources.h"
#include "game/world/path_graph.h"
#include "game/world/traffic_light.h"
#include "game/world/world_object.h"
#include "game/world/world_render.h"
#include "tests/game/world/game_fixture.h"
#include "tests/game/world/world_file_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"
#include "tools/demodata/world_writer.h"

namespace {

constexpr uint32_t kRed = vzTrafficLight::kRed;
constexpr uint32_t kAmber = vzTrafficLight::kAmber;
constexpr uint32_t kGreen = vzTrafficLight::kGreen;
constexpr uint32_t kHidden = vzTrafficLight::kHidden;

// Lamps without an object over a graph of four nodes.
class TrafficLightTest : public ::testing::Test {
protected:
    void SetUp() override {
        FirstPathGraph().assign(4, PathNode());
        TrafficLightGroups().clear();
    }
    void TearDown() override { ClearPathGraphs(); }
    static bool Stopped(int32_t node) { return FirstPathGraph()[static_cast<size_t>(node)].Stopped(); }

    vzTrafficLight a{nullptr, 0};
    vzTrafficLight b{nullptr, 1};
    vzTrafficLight c{nullptr, 2};
};

TEST_F(TrafficLightTest, TwoPhasesTakeTurnsGreenFiveSecondsThenAmberOne) {
    vzTLGroup group(u"AB1");
    EXPECT_EQ(FindTrafficLightGroup(u"AB1"), &group);
    group.AddLamp(0, &a);
    group.AddLamp(1, &b);
    group.AddLamp(1, &c);
    for (int32_t n : {0, 1, 2}) EXPECT_TRUE(Stopped(n));
    EXPECT_FALSE(Stopped(3));

    // Every lamp is red for 5 s; an update of 0.2 s from 4.9 turns phase 0 amber at 100.1.
    group.Step(4.9f);
    EXPECT_EQ(a.state, kRed);
    group.Step(0.2f);
    EXPECT_EQ(a.state, kAmber);
    EXPECT_EQ(b.state, kRed);
    EXPECT_FLOAT_EQ(group.timer, 100.1f);
    EXPECT_TRUE(Stopped(0));
    // Nothing more until the timer passes 101.
    group.Step(0.9f);
    EXPECT_EQ(a.state, kAmber);
    group.Step(0.05f);
    EXPECT_EQ(a.state, kRed);
    EXPECT_EQ(b.state, kGreen);
    EXPECT_EQ(c.state, kGreen);
    EXPECT_EQ(group.currentPhase, 1);
    EXPECT_EQ(group.timer, 0.0f);
    EXPECT_TRUE(Stopped(0));
    EXPECT_FALSE(Stopped(1));
    EXPECT_FALSE(Stopped(2));
    // Phase 1 runs its own green and amber and hands back to phase 0.
    group.Step(5.0f);
    EXPECT_EQ(b.state, kAmber);
    EXPECT_TRUE(Stopped(1));
    group.Step(1.5f);
    EXPECT_EQ(a.state, kGreen);
    EXPECT_EQ(b.state, kRed);
    EXPECT_EQ(group.currentPhase, 0);

    // A reset: all red, timer and phase back to the start.
    group.OnGameReset();
    EXPECT_EQ(a.state, kRed);
    EXPECT_TRUE(Stopped(0));
    EXPECT_EQ(group.currentPhase, 0);
    EXPECT_EQ(group.timer, 0.0f);
    // vzTLData makes the next update turn the current phase amber.
    group.OnTLData();
    group.Step(0.0f);
    EXPECT_EQ(a.state, kAmber);

    // A lamp that goes with its object leaves the group; the group's reset and cycle go on.
    {
        vzTrafficLight gone(nullptr, 3);
        group.AddLamp(1, &gone);
        EXPECT_EQ(group.phases[1].size(), 3u);
    }
    EXPECT_EQ(group.phases[1].size(), 2u);
    group.OnGameReset();
    EXPECT_EQ(b.state, kRed);
}

TEST_F(TrafficLightTest, OnePhaseTurnsGreenAgainAsItTurnsRed) {
    vzTLGroup group(u"ONE");
    group.AddLamp(0, &a);
    group.Step(5.0f);
    EXPECT_EQ(a.state, kAmber);
    group.Step(1.01f);
    EXPECT_EQ(a.state, kGreen);
    EXPECT_EQ(group.currentPhase, 0);
    EXPECT_FALSE(Stopped(0));
}

TEST_F(TrafficLightTest, StopFlagRulesKeepTheHiddenBit) {
    struct Case {
        uint32_t before;  // state before (with or without the hidden bit)
        bool stopBefore;
        uint32_t set;
        uint32_t after;
        bool stopAfter;
    };
    for (const Case& k :
         {Case{0, false, kRed, kRed, true}, Case{0, false, kAmber, kAmber, true},
          Case{kRed, true, kGreen, kGreen, false}, Case{0, true, kRed | kGreen, kRed | kGreen, false},
          // A hidden lamp never sets the flag but still clears it on green.
          Case{kHidden, false, kRed, kRed | kHidden, false}, Case{kHidden, false, kAmber, kAmber | kHidden, false},
          Case{kHidden, true, kRed, kRed | kHidden, true}, Case{kHidden, true, kGreen, kGreen | kHidden, false},
          // Neither exactly red nor exactly amber: the flag stays.
          Case{0, false, kRed | kAmber, kRed | kAmber, false}, Case{0, true, 0, 0, true}}) {
        SCOPED_TRACE(testing::Message() << k.before << " -> " << k.set);
        a.state = k.before;
        FirstPathGraph()[0].SetStopped(k.stopBefore);
        a.SetState(k.set);
        EXPECT_EQ(a.state, k.after);
        EXPECT_EQ(Stopped(0), k.stopAfter);
    }
    a.Show();
    EXPECT_EQ(a.state & kHidden, 0u);
    a.Hide();
    EXPECT_EQ(a.state & kHidden, kHidden);
    // A lamp whose node lies outside the graph changes its bulbs and no node.
    vzTrafficLight lost(nullptr, 9);
    lost.SetState(kRed);
    EXPECT_EQ(lost.state, kRed);
    EXPECT_EQ(lost.Node(), nullptr);
}

TEST_F(TrafficLightTest, FadeLightsBulbsQuicklyAndAmberLightsBothPools) {
    a.SetState(kAmber);
    for (vzTrafficLight::Bulb& bulb : a.bulbs) bulb.colour.a = 0.5f;
    a.Fade(0.1f);
    EXPECT_FLOAT_EQ(a.bulbs[0].colour.a, 0.4f);
    EXPECT_FLOAT_EQ(a.bulbs[1].colour.a, 0.9f);
    EXPECT_FLOAT_EQ(a.bulbs[2].colour.a, 0.4f);
    EXPECT_FLOAT_EQ(a.redPool.colour.a, 1.0f);
    EXPECT_FLOAT_EQ(a.greenPool.colour.a, 1.0f);
    // Amber alone, the others dark: both pools at the amber bulb's brightness.
    a.bulbs[0].colour.a = a.bulbs[2].colour.a = 0.0f;
    a.bulbs[1].colour.a = 0.1f;
    a.Fade(0.05f);
    EXPECT_FLOAT_EQ(a.bulbs[1].colour.a, 0.3f);
    EXPECT_FLOAT_EQ(a.redPool.colour.a, 0.3f);
    EXPECT_FLOAT_EQ(a.greenPool.colour.a, 0.3f);
    // Out in one second, lit in a quarter, never past the ends.
    a.SetState(kGreen);
    a.Fade(1.0f);
    EXPECT_FLOAT_EQ(a.bulbs[1].colour.a, 0.0f);
    EXPECT_FLOAT_EQ(a.bulbs[2].colour.a, 1.0f);
    EXPECT_FLOAT_EQ(a.redPool.colour.a, 0.0f);
    EXPECT_FLOAT_EQ(a.greenPool.colour.a, 1.0f);

    // The pools: a square of half side in [150, 225) around the ground point, same for both.
    a.PlaceGroundPools({10, 0, 20}, vzMatrix());
    const float s = a.redPool.corners[3].x - 10.0f;
    EXPECT_GE(s, 150.0f);
    EXPECT_LT(s, 225.0f);
    EXPECT_FLOAT_EQ(a.redPool.corners[0].z, 20.0f - s);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(a.greenPool.corners[i].x, a.redPool.corners[i].x);
    EXPECT_EQ(a.poolsPlaced, 1);
}

// The demo city through the game module: its lights are made by the loader, cycle with the
// game's steps and stop the cars' graph at their crossings.
class CityTrafficLightTest : public gametest::WorldFileTest {
protected:
    void Load(const demodata::WorldSpec& world) {
        LoadWorld(world);
        ASSERT_TRUE(game->IsLoadingDone());
        ASSERT_FALSE(game->world.loadFailed);
    }
};

TEST_F(CityTrafficLightTest, DemoCityLightsAlternateTheirCrossings) {
    Load(demodata::DemoCity());
    ASSERT_EQ(TrafficLightGroups().size(), 1u);
    vzTLGroup* group = TrafficLightGroups()[0];
    EXPECT_EQ(group->key, vzString(u"AB1"));
    EXPECT_EQ(group->scene, game->container.get());
    ASSERT_EQ(group->phases.size(), 2u);
    ASSERT_EQ(group->phases[0].size(), 1u);
    ASSERT_EQ(group->phases[1].size(), 1u);
    vzTrafficLight* first = group->phases[0][0];
    vzTrafficLight* second = group->phases[1][0];
    // Node ids 15 and 19 are the crossings (-200, -200) and (200, -200).
    ASSERT_EQ(first->Node(), &FirstPathGraph()[5]);
    ASSERT_EQ(second->Node(), &FirstPathGraph()[9]);
    // Bulbs beside the crossing, pools on the street below them.
    EXPECT_FLOAT_EQ(first->bulbs[0].position.y, 20.0f + 1.3f + 5.5f);
    EXPECT_EQ(first->poolsPlaced, 1);
    EXPECT_NEAR(first->redPool.corners[0].y, 1.6f, 0.01f);  // the kept point, 1.6 above the contact
    // The lamp hangs on its pole, which owns it.
    vzDynamicObject* pole = nullptr;
    for (vzDynamicObject* o : game->world.Renderer().dynamicObjects)
        if (o->name == vzString(u"TRAFFICLITEAB1_STATE00_BOX015")) pole = o;
    ASSERT_NE(pole, nullptr);
    EXPECT_EQ(pole->groundPool, 1);
    EXPECT_EQ(pole->ownedAttachments.back().get(), first);

    // Through the game's reset and steps: red at both for 5 s, phase 0 amber for 1 s, then
    // crossing 9 is let go while crossing 5 stays stopped.
    uint8_t reason = 0;
    game->container->Broadcast(msg::vzGameReset.id, &reason, 1, 0);
    EXPECT_TRUE(first->Node()->Stopped());
    EXPECT_TRUE(second->Node()->Stopped());
    for (int32_t i = 0; i < 4; ++i) RunFrame(1.0f);
    EXPECT_EQ(first->state, kRed);
    RunFrame(1.5f);
    EXPECT_EQ(first->state, kAmber);
    EXPECT_TRUE(first->Node()->Stopped());
    RunFrame(1.0f);
    EXPECT_EQ(first->state, kRed);
    EXPECT_EQ(second->state, kGreen);
    EXPECT_TRUE(first->Node()->Stopped());
    EXPECT_FALSE(second->Node()->Stopped());
    // The bulbs follow with the frame time.
    EXPECT_FLOAT_EQ(second->bulbs[2].colour.a, 1.0f);
    EXPECT_FLOAT_EQ(first->bulbs[1].colour.a, 0.0f);
}

TEST_F(CityTrafficLightTest, NodeIdsMissingOrBeyondTheFirstGraphDriveNodeZero) {
    demodata::WorldSpec w = demodata::SmallestWorld();
    // The second graph has more nodes than the first: id 30 sits at its index 5, beyond the
    // first graph's four nodes.
    w.secondGraph = w.firstGraph;
    for (int32_t i = 0; i < 2; ++i) w.secondGraph.push_back(w.firstGraph[0]);
    for (size_t i = 0; i < w.secondGraph.size(); ++i) w.secondGraph[i].id = 25 + static_cast<int32_t>(i);
    w.secondGraph[4].links.clear();
    w.secondGraph[5].links.clear();
    w.dynamicObjects.push_back({"TRAFFICLITEXY1_STATE00_BOX030", "", {0, 20, 0}, {}, 0, 2, {1, 1, 1}, 3});
    w.dynamicObjects.push_back({"TRAFFICLITEXY1_STATE02_BOX099", "", {0, 20, 0}, {}, 0, 2, {1, 1, 1}, 3});
    w.dynamicObjects.push_back({"TRAFFICLITEXY1_STATE01_BOX026", "", {0, 20, 0}, {}, 0, 2, {1, 1, 1}, 3});
    // Without "BOX" the object stays an ordinary one.
    w.dynamicObjects.push_back({"TRAFFICLITEXY1_STATE01", "", {0, 20, 0}, {}, 0, 2, {1, 1, 1}, 3});
    testsupport::LogCapture log;
    Load(w);
    ASSERT_EQ(FirstPathGraph().size(), 4u);
    EXPECT_TRUE(log.Contains(u"Could not find node 30 for TL TRAFFICLITEXY1_STATE00_BOX030"));
    EXPECT_TRUE(log.Contains(u"Could not find node 99 for TL TRAFFICLITEXY1_STATE02_BOX099"));
    ASSERT_EQ(TrafficLightGroups().size(), 1u);
    vzTLGroup* group = TrafficLightGroups()[0];
    ASSERT_EQ(group->phases.size(), 3u);
    EXPECT_EQ(group->phases[0][0]->node, 0);
    EXPECT_EQ(group->phases[1][0]->node, 1);
    EXPECT_EQ(group->phases[2][0]->node, 0);
    EXPECT_EQ(group->phases[1].size(), 1u);
}

}  // namespace
