#pragma once
// TChannelMusic: a channel handle of the music output. It keeps the source's media
// information, its own and the master volume, and its pipelines (the newest last): Play
// starts the newest or a new one where the handle stood, Stop fades the newest out and
// keeps its position, Seek while playing cross-fades an old and a new pipeline over
// 10 ms. Pipelines that stop are retired by the disposal thread after their tail.
//
// Freeing a handle fades out what plays (10 ms), frees what never started, and waits for
// the disposal thread to retire the rest, checking every 10 ms; after 300 checks it logs
// and leaves them to it. Offline (an output without pump threads) it frees them at once. When the output goes away first the handle is detached: its
// pipelines are freed at once and every later operation does nothing.
//
// Threads: every operation takes the handle's lock (see output_core.h for the order).

#include <memory>
#include <string>

#include "audio/audio_format.h"
#include "audio/music_channel.h"
#include "audio/music_output.h"

namespace kv {

class TOutputCore;

class TChannelMusic : public TChannel {
public:
    TChannelMusic(std::shared_ptr<TOutputCore> core, TMusicPlayer* owner, std::string name, const TMediaInfo& info);

    // Makes the first pipeline; false when the source cannot be decoded.
    bool OpenFirst();
    // The output is going away: pipelines are freed now, operations do nothing from now on.
    void Detach();

    TMusicPlayer* GetOwner() override;
    std::string GetName() override { return name_; }
    float GetChannelVolume() override;
    void SetChannelVolume(float volume) override;
    float GetMasterVolume() override;
    void SetMasterVolume(float volume) override;
    double Length() override { return info_.duration; }
    double GetPosition() override;
    void Seek(double ms) override;
    bool Play(double fade_ms) override;
    bool Stop(double fade_ms) override;
    bool IsPlaying() override;

    const TMediaInfo& Info() const { return info_; }
    // One pump step of every pipeline on the calling thread (an output without pump threads).
    void PumpNow();
    // Pipelines the handle holds (the disposal thread has not retired yet).
    size_t PipelineCount();

protected:
    void Dispose() override;

private:
    // Under the lock.
    std::shared_ptr<TMusicChannel> Newest();
    std::shared_ptr<TMusicChannel> Build();
    void ApplyVolume();

    const std::shared_ptr<TOutputCore> core_;
    const std::string name_;
    const TMediaInfo info_;
    const std::shared_ptr<TChannelState> state_;
    TMusicPlayer* owner_;
    bool detached_ = false;
    float own_volume_ = 1.0f;
    float master_volume_ = 1.0f;
};

}  // namespace kv
