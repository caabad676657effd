#pragma once
// TSdlAudioDevice: the sound card through SDL's audio subsystem (started on its own, without
// SDL video, so kvtool can play). One device per output, 44 100 Hz stereo signed 16-bit; SDL
// converts for the hardware. Its callback thread pulls the output's mixer.
//
// Frames heard: the frames the callback consumed minus SDL's buffer of them, advanced
// between two callbacks at the rate of the device (a callback hands over a whole buffer at
// once, so the plain count moves in steps); never past what was handed over and never back.
// Failing SDL calls are logged with SDL's own error text.

#include <atomic>
#include <cstdint>

#include "audio/audio_device.h"

namespace kv {

class TSdlAudioDevice : public TAudioDevice {
public:
    TSdlAudioDevice() = default;
    ~TSdlAudioDevice() override;

    // Whether SDL's audio subsystem starts and knows a device (it is stopped again).
    static bool Probe();

    std::string_view Name() const override { return "sdl"; }
    std::string DriverName() const override { return driver_; }
    bool Open(TAudioMixSource& source, std::string& error) override;
    void SetRunning(bool running) override;
    int64_t FramesHeard() const override;
    bool IsAudible() const override { return true; }
    void Close() override;

private:
    static void Callback(void* self, uint8_t* stream, int bytes);

    uint32_t device_ = 0;
    bool subsystem_ = false;
    std::string driver_;
    TAudioMixSource* source_ = nullptr;
    int32_t buffer_frames_ = 0;
    std::atomic<int64_t> consumed_{0};
    // Frames consumed before the last callback, and when it ran (monotonic us).
    std::atomic<int64_t> consumed_before_{0};
    std::atomic<int64_t> callback_us_{0};
    mutable std::atomic<int64_t> heard_{0};
};

}  // namespace kv
