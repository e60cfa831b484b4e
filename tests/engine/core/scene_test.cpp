/*
 * Exercises the object container and its message groups through small probe classes that write
 * what reaches them into a string log. A test adds or inserts objects, broadcasts a message, and
 * compares the log, the listener events and the lookups with exact expected sequences, so the
 * order of calls matters as much as the results. Hooks on the probes change the container from
 * inside a running handler, which is how deferred deletion, late additions and removals in
 * mid-broadcast are reached. Probes write to the log from their destructors, so a log has to
 * outlive the probes that point to it.
 */
#include "engine/core/scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>

#include "engine/core/logger.h"
#include "tests/support/log_capture.h"

namespace {

// The first two names identify the probe classes in VZ_CLASS and come back as type names in the
// entity dump; the last two serve as message ids.
VZ_REGNAME(vzSceneProbe);
VZ_REGNAME(vzOtherProbe);
VZ_REGNAME(vzMsgA);
VZ_REGNAME(vzMsgB);

class TestScene : public vzScene {
public:
    // Increments before returning, so a fresh scene hands out 1 first and 0 stays free for objects
    // without an id.
    int32_t NewId() override { return ++idCounter; }
};

// Records what reaches it; a hook runs inside its vzMsgA handler.
class Probe : public vzObject {
    VZ_CLASS(Probe, vzObject, vzSceneProbe)
public:
    // A null log turns the notes off, which suits tests that look at ids and lookups alone. The
    // handlers are bound here, so a probe answers these three messages and no others from this
    // class.
    explicit Probe(std::vector<std::string>* log = nullptr, std::string tag = "") : log_(log), tag_(std::move(tag)) {
        VZ_ON(msg::vzSceneAdd, OnSceneAdd);
        VZ_ON(msg::vzSceneDel, OnSceneDel);
        VZ_ON(vzMsgA, OnA);
    }
    ~Probe() override {
        if (log_) log_->push_back("delete " + tag_);
    }
    void OnSceneAdd() { Note("add"); }
    void OnSceneDel() { Note("del"); }
    void OnA() {
        Note("A");
        // This must stay the last statement: a hook may delete the very object it is given, and
        // touching a member afterwards would read freed memory.
        if (hook) hook(this);
    }
    std::function<void(Probe*)> hook;

private:
    void Note(const char* what) {
        if (log_) log_->push_back(std::string(what) + " " + tag_);
    }
    // Borrowed, not owned; the destructor still writes through it.
    std::vector<std::string>* log_;
    std::string tag_;
};

// Handles only vzMsgB.
class OnlyB : public vzObject {
    VZ_CLASS(OnlyB, vzObject, vzOtherProbe)
public:
    OnlyB() { VZ_ON(vzMsgB, OnB); }
    void OnB() { ++b; }
    int b = 0;
};

// Keeps the callbacks in arrival order as a code and a pointer: '+' added, '-' removed, 'x'
// destroyed, 'c' clear. After an 'x' the stored pointer is good for comparing addresses and must
// not be followed.
class RecordingListener : public vzSceneListener {
public:
    void OnAdded(vzObject* o) override { events.push_back({'+', o}); }
    void OnRemoved(vzObject* o) override { events.push_back({'-', o}); }
    void OnDestroyed(vzObject* o) override { events.push_back({'x', o}); }
    void OnClear() override { events.push_back({'c', nullptr}); }
    std::vector<std::pair<char, vzObject*>> events;
};

}  // namespace

TEST(Scene, AddFindRemoveAndListeners) {
    TestScene scene;
    RecordingListener listener;
    std::vector<std::string> log;
    auto* a = new Probe(&log, "a");
    auto* b = new Probe(&log, "b");
    scene.Add(a);
    // Attaching late still gives the listener a complete picture: it gets a clear first, then an
    // add for the object already present. With the later add of b that makes the three events
    // checked below.
    scene.AddListener(&listener);  // replays a
    scene.Add(b);
    EXPECT_EQ(a->id, 1);
    EXPECT_EQ(b->id, 2);
    EXPECT_EQ(scene.Find(2), b);
    EXPECT_EQ(scene.Find(0), nullptr);
    EXPECT_EQ(scene.Find(77), nullptr);
    ASSERT_EQ(listener.events.size(), 3u);
    EXPECT_EQ(listener.events[0].first, 'c');
    EXPECT_EQ(listener.events[1], std::make_pair('+', static_cast<vzObject*>(a)));
    EXPECT_EQ(listener.events[2], std::make_pair('+', static_cast<vzObject*>(b)));

    EXPECT_TRUE(scene.Remove(a));
    EXPECT_EQ(a->scene, nullptr);
    EXPECT_EQ(a->id, 1);  // a positive id stays
    EXPECT_EQ(scene.Find(1), nullptr);
    EXPECT_EQ(listener.events.back(), std::make_pair('-', static_cast<vzObject*>(a)));
    delete a;

    // The address is saved as an integer before the delete, because the pointer b itself may not
    // be used afterwards. The cast to the base comes first since listeners receive vzObject
    // pointers.
    const auto destroyedAddress = reinterpret_cast<std::uintptr_t>(static_cast<vzObject*>(b));
    delete b;  // destroyed while in the container: listeners hear it, the id leaves
    EXPECT_EQ(listener.events.back().first, 'x');
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(listener.events.back().second), destroyedAddress);
    EXPECT_EQ(scene.Count(), 0u);
    // There is no "del b": an object destroyed while still in the container goes straight to its
    // destructor, whereas a was removed first and got the message.
    EXPECT_EQ(log, (std::vector<std::string>{"add a", "add b", "del a", "delete a", "delete b"}));
}

// Removal resets a negative id to 0 but leaves a positive one on the object, here -5 against 7.
TEST(Scene, RemoveOfNegativeIdClearsIt) {
    TestScene scene;
    Probe neg, pos;
    scene.Insert(&neg, -5);
    scene.Insert(&pos, 7);
    scene.Remove(&neg);
    scene.Remove(&pos);
    EXPECT_EQ(neg.id, 0);
    EXPECT_EQ(pos.id, 7);
}

TEST(Scene, DuplicateIdInsertIsRefused) {
    TestScene scene;
    Probe first, second;
    EXPECT_TRUE(scene.Insert(&first, 9));
    // A refused insert must leave the object untouched, with no scene and id 0. If it kept id 9,
    // removing it could take out the entry that belongs to first.
    EXPECT_FALSE(scene.Insert(&second, 9));
    EXPECT_EQ(second.scene, nullptr);
    EXPECT_EQ(second.id, 0);
    // The refused object can no longer erase the first one's entry.
    EXPECT_FALSE(scene.Remove(&second));
    EXPECT_EQ(scene.Find(9), &first);
    scene.Remove(&first);
}

TEST(Scene, IdsAreOrderedAsUnsigned) {
    TestScene scene;
    std::vector<std::string> log;
    Probe high(&log, "high"), low(&log, "low");
    // As a signed number this id is -2147483647 and would sort before 3; as unsigned it is
    // 2147483649 and sorts after it. Inserting it first also rules out plain insertion order as
    // the reason for the result.
    scene.Insert(&high, static_cast<int32_t>(0x80000001u));
    scene.Insert(&low, 3);
    std::vector<vzObject*> found;
    scene.Collect(found, vzMsgA);
    EXPECT_EQ(found, (std::vector<vzObject*>{&low, &high}));
    scene.Remove(&high);
    scene.Remove(&low);
}

// Delete inside a broadcast takes the object out at once, so its "del" note appears within the
// hook, while the destructor waits until the outermost broadcast ends.
TEST(Scene, SelfDeleteDuringBroadcastIsDeferredToTheOutermostEnd) {
    TestScene scene;
    std::vector<std::string> log;
    auto* a = new Probe(&log, "a");
    auto* b = new Probe(&log, "b");
    auto* c = new Probe(&log, "c");
    scene.Add(a);
    scene.Add(b);
    scene.Add(c);
    log.clear();

    int nestedSum = -1;
    a->hook = [&](Probe* self) {
        // Deleting twice defers once; the object stays valid and Find misses at once.
        scene.Delete(self);
        scene.Delete(self);
        EXPECT_EQ(scene.Find(1), nullptr);
        log.push_back("nested");
        nestedSum = scene.Broadcast(vzMsgB, nullptr, 0, 0);  // inner broadcast: nothing flushed
        log.push_back("after nested");
    };
    // Destroy on an object inside a scene follows the same deferred path as scene.Delete: "del b"
    // now, "delete b" at the end.
    b->hook = [&](Probe* self) { vzObject::Destroy(self); };

    EXPECT_EQ(scene.Broadcast(vzMsgA, nullptr, 0, 0), 3);
    // Probes have no vzMsgB handler, so the inner broadcast adds up to 0. Starting from -1 shows
    // that the hook really ran.
    EXPECT_EQ(nestedSum, 0);
    // c is still reached after a and b have left the container. The pending objects are then
    // destroyed in reverse order of their deletion, b before a.
    EXPECT_EQ(log, (std::vector<std::string>{"A a", "del a", "nested", "after nested", "A b", "del b", "A c",
                                             "delete b", "delete a"}));
    EXPECT_EQ(scene.Count(), 1u);
    EXPECT_EQ(scene.Find(3), c);
    // The destructor of c writes to log, so it has to run while log still exists.
    scene.Delete(c);
}

TEST(Scene, AddedDuringBroadcastDoesNotReceiveIt) {
    TestScene scene;
    std::vector<std::string> log;
    auto* a = new Probe(&log, "a");
    scene.Add(a);
    Probe* late = nullptr;
    a->hook = [&](Probe*) {
        late = new Probe(&log, "late");
        scene.Add(late);
    };
    EXPECT_EQ(scene.Broadcast(vzMsgA, nullptr, 0, 0), 1);
    scene.Delete(a);
    scene.Delete(late);
    EXPECT_EQ(std::count(log.begin(), log.end(), "A late"), 0);
}

TEST(MessageGroup, MembersAcceptAnyOfTheGroupsMessages) {
    TestScene scene;
    Probe p;
    OnlyB onlyB;
    scene.Insert(&p, 1);
    vzMessageGroup group;
    group.AddMessage(vzMsgA);
    // p was inserted before the group was attached, so it becomes a member through the replay;
    // onlyB arrives later and is turned away because it does not handle vzMsgA.
    scene.AddListener(&group);
    scene.Insert(&onlyB, 2);
    EXPECT_EQ(group.Members(), (std::vector<vzObject*>{&p}));

    group.AddMessage(vzMsgB);  // attached: the whole container is looked at again
    EXPECT_EQ(group.Members(), (std::vector<vzObject*>{&p, &onlyB}));

    // No CanHandle test: the B-only member is called with A and answers 0.
    EXPECT_EQ(group.Broadcast(vzMsgA, nullptr, 0, 0), 1);
    EXPECT_EQ(group.Broadcast(vzMsgB, nullptr, 0, 0), 1);
    EXPECT_EQ(onlyB.b, 1);

    scene.Remove(&onlyB);
    EXPECT_EQ(group.Members(), (std::vector<vzObject*>{&p}));
    scene.Remove(&p);
    EXPECT_TRUE(group.Members().empty());
}

// A group broadcast has to survive its member list shrinking and growing under it. With a, b, c
// and d as members, b removes itself and c, so the sum is 3 from a, b and d.
TEST(MessageGroup, MemberRemovedMidBroadcastSkipsNobody) {
    TestScene scene;
    vzMessageGroup group;
    group.AddMessage(vzMsgA);
    scene.AddListener(&group);
    std::vector<std::string> log;
    auto* a = new Probe(&log, "a");
    auto* b = new Probe(&log, "b");
    auto* c = new Probe(&log, "c");
    auto* d = new Probe(&log, "d");
    for (Probe* p : {a, b, c, d}) scene.Add(p);
    log.clear();
    // b destroys itself and c outright: c is never called, d still is.
    b->hook = [&](Probe* self) {
        delete c;
        delete self;  // nothing of the hook is touched after this
    };
    // a adds a new member: it waits for the next broadcast.
    Probe* late = nullptr;
    a->hook = [&](Probe*) {
        late = new Probe(&log, "late");
        scene.Add(late);
    };
    EXPECT_EQ(group.Broadcast(vzMsgA, nullptr, 0, 0), 3);
    EXPECT_EQ(log, (std::vector<std::string>{"A a", "add late", "A b", "delete c", "delete b", "A d"}));
    EXPECT_EQ(group.Members(), (std::vector<vzObject*>{a, d, late}));
    a->hook = nullptr;
    for (Probe* p : {a, d, late}) scene.Delete(p);
}

TEST(Scene, ChangeIdAndMoveAllTo) {
    TestScene from, to;
    RecordingListener fromListener, toListener;
    Probe a, b;
    from.Insert(&a, 4);
    from.Insert(&b, 5);
    from.AddListener(&fromListener);
    to.AddListener(&toListener);
    // The target starts with its own counter at 0, so finding 40 there later proves that the move
    // carried the counter over; the next new id would be 41.
    from.idCounter = 40;

    EXPECT_TRUE(from.ChangeId(&a, 6));
    EXPECT_EQ(from.Find(4), nullptr);
    EXPECT_EQ(from.Find(6), &a);
    // A refused change leaves both objects where they were: b on 5 and a on 6.
    EXPECT_FALSE(from.ChangeId(&a, 5));  // taken
    EXPECT_EQ(from.Find(5), &b);

    fromListener.events.clear();
    from.MoveAllTo(to);
    EXPECT_EQ(from.Count(), 0u);
    EXPECT_EQ(to.Find(5), &b);
    EXPECT_EQ(to.Find(6), &a);
    EXPECT_EQ(a.scene, &to);
    EXPECT_EQ(to.idCounter, 40);
    // The receiver's own listeners heard the adds, then were replaced by the mover's.
    EXPECT_EQ(toListener.events.size(), 3u);
    EXPECT_EQ(to.Listeners(), (std::vector<vzSceneListener*>{&fromListener}));
    EXPECT_TRUE(from.Listeners().empty());
    to.Remove(&a);
    to.Remove(&b);
}

namespace {
using CaptureSink = testsupport::LineRecorder;
}  // namespace

TEST(Scene, DumpEntitiesCountsClassesInOrderOfFirstAppearance) {
    // The insertion order is probe, other, probe, so the counts must be grouped by class:
    // vzSceneProbe is listed first with 2, although its second object comes after the OnlyB one.
    TestScene scene;
    Probe p1, p2;
    OnlyB b;
    scene.Insert(&p1, 1);
    scene.Insert(&b, 2);
    scene.Insert(&p2, 3);
    auto* sink = new CaptureSink;
    Logger().AddSink(sink);
    scene.DumpEntities();
    Logger().RemoveSink(sink);
    const std::vector<vzString> expected = {u"^1EntityDump list (3 entities active)",
                                            u"^1EntityDump stats (2 types active)",
                                            u"EntityType: Name = vzSceneProbe",
                                            u"EntityType: Count = 2",
                                            u"",
                                            u"EntityType: Name = vzOtherProbe",
                                            u"EntityType: Count = 1",
                                            u"",
                                            u"^1EntityDump complete (3 entities active) (2 types active)"};
    EXPECT_EQ(sink->lines, expected);
    // RemoveSink leaves ownership with the test, so the sink can be read and then has to be
    // deleted here.
    delete sink;
    for (vzObject* o : {static_cast<vzObject*>(&p1), static_cast<vzObject*>(&b), static_cast<vzObject*>(&p2)})
        scene.Remove(o);
}
