// timeGetTime and the performance counter over CLOCK_MONOTONIC.
#include <time.h>

#include "platform/win32/win32.h"

namespace {

// Reads one monotonic clock in nanoseconds and offers it as milliseconds cut to a DWORD and as a
// counter whose fixed frequency, 1000000000, matches that unit, so counter divided by frequency
// gives seconds.
int64_t MonotonicNanoseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

}  // namespace

DWORD timeGetTime() { return static_cast<DWORD>(static_cast<uint64_t>(MonotonicNanoseconds() / 1000000)); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter) {
    counter->QuadPart = MonotonicNanoseconds();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    frequency->QuadPart = 1000000000LL;
    return TRUE;
}
