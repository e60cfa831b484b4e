/*
 * Wraps Win32 locks, events and threads, and measures frame time. Starting a thread passes the
 * procedure through one global slot: the starter fills it under the start lock, and the new thread
 * empties it to let the starter go on. The starter and the new thread each own a separate record
 * with its own handle. The timer reads two clocks and uses the coarse one to check the fine one.
 */
#include "engine/core/thread.h"

#include <atomic>
#include <cmath>

vzCriticalSection::vzCriticalSection() : section_(new CRITICAL_SECTION) { InitializeCriticalSection(section_); }

vzCriticalSection::~vzCriticalSection() {
    if (section_) {
        DeleteCriticalSection(section_);
        delete section_;
    }
}

void vzCriticalSection::Enter() {
    if (section_) EnterCriticalSection(section_);
}

void vzCriticalSection::Leave() {
    if (section_) LeaveCriticalSection(section_);
}

// The global locks live for the whole process: objects destroyed at exit may still take them.
vzCriticalSection& EngineLock() {
    // Initialisation of a local static is thread-safe, so threads arriving together still share
    // one lock.
    static vzCriticalSection* lock = new vzCriticalSection;
    return *lock;
}

vzCriticalSection& WindowLock() {
    static vzCriticalSection* lock = new vzCriticalSection;
    return *lock;
}

vzCriticalSection& ThreadStartLock() {
    static vzCriticalSection* lock = new vzCriticalSection;
    return *lock;
}

// The Win32 parameter asks for manual reset, hence the inverted flag.
vzEvent::vzEvent(bool automatic) : handle_(CreateEventW(nullptr, automatic ? FALSE : TRUE, FALSE, nullptr)) {}

vzEvent::~vzEvent() { Close(); }

void vzEvent::Set() { SetEvent(handle_); }

void vzEvent::Reset() { ResetEvent(handle_); }

void vzEvent::Wait() { WaitForSingleObject(handle_, INFINITE); }

bool vzEvent::WaitFor(uint32_t milliseconds) { return WaitForSingleObject(handle_, milliseconds) == WAIT_OBJECT_0; }

// Clearing the handle lets the destructor run after an explicit Close without closing it twice.
void vzEvent::Close() {
    if (handle_) {
        CloseHandle(handle_);
        handle_ = nullptr;
    }
}

namespace {
// The one pending procedure, handed from the starter to its new thread under the start lock.
std::atomic<vzThread::Procedure> g_pendingProcedure{nullptr};
}  // namespace

vzThread* vzThread::Start(Procedure procedure, void* parameter, float priority) {
    auto* thread = new vzThread;
    vzLock lock(ThreadStartLock());
    // Filled before the thread exists, because the new thread reads the slot as its first step.
    g_pendingProcedure.store(procedure);
    thread->record.handle = CreateThread(nullptr, 0, &vzThread::StartRoutine, parameter, 0, &thread->record.threadId);
    while (g_pendingProcedure.load() != nullptr) Sleep(0);
    SetThreadPriority(thread->record.handle, ThreadPriorityFromScale(priority));
    return thread;
}

DWORD vzThread::StartRoutine(void* parameter) {
    const Procedure procedure = g_pendingProcedure.load();
    if (!procedure) return kThreadNoProcedure;
    // This releases the starter and, through it, the start lock, so the procedure must already be
    // copied.
    g_pendingProcedure.store(nullptr);
    // Freed below once the procedure returns, so the procedure must neither keep self nor call
    // Close on it.
    auto* self = new vzThread;
    self->record.handle = OpenCurrentThread();
    self->record.threadId = GetCurrentThreadId();
    const uint32_t result = procedure(self, parameter);
    CloseHandle(self->record.handle);
    delete self;
    return result;
}

void vzThread::Join() {
    if (record.handle) WaitForSingleObject(record.handle, INFINITE);
}

// Deletes the object, so call Join first if needed and do not use the pointer afterwards.
void vzThread::Close() {
    if (record.handle) CloseHandle(record.handle);
    delete this;
}

// Idle and time-critical need exactly 0 and 1; values between go by upper bounds, so 0.5 is
// normal.
int ThreadPriorityFromScale(float value) {
    if (value == 0.0f) return THREAD_PRIORITY_IDLE;
    if (value <= 0.33f) return THREAD_PRIORITY_BELOW_NORMAL;
    if (value <= 0.66f) return THREAD_PRIORITY_NORMAL;
    if (value <= 0.99f) return THREAD_PRIORITY_ABOVE_NORMAL;
    if (value == 1.0f) return THREAD_PRIORITY_TIME_CRITICAL;
    return THREAD_PRIORITY_NORMAL;
}

uint32_t SleepMilliseconds(float seconds) {
    const float ms = seconds * 1000.0f;
    return ms > 0.0f ? static_cast<uint32_t>(ms) : 0u;
}

void SleepSeconds(float seconds) { Sleep(SleepMilliseconds(seconds)); }

namespace {
uint32_t SystemMilliseconds() { return timeGetTime(); }
bool SystemCounter(int64_t* value) {
    LARGE_INTEGER li{};
    const bool ok = QueryPerformanceCounter(&li) != 0;
    *value = li.QuadPart;
    return ok;
}
bool SystemFrequency(int64_t* value) {
    LARGE_INTEGER li{};
    const bool ok = QueryPerformanceFrequency(&li) != 0;
    *value = ok ? li.QuadPart : 0;
    return ok;
}
}  // namespace

const vzClockSource& SystemClock() {
    static const vzClockSource clock{&SystemMilliseconds, &SystemCounter, &SystemFrequency};
    return clock;
}

vzTimer::vzTimer(const vzClockSource& clock) : clock_(clock), counter_(new Counter) {
    int64_t frequency = 0;
    // A frequency left at 0 marks the counter as unusable, and Elapsed then relies on milliseconds
    // alone.
    if (clock_.frequency(&frequency) && frequency > 0) counter_->frequency = static_cast<double>(frequency);
}

vzTimer::~vzTimer() { delete counter_; }

// Call before the first Elapsed, which otherwise measures from zero.
void vzTimer::Restart() {
    lastMilliseconds_ = clock_.milliseconds();
    if (counter_->frequency > 0.0) clock_.counter(&counter_->last);
}

double vzTimer::Elapsed() {
    const uint32_t now = clock_.milliseconds();
    // Unsigned subtraction survives the clock's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    const double coarse = static_cast<double>(now - lastMilliseconds_) * 0.001;
    lastMilliseconds_ = now;
    if (counter_->frequency <= 0.0) return coarse;
    int64_t counter = 0;
    clock_.counter(&counter);
    const double fine = static_cast<double>(counter - counter_->last) / counter_->frequency;
    counter_->last = counter;
    // The counter's last value is already updated, so one rejected reading does not spoil the
    // next.
    if (std::fabs(fine - coarse) > 0.05) return coarse;
    return fine;
}
