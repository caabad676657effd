/*
 * Keeps at most one pending and one running open or position request. A new request merges into
 * the pending one, and the pause state the pending request carries survives the merge.
 */
#include "engine/request_slot.h"

#include <utility>

#include "foundation/log.h"

namespace kv {

void TRequestSlot::Receive(TOpenParams& request, bool paused) {
    // A pending request's pause wins over the engine's current state. For example, if a pause
    // arrives while an open waits and then a new open replaces it, the new open still starts
    // paused.
    const bool keep_pause = pending_ ? pending_->pause : paused;
    if (request.IsOpen()) {
        LogMessage("TKvlEngine: OpenShow Async");
        pending_ = request.Clone();
    } else {
        LogMessage("TKvlEngine: SetPosition Async");
        if (pending_) {
            pending_->request_id = request.request_id;
            pending_->start_time = request.start_time;
        } else {
            pending_ = request.Clone();
        }
    }
    pending_->pause = keep_pause;
    LogBool("TKvlEngine: Current Pause Status: ", paused);
    LogBool("TKvlEngine: Async Pause Status: ", keep_pause);
}

bool TRequestSlot::ReceivePause(bool pause) {
    // A pause goes to the pending request first, else to the running one.
    TOpenParams* target = pending_ ? pending_.get() : processing_.get();
    if (!target) return false;
    target->pause = pause;
    LogBool("TKvlEngine: SetPauseEvent Async: ", pause);
    return true;
}

TOpenParams* TRequestSlot::BeginProcessing() {
    processing_ = std::move(pending_);
    if (processing_) LogMessage("TKvlEngine: Begin ProcessAsyncOpen");
    return processing_.get();
}

bool TRequestSlot::EndProcessing() {
    const bool pause = processing_ ? processing_->pause : false;
    processing_.reset();
    return pause;
}

}  // namespace kv
