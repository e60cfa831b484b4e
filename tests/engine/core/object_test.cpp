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
    EXPECT_EQ(b.HandleMessage(vzQuery, nullptr, 0, 0), 0);
}

TEST(MessageMap, UnknownIdsAnswerNothing) {
    TestDerived d;
    EXPECT_FALSE(d.CanHandle(vzUnknown));
    EXPECT_FALSE(d.CanHandle(0));  // the cache's sentinel id matches nothing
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
    d.id = 5;
    TestDerived copy(d);
    EXPECT_EQ(copy.id, 0);
    EXPECT_EQ(copy.scene, nullptr);
}
