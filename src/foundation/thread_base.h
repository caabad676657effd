#pragma once
// TThread: the worker-thread base of the engine, loader and audio threads.
//
// The thread body (Execute) runs while the thread holds its ownership mutex and never
// gives it back: when the thread ends the mutex becomes abandoned, which is how any other
// thread sees the end (IsRunning, WaitFor).
//
// A thread cannot be killed safely on Linux. Kill therefore only logs the fact and lets
// the thread run on detached; the object then stays alive until its Execute returns and is
// destroyed by the ending thread itself, so a runaway thread never touches freed memory.

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <thread>

#include "foundation/ref_ptr.h"
#include "foundation/sync.h"

namespace kv {

enum class TThreadPriority { kIdle, kLowest, kLower, kNormal, kHigher, kHighest, kTimeCritical };

class TThread : public TRefObject {
public:
    TThread();

    // Starts the thread; false (and nothing changes) while it is still running.
    bool Start();
    // True from Start until the thread has ended.
    bool IsRunning();
    // Waits up to timeout_ms (-1: no limit) for the end; result: ended. A thread never
    // started counts as ended; a thread cannot wait for its own end (false at once).
    bool WaitFor(int64_t timeout_ms);
    // When running: logs that the thread cannot be stopped and detaches it.
    void Kill();

    // Sets the terminated flag; subclasses extend it to wake their body.
    virtual void Terminate();
    bool Terminated() const { return terminated_.load(std::memory_order_acquire); }

    TThreadPriority Priority() const { return priority_.load(std::memory_order_acquire); }
    // Applied at once when running, else at the next start. False when the system refuses
    // (raising priority needs privileges on Linux).
    bool SetPriority(TThreadPriority priority);

    // Kernel id of the running thread; 0 before the first start.
    int ThreadId() const;

    // Object destruction lands here: deferred while a detached body still runs.
    static void operator delete(TThread* thread, std::destroying_delete_t);

protected:
    ~TThread() override;
    // The thread body.
    virtual void Execute() = 0;
    // Stops the thread (StopThread) and releases its resources; chains to TRefObject.
    void Dispose() override;
    // Terminate, wait up to 3000 ms for the end, then Kill. Subclasses whose Execute uses
    // members they release in Dispose call this first. Harmless when already stopped.
    void StopThread();

private:
    struct RunState;
    static void Procedure(TThread* self, std::shared_ptr<RunState> run);
    static void DestroyNow(TThread* thread);
    bool OnOwnThread() const;
    void ReleaseHandle();

    TRef<TMutex> ownership_;
    std::thread handle_;
    std::atomic<bool> terminated_{false};
    TRef<TEvent> started_;
    std::shared_ptr<RunState> run_;
    std::atomic<TThreadPriority> priority_{TThreadPriority::kNormal};
    bool detached_ = false;  // Kill let the current run go
};

// An exception that escapes Execute is written to the debugger output as
// "<thread id> Thread Exception at: <address>" and then handed to this handler, on the
// ending thread. The default is the error display (ShowCurrentException: nothing for the
// silent EAbort); nullptr restores it.
using TThreadExceptionHandler = void (*)(std::exception_ptr error);
void SetThreadExceptionHandler(TThreadExceptionHandler handler);

}  // namespace kv
