#pragma once
// TNullAudioDevice: the back end with no sound card. It is never heard; while it runs, its
// clock advances on the monotonic clock (or the clock it was given), so a show without a
// sound device plays on time. Nothing pulls its mixer by itself: Pull takes frames from it
// on the caller's thread, as a device's callback would (offline mixing and tests).

#include <atomic>
#include <functional>
#include <mutex>

#include "audio/audio_device.h"

namespace kv {

class TNullAudioDevice : public TAudioDevice {
public:
    // The device clock in ms; the default is the monotonic clock.
    using DeviceClock = std::function<double()>;

    explicit TNullAudioDevice(DeviceClock clock = nullptr);

    std::string_view Name() const override { return "null"; }
    std::string DriverName() const override { return {}; }
    bool Open(TAudioMixSource& source, std::string& error) override;
    void SetRunning(bool running) override;
    int64_t FramesHeard() const override;
    bool IsAudible() const override { return false; }
    void Close() override;

    // Mixes frames into out (frames x 2 samples); silence when the device is not open.
    void Pull(int16_t* out, size_t frames);

private:
    DeviceClock clock_;
    mutable std::mutex lock_;
    TAudioMixSource* source_ = nullptr;
    bool running_ = false;
    // Running: the clock when it started, minus the time heard before.
    double base_ = 0;
    double heard_ms_ = 0;
};

}  // namespace kv
