#pragma once
// Synchronisation objects shared by the engine, loader and audio threads.
//
// TMutex and TSafeCriticalSection know when their owner thread ended while holding them
// ("abandoned"): that is how the end of a TThread becomes observable from any thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "foundation/ref_object.h"

namespace kv {

namespace detail {
class OwnerLock;

// Waits take milliseconds with -1 (any negative value) for no limit. Timeouts of more
// than about 35 years count as no limit too, so deadlines never overflow.
inline int64_t LimitTimeout(int64_t timeout_ms) { return timeout_ms > (int64_t(1) << 40) ? -1 : timeout_ms; }
}  // namespace detail

// Recursive for the owning thread.
class TCriticalSection : public TRefObject {
public:
    void Enter() { lock_.lock(); }
    bool TryEnter() { return lock_.try_lock(); }
    void Leave() { lock_.unlock(); }

private:
    std::recursive_mutex lock_;
};

// A critical section that survives its owner: when the owning thread ended while inside,
// the next Enter takes it over and sets the abandoned flag. Recursive for the owner.
class TSafeCriticalSection : public TRefObject {
public:
    TSafeCriticalSection();

    // Waits without limit.
    void Enter();
    void Leave();
    // Set once an Enter found the section abandoned; stays set.
    bool Abandoned() const { return abandoned_.load(std::memory_order_acquire); }

private:
    std::shared_ptr<detail::OwnerLock> lock_;
    std::atomic<bool> abandoned_{false};
};

// Manual-reset event, created not signalled.
class TEvent : public TRefObject {
public:
    void Set();
    void Reset();
    // Waits up to timeout_ms (-1: no limit); result: signalled.
    bool Wait(int64_t timeout_ms);
    bool IsSet();

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool signalled_ = false;
};

// A mutex that reports abandonment: once an Enter has found it abandoned by a thread that
// ended while holding it, it stays marked and every later Enter reports "not acquired,
// abandoned" at once. Recursive for the owner.
class TMutex : public TRefObject {
public:
    struct EnterResult {
        bool acquired = false;
        bool abandoned = false;
    };

    TMutex();

    // Waits up to timeout_ms (-1: no limit, 0: just try).
    EnterResult Enter(int64_t timeout_ms);
    void Leave();
    bool Abandoned() const { return abandoned_.load(std::memory_order_acquire); }

private:
    std::shared_ptr<detail::OwnerLock> lock_;
    std::atomic<bool> abandoned_{false};
};

class TInterlockedCounter : public TRefObject {
public:
    explicit TInterlockedCounter(int32_t initial = 0) : value_(initial) {}
    // Results are the new value.
    int32_t Increment() { return value_.fetch_add(1, std::memory_order_acq_rel) + 1; }
    int32_t Decrement() { return value_.fetch_sub(1, std::memory_order_acq_rel) - 1; }
    int32_t Value() const { return value_.load(std::memory_order_acquire); }

private:
    std::atomic<int32_t> value_;
};

// Enter on construction, Leave on destruction; for any object with Enter()/Leave().
template <class T>
class TEnterGuard {
public:
    explicit TEnterGuard(T& lock) : lock_(lock) { lock_.Enter(); }
    ~TEnterGuard() { lock_.Leave(); }
    TEnterGuard(const TEnterGuard&) = delete;
    TEnterGuard& operator=(const TEnterGuard&) = delete;

private:
    T& lock_;
};

}  // namespace kv
