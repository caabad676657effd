/*
 * Keeps a position that is either stored or derived from the device clock, capped by the barrier,
 * with every access under one lock.
 */
#include "audio/silent_clock.h"

#include <algorithm>
#include <utility>

#include "foundation/clock.h"

namespace kv {

TSilentClock::TSilentClock(DeviceClock clock) : clock_(std::move(clock)) {
    if (!clock_) clock_ = [] { return double(TickCountMicro()) / 1000.0; };
}

void TSilentClock::SetPlaying(bool playing) {
    std::lock_guard<std::mutex> guard(lock_);
    if (playing == running_) return;
    // Position <-> (clock - position): the same subtraction turns either into the other.
    stored_ = clock_() - stored_;
    running_ = playing;
}

void TSilentClock::SetTime(double barrier, double position) {
    std::lock_guard<std::mutex> guard(lock_);
    // A negative argument leaves that value as it is; a new position also halts the clock.
    if (barrier >= 0) barrier_ = barrier;
    if (position >= 0) {
        running_ = false;
        stored_ = position;
    }
}

double TSilentClock::GetPosition() {
    std::lock_guard<std::mutex> guard(lock_);
    const double position = running_ ? clock_() - stored_ : stored_;
    return std::min(position, barrier_);
}

double TSilentClock::Barrier() {
    std::lock_guard<std::mutex> guard(lock_);
    return barrier_;
}

bool TSilentClock::Playing() {
    std::lock_guard<std::mutex> guard(lock_);
    return running_;
}

float TSilentClock::GetVolume() {
    std::lock_guard<std::mutex> guard(lock_);
    return volume_;
}

void TSilentClock::SetVolume(float volume) {
    std::lock_guard<std::mutex> guard(lock_);
    volume_ = volume;
}

}  // namespace kv
