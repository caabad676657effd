#pragma once
// TTimerChannel: a silent player that keeps the show clock on the monotonic clock. It
// stands in for the soundtrack player behind the same interface: position, barrier,
// running or halted, always ready. The stored value is the position while halted and
// (device clock - position) while running, as the soundtrack player keeps it.

#include <functional>
#include <mutex>

#include "engine/music_clock.h"

namespace kv {

class TTimerChannel : public TMusicClock {
public:
    // The device clock in ms; the default is the monotonic clock (foundation/clock.h).
    using DeviceClock = std::function<double()>;

    explicit TTimerChannel(DeviceClock clock = nullptr);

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
