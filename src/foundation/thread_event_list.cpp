/*
 * Passes messages from any thread to the thread that drains them. Post queues an owned payload and
 * returns at once. Send queues a borrowed pointer with a completion on its own stack and blocks
 * until Process delivers it or Close drops it. Process takes items one at a time under lock_ and
 * runs the handler outside it, and Wait lets the draining thread sleep.
 */
#include "foundation/thread_event_list.h"

#include "foundation/sync.h"

#include <chrono>
#include <exception>
#include <utility>

namespace kv {

TThreadEventList::TThreadEventList(Handler handler) : handler_(std::move(handler)) {}

// Send calls this with lock_ held, which is the lock SetOwnerThread and Process write both fields
// under.
bool TThreadEventList::OnOwnThread() const {
    const std::thread::id me = std::this_thread::get_id();
    return me == owner_ || me == processing_;
}

void TThreadEventList::SetOwnerThread(std::thread::id owner) {
    std::lock_guard<std::mutex> guard(lock_);
    owner_ = owner;
}

bool TThreadEventList::Post(int32_t code, TRef<TRefObject> payload) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!closed_) {
            items_.push_back(TMessageItem{code, std::move(payload), nullptr, nullptr});
            arrived_.notify_all();
            return true;
        }
    }
    // Dropped: the payload goes with the reference that leaves this scope, outside the lock.
    return false;
}

bool TThreadEventList::Send(int32_t code, TRefObject* payload) {
    // A queue closed and released while this sender waits must outlive the wait.
    TRef<TThreadEventList> keep = TRef<TThreadEventList>::Share(this);
    TCompletion completion;
    std::unique_lock<std::mutex> guard(lock_);
    if (closed_) return false;
    // Queuing here would wait on the very thread that must drain the queue, so the handler runs at
    // once.
    if (OnOwnThread()) {
        guard.unlock();
        if (handler_) handler_(code, payload);
        return true;
    }
    items_.push_back(TMessageItem{code, nullptr, payload, &completion});
    arrived_.notify_all();
    completed_.wait(guard, [&] { return completion.done; });
    // True once Process delivered the message, whatever the handler did; false when Close dropped
    // it.
    return completion.handled;
}

void TThreadEventList::Complete(TMessageItem& item, bool handled) {
    if (item.completion) {
        std::lock_guard<std::mutex> guard(lock_);
        item.completion->done = true;
        item.completion->handled = handled;
        completed_.notify_all();
    }
    item.posted.reset();
}

void TThreadEventList::Process() {
    size_t budget;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Only the items present now are handled: with 3 queued and a handler that posts 2, this
        // call handles 3 and leaves 2 for the next call.
        budget = items_.size();
    }
    while (budget-- > 0) {
        TMessageItem item;
        std::thread::id outer;
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Another Process or a Close may have emptied the queue since the count was taken.
            if (closed_ || items_.empty()) return;
            item = std::move(items_.front());
            items_.pop_front();
            // The previous value is kept and restored, so a Process nested inside the handler
            // hands the processing thread back correctly.
            outer = std::exchange(processing_, std::this_thread::get_id());
        }
        auto finish = [&] {
            {
                std::lock_guard<std::mutex> guard(lock_);
                processing_ = outer;
            }
            Complete(item, true);
        };
        try {
            if (handler_) handler_(item.code, item.posted ? item.posted.get() : item.lent);
        } catch (...) {
            // A throwing handler still restores processing_ and releases a waiting sender before
            // the exception leaves; later items stay queued.
            finish();
            throw;
        }
        finish();
    }
}

bool TThreadEventList::Wait(int64_t timeout_ms) {
    std::unique_lock<std::mutex> guard(lock_);
    auto ready = [&] { return woken_ || closed_ || !items_.empty(); };
    bool woken;
    timeout_ms = detail::LimitTimeout(timeout_ms);
    if (timeout_ms < 0)
        woken = (arrived_.wait(guard, ready), true);
    else
        woken = arrived_.wait_for(guard, std::chrono::milliseconds(timeout_ms), ready);
    // A Wake is consumed by the Wait that sees it, so a Wake before Wait makes only the next Wait
    // return at once.
    woken_ = false;
    return woken;
}

void TThreadEventList::Wake() {
    std::lock_guard<std::mutex> guard(lock_);
    woken_ = true;
    arrived_.notify_all();
}

void TThreadEventList::Close() {
    std::deque<TMessageItem> dropped;
    {
        std::lock_guard<std::mutex> guard(lock_);
        closed_ = true;
        dropped.swap(items_);
        for (TMessageItem& item : dropped) {
            if (item.completion) {
                item.completion->done = true;
                item.completion->handled = false;
            }
        }
        completed_.notify_all();
        arrived_.notify_all();
    }
    // The posted payloads are freed here, outside the lock: their destructors may post.
}

bool TThreadEventList::Closed() const {
    std::lock_guard<std::mutex> guard(lock_);
    return closed_;
}

size_t TThreadEventList::Count() const {
    std::lock_guard<std::mutex> guard(lock_);
    return items_.size();
}

void TThreadEventList::Dispose() {
    Close();
    TRefObject::Dispose();
}

}  // namespace kv
