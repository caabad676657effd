#pragma once
// TAudioThread: the worker of the sound output (a pipeline's pump, the disposal thread,
// the clock's sampler). Its body runs once; it waits between its steps with WaitWake,
// which returns early when someone calls Wake or Terminate.
//
// Stopping (StopAudioThread) never waits more than 1000 ms: a thread that has not ended by
// then is logged and left running detached, so its body must hold (shared) everything it
// touches.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "foundation/thread_base.h"

namespace kv {

class TAudioThread : public TThread {
public:
    using TBody = std::function<void(TAudioThread& self)>;

    explicit TAudioThread(TBody body) : body_(std::move(body)) {}

    // Any thread: ends the present or next wait early.
    void Wake();
    // The thread itself: waits up to ms for a wake; true when woken (or terminated).
    bool WaitWake(int64_t ms);
    void Terminate() override;

protected:
    void Execute() override;

private:
    TBody body_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool woken_ = false;
};

// Starts a thread running body; null (after a log line) when the system has no thread.
TRef<TAudioThread> StartAudioThread(TAudioThread::TBody body, const std::string& what);
// Terminates the thread and waits up to 1000 ms for its end; a thread that does not end
// is logged under what and left. The reference is given back either way.
void StopAudioThread(TRef<TAudioThread>& thread, const std::string& what);

}  // namespace kv
