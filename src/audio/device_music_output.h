#pragma once
// TMusicPlayerClass: the music output over one back end's device. It owns the device, runs
// it from Open on (with nothing to play it plays silence, so the clock always runs) and
// mixes its channels into it: each channel handle (audio/channel_music.h) feeds its
// pipelines' rings to the output's mixer. Its clock is the timer channel over what the
// device has been heard playing (audio/timer_channel.h).
//
// Freeing the output closes the device, detaches every handle still held elsewhere (their
// pipelines are freed at once), ends the disposal thread and stops the clock.

#include <memory>
#include <mutex>

#include "audio/audio_decoder.h"
#include "audio/audio_device.h"
#include "audio/music_output.h"

namespace kv {

class TAudioMixer;
class TOutputCore;
class TTimerChannel;

class TMusicPlayerClass : public TMusicPlayer {
public:
    // The device must not be open yet. Without pump threads the pipelines are filled only
    // by PumpNow (offline mixing and tests).
    explicit TMusicPlayerClass(std::unique_ptr<TAudioDevice> device,
                               const TAudioDecoderRegistry& registry = TAudioDecoderRegistry::Default(),
                               bool pump_threads = true);
    ~TMusicPlayerClass() override;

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
    TAudioMixer& Mixer();
    // One pump step of every pipeline, on the calling thread.
    void PumpNow();
    // Where a stop's fade begins, in frames after the mixer's read point. The default,
    // 1/40 s, leaves alone what a device may be taking while the stop is made; a mix that
    // is pulled on the thread that stops its channels (offline mixing) sets 0, so that a
    // stop is heard from the very next frame pulled. Affects later stops.
    void SetStopLead(int64_t frames);
    size_t OpenChannelCount();

protected:
    void Dispose() override;

private:
    std::unique_ptr<TAudioDevice> device_;
    std::shared_ptr<TOutputCore> core_;
    std::mutex lock_;
    float volume_ = 1.0f;
    bool open_ = false;
    std::unique_ptr<TTimerChannel> timer_;
};

// The name the output had before it mixed channels.
using TDeviceMusicOutput = TMusicPlayerClass;

}  // namespace kv
