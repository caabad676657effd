/*
 * Worker threads that run one body and sleep between steps on a condition variable guarded by a
 * one-shot woken_ flag; Terminate sets the base terminated state and then wakes the sleeper.
 * StartAudioThread and StopAudioThread create and tear down such threads, logging instead of
 * throwing on failure.
 */
#include "audio/audio_thread.h"

#include <chrono>
#include <exception>

#include "foundation/log.h"

namespace kv {

void TAudioThread::Wake() {
    std::lock_guard<std::mutex> guard(lock_);
    woken_ = true;
    changed_.notify_all();
}

bool TAudioThread::WaitWake(int64_t ms) {
    std::unique_lock<std::mutex> guard(lock_);
    // The predicate absorbs spurious wakeups. woken_ is cleared however the wait ends, so a Wake
    // made before waiting ends exactly one later wait.
    const bool woken = changed_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return woken_ || Terminated(); });
    woken_ = false;
    return woken;
}

void TAudioThread::Terminate() {
    TThread::Terminate();
    Wake();
}

void TAudioThread::Execute() {
    body_(*this);
}

TRef<TAudioThread> StartAudioThread(TAudioThread::TBody body, const std::string& what) {
    auto thread = MakeRef<TAudioThread>(std::move(body));
    try {
        thread->Start();
    } catch (const std::exception& e) {
        LogMessage("+++++++++++++++++++ " + what + ": no thread: " + e.what());
        return nullptr;
    }
    return thread;
}

void StopAudioThread(TRef<TAudioThread>& thread, const std::string& what) {
    if (!thread) return;
    thread->Terminate();
    // When the wait times out, Kill is called on the thread; the caller's reference is cleared
    // either way.
    if (!thread->WaitFor(1000)) {
        LogMessage("+++++++++++++++++++ " + what + " does not end in 1000 ms; it is left running");
        thread->Kill();
    }
    thread = nullptr;
}

}  // namespace kv
