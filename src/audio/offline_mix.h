#pragma once
// TOfflineMix: the soundtrack of a show as a listener hears it while the show plays from
// show time `from` to `to`, mixed without a sound card. The real soundtrack player, loader,
// mixer and output run on a virtual device whose clock is the sound pulled from it (the
// player cycles every 5 ms of it, the output is pulled in 10 ms blocks), so every run gives
// the same samples. Halts stop the show at a show time for a while, as a viewer's pause or
// a barrier would. Sample 0 is the moment the show starts running.
//
// One thread at a time (it may be made on one thread and pulled on another).

#include <cstdint>
#include <vector>

#include "audio/device_music_output.h"
#include "audio/kvl_music_player.h"
#include "audio/null_audio_device.h"
#include "model/kvl_source.h"

namespace kv {

class TOfflineMix {
public:
    struct THalt {
        double at = 0;      // show time, ms
        double length = 0;  // ms
        bool done = false;
    };
    // Frames of one block: 10 ms of the common format (44 100 Hz, 2 channels, 16 bits).
    static constexpr size_t kBlockFrames = 441;

    // Raises when the virtual device does not open.
    TOfflineMix(TRef<TKvlSource> source, double from, double to, std::vector<THalt> halts, float volume);
    ~TOfflineMix();
    TOfflineMix(const TOfflineMix&) = delete;
    TOfflineMix& operator=(const TOfflineMix&) = delete;

    // The next 10 ms (kBlockFrames frames, interleaved); false once the show passed `to`
    // (or a bound well beyond it), with block untouched.
    bool NextBlock(int16_t* block);
    // Frames mixed so far.
    int64_t Frames() const { return frames_; }

private:
    double Clock() const { return double(frames_) * 1000.0 / 44100.0; }
    // One player cycle, then `frames` frames into out, split where a halt starts or ends.
    void CycleAndPull(int16_t* out, size_t frames, bool pump);
    // Starts or ends the halts due at the current frame; true when one did.
    bool ApplyDueHalts();
    // Frames from now to the next start or end of a halt (at least 1), at most `most`.
    size_t FramesToNextHalt(size_t most);

    int64_t frames_ = 0;
    double to_ = 0;
    double limit_ms_ = 0;
    // The frame at which the current halt ends; -1 while the show runs.
    int64_t resume_at_ = -1;
    std::vector<THalt> halts_;
    TNullAudioDevice* device_ = nullptr;
    TRef<TMusicPlayerClass> output_;
    TRef<TKvlMusicPlayer> player_;
};

// Whether a show has anything to hear: music tracks, or a slide with a sound.
bool ShowHasSound(TRef<TKvlSource> source);

}  // namespace kv
