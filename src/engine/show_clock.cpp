#include "engine/show_clock.h"

#include <utility>

#include "foundation/log.h"

namespace kv {

TShowClock::TShowClock() {
    interpolator_.SetBypass(true);
}

void TShowClock::SetPlayer(TRef<TMusicClock> player) {
    player_ = std::move(player);
}

double TShowClock::GetTime() {
    if (!running_ || !player_) return offset_;
    const double position = player_->GetPosition();
    // The player stands at its barrier: the show has reached the barrier's time. The
    // offset taken at the start carries the moment between starting the player and
    // reading it, which would keep the time a hair short of the barrier for ever.
    const double barrier = player_->Barrier();
    if (position >= barrier) {
        interpolator_.Sample(barrier);
        return barrier;
    }
    return interpolator_.Sample(position - offset_);
}

void TShowClock::Halt(double show_time) {
    interpolator_.SetBypass(true);
    running_ = false;
    if (player_) player_->SetPlaying(false);
    offset_ = show_time;
}

void TShowClock::Run(double barrier_time) {
    if (running_ || !player_) return;
    if (player_->Barrier() != barrier_time) player_->SetBarrier(barrier_time);
    player_->SetPlaying(true);
    running_ = true;
    // Still bypassed: this is exactly position - show time, the offset from now on.
    offset_ = GetTime();
    interpolator_.SetBypass(false);
}

void TShowClock::Resync() {
    if (!running_) return;
    interpolator_.SetBypass(true);
    interpolator_.SetBypass(false);
}

bool TShowClock::IsMusicReady(double current_time, double barrier_time) {
    if (!player_) return false;
    if (!running_) {
        // A new position makes the player prepare it again; a new barrier alone leaves what
        // it has prepared as it is.
        if (player_->GetPosition() != current_time)
            player_->SetTime(barrier_time, current_time);
        else if (player_->Barrier() != barrier_time)
            player_->SetBarrier(barrier_time);
    }
    const bool ready = player_->IsReady();
    if (running_ && !ready) LogMessage("TKvlEngine.IsMusicReady: False");
    return ready;
}

}  // namespace kv
