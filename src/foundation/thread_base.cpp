#include "foundation/thread_base.h"

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <system_error>

#include "foundation/assertion.h"
#include "foundation/error_display.h"
#include "foundation/exceptions.h"
#include "foundation/log.h"

namespace kv {

// What one run of the thread shares between the object and the thread itself. The thread
// keeps its own reference, so none of this goes away under a detached thread.
struct TThread::RunState {
    TRef<TMutex> ownership;
    TRef<TEvent> started;
    // Guards the hand-over of the object's destruction and the priority.
    std::mutex lock;
    bool body_done = false;
    bool destroy_pending = false;
    std::atomic<int> tid{0};
};

namespace {

int CurrentTid() { return static_cast<int>(syscall(SYS_gettid)); }

// Thread ids as the debugger output shows them: 4 hex digits when they fit, else 8.
std::string TidHex(int tid) {
    char buf[16];
    snprintf(buf, sizeof buf, tid <= 0xFFFF ? "%04X" : "%08X", static_cast<unsigned>(tid));
    return buf;
}

int NiceValue(TThreadPriority priority) {
    switch (priority) {
        case TThreadPriority::kIdle: return 19;
        case TThreadPriority::kLowest: return 10;
        case TThreadPriority::kLower: return 5;
        case TThreadPriority::kNormal: return 0;
        case TThreadPriority::kHigher: return -5;
        case TThreadPriority::kHighest: return -10;
        case TThreadPriority::kTimeCritical: return -20;
    }
    return 0;
}

// Linux keeps a nice value per thread; raising it needs privileges.
bool ApplyPriority(int tid, TThreadPriority priority) {
    return setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NiceValue(priority)) == 0;
}

void DefaultExceptionHandler(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (...) {
        ShowCurrentException();
    }
}

std::atomic<TThreadExceptionHandler> g_exception_handler{nullptr};

// Address of the failure relative to the module that holds it, as the error display
// shows it; the plain address when the loader does not know it.
std::string AddressHex(const void* address) {
    uintptr_t shown = reinterpret_cast<uintptr_t>(address);
    Dl_info info{};
    if (address && dladdr(address, &info) && info.dli_fbase) shown -= reinterpret_cast<uintptr_t>(info.dli_fbase);
    char buf[32];
    snprintf(buf, sizeof buf, "%08llX", static_cast<unsigned long long>(shown));
    return buf;
}

void ReportThreadException(std::exception_ptr error) {
    const void* address = nullptr;
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        address = e.Address();
    } catch (...) {
    }
    DebugOutput(TidHex(CurrentTid()) + " Thread Exception at: " + AddressHex(address));
    TThreadExceptionHandler handler = g_exception_handler.load(std::memory_order_acquire);
    (handler ? handler : DefaultExceptionHandler)(error);
}

int64_t RemainingMs(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? left.count() : 0;
}

}  // namespace

void SetThreadExceptionHandler(TThreadExceptionHandler handler) {
    g_exception_handler.store(handler, std::memory_order_release);
}

TThread::TThread() = default;

bool TThread::OnOwnThread() const { return run_ && run_->tid.load(std::memory_order_acquire) == CurrentTid(); }

int TThread::ThreadId() const { return run_ ? run_->tid.load(std::memory_order_acquire) : 0; }

bool TThread::Start() {
    if (IsRunning()) return false;
    ReleaseHandle();
    ownership_ = MakeRef<TMutex>();
    started_ = MakeRef<TEvent>();
    terminated_.store(false, std::memory_order_release);
    detached_ = false;
    auto run = std::make_shared<RunState>();
    run->ownership = ownership_;
    run->started = started_;
    run_ = run;
    // The new thread waits for this lock before its body runs, so the handle is stored
    // before anything in the body (such as freeing the object) can look at it.
    std::unique_lock<std::mutex> guard(run->lock);
    try {
        handle_ = std::thread(&TThread::Procedure, this, run);
    } catch (const std::system_error&) {
        guard.unlock();
        run_.reset();
        throw EThreadError();
    }
    return true;
}

bool TThread::IsRunning() {
    if (!run_) return false;
    if (OnOwnThread()) return true;
    // Until the thread owns its mutex, a free mutex says nothing about its end.
    if (!started_->IsSet()) return true;
    TMutex::EnterResult r = ownership_->Enter(0);
    if (r.acquired) {
        ownership_->Leave();
        return false;
    }
    return !r.abandoned;
}

bool TThread::WaitFor(int64_t timeout_ms) {
    if (!run_) return true;
    if (OnOwnThread()) return false;
    timeout_ms = detail::LimitTimeout(timeout_ms);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    if (!started_->Wait(timeout_ms)) return false;
    TMutex::EnterResult r = ownership_->Enter(timeout_ms < 0 ? -1 : RemainingMs(deadline));
    if (r.acquired) {
        ownership_->Leave();
        return true;
    }
    return r.abandoned;
}

void TThread::Kill() {
    if (!IsRunning()) return;
    // Forcing a thread off would leave locks held and memory half-written: let it run on.
    LogMessage("TThread.Kill: " + ClassName() + " (thread " + TidHex(ThreadId()) +
               ") does not end; it cannot be stopped safely and is left running detached");
    if (handle_.joinable()) handle_.detach();
    detached_ = true;
}

void TThread::Terminate() { terminated_.store(true, std::memory_order_release); }

bool TThread::SetPriority(TThreadPriority priority) {
    if (!run_) {
        priority_.store(priority, std::memory_order_release);
        return true;
    }
    std::lock_guard<std::mutex> guard(run_->lock);
    priority_.store(priority, std::memory_order_release);
    const int tid = run_->tid.load(std::memory_order_acquire);
    if (tid == 0 || run_->body_done) return true;  // applied when the thread starts
    return ApplyPriority(tid, priority);
}

void TThread::ReleaseHandle() {
    if (!handle_.joinable()) return;
    if (OnOwnThread())
        handle_.detach();
    else
        handle_.join();
}

void TThread::StopThread() {
    if (!run_ || detached_) return;
    if (!IsRunning()) {
        ReleaseHandle();
        return;
    }
    Terminate();
    if (OnOwnThread()) {
        // Stopped from its own body: the end comes when Execute returns.
        if (handle_.joinable()) handle_.detach();
        detached_ = true;
        return;
    }
    if (!WaitFor(3000)) Kill();
    ReleaseHandle();
}

void TThread::Dispose() {
    StopThread();
    ownership_.reset();
    started_.reset();
    TRefObject::Dispose();
}

TThread::~TThread() {
    // Dispose has joined or detached; a subclass that skipped it must not abort the process.
    if (handle_.joinable()) handle_.detach();
}

void TThread::Procedure(TThread* self, std::shared_ptr<RunState> run) {
    {
        std::lock_guard<std::mutex> guard(run->lock);
        run->tid.store(CurrentTid(), std::memory_order_release);
        TThreadPriority priority = self->Priority();
        if (priority != TThreadPriority::kNormal) ApplyPriority(run->tid, priority);
    }
    const bool owned = run->ownership->Enter(-1).acquired;
    run->started->Set();
    try {
        if (!owned) throw EMutexTakeOwnershipError();
        self->Execute();
    } catch (...) {
        try {
            ReportThreadException(std::current_exception());
        } catch (...) {
            // The report must not take the process down.
        }
    }
    bool destroy = false;
    {
        std::lock_guard<std::mutex> guard(run->lock);
        run->body_done = true;
        destroy = run->destroy_pending;
    }
    if (destroy) DestroyNow(self);
    // The thread ends still owning run->ownership: it becomes abandoned, and waiters see the end.
}

void TThread::DestroyNow(TThread* thread) {
    void* memory = dynamic_cast<void*>(thread);
    thread->~TThread();
    ::operator delete(memory);
}

void TThread::operator delete(TThread* thread, std::destroying_delete_t) {
    if (std::shared_ptr<RunState> run = thread->run_) {
        std::lock_guard<std::mutex> guard(run->lock);
        if (!run->body_done) {
            // A detached body still runs on this object: the ending thread destroys it.
            run->destroy_pending = true;
            return;
        }
    }
    DestroyNow(thread);
}

}  // namespace kv
