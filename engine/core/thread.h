// Locks, events, threads with a 0..1 priority scale, sleeping, and the frame timer.
#pragma once

#include <cstdint>

#include "platform/win32/win32.h"

// A re-entrant lock.
class vzCriticalSection {
public:
    vzCriticalSection();
    ~vzCriticalSection();
    vzCriticalSection(const vzCriticalSection&) = delete;
    vzCriticalSection& operator=(const vzCriticalSection&) = delete;

    void Enter();
    void Leave();

private:
    CRITICAL_SECTION* section_;
};

// Scoped Enter/Leave.
class vzLock {
public:
    explicit vzLock(vzCriticalSection& cs) : cs_(cs) { cs_.Enter(); }
    ~vzLock() { cs_.Leave(); }
    vzLock(const vzLock&) = delete;
    vzLock& operator=(const vzLock&) = delete;

private:
    vzCriticalSection& cs_;
};

// The process-wide locks. Created on first use (before any caller can need them) and kept
// until the process ends.
vzCriticalSection& EngineLock();
vzCriticalSection& WindowLock();
vzCriticalSection& ThreadStartLock();

class vzEvent {
public:
    // Manual-reset unless automatic; initially not set.
    explicit vzEvent(bool automatic);
    ~vzEvent();
    vzEvent(const vzEvent&) = delete;
    vzEvent& operator=(const vzEvent&) = delete;

    void Set();
    void Reset();
    void Wait();
    // Waits at most the given time; true when the event was set.
    bool WaitFor(uint32_t milliseconds);
    void Close();

private:
    HANDLE handle_;
};

struct vzThreadRecord {
    HANDLE handle = nullptr;
    DWORD threadId = 0;
};

class vzThread {
public:
    using Procedure = uint32_t (*)(vzThread* self, void* parameter);

    // Starts procedure(parameter) on a new thread with a priority from 0 to 1. The procedure
    // receives a record of its own thread.
    static vzThread* Start(Procedure procedure, void* parameter, float priority);

    // Closes the thread handle and deletes the record (the thread itself runs on).
    void Close();
    // Waits until the thread has ended.
    void Join();

    vzThreadRecord record;

private:
    vzThread() = default;
    static DWORD StartRoutine(void* parameter);
};

constexpr uint32_t kThreadNoProcedure = 0xDEAD;

int ThreadPriorityFromScale(float value);

// Sleeps seconds x 1000 milliseconds, truncated toward zero.
void SleepSeconds(float seconds);
// The whole milliseconds SleepSeconds sleeps for the seconds: truncated, 0 for none or less.
uint32_t SleepMilliseconds(float seconds);

// The two clocks the timer reads; tests replace them.
struct vzClockSource {
    uint32_t (*milliseconds)();
    bool (*counter)(int64_t* value);
    bool (*frequency)(int64_t* value);
};
const vzClockSource& SystemClock();

class vzTimer {
public:
    explicit vzTimer(const vzClockSource& clock = SystemClock());
    ~vzTimer();
    vzTimer(const vzTimer&) = delete;
    vzTimer& operator=(const vzTimer&) = delete;

    void Restart();
    // Seconds since the last reading: the performance counter, unless it disagrees with the
    // millisecond clock by more than 0.05 s.
    double Elapsed();

private:
    struct Counter {
        int64_t last = 0;
        double frequency = 0.0;
    };
    const vzClockSource& clock_;
    uint32_t lastMilliseconds_ = 0;
    Counter* counter_;
};
