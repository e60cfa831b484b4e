// Critical sections, events, threads and Sleep over the C++ standard library.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/win32/win32.h"

// Builds waitable events and threads on one reference-counted base, and critical sections on
// recursive mutexes. A wait holds the object's mutex and sleeps on its condition variable until
// TryAcquire agrees; SetEvent and a finishing thread change the state under that mutex, then
// notify. CloseHandle drops one reference, and a thread started here holds one of its own while it
// runs, so the object goes with the last of them.
struct KernelObject {
    std::mutex mutex;
    std::condition_variable cv;
    std::atomic<int> refs{1};
    virtual ~KernelObject() = default;
    // True when a waiter may go on; called with the mutex held. Consumes the state of an
    // automatic event.
    virtual bool TryAcquire() = 0;
};

namespace {

struct EventObject final : KernelObject {
    bool manual = false;
    bool signalled = false;
    bool TryAcquire() override {
        if (!signalled) return false;
        // The state is a flag, not a count: two SetEvent calls before any wait let only one waiter
        // through.
        if (!manual) signalled = false;
        return true;
    }
};

struct ThreadObject final : KernelObject {
    bool finished = false;
    DWORD exitCode = 0;
    DWORD id = 0;
    int priority = THREAD_PRIORITY_NORMAL;
    // Nothing is consumed, so every wait on an ended thread succeeds.
    bool TryAcquire() override { return finished; }
};

// Starts at 1 because 0 in t_threadId marks a thread without a number yet.
std::atomic<DWORD> g_nextThreadId{1};
thread_local DWORD t_threadId = 0;
thread_local ThreadObject* t_thread = nullptr;

void Release(KernelObject* object) {
    // fetch_sub gives the value before the subtraction, so 1 means this was the last reference.
    if (object && object->refs.fetch_sub(1) == 1) delete object;
}

}  // namespace

void InitializeCriticalSection(CRITICAL_SECTION* cs) { cs->impl = new std::recursive_mutex; }

void DeleteCriticalSection(CRITICAL_SECTION* cs) {
    delete static_cast<std::recursive_mutex*>(cs->impl);
    cs->impl = nullptr;
}

// The owning thread may enter again and must leave as many times. The section must have been
// initialized, as impl is used unchecked.
void EnterCriticalSection(CRITICAL_SECTION* cs) { static_cast<std::recursive_mutex*>(cs->impl)->lock(); }

void LeaveCriticalSection(CRITICAL_SECTION* cs) { static_cast<std::recursive_mutex*>(cs->impl)->unlock(); }

HANDLE CreateEventW(void*, BOOL manualReset, BOOL initialState, const char16_t*) {
    auto* e = new EventObject;
    e->manual = manualReset != 0;
    e->signalled = initialState != 0;
    return e;
}

BOOL SetEvent(HANDLE event) {
    // The cast gives null for a null handle and for a thread, so both return FALSE.
    auto* e = dynamic_cast<EventObject*>(event);
    if (!e) return FALSE;
    {
        // Set under the mutex, or a waiter that has just found the flag clear but is not yet
        // asleep would miss the notification.
        std::lock_guard<std::mutex> lock(e->mutex);
        e->signalled = true;
    }
    if (e->manual)
        e->cv.notify_all();
    else
        e->cv.notify_one();
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    auto* e = dynamic_cast<EventObject*>(event);
    if (!e) return FALSE;
    std::lock_guard<std::mutex> lock(e->mutex);
    e->signalled = false;
    return TRUE;
}

HANDLE CreateThread(void*, size_t, LPTHREAD_START_ROUTINE start, void* parameter, DWORD, DWORD* threadId) {
    auto* t = new ThreadObject;
    t->id = g_nextThreadId.fetch_add(1);
    // Set before the thread starts, since it may finish and release its reference before this
    // function returns.
    t->refs = 2;  // the caller's handle and the running thread
    if (threadId) *threadId = t->id;
    std::thread([t, start, parameter] {
        t_threadId = t->id;
        t_thread = t;
        const DWORD code = start(parameter);
        {
            std::lock_guard<std::mutex> lock(t->mutex);
            t->exitCode = code;
            t->finished = true;
        }
        t->cv.notify_all();
        // Must come last: if the caller has closed its handle, this deletes t.
        Release(t);
    }).detach();
    return t;
}

DWORD GetCurrentThreadId() {
    if (t_threadId == 0) t_threadId = g_nextThreadId.fetch_add(1);
    return t_threadId;
}

HANDLE OpenCurrentThread() {
    if (!t_thread) {
        // A thread not started through CreateThread (the main thread): a record that never ends.
        auto* t = new ThreadObject;
        t->id = GetCurrentThreadId();
        t_thread = t;  // kept for the life of the thread
        // This reference belongs to the thread itself. The handle added below makes 2, so closing
        // it leaves t_thread valid for the next call.
        t->refs = 1;
    }
    t_thread->refs.fetch_add(1);
    return t_thread;
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
    auto* t = dynamic_cast<ThreadObject*>(thread);
    if (!t) return FALSE;
    t->priority = priority;
    return TRUE;
}

int GetThreadPriority(HANDLE thread) {
    auto* t = dynamic_cast<ThreadObject*>(thread);
    return t ? t->priority : THREAD_PRIORITY_NORMAL;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
    auto* t = dynamic_cast<ThreadObject*>(thread);
    if (!t || !exitCode) return FALSE;
    // Taken so that finished and exitCode are read as the pair the ending thread wrote.
    std::lock_guard<std::mutex> lock(t->mutex);
    *exitCode = t->finished ? t->exitCode : 259;  // STILL_ACTIVE
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds) {
    if (!object) return WAIT_FAILED;
    std::unique_lock<std::mutex> lock(object->mutex);
    // Handled apart because 0xFFFFFFFF as a duration would end after about 49.7 days.
    if (milliseconds == INFINITE) {
        object->cv.wait(lock, [object] { return object->TryAcquire(); });
        return WAIT_OBJECT_0;
    }
    // The condition is tested before sleeping, so 0 milliseconds polls the object once without
    // waiting.
    const bool ok =
        object->cv.wait_for(lock, std::chrono::milliseconds(milliseconds), [object] { return object->TryAcquire(); });
    return ok ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL CloseHandle(HANDLE object) {
    if (!object) return FALSE;
    // Closing the handle of a running thread does not stop it; the thread's own reference keeps
    // the record.
    Release(object);
    return TRUE;
}

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
