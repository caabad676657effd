#pragma once
// TRequestSlot: the open and position requests (102) and pause requests (103) the engine
// has received but not yet carried out. Requests arriving before the engine's next pass
// merge: a later open replaces a pending one, a position request moves a pending open to
// its time and id, and a pause request is kept for after the request it follows.
// Engine thread only.

#include "engine/event_data.h"
#include "foundation/ref_ptr.h"

namespace kv {

class TRequestSlot {
public:
    // Request 102. paused: the engine's pause state now. The request's own accessor and
    // project move into the slot.
    void Receive(TOpenParams& request, bool paused);
    // Request 103. True when it was kept for a pending (or running) request; false: the
    // caller applies it at once.
    bool ReceivePause(bool pause);

    bool HasPending() const { return bool(pending_); }
    const TOpenParams* Pending() const { return pending_.get(); }
    // Takes the pending request for processing (null when none).
    TOpenParams* BeginProcessing();
    // Ends the processing; result: the pause state to apply now.
    bool EndProcessing();

private:
    TRef<TOpenParams> pending_;
    TRef<TOpenParams> processing_;
};

}  // namespace kv
