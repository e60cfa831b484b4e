/*
 * Exercises message dispatch through per-class maps. VZ_ON in a constructor binds a message id to
 * a method in that class's map; HandleMessage asks the most derived map first, goes on to the base
 * class on a miss, and returns 1 if a handler ran and 0 if none did. Further tests cover
 * vzMessageMap by itself, a class in mid-chain that overrides dispatch by hand, and
 * ExactMessageMap. Maps belong to classes and not to objects, so an entry added in one test is
 * still there for later ones.
 */
#include "engine/core/object.h"

#include <gtest/gtest.h>

namespace {

VZ_REGNAME(vzTestBase);
VZ_REGNAME(vzTestDerived);
VZ_REGNAME(vzPing);
VZ_REGNAME(vzPong);
VZ_REGNAME(vzQuery);
VZ_REGNAME(vzUnknown);

struct Query {
    int32_t answer = 0;
};

class TestBase : public vzObject {
    VZ_CLASS(TestBase, vzObject, vzTestBase)
public:
    TestBase() {
        // VZ_ON accepts handlers of different shapes: OnPing takes nothing, OnPong a typed payload
        // with size and flags, and OnQuery in the derived class just the payload.
        VZ_ON(vzPing, OnPing);
        VZ_ON(vzPong, OnPong);
    }
    virtual void OnPing() { ++basePings; }
    virtual void OnPong(int32_t* payload, int32_t size, uint32_t flags) {
        lastPong = *payload;
        lastSize = size;
        lastFlags = flags;
    }
    int basePings = 0;
    int32_t lastPong = 0, lastSize = 0;
    uint32_t lastFlags = 0;
};

class TestDerived : public TestBase {
    VZ_CLASS(TestDerived, TestBase, vzTestDerived)
public:
    TestDerived() {
        // Binds vzPing to a method of another name instead of overriding OnPing, so the test shows
        // that the derived map is asked first and not merely that virtual calls work.
        VZ_ON(vzPing, OnDerivedPing);
        VZ_ON(vzQuery, OnQuery);
    }
    void OnDerivedPing() { ++derivedPings; }
    void OnQuery(Query* q) { q->answer = 99; }
    void DoNothing() {}
    int derivedPings = 0;
};

}  // namespace

TEST(MessageMap, DerivedHandlerWinsAndBaseFallsBack) {
    TestDerived d;
    EXPECT_EQ(d.HandleMessage(vzPing, nullptr, 0, 0), 1);
    EXPECT_EQ(d.derivedPings, 1);
    EXPECT_EQ(d.basePings, 0);

    int32_t value = 17;
    EXPECT_EQ(d.HandleMessage(vzPong, &value, sizeof value, 3), 1);
    EXPECT_EQ(d.lastPong, 17);
    EXPECT_EQ(d.lastSize, 4);
    EXPECT_EQ(d.lastFlags, 3u);

    TestBase b;
    EXPECT_EQ(b.HandleMessage(vzPing, nullptr, 0, 0), 1);
    EXPECT_EQ(b.basePings, 1);
    EXPECT_FALSE(b.CanHandle(vzQuery));
    // The null payload is not read, since TestBase binds no handler for vzQuery.
    EXPECT_EQ(b.HandleMessage(vzQuery, nullptr, 0, 0), 0);
}

TEST(MessageMap, UnknownIdsAnswerNothing) {
    TestDerived d;
    EXPECT_FALSE(d.CanHandle(vzUnknown));
    EXPECT_FALSE(d.CanHandle(0));  // no registered id is 0
    EXPECT_EQ(d.HandleMessage(vzUnknown, nullptr, 0, 0), 0);
    EXPECT_EQ(d.HandleMessage(0, nullptr, 0, 0), 0);
    EXPECT_EQ(d.derivedPings + d.basePings, 0);
}

TEST(MessageMap, PayloadAnswersInPlaceAndNamesAreRegistered) {
    TestDerived d;
    Query q;
    EXPECT_EQ(d.HandleMessage(vzQuery, &q, sizeof q, 0), 1);
    EXPECT_EQ(q.answer, 99);
    EXPECT_EQ(d.GetClassId(), vzTestDerived.id);
    EXPECT_EQ(d.ClassName(), u"vzTestDerived");
    EXPECT_EQ(TestDerived::ClassId(), NameId("vzTestDerived"));
}

TEST(MessageMap, SecondConstructionAddsNoEntries) {
    { TestDerived first; }
    // The object built just above has filled both maps even if this test runs first. Size counts a
    // class's own entries: ping and pong for the base, ping and query for the derived class.
    const size_t base = TestBase::MessageMap().Size();
    const size_t derived = TestDerived::MessageMap().Size();
    EXPECT_EQ(base, 2u);
    EXPECT_EQ(derived, 2u);
    TestDerived again;
    TestBase plain;
    EXPECT_EQ(TestBase::MessageMap().Size(), base);
    EXPECT_EQ(TestDerived::MessageMap().Size(), derived);
}

TEST(MessageMap, CopyIsOutsideAnyContainer) {
    TestDerived d;
    // Gives the source an id that a plain member-wise copy would carry over; the copy has to start
    // from 0 instead.
    d.id = 5;
    TestDerived copy(d);
    EXPECT_EQ(copy.id, 0);
    EXPECT_EQ(copy.scene, nullptr);
}

namespace {
int g_calls[3];
// N selects a counter and so makes Count<0>, Count<1> and Count<2> distinct functions. The test
// below compares their addresses to tell which registration a look-up found.
template <int N>
void Count(vzObject*, void*, int32_t, uint32_t) {
    ++g_calls[N];
}
}  // namespace

TEST(MessageMap, IndexFindsEveryIdAndTheFirstHandlerOfEach) {
    vzMessageMap map;
    std::vector<int32_t> ids;
    // Multiples of 3 give the crowded negative ids -1, -4, -7 down to -298, and the rest give
    // spread positive ones such as 7920 and 15839. No two are equal, and neither 2 nor -2 is among
    // them, which the misses below depend on.
    for (int32_t i = 0; i < 300; ++i) ids.push_back(i % 3 == 0 ? -i - 1 : i * 7919 + 1);  // spread and crowded ids
    {
        vzLock lock(EngineLock());
        for (int32_t id : ids) map.Add(id, &Count<0>);
        map.Add(ids[5], &Count<1>);  // a second handler for an id: the first stays
        map.Add(0, &Count<1>);  // id 0 is never matched
    }
    for (int32_t id : ids) {
        const vzMessageMap::Entry* e = map.Lookup(id);
        ASSERT_NE(e, nullptr) << id;
        EXPECT_EQ(e->id, id);
        EXPECT_EQ(e->handler, &Count<0>);
    }
    EXPECT_EQ(map.Lookup(0), nullptr);
    EXPECT_EQ(map.Lookup(2), nullptr);
    EXPECT_EQ(map.Lookup(-2), nullptr);

    // A registration after look-ups (a class whose constructors bind different messages) is
    // found by the next look-up, and entries found before stay valid.
    const vzMessageMap::Entry* before = map.Lookup(ids[10]);
    {
        vzLock lock(EngineLock());
        map.Add(2, &Count<2>);
    }
    ASSERT_NE(map.Lookup(2), nullptr);
    EXPECT_EQ(map.Lookup(2)->handler, &Count<2>);
    EXPECT_EQ(before->id, ids[10]);
    // Size counts registrations, not distinct ids: the 300 ids, the second handler for ids[5], the
    // entry for id 0 and the late id 2 make 303.
    EXPECT_EQ(map.Size(), ids.size() + 3);

    vzMessageMap empty;
    EXPECT_EQ(empty.Lookup(1), nullptr);
}

namespace {

VZ_REGNAME(vzChainTop);
VZ_REGNAME(vzChainMiddle);
VZ_REGNAME(vzChainBottom);
VZ_REGNAME(vzHandMade);
VZ_REGNAME(vzLateMessage);

// Top <- Middle <- (hand-made dispatch) <- Bottom.
class ChainTop : public vzObject {
    VZ_CLASS(ChainTop, vzObject, vzChainTop)
public:
    ChainTop() { VZ_ON(vzPing, OnPing); }
    void OnPing() { ++topPings; }
    int topPings = 0;
};

class ChainMiddle : public ChainTop {
    VZ_CLASS(ChainMiddle, ChainTop, vzChainMiddle)
public:
    ChainMiddle() { VZ_ON(vzPong, OnPong); }
    void OnPong() { ++middlePongs; }
    int middlePongs = 0;
};

// Answers one more message by hand, without a map of its own.
class HandMade : public ChainMiddle {
public:
    // Both overrides pass other ids on to ChainMiddle. ChainBottom's misses come through here as
    // well, so without that step it would no longer answer vzPong or vzPing.
    bool CanHandle(int32_t messageId) override { return messageId == vzHandMade || ChainMiddle::CanHandle(messageId); }
    int32_t HandleMessage(int32_t messageId, void* payload, int32_t size, uint32_t flags) override {
        if (messageId != vzHandMade) return ChainMiddle::HandleMessage(messageId, payload, size, flags);
        ++handMade;
        return 1;
    }
    int handMade = 0;
};

class ChainBottom : public HandMade {
    VZ_CLASS(ChainBottom, HandMade, vzChainBottom)
public:
    ChainBottom() { VZ_ON(vzQuery, OnQuery); }
    void OnQuery() { ++queries; }
    int queries = 0;
};

// The cast holds because this handler goes into ChainTop's map, which serves ChainTop and the
// classes derived from it.
void CountLate(vzObject* object, void*, int32_t, uint32_t) { ++static_cast<ChainTop*>(object)->topPings; }

// Derives without VZ_CLASS: answers through its base's map, but is not of the map's class.
class PlainMiddle : public ChainMiddle {};

}  // namespace

TEST(MessageMap, HandlersUpTheChainAndHandMadeDispatchAreFound) {
    ChainBottom b;
    const struct {
        int32_t message;
        const int* counter;
    } cases[] = {{vzQuery, &b.queries}, {vzHandMade, &b.handMade}, {vzPong, &b.middlePongs}, {vzPing, &b.topPings}};
    for (const auto& c : cases) {
        EXPECT_TRUE(b.CanHandle(c.message));
        EXPECT_EQ(b.HandleMessage(c.message, nullptr, 0, 0), 1);
        EXPECT_EQ(*c.counter, 1);
    }
    EXPECT_FALSE(b.CanHandle(vzUnknown));
    EXPECT_EQ(b.HandleMessage(vzUnknown, nullptr, 0, 0), 0);

    // A base class binding a message after derived classes were asked: they see it at once.
    ChainMiddle m;
    // Asking before the handler exists matters: a remembered miss would hide the one added below.
    EXPECT_EQ(m.HandleMessage(vzLateMessage, nullptr, 0, 0), 0);
    {
        vzLock lock(EngineLock());
        ChainTop::MessageMap().Add(vzLateMessage, &CountLate);
    }
    EXPECT_EQ(m.HandleMessage(vzLateMessage, nullptr, 0, 0), 1);
    EXPECT_EQ(m.topPings, 1);
    EXPECT_EQ(b.HandleMessage(vzLateMessage, nullptr, 0, 0), 1);
    // One count comes from the vzPing case above and one from the late message.
    EXPECT_EQ(b.topPings, 2);
}

TEST(MessageMap, AnExactMapOnlyForClassesThatAnswerThroughMapsAlone) {
    ChainTop top;
    ChainMiddle middle;
    HandMade handMade;
    ChainBottom bottom;
    PlainMiddle plain;
    // Calling through a map goes around HandleMessage, so a map handed out for handMade or bottom
    // would lose the vzHandMade answer, which is in no map. The null for them tells a caller to
    // use HandleMessage.
    const struct {
        const char* name;
        vzObject* object;
        const vzMessageMap* map;
    } cases[] = {
        {"top", &top, &ChainTop::MessageMap()},
        {"middle, under a class with a map", &middle, &ChainMiddle::MessageMap()},
        {"answers by hand", &handMade, nullptr},
        {"with a map, under a class answering by hand", &bottom, nullptr},
        {"derived without a map", &plain, nullptr},
    };
    for (const auto& c : cases) EXPECT_EQ(c.object->ExactMessageMap(), c.map) << c.name;

    // The exact map answers as the object does, base classes' handlers included.
    const vzMessageMap* map = middle.ExactMessageMap();
    ASSERT_NE(map, nullptr);
    for (const int32_t message : {vzPing.id, vzPong.id, vzQuery.id, vzUnknown.id, 0})
        EXPECT_EQ(map->Find(message) != nullptr, middle.CanHandle(message)) << message;
    // vzPing is bound in ChainTop, so finding it from middle's map shows that Find follows the
    // base classes. The handler gets the object as its first argument and here counts on middle
    // itself.
    const vzMessageMap::Entry* ping = map->Find(vzPing);
    ASSERT_NE(ping, nullptr);
    ping->handler(&middle, nullptr, 0, 0);
    EXPECT_EQ(middle.topPings, 1);
}
