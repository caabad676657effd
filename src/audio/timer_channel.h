#pragma once
// TTimerChannel: the output's clock. The card's time (what the device has played and been
// heard, in ms) moves in steps of the device's buffer; the clock the show runs on must not.
// So the clock is a millisecond tick clock that is sampled every 10 ms against the card's
// time and slewed towards it by at most 1 ms per sample: it never jumps and never runs
// backwards.
//
// The clock is 0 until the card's time first moves; from then on it starts at the card's
// time. Stopping freezes it; starting again goes on from the frozen value (and is slewed
// towards the card from there).
//
// Threads: Clock and Sample may be called from any thread (one lock); Start with a thread
// samples on its own thread every 10 ms.

#include <functional>
#include <mutex>

#include "audio/audio_thread.h"

namespace kv {

class TTimerChannel {
public:
    // ms; the card's time is what has been heard.
    using TTimeSource = std::function<double()>;

    // ticks defaults to the monotonic clock.
    explicit TTimerChannel(TTimeSource card, TTimeSource ticks = nullptr);
    ~TTimerChannel();
    TTimerChannel(const TTimerChannel&) = delete;
    TTimerChannel& operator=(const TTimerChannel&) = delete;

    // Starts the clock; with_thread: a thread samples it every 10 ms.
    void Start(bool with_thread = true);
    void Stop();
    bool Running();

    double Clock();
    // One 10 ms sample.
    void Sample();

private:
    double ClockLocked(double now) const;

    const TTimeSource card_;
    const TTimeSource ticks_;
    std::mutex lock_;
    bool running_ = false;
    bool awaiting_first_ = true;
    bool anchored_ = false;
    double card_at_start_ = 0;
    double tick_base_ = 0;
    double offset_ = 0;  // card time - clock, fixed at the first movement
    double frozen_ = 0;
    double last_sample_ = 0;
    TRef<TAudioThread> thread_;
};

}  // namespace kv
