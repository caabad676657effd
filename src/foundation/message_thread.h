#pragma once
// TKvlThread: a worker thread with a message queue, the base of the engine, the slide
// loader and the music threads. Its body calls Step until it is told to end; Step handles
// the queue (Messages().Process()) where the subclass wants it in the pass.
//
//   class TLoader : public TKvlThread {
//       void Step() override { Messages().Process(); Work(); SleepMs(10); }
//       void HandleMessage(int32_t code, TRefObject* payload) override { ... }
//   };

#include <atomic>
#include <cstdint>

#include "foundation/thread_base.h"
#include "foundation/thread_event_list.h"

namespace kv {

class TKvlThread : public TThread {
public:
    TKvlThread();

    // Starts the thread and sets the active flag; false when it was still running.
    virtual bool Start();
    // Terminate, then wait without limit for the body to end (at once from its own thread).
    virtual void Stop();
    // Sets the terminated flag and ends a wait of the body (WaitForWork).
    void Terminate() override;
    // Any thread: ends the body's current or next WaitForWork early.
    void Wake() { messages_->Wake(); }
    // True from Start until OnThreadStop.
    bool Active() const { return active_.load(std::memory_order_acquire); }

    // The queue other threads post and send to. Keep a reference while using it from
    // another thread (TRef::Share): it outlives the thread object when held.
    TThreadEventList& Messages() const { return *messages_; }
    TRef<TThreadEventList> SharedMessages() const { return messages_; }

protected:
    // Runs OnThreadStart, Step until terminated, then OnThreadStop (also when Step throws).
    void Execute() override;
    // Dispatch target of the queue; ignores everything by default.
    virtual void HandleMessage(int32_t code, TRefObject* payload);
    virtual void OnThreadStart() {}
    // Clears the active flag; overrides must call it.
    virtual void OnThreadStop();
    // One pass of the work loop.
    virtual void Step() = 0;
    // The body between passes: blocks until a message arrives, Wake or Terminate is
    // called, or timeout_ms passed (-1: no limit). Result: woken early.
    bool WaitForWork(int64_t timeout_ms);

    // Stops the thread and closes the queue (blocked senders are released).
    void Dispose() override;

private:
    TRef<TThreadEventList> messages_;
    std::atomic<bool> active_{false};
};

}  // namespace kv
