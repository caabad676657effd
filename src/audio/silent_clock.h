#pragma once
// TSilentClock: the null back end of the music clock: a silent player that keeps the show
// clock on the monotonic clock. It stands in for the soundtrack player behind the same
// interface (position, barrier, running or halted, always ready) when a show has no music
// or there is no sound device. The stored value is the position while halted and
// (device clock - position) while running, as the soundtrack player keeps it. Any thread:
// every operation takes the clock's own lock.

#include <functional>
#include <mutex>

#include "audio/music_clock.h"

namespace kv {

class TSilentClock : public TMusicClock {
public:
    // The device clock in ms; the default is the monotonic clock (foundation/clock.h).
    using DeviceClock = std::function<double()>;

    explicit TSilentClock(DeviceClock clock = nullptr);

    void Start() override {}
    void SetPlaying(bool playing) override;
    void SetTime(double barrier, double position) override;
    double GetPosition() override;
    double Barrier() override;
    bool IsReady() override { return true; }
    float GetVolume() override;
    void SetVolume(float volume) override;

    bool Playing();

private:
    DeviceClock clock_;
    std::mutex lock_;
    bool running_ = false;
    double stored_ = 0;
    double barrier_ = kNoBarrier;
    float volume_ = 1.0f;
};

}  // namespace kv
