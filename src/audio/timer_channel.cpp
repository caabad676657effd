/*
 * Runs a slewed clock: Start records the card's time and samples once, Sample anchors the clock
 * when the card first moves and then nudges its tick base towards the card, and Clock reads it.
 * All state sits under lock_; the card is read outside it.
 */
#include "audio/timer_channel.h"

#include <algorithm>
#include <utility>

#include "foundation/clock.h"

namespace kv {

namespace {

double MonotonicMs() {
    return double(TickCountMicro()) / 1000.0;
}

}  // namespace

TTimerChannel::TTimerChannel(TTimeSource card, TTimeSource ticks)
    : card_(std::move(card)), ticks_(ticks ? std::move(ticks) : TTimeSource(&MonotonicMs)) {}

TTimerChannel::~TTimerChannel() {
    Stop();
}

void TTimerChannel::Start(bool with_thread) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (running_) return;
        running_ = true;
        awaiting_first_ = true;
        card_at_start_ = card_();
        tick_base_ = ticks_() - frozen_;
    }
    Sample();
    if (with_thread)
        thread_ = StartAudioThread(
            [this](TAudioThread& self) {
                while (!self.WaitWake(10)) Sample();
            },
            "TTimerChannel");
}

void TTimerChannel::Stop() {
    // The thread is stopped before lock_ is taken, as its Sample calls take lock_ too.
    StopAudioThread(thread_, "TTimerChannel");
    std::lock_guard<std::mutex> guard(lock_);
    if (!running_) return;
    frozen_ = ClockLocked(ticks_());
    running_ = false;
}

bool TTimerChannel::Running() {
    std::lock_guard<std::mutex> guard(lock_);
    return running_;
}

double TTimerChannel::ClockLocked(double now) const {
    if (!running_ || awaiting_first_) return frozen_;
    return now - tick_base_;
}

double TTimerChannel::Clock() {
    std::lock_guard<std::mutex> guard(lock_);
    return ClockLocked(ticks_());
}

void TTimerChannel::Sample() {
    const double card = card_();
    std::lock_guard<std::mutex> guard(lock_);
    if (!running_) return;
    const double now = ticks_();
    if (awaiting_first_) {
        // Waits for the card to move, except on the very first start when the card already reports
        // time.
        if (card == card_at_start_ && !(card > 0 && !anchored_)) return;
        awaiting_first_ = false;
        if (!anchored_) {
            // The first run starts at what the card has played.
            anchored_ = true;
            frozen_ = card;
        }
        tick_base_ = now - frozen_;
        // 0 on the first run; after a restart, the gap between the card and the frozen clock,
        // which the clock then keeps.
        offset_ = card - frozen_;
        last_sample_ = now;
        return;
    }
    // 1 ms per 10 ms sample at most; less when samples come closer (so it never runs back).
    const double slew = std::clamp((now - last_sample_) / 10.0, 0.0, 1.0);
    last_sample_ = now;
    const double target = card - offset_;
    const double clock = now - tick_base_;
    if (target > clock)
        tick_base_ -= std::min(slew, target - clock);
    else if (target < clock)
        tick_base_ += std::min(slew, clock - target);
}

}  // namespace kv
