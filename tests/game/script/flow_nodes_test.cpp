// The flow nodes through the game module: the time envelope in real frames (and a scale of 0 that
// must not freeze the game), script clean on the host and on a client, script links on the host
// and a client's handles, sky loading and the end of the story.
#include <gtest/gtest.h>

#include "engine/net/net_frame.h"
#include "engine/net/net_router.h"
#include "game/script/flow_nodes.h"
#include "tests/game/script/action_fixture.h"
#include "tests/support/log_capture.h"

using namespace actiontest;

namespace {
// Drives script nodes through a running game and reads their effect from game state: the time
// scale, counts, live objects, the nesting of held deletions. A mission is built in a scene of its
// own and played, after which the test looks the loaded nodes up again by type; other tests put
// nodes straight into the game's container and fire them by pointer. The client cases switch role
// by pointing the game at a local router, and set that pointer back to null before the router goes
// out of scope.
class FlowNodes : public ActionTest {
protected:
    // root -> time scalar -> counter.
    int32_t ScalarMission(TestScene& scene, float scale, float fadeIn, float hold, float fadeOut) {
        auto* root = scripttest::Make<vzStartTrigger>(scene);
        auto* scalar = scripttest::Make<vzTimeScalar>(scene);
        auto* counter = scripttest::Make<vzCountTrigger>(scene);
        // Far above the single firing expected, so the limit can't affect the counts the tests
        // read.
        counter->maxCount = 1000;
        scalar->scale = scale;
        scalar->fadeIn = fadeIn;
        scalar->hold = hold;
        scalar->fadeOut = fadeOut;
        scalar->links = {counter->id};
        root->links = {scalar->id};
        return root->id;
    }
    template <class Node>
    Node* Add() {
        // The node gets its id for links from the container, so callers read `id` only after this
        // returns.
        auto* node = new Node();
        game->container->Add(node);
        return node;
    }
    testsupport::FullLogCapture log;
};
}  // namespace

TEST_F(FlowNodes, TimeScalarRunsItsEnvelopeInRealTimeAndFiresOnceAtTheEndOfTheHold) {
    TestScene scene;
    // In real seconds the fade in ends at 0.5, the hold at 2.5 and the fade out at 3.0.
    Play(scene, ScalarMission(scene, 0.25f, 0.5f, 2.0f, 0.5f), "Scalar");
    Run(0.25f);
    EXPECT_GT(game->timeScale, 0.25f);
    EXPECT_LT(game->timeScale, 1.0f);
    // Now 1.5 s in, well inside the hold.
    Run(1.25f);
    EXPECT_FLOAT_EQ(game->timeScale, 0.25f);
    EXPECT_EQ(One<vzCountTrigger>()->count, 0);
    // At 2.6 s, just past the end of the hold. Counted in scaled time, these 1.1 s would be worth
    // only 0.275 s and the link would not have fired yet.
    Run(1.1f);
    EXPECT_EQ(One<vzCountTrigger>()->count, 1);
    // At 3.2 s the fade out is over too; the further second below shows that the link doesn't fire
    // again.
    Run(0.6f);
    EXPECT_EQ(game->timeScale, 1.0f);
    EXPECT_FALSE(One<vzTimeScalar>()->Running());
    Run(1.0f);
    EXPECT_EQ(One<vzCountTrigger>()->count, 1);
}

TEST_F(FlowNodes, TimeScalarResetInTheHoldRestoresTimeAtOnceWithoutLinks) {
    TestScene scene;
    Play(scene, ScalarMission(scene, 0.5f, 0.5f, 2.0f, 0.5f), "Reset");
    Run(1.0f);
    EXPECT_FLOAT_EQ(game->timeScale, 0.5f);
    uint8_t unused = 0;
    One<vzTimeScalar>()->HandleMessage(msg::vzTriggerReset.id, &unused, 1, 0);
    EXPECT_EQ(game->timeScale, 1.0f);
    // Runs to 4.0 s, past both 2.5 s, where the link would have fired, and 3.0 s, the old end, so
    // a leftover of the envelope would show.
    Run(3.0f);
    EXPECT_EQ(game->timeScale, 1.0f);
    EXPECT_EQ(One<vzCountTrigger>()->count, 0);
}

TEST_F(FlowNodes, TimeScalarOfZeroSlowsTheGameButNeverStopsIt) {
    TestScene scene;
    Play(scene, ScalarMission(scene, 0.0f, 0.5f, 1.0f, 0.5f), "Zero");
    Run(1.0f);
    EXPECT_GT(game->timeScale, 0.0f);
    // The envelope lasts 2.0 s and 9.0 s have now run, so it must have come to its end even from a
    // scale of 0.
    Run(8.0f);
    EXPECT_EQ(One<vzCountTrigger>()->count, 1);
    EXPECT_EQ(game->timeScale, 1.0f);
}

TEST_F(FlowNodes, ScriptCleanFiredWithActivatorZeroOnTheHostRunsBothStages) {
    auto* clean = Add<vzScriptClean>();
    clean->cleanWorld = 0;
    auto* next = Add<scripttest::Probe>();
    auto* other = Add<vzCountTrigger>();
    auto* root = Add<vzStartTrigger>();
    root->links = {clean->id};
    clean->links = {next->id};
    // Copied now because the clean deletes these nodes, and their pointers can't be read
    // afterwards.
    const int32_t otherId = other->id, nextId = next->id, cleanId = clean->id;
    bool linkSawItsNode = false;
    // Runs inside the clean's firing: the linked node must still be findable while its trigger is
    // handled, although it is gone once Fire returns.
    next->onTrigger = [&](scripttest::Probe& p) { linkSawItsNode = game->container->Find(p.id) == &p; };
    // The mission root passes on the loaders' activator 0.
    Fire(root, 0);
    EXPECT_TRUE(linkSawItsNode);
    // Back at 0, so the hold on deletions taken in the first stage has been released.
    EXPECT_EQ(game->container->Nesting(), 0);
    EXPECT_EQ(game->container->Find(otherId), nullptr);
    EXPECT_EQ(game->container->Find(nextId), nullptr);
    EXPECT_EQ(game->container->Find(cleanId), nullptr);
    // Deletions run again afterwards.
    auto* later = Add<vzCountTrigger>();
    game->container->DeleteById(later->id);
    EXPECT_TRUE(All<vzCountTrigger>().empty());
}

TEST_F(FlowNodes, ScriptCleanOnAClientRunsTheMirroredStagesInTurn) {
    auto* clean = Add<vzScriptClean>();
    clean->cleanWorld = 0;
    auto* next = Add<vzCountTrigger>();
    auto* other = Add<vzCountTrigger>();
    clean->links = {next->id};
    const int32_t otherId = other->id, nextId = next->id, cleanId = clean->id;
    vzNetClientRouter client;
    game->netClientRouter = &client;
    // On a client the activator carries the stage to run, so each stage needs its own firing.
    Fire(clean, vzScriptClean::kStageOne);
    // Stage 1 holds deletions until stage 2.
    EXPECT_EQ(game->container->Nesting(), 1);
    EXPECT_NE(game->container->Find(nextId), nullptr);
    Fire(clean, vzScriptClean::kStageTwo);
    game->netClientRouter = nullptr;
    EXPECT_EQ(game->container->Nesting(), 0);
    EXPECT_EQ(game->container->Find(otherId), nullptr);
    EXPECT_EQ(game->container->Find(nextId), nullptr);
    EXPECT_EQ(game->container->Find(cleanId), nullptr);
}

TEST_F(FlowNodes, ScriptLinkStartsTheLinkedScriptAndClientsUseTheHostsHandles) {
    TestScene linked;
    auto* root = scripttest::Make<vzStartTrigger>(linked);
    auto* counter = scripttest::Make<vzCountTrigger>(linked);
    counter->maxCount = 1000;
    root->links = {counter->id};
    // Only written as a script file, not played; the link node finds it by name.
    Write(linked, root->id, "Linked");

    auto* link = Add<vzScriptLink>();
    link->scriptName = u"Linked";
    Fire(link);
    ASSERT_EQ(All<vzCountTrigger>().size(), 1u);
    EXPECT_EQ(All<vzCountTrigger>()[0]->count, 1);

    vzNetClientRouter client;
    game->netClientRouter = &client;
    uint8_t wire[8];
    // The message starts with the handle for the first loaded node. The following nodes count up
    // from it: 5000 for the root, 5001 for the counter.
    WriteInt32LE(wire, 5000);
    WriteInt32LE(wire + 4, 7);
    link->HandleMessage(msg::vzScriptLinkMessage.id, wire, 8, 0);
    game->netClientRouter = nullptr;
    EXPECT_NE(dynamic_cast<vzStartTrigger*>(game->container->Find(5000)), nullptr);
    EXPECT_NE(dynamic_cast<vzCountTrigger*>(game->container->Find(5001)), nullptr);
    // The host's numbers serve that one load; afterwards the client's own counter stands at its
    // separate base.
    EXPECT_EQ(static_cast<uint32_t>(game->container->idCounter), vzScriptLink::kClientHandleBase);
}

TEST_F(FlowNodes, AScriptThatLinksToItselfStops) {
    TestScene self;
    auto* root = scripttest::Make<vzStartTrigger>(self);
    auto* link = scripttest::Make<vzScriptLink>(self);
    link->scriptName = u"Self";
    root->links = {link->id};
    // Each load brings in another link that names the same file, so loading would recurse without
    // end but for the depth limit.
    Play(self, root->id, "Self");
    const size_t links = All<vzScriptLink>().size();
    EXPECT_GT(links, 1u);
    // One link from the mission itself, plus at most one for each nested level.
    EXPECT_LE(links, static_cast<size_t>(vzScriptLink::kMaxLinkDepth + 1));
    EXPECT_TRUE(log.Contains(u"Script links nest deeper"));
}

TEST_F(FlowNodes, LoadSkyReplacesTheSkyAndEndGameEndsTheStory) {
    auto* sky = Add<vzLoadSky>();
    sky->skyName = u"Night";
    Fire(sky);
    vzSky* first = game->world.sky;
    ASSERT_NE(first, nullptr);
    // The second firing replaces this sky, so its id is kept for the comparison instead of the
    // pointer.
    const int32_t firstId = first->id;
    Fire(sky);
    ASSERT_EQ(All<vzSky>().size(), 1u);
    EXPECT_EQ(game->world.sky, All<vzSky>()[0]);
    EXPECT_NE(game->world.sky->id, firstId);

    int32_t stories = 0;
    // Starts at -1 so that a hook never called can be told from one called with false.
    int32_t active = -1;
    FlowHooks().endStory = [&] { ++stories; };
    GameFrontEnd().setGameActive = [&](bool on) { active = on ? 1 : 0; };
    auto* end = Add<vzEndGame>();
    auto* after = Add<scripttest::Probe>();
    end->links = {after->id};
    end->enabled = 0;  // the end of the story takes no enabled test
    Fire(end, 77);
    // The hook refers to a local counter, so it is emptied before that goes out of scope.
    FlowHooks() = vzFlowHooks{};
    EXPECT_EQ(stories, 1);
    EXPECT_EQ(active, 0);
    // The activator reaches the linked node unchanged, so the end node doesn't pass on its own id.
    EXPECT_EQ(after->lastActivator, 77);
}
