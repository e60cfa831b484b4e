#include "engine/core/thread.h"

#include <gtest/gtest.h>

#include <atomic>

TEST(Thread, PriorityScale) {
    const struct {
        float value;
        int priority;
    } cases[] = {{0.0f, -15}, {0.2f, -1}, {0.5f, 0}, {0.75f, 1}, {1.0f, 15}, {0.995f, 0}, {2.0f, 0}, {-1.0f, -1}};
    for (const auto& c : cases) EXPECT_EQ(ThreadPriorityFromScale(c.value), c.priority) << c.value;
}

namespace {
struct Shared {
    std::atomic<int> sum{0};
    vzEvent done{false};
    std::atomic<int> finished{0};
};

uint32_t AddOne(vzThread* self, void* p) {
    auto* s = static_cast<Shared*>(p);
    EXPECT_NE(self, nullptr);
    EXPECT_EQ(self->record.threadId, GetCurrentThreadId());
    s->sum += 1;
    if (++s->finished == 2) s->done.Set();
    return 7;
}

uint32_t AddTen(vzThread*, void* p) {
    auto* s = static_cast<Shared*>(p);
    s->sum += 10;
    if (++s->finished == 2) s->done.Set();
    return 8;
}
}  // namespace

TEST(Thread, BackToBackStartsRunTheirOwnProcedures) {
    Shared shared;
    vzThread* a = vzThread::Start(&AddOne, &shared, 0.5f);
    vzThread* b = vzThread::Start(&AddTen, &shared, 1.0f);
    EXPECT_EQ(GetThreadPriority(b->record.handle), 15);
    shared.done.Wait();
    a->Join();
    b->Join();
    DWORD codeA = 0, codeB = 0;
    GetExitCodeThread(a->record.handle, &codeA);
    GetExitCodeThread(b->record.handle, &codeB);
    EXPECT_EQ(codeA, 7u);
    EXPECT_EQ(codeB, 8u);
    EXPECT_EQ(shared.sum.load(), 11);
    a->Close();
    b->Close();
}

TEST(Thread, EventsAutomaticAndManual) {
    vzEvent automatic(true);
    automatic.Set();
    EXPECT_TRUE(automatic.WaitFor(0));
    EXPECT_FALSE(automatic.WaitFor(0));  // consumed
    vzEvent manual(false);
    manual.Set();
    EXPECT_TRUE(manual.WaitFor(0));
    EXPECT_TRUE(manual.WaitFor(0));
    manual.Reset();
    EXPECT_FALSE(manual.WaitFor(1));
}

TEST(Thread, CriticalSectionIsReentrant) {
    vzCriticalSection cs;
    cs.Enter();
    cs.Enter();
    cs.Leave();
    cs.Leave();
    vzLock lock(EngineLock());
    vzLock again(EngineLock());
}

namespace {
struct FakeClock {
    static inline uint32_t ms = 0;
    static inline int64_t counter = 0;
    static inline int64_t frequency = 1000000;
    static uint32_t Milliseconds() { return ms; }
    static bool Counter(int64_t* v) {
        *v = counter;
        return true;
    }
    static bool Frequency(int64_t* v) {
        *v = frequency;
        return frequency > 0;
    }
};
const vzClockSource kFake{&FakeClock::Milliseconds, &FakeClock::Counter, &FakeClock::Frequency};
}  // namespace

TEST(Timer, PrefersTheCounterUnlessTheClocksDisagree) {
    FakeClock::ms = 0xFFFFFF00u;  // wraps during the test
    FakeClock::counter = 0;
    FakeClock::frequency = 1000000;
    vzTimer timer(kFake);
    timer.Restart();

    FakeClock::ms += 16;
    FakeClock::counter += 16667;
    EXPECT_NEAR(timer.Elapsed(), 0.016667, 1e-9);  // fine reading

    FakeClock::ms += 500;
    FakeClock::counter += 300000;  // 0.2 s off the millisecond clock
    EXPECT_NEAR(timer.Elapsed(), 0.5, 1e-9);

    FakeClock::frequency = 0;  // no counter at all
    vzTimer coarse(kFake);
    coarse.Restart();
    FakeClock::ms += 20;
    EXPECT_NEAR(coarse.Elapsed(), 0.020, 1e-9);
}

TEST(Timer, SleepSecondsTruncates) {
    const uint32_t before = timeGetTime();
    SleepSeconds(0.0009f);  // 0 ms: returns at once
    EXPECT_LT(timeGetTime() - before, 1000u);
}
