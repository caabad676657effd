#pragma once
// TThreadEventList: the message queue of a worker thread (TKvlThread).
//
// Other threads Post (fire and forget) or Send (wait until handled) messages; the owning
// thread calls Process once per pass, which hands them to the dispatch target in arrival
// order. Ownership of the payload:
//   Post  the queue takes over the caller's reference and frees it after dispatch, or at
//         once when the queue is closed (the message is then dropped);
//   Send  the sender keeps its reference; the queue only lends the payload to the handler,
//         which takes a reference of its own (TRef::Share) if it keeps it.
// Close releases every blocked sender (their Send reports false), frees the payloads of
// posted messages not yet handled, and from then on drops whatever arrives.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "foundation/ref_ptr.h"

namespace kv {

class TThreadEventList : public TRefObject {
public:
    // The dispatch target, called on the thread that runs Process. payload may be null.
    using Handler = std::function<void(int32_t code, TRefObject* payload)>;

    explicit TThreadEventList(Handler handler);

    // Appends the message and returns at once. Result: queued (false once closed, and the
    // payload has then been freed).
    bool Post(int32_t code, TRef<TRefObject> payload = nullptr);
    // Appends the message and blocks until it has been handled. Result: handled (false when
    // the queue was closed before or while waiting). A send from the thread that owns the
    // queue, or from inside one of its handlers, is handled at once: waiting for itself
    // would never end.
    bool Send(int32_t code, TRefObject* payload = nullptr);

    // Handles every message queued when the call began (later arrivals wait for the next
    // call, so a handler that posts cannot keep it busy). An exception from the handler
    // still completes its message (the sender is released, a posted payload freed) and
    // then propagates; the messages behind it stay queued.
    void Process();

    // The owning thread, between passes: blocks until a message is queued, Wake is called,
    // the queue is closed or timeout_ms passed (-1: no limit). Returns at once when a
    // message waits already. Result: woken before the time ran out.
    bool Wait(int64_t timeout_ms);
    // Any thread: ends the current (or the next) Wait of the owning thread without a message.
    void Wake();

    // Releases waiting senders and drops everything queued; idempotent.
    void Close();
    bool Closed() const;
    // Messages waiting to be handled.
    size_t Count() const;

    // The thread that processes this queue (set by the worker thread when it starts).
    void SetOwnerThread(std::thread::id owner);

protected:
    void Dispose() override;

private:
    // What a sender waits on; lives on the sender's stack.
    struct TCompletion {
        bool done = false;
        bool handled = false;
    };
    struct TMessageItem {
        int32_t code = 0;
        TRef<TRefObject> posted;            // owned payload of a posted message
        TRefObject* lent = nullptr;         // borrowed payload of a sent message
        TCompletion* completion = nullptr;  // set for sent messages
    };

    bool OnOwnThread() const;
    void Complete(TMessageItem& item, bool handled);

    Handler handler_;
    mutable std::mutex lock_;
    std::condition_variable completed_;
    std::condition_variable arrived_;
    bool woken_ = false;
    std::deque<TMessageItem> items_;
    bool closed_ = false;
    std::thread::id owner_;
    std::thread::id processing_;  // the thread inside Process, if any
};

}  // namespace kv
