#include "engine/core/thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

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

namespace {
// Runs body on a thread of its own and waits at most a few seconds for it: a lock that is not
// re-entrant hangs the thread, and the test fails instead of hanging the suite (the stuck thread
// is left behind and ends with the process).
bool ReturnsWithinSeconds(std::function<void()> body) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([done, body = std::move(body)] {
        body();
        done->set_value();
    }).detach();
    return finished.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
}
}  // namespace

TEST(Thread, CriticalSectionIsReentrant) {
    // A lock that is not re-entrant stops the test at the first check (its thread stays stuck).
    auto cs = std::make_shared<vzCriticalSection>();
    ASSERT_TRUE(ReturnsWithinSeconds([cs] {
        cs->Enter();
        cs->Enter();
        cs->Leave();
        cs->Leave();
    }));
    ASSERT_TRUE(ReturnsWithinSeconds([] {
        vzLock lock(EngineLock());
        vzLock again(EngineLock());
    }));

    // Entered twice and left once, the lock is still held: another thread waits for the second
    // Leave.
    cs->Enter();
    cs->Enter();
    cs->Leave();
    std::atomic<bool> entered{false};
    std::thread other([cs, &entered] {
        cs->Enter();
        entered = true;
        cs->Leave();
    });
    Sleep(50);
    EXPECT_FALSE(entered.load());
    cs->Leave();
    other.join();
    EXPECT_TRUE(entered.load());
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
    // The milliseconds slept: truncated, none for less than one or for a negative time.
    const struct {
        float seconds;
        uint32_t milliseconds;
    } cases[] = {{0.0009f, 0u}, {0.0025f, 2u}, {0.0f, 0u}, {-1.0f, 0u}, {1.5f, 1500u}};
    for (const auto& c : cases) EXPECT_EQ(SleepMilliseconds(c.seconds), c.milliseconds) << c.seconds;
    // And that much is slept (a busy machine only ever sleeps longer).
    const auto before = std::chrono::steady_clock::now();
    SleepSeconds(0.0025f);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(2));
}
