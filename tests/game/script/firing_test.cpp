// Firing rules and the core nodes: link order, the host rule, mirrors, deletion during firing,
// cycles, relays and switches, counters, random, compare, parameters and volume events.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>
#include <utility>

#include "engine/net/net_client.h"
#include "engine/net/net_router.h"
#include "engine/net/net_server.h"
#include "tests/game/script/script_fixture.h"
#include "tests/support/log_capture.h"

using namespace scripttest;
using gametest::GameTest;

namespace {
void Fire(vzObject* node, int32_t activator = 0) {
    node->HandleMessage(msg::vzTriggerMessage.id, &activator, sizeof(activator), 0);
}

class ScriptFiring : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        ProbeLog().clear();
        ScriptParameters().clear();
    }
    template <class Node>
    Node* Node_() {
        return Make<Node>(*game->container);
    }
    vzScene& scene() { return *game->container; }
};
}  // namespace

TEST_F(ScriptFiring, DelayedLinksRunAfterTheOthersWholeChains) {
    auto* relay = Node_<vzDummyTrigger>();
    auto* a = Node_<Probe>();
    auto* b = Node_<DelayedProbe>();
    auto* c = Node_<Probe>();
    auto* a2 = Node_<Probe>();
    a->links = {a2->id};
    relay->links = {a->id, b->id, c->id};
    Fire(relay, 9);
    EXPECT_EQ(ProbeLog(), (std::vector<int32_t>{a->id, a2->id, c->id, b->id}));
    EXPECT_EQ(b->delayAsks, 2);
    EXPECT_EQ(a2->lastActivator, 9);

    // The delay relay fires in the second pass too.
    ProbeLog().clear();
    auto* d = Node_<vzDelayTrigger>();
    auto* afterDelay = Node_<Probe>();
    d->links = {afterDelay->id};
    relay->links = {d->id, c->id};
    Fire(relay);
    EXPECT_EQ(ProbeLog(), (std::vector<int32_t>{c->id, afterDelay->id}));
}

TEST_F(ScriptFiring, ClientsFireNothingButRunMirroredActionsOnce) {
    auto* counter = Node_<vzCountTrigger>();
    counter->maxCount = 10;
    auto* probe = Node_<Probe>();
    counter->links = {probe->id};
    vzNetClientRouter client;
    game->netClientRouter = &client;
    // The host's mirrored frame arrives as the node's trigger: the count moves, nothing fires.
    Fire(counter);
    EXPECT_EQ(counter->count, 1);
    EXPECT_EQ(probe->triggers, 0);
    game->netClientRouter = nullptr;
    Fire(counter);
    EXPECT_EQ(counter->count, 2);
    EXPECT_EQ(probe->triggers, 1);
}

TEST_F(ScriptFiring, ANodeDestroyedByItsOwnFiringFinishesTheWalk) {
    auto* relay = Node_<vzDummyTrigger>();
    auto* killer = Node_<Probe>();
    auto* after = Node_<Probe>();
    const int32_t relayId = relay->id;
    killer->onTrigger = [&](Probe&) {
        uint8_t unused = 0;
        // The mission's destroy message, sent to every node outside any broadcast.
        for (int32_t h : {relayId})
            if (vzObject* o = scene().Find(h)) o->HandleMessage(msg::vzTriggerDestroy.id, &unused, 1, 0);
    };
    relay->links = {killer->id, after->id};
    Fire(relay);
    EXPECT_EQ(after->triggers, 1);
    EXPECT_EQ(scene().Find(relayId), nullptr);

    // A time trigger whose own firing destroys it, from the update step.
    auto* timer = Node_<vzTimeTrigger>();
    const int32_t timerId = timer->id;
    auto* destroyer = Node_<Probe>();
    destroyer->onTrigger = [&](Probe&) { vzObject::Destroy(scene().Find(timerId)); };
    timer->links = {destroyer->id, after->id};
    Fire(timer);
    float dt = 0.1f;
    timer->HandleMessage(msg::vzUpdate.id, &dt, sizeof(dt), 0);
    EXPECT_EQ(scene().Find(timerId), nullptr);
    EXPECT_EQ(after->triggers, 2);
}

TEST_F(ScriptFiring, SelfLinksAndCyclesStopAtTheDepthLimit) {
    testsupport::FullLogCapture log;
    auto* self = Node_<vzDummyTrigger>();
    self->links = {self->id};
    Fire(self);
    auto* x = Node_<vzDummyTrigger>();
    auto* y = Node_<vzDummyTrigger>();
    x->links = {y->id};
    y->links = {x->id};
    Fire(x);
    // Reset cycles through dummies stop too.
    uint8_t unused = 0;
    x->HandleMessage(msg::vzTriggerReset.id, &unused, 1, 0);
    EXPECT_TRUE(log.Contains(u"nests deeper than"));
}

TEST_F(ScriptFiring, SwitchesSendTheirSignalWithoutFiring) {
    auto* target = Node_<vzDummyTrigger>();
    auto* probe = Node_<Probe>();
    target->links = {probe->id};
    auto* disable = Node_<vzDisableTrigger>();
    auto* enable = Node_<vzEnableTrigger>();
    auto* reset = Node_<vzResetTrigger>();
    auto* counter = Node_<vzCountTrigger>();
    counter->initialCount = 4;
    disable->links = {target->id};
    enable->links = {target->id};
    reset->links = {counter->id, target->id};
    Fire(disable);
    EXPECT_EQ(target->enabled, 0);
    Fire(target);
    EXPECT_EQ(probe->triggers, 0);
    // A disabled dummy still passes a reset on.
    target->links = {counter->id};
    Fire(reset);
    EXPECT_EQ(counter->count, 4);
    Fire(enable);
    EXPECT_EQ(target->enabled, 1);
    EXPECT_EQ(probe->triggers, 0);
}

TEST_F(ScriptFiring, CountersPassByTheirMode) {
    struct Case {
        int32_t mode;
        int32_t initial;
        int32_t max;
        std::vector<int32_t> passes;  // which of six triggers fire (1-based)
    };
    const Case cases[] = {
        {vzCountTrigger::Less, 0, 0, {}},
        {vzCountTrigger::Less, 0, 3, {1, 2, 3}},
        {vzCountTrigger::Equal, 0, 3, {4}},
        {vzCountTrigger::Modulo, 0, 2, {1, 3, 5}},
        {vzCountTrigger::Modulo, INT32_MIN, -1, {1, 2, 3, 4, 5, 6}},
        {vzCountTrigger::Modulo, 0, 0, {}},
        {vzCountTrigger::GreaterEqual, 0, 4, {5, 6}},
    };
    for (const Case& c : cases) {
        auto* counter = Node_<vzCountTrigger>();
        auto* probe = Node_<Probe>();
        counter->mode = c.mode;
        counter->initialCount = counter->count = c.initial;
        counter->maxCount = c.max;
        counter->links = {probe->id};
        std::vector<int32_t> fired;
        for (int32_t i = 1; i <= 6; ++i) {
            const int32_t before = probe->triggers;
            Fire(counter);
            if (probe->triggers != before) fired.push_back(i);
        }
        EXPECT_EQ(fired, c.passes) << "mode " << c.mode << " max " << c.max;
        counter->HandleMessage(msg::vzTriggerReset.id, nullptr, 0, 0);
        EXPECT_EQ(counter->count, c.initial);
    }
}

TEST_F(ScriptFiring, RandomPicksOnlyEnabledTriggers) {
    auto* random = Node_<vzRandomTrigger>();
    auto* on = Node_<Probe>();
    auto* off = Node_<Probe>();
    off->enabled = 0;
    auto* volume = Node_<vzVolumeTrigger>();
    random->links = {off->id, volume->id, on->id};
    random->pickCount = 3;
    for (int i = 0; i < 5; ++i) Fire(random);
    EXPECT_EQ(on->triggers, 5);
    EXPECT_EQ(off->triggers, 0);

    // Target forwarding through a cycle of random nodes ends.
    auto* other = Node_<vzRandomTrigger>();
    random->links = {other->id};
    other->links = {random->id, on->id};
    other->pickCount = 2;
    on->entities = {42};
    std::vector<int32_t> targets;
    SendGetTriggerTarget(&scene(), random->id, targets);
    EXPECT_EQ(targets, (std::vector<int32_t>{42}));
}

TEST_F(ScriptFiring, CompareFiresLinksOrAlternates) {
    auto* compare = Node_<vzCompareTrigger>();
    auto* subjects = Node_<Probe>();
    auto* targets = Node_<Probe>();
    auto* yes = Node_<Probe>();
    auto* no = Node_<Probe>();
    subjects->entities = {7, 9};
    compare->subjectSources = {subjects->id};
    compare->targetSources = {targets->id};
    compare->links = {yes->id};
    compare->alternateLinks = {no->id};
    targets->entities = {9};
    Fire(compare);
    EXPECT_EQ(yes->triggers, 1);
    targets->entities = {};
    Fire(compare);
    EXPECT_EQ(no->triggers, 1);
    compare->mode = 1;
    Fire(compare);
    EXPECT_EQ(yes->triggers, 2);
}

TEST_F(ScriptFiring, EntityCacheKeepsActivatorsEntities) {
    auto* cache = Node_<vzEntityCache>();
    auto* source = Node_<Probe>();
    source->entities = {3, 3};
    Fire(cache, source->id);
    Fire(cache, source->id);
    std::vector<int32_t> out;
    SendGetTriggerTarget(&scene(), cache->id, out);
    EXPECT_EQ(out.size(), 4u);
    cache->HandleMessage(msg::vzTriggerReset.id, nullptr, 0, 0);
    EXPECT_TRUE(cache->cache.empty());
}

TEST_F(ScriptFiring, CompareAndCacheFireOnTheHostAndSendClientsNothing) {
    // The node classes as a script load enters them, with the mirror's frame on the allow-list.
    RegisterNodeFactories();
    // A host on loopback with one client connected.
    vzNetServerRouter hostRouter;
    vzNetServer server;
    hostRouter.SetServer(&server);
    ASSERT_TRUE(server.Start(u"127.0.0.1", 0, false));
    vzNetClientRouter clientRouter;
    vzNetClient client;
    clientRouter.SetClient(&client);
    ASSERT_TRUE(client.Connect(u"127.0.0.1", server.port));
    auto pump = [&](auto done) {
        for (int32_t i = 0; i < 2000 && !done(); ++i) {
            server.Poll(0.0f);
            client.Poll(0.0f, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    };
    ASSERT_TRUE(pump([&] { return server.PeerCount() == 1; }));

    // On the host: first -> [compare -> yes, cache -> after, last]; counters mirror themselves and
    // frame the two nodes' firing on the wire.
    game->netServerRouter = &hostRouter;
    game->netServer = &server;
    auto* first = Node_<vzCountTrigger>();
    auto* compare = Node_<vzCompareTrigger>();
    auto* cache = Node_<vzEntityCache>();
    auto* last = Node_<vzCountTrigger>();
    auto* source = Node_<Probe>();
    auto* yes = Node_<Probe>();
    auto* after = Node_<Probe>();
    first->maxCount = last->maxCount = 10;
    source->entities = {5};
    compare->subjectSources = {source->id};
    compare->targetSources = {source->id};
    compare->links = {yes->id};
    cache->links = {after->id};
    first->links = {compare->id, cache->id, last->id};
    Fire(first, source->id);
    EXPECT_EQ(yes->triggers, 1);
    EXPECT_EQ(after->triggers, 1);
    EXPECT_EQ(cache->cache, (std::vector<int32_t>{5}));
    EXPECT_EQ(last->count, 1);
    game->netServerRouter = nullptr;
    game->netServer = nullptr;

    // The client's copies of the nodes under the host's handles.
    TestScene clientScene;
    clientRouter.entities = &clientScene;
    auto* clientFirst = new vzCountTrigger();
    auto* clientCompare = new Probe();  // records what arrives for the compare node
    auto* clientCache = new vzEntityCache();
    auto* clientLast = new vzCountTrigger();
    auto* clientSource = new Probe();
    clientFirst->maxCount = clientLast->maxCount = 10;
    clientSource->entities = {5};
    ASSERT_TRUE(clientScene.AddWithId(clientFirst, first->id));
    ASSERT_TRUE(clientScene.AddWithId(clientCompare, compare->id));
    ASSERT_TRUE(clientScene.AddWithId(clientCache, cache->id));
    ASSERT_TRUE(clientScene.AddWithId(clientLast, last->id));
    ASSERT_TRUE(clientScene.AddWithId(clientSource, source->id));
    game->netClientRouter = &clientRouter;
    game->netClient = &client;
    // Frames arrive in the order they were sent: once the last counter's has come, every frame
    // of the firing is in.
    EXPECT_TRUE(pump([&] { return clientLast->count == 1; }));
    game->netClientRouter = nullptr;
    game->netClient = nullptr;
    EXPECT_EQ(clientFirst->count, 1);
    EXPECT_EQ(clientCompare->triggers, 0);
    EXPECT_TRUE(clientCache->cache.empty());
    clientRouter.entities = nullptr;
    client.Close();
    server.Stop();
}

TEST_F(ScriptFiring, VolumeReportsReachEventsWhichKeepCrosserOrCarrier) {
    auto* volume = Node_<vzVolumeTrigger>();
    auto* crosser = Node_<vzEnterEvent>();
    auto* carrier = Node_<vzEnterEvent>();
    carrier->mode = 1;
    auto* leave = Node_<vzLeaveEvent>();
    auto* probe = Node_<Probe>();
    crosser->links = {probe->id};
    volume->enterLinks = {crosser->id, carrier->id};
    volume->leaveLinks = {leave->id};
    int32_t report[2] = {100, 200};  // carrier, crosser
    volume->HandleMessage(msg::vzVolumeEnter.id, report, sizeof(report), 0);
    EXPECT_EQ(crosser->kept, 200);
    EXPECT_EQ(carrier->kept, 100);
    EXPECT_EQ(leave->kept, 0);
    EXPECT_EQ(probe->triggers, 1);
    // A short report is ignored.
    volume->HandleMessage(msg::vzVolumeLeave.id, report, 4, 0);
    EXPECT_EQ(leave->kept, 0);
    // Without target sources the volume watches the activator's entities.
    auto* source = Node_<Probe>();
    source->entities = {5, 6};
    Fire(volume, source->id);
    EXPECT_EQ(volume->watched, (std::vector<int32_t>{5, 6}));
}

namespace {
class TestParameter : public vzScriptParameterImplBase {
    VZ_CLASS(TestParameter, vzScriptParameterImplBase, kName)
public:
    static constexpr vzRegName kName = MakeRegName("vzTestParameter");
    void Apply(const std::vector<int32_t>& links) override {
        ProbeLog().push_back(id);
        applied = links;
    }
    std::vector<int32_t> applied;
};
}  // namespace

TEST_F(ScriptFiring, ParametersApplyByExactNameInRegistryOrder) {
    auto* first = Node_<TestParameter>();
    auto* other = Node_<TestParameter>();
    auto* dead = Node_<TestParameter>();
    auto* second = Node_<TestParameter>();
    first->name = second->name = u"Player 1";
    other->name = u"player 1";
    dead->name = u"Player 1";
    ScriptParameters() = {first->id, other->id, dead->id, second->id};
    scene().Delete(dead);
    auto* node = Node_<vzScriptParameter>();
    auto* probe = Node_<Probe>();
    node->name = u"Player 1";
    node->links = {probe->id};
    Fire(node);
    EXPECT_EQ(ProbeLog(), (std::vector<int32_t>{first->id, second->id}));
    EXPECT_EQ(first->applied, node->links);
    EXPECT_EQ(probe->triggers, 0);
    EXPECT_EQ(ScriptParameters().size(), 3u);
}

TEST_F(ScriptFiring, TimersRestartOnTriggerAndFireOnce) {
    struct Case {
        float duration;
        std::vector<float> triggerAt;  // times at which the timer is triggered
        std::vector<int32_t> firesAtStep;
    };
    // Steps of 0.25 s: a 2 s timer re-triggered at 1 s fires once, at 3 s (step 12); a zero
    // duration fires at the next step.
    const Case cases[] = {{2.0f, {0.0f, 1.0f}, {12}}, {0.0f, {0.0f}, {1}}};
    for (const Case& c : cases) {
        auto* timer = Node_<vzTimeTrigger>();
        auto* probe = Node_<Probe>();
        timer->duration = c.duration;
        timer->links = {probe->id};
        std::vector<int32_t> fired;
        for (int32_t step = 0; step <= 20; ++step) {
            for (float t : c.triggerAt)
                if (t == static_cast<float>(step) * 0.25f) Fire(timer);
            float dt = 0.25f;
            const int32_t before = probe->triggers;
            timer->HandleMessage(msg::vzUpdate.id, &dt, sizeof(dt), 0);
            if (probe->triggers != before) fired.push_back(step + 1);
        }
        EXPECT_EQ(fired, c.firesAtStep) << c.duration;
    }
}

TEST_F(ScriptFiring, PeersCannotFireNodesOnTheHost) {
    auto* relay = Node_<vzDummyTrigger>();
    auto* probe = Node_<Probe>();
    relay->links = {probe->id};
    int32_t activator = 0;
    relay->HandleMessage(msg::vzTriggerMessage.id, &activator, sizeof(activator), 7);  // from peer 7
    relay->HandleMessage(msg::vzTriggerMessage.id, &activator, 2, 0);  // short
    EXPECT_EQ(probe->triggers, 0);
    Fire(relay);
    EXPECT_EQ(probe->triggers, 1);
}

TEST_F(ScriptFiring, KeyTriggersFireOnceByModeWhenArmed) {
    struct Case {
        int32_t mode;
        std::set<int32_t> pressed, released, held;
        bool fires;
    };
    // Space (57) is the first of the default keys; 30 is not on the list.
    const Case cases[] = {
        {vzKeyTrigger::Pressed, {57}, {}, {}, true},
        {vzKeyTrigger::Pressed, {}, {57}, {57}, false},
        {vzKeyTrigger::Released, {}, {28}, {}, true},
        {vzKeyTrigger::Released, {57}, {}, {57}, false},
        {vzKeyTrigger::Held, {}, {}, {156}, true},
        {vzKeyTrigger::Held, {30}, {57}, {30}, false},
        {7, {57}, {57}, {57}, false},
    };
    for (const Case& c : cases) {
        auto* key = Node_<vzKeyTrigger>();
        auto* probe = Node_<Probe>();
        key->mode = c.mode;
        key->links = {probe->id};
        input.pressed = c.pressed;
        input.released = c.released;
        input.held = c.held;
        game->HandleInput();  // not armed yet
        EXPECT_EQ(probe->triggers, 0) << c.mode;
        Fire(key);
        game->HandleInput();
        game->HandleInput();  // a fired trigger is disarmed
        EXPECT_EQ(probe->triggers, c.fires ? 1 : 0) << "mode " << c.mode;
        EXPECT_EQ(probe->lastActivator, c.fires ? key->id : -1);
        input.pressed.clear();
        input.released.clear();
        input.held.clear();
    }
}

TEST_F(ScriptFiring, CountersAndTimersDescribeTheirState) {
    auto textOf = [](vzObject* node, int32_t mode) {
        vzString text = u"unchanged";
        vzTriggerTextRequest request{&text, mode};
        node->HandleMessage(msg::vzTriggerText.id, &request, sizeof(request), 0);
        return NarrowFromWide(text);
    };
    auto* counter = Node_<vzCountTrigger>();
    counter->maxCount = 5;
    counter->count = 2;
    auto* shortTimer = Node_<vzTimeTrigger>();
    shortTimer->duration = 10.0f;
    auto* longTimer = Node_<vzTimeTrigger>();
    longTimer->duration = 90.0f;
    Fire(shortTimer);
    Fire(longTimer);
    float dt = 30.5f;
    longTimer->HandleMessage(msg::vzUpdate.id, &dt, sizeof(dt), 0);
    dt = 2.5f;
    shortTimer->HandleMessage(msg::vzUpdate.id, &dt, sizeof(dt), 0);
    struct Case {
        vzObject* node;
        int32_t mode;
        const char* text;
    };
    const Case cases[] = {
        {counter, 0, "2"},      {counter, 1, "3"},           {counter, 2, "2/5"},          {counter, 3, "unchanged"},
        {shortTimer, 0, "2.5"}, {shortTimer, 1, "7.5"},      {shortTimer, 2, "2.5/10.0"},  {longTimer, 0, "0:30"},
        {longTimer, 1, "0:59"}, {longTimer, 2, "0:30/1:30"}, {longTimer, -1, "unchanged"},
    };
    for (const Case& c : cases) EXPECT_EQ(textOf(c.node, c.mode), c.text) << c.mode;

    // A reset timer has nothing left; a short payload is ignored.
    shortTimer->HandleMessage(msg::vzTriggerReset.id, nullptr, 0, 0);
    EXPECT_EQ(textOf(shortTimer, 1), "0.0");
    vzString text = u"kept";
    counter->HandleMessage(msg::vzTriggerText.id, &text, 2, 0);
    EXPECT_EQ(text, u"kept");
}

TEST(MinutesSeconds, FormatsWholeSecondsAndNeverGoesNegative) {
    const std::pair<float, const char*> cases[] = {
        {75.5f, "1:15"}, {64.0f, "1:04"}, {-3.0f, "0:00"}, {600.0f, "10:00"}, {59.999996f, "0:59"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(NarrowFromWide(FormatMinutesSeconds(seconds)), text) << seconds;
}
