#pragma once
// TDeviceMusicOutput: the music output over one back end's device. It owns the device,
// runs it from Open on (a device with nothing to play plays silence, so the clock always
// runs) and mixes its channels into it. The channel pipelines and the mixer are the audio
// output's work to come: until then CreateChannel makes none and the device plays silence.

#include <memory>
#include <mutex>

#include "audio/audio_device.h"
#include "audio/music_output.h"

namespace kv {

class TDeviceMusicOutput : public TMusicPlayer, private TAudioMixSource {
public:
    // The device must not be open yet.
    explicit TDeviceMusicOutput(std::unique_ptr<TAudioDevice> device);
    ~TDeviceMusicOutput() override;

    // Opens and starts the device; false with the reason in error.
    bool Open(std::string& error);

    std::string_view BackendName() const override { return device_->Name(); }
    bool IsAvailable() override { return device_->IsAudible(); }
    float GetVolume() override;
    void SetVolume(float volume) override;
    void SetStreamOpener(TStreamOpener opener) override;
    void SetStreamCloser(TStreamCloser closer) override;
    double Clock() override;
    TRef<TChannel> CreateChannel(const std::string& name, double position_ms) override;

    TAudioDevice& Device() { return *device_; }

private:
    void Mix(int16_t* out, size_t frames) override;

    std::unique_ptr<TAudioDevice> device_;
    std::mutex lock_;
    float volume_ = 1.0f;
    TStreamOpener opener_;
    TStreamCloser closer_;
    bool open_ = false;
};

}  // namespace kv
