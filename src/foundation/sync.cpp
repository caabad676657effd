#include "foundation/sync.h"

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/assertion.h"

namespace kv {

namespace detail {

// A recursive lock that records its owner thread. When the owner ends while still holding
// it, the lock becomes free and abandoned; the next taker learns of it.
class OwnerLock : public std::enable_shared_from_this<OwnerLock> {
public:
    enum class Result { kAcquired, kAbandoned, kTimedOut };

    Result Lock(int64_t timeout_ms);
    // False when the calling thread does not own the lock.
    bool Unlock();
    // Runs on a thread that is ending: frees the lock if it still owns it.
    void OwnerEnded();

private:
    std::mutex m_;
    std::condition_variable free_;
    std::thread::id owner_;
    uint32_t depth_ = 0;
    bool abandoned_ = false;
};

}  // namespace detail

namespace {

constexpr const char* kSource = "VxLib\\Win32\\SysObj2";

// The owner locks the current thread holds. Destroyed when the thread ends (thread_local
// destructors run after the thread body returns), which is where abandonment happens.
struct HeldLocks {
    std::vector<std::shared_ptr<detail::OwnerLock>> locks;
    ~HeldLocks() {
        for (auto& l : locks) l->OwnerEnded();
    }
};
thread_local HeldLocks t_held;

}  // namespace

namespace detail {

OwnerLock::Result OwnerLock::Lock(int64_t timeout_ms) {
    timeout_ms = LimitTimeout(timeout_ms);
    const auto self = std::this_thread::get_id();
    std::unique_lock<std::mutex> guard(m_);
    if (owner_ == self) {
        ++depth_;
        return Result::kAcquired;
    }
    auto is_free = [this] { return owner_ == std::thread::id(); };
    if (!is_free()) {
        if (timeout_ms == 0) return Result::kTimedOut;
        if (timeout_ms < 0) {
            free_.wait(guard, is_free);
        } else if (!free_.wait_until(guard, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms),
                                     is_free)) {
            return Result::kTimedOut;
        }
    }
    owner_ = self;
    depth_ = 1;
    const bool was_abandoned = std::exchange(abandoned_, false);
    guard.unlock();
    t_held.locks.push_back(shared_from_this());
    return was_abandoned ? Result::kAbandoned : Result::kAcquired;
}

bool OwnerLock::Unlock() {
    {
        std::lock_guard<std::mutex> guard(m_);
        if (owner_ != std::this_thread::get_id()) return false;
        if (--depth_ > 0) return true;
        owner_ = std::thread::id();
    }
    free_.notify_all();
    // Last statement: dropping the thread's reference may destroy this lock.
    auto& held = t_held.locks;
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        if (it->get() == this) {
            held.erase(std::next(it).base());
            break;
        }
    }
    return true;
}

void OwnerLock::OwnerEnded() {
    {
        std::lock_guard<std::mutex> guard(m_);
        if (owner_ != std::this_thread::get_id()) return;
        owner_ = std::thread::id();
        depth_ = 0;
        abandoned_ = true;
    }
    free_.notify_all();
}

}  // namespace detail

TSafeCriticalSection::TSafeCriticalSection() : lock_(std::make_shared<detail::OwnerLock>()) {}

void TSafeCriticalSection::Enter() {
    switch (lock_->Lock(-1)) {
        case detail::OwnerLock::Result::kAcquired:
            return;
        case detail::OwnerLock::Result::kAbandoned:
            abandoned_.store(true, std::memory_order_release);
            return;
        case detail::OwnerLock::Result::kTimedOut:
            break;
    }
    AssertionFailed("Error: TSafeCriticalSection.Enter", kSource, __LINE__);
}

void TSafeCriticalSection::Leave() { lock_->Unlock(); }

void TEvent::Set() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        signalled_ = true;
    }
    changed_.notify_all();
}

void TEvent::Reset() {
    std::lock_guard<std::mutex> guard(lock_);
    signalled_ = false;
}

bool TEvent::IsSet() {
    std::lock_guard<std::mutex> guard(lock_);
    return signalled_;
}

bool TEvent::Wait(int64_t timeout_ms) {
    timeout_ms = detail::LimitTimeout(timeout_ms);
    std::unique_lock<std::mutex> guard(lock_);
    auto is_set = [this] { return signalled_; };
    if (timeout_ms < 0) {
        changed_.wait(guard, is_set);
        return true;
    }
    return changed_.wait_until(guard, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms),
                               is_set);
}

TMutex::TMutex() : lock_(std::make_shared<detail::OwnerLock>()) {}

TMutex::EnterResult TMutex::Enter(int64_t timeout_ms) {
    if (Abandoned()) return {false, true};
    switch (lock_->Lock(timeout_ms)) {
        case detail::OwnerLock::Result::kTimedOut:
            return {false, false};
        case detail::OwnerLock::Result::kAbandoned:
            abandoned_.store(true, std::memory_order_release);
            lock_->Unlock();
            return {false, true};
        case detail::OwnerLock::Result::kAcquired:
            break;
    }
    // Another waiter may have found it abandoned (and let go) while this one waited.
    if (Abandoned()) {
        lock_->Unlock();
        return {false, true};
    }
    return {true, false};
}

void TMutex::Leave() { lock_->Unlock(); }

}  // namespace kv
