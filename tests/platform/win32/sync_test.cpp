/*
 * Checks thread, event and clock calls of the Win32 layer: a thread is held on an event, released
 * and joined, and the clocks are read around a short sleep.
 */
#include "platform/win32/win32.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {
std::atomic<int> g_ran{0};
DWORD Body(void* p) {
    // The event handle must stay open until this thread has ended.
    HANDLE start = static_cast<HANDLE>(p);
    WaitForSingleObject(start, INFINITE);
    ++g_ran;
    return 42;
}
}  // namespace

TEST(Win32, ThreadWaitsForItsEventAndReportsItsExitCode) {
    HANDLE start = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, &Body, start, 0, &id);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(WaitForSingleObject(thread, 10), WAIT_TIMEOUT);
    DWORD code = 0;
    // 259 is STILL_ACTIVE, reported while a thread runs.
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 259u);
    SetEvent(start);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(g_ran.load(), 1);
    CloseHandle(thread);
    CloseHandle(start);
}

TEST(Win32, ClocksAreMonotonic) {
    LARGE_INTEGER f{}, a{}, b{};
    ASSERT_TRUE(QueryPerformanceFrequency(&f));
    EXPECT_GT(f.QuadPart, 0);
    QueryPerformanceCounter(&a);
    const DWORD ms = timeGetTime();
    Sleep(2);
    QueryPerformanceCounter(&b);
    // A thousandth of the frequency is one millisecond of ticks, half the sleep.
    EXPECT_GE(b.QuadPart - a.QuadPart, f.QuadPart / 1000);
    EXPECT_GE(timeGetTime() - ms, 1u);
}
