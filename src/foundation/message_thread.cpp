#include "foundation/message_thread.h"

#include <thread>

namespace kv {

TKvlThread::TKvlThread()
    : messages_(MakeRef<TThreadEventList>(
          [this](int32_t code, TRefObject* payload) { HandleMessage(code, payload); })) {}

bool TKvlThread::Start() {
    // Set before the body runs, so a Stop right after Start cannot miss it.
    const bool was_active = active_.exchange(true, std::memory_order_acq_rel);
    try {
        if (TThread::Start()) return true;
    } catch (...) {
        active_.store(was_active, std::memory_order_release);
        throw;
    }
    active_.store(was_active, std::memory_order_release);
    return false;
}

void TKvlThread::Stop() {
    Terminate();
    WaitFor(-1);
}

void TKvlThread::Terminate() {
    TThread::Terminate();
    messages_->Wake();
}

bool TKvlThread::WaitForWork(int64_t timeout_ms) {
    if (Terminated()) return true;
    return messages_->Wait(timeout_ms);
}

void TKvlThread::Execute() {
    messages_->SetOwnerThread(std::this_thread::get_id());
    try {
        OnThreadStart();
        while (!Terminated()) Step();
    } catch (...) {
        OnThreadStop();
        throw;
    }
    OnThreadStop();
}

void TKvlThread::HandleMessage(int32_t, TRefObject*) {}

void TKvlThread::OnThreadStop() {
    active_.store(false, std::memory_order_release);
}

void TKvlThread::Dispose() {
    Stop();
    // The handler points at this object: nothing may be dispatched to it any more.
    messages_->Close();
    TThread::Dispose();
}

}  // namespace kv
