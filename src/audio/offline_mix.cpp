#include "audio/offline_mix.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "audio/audio_decoder.h"
#include "foundation/exceptions.h"

namespace kv {

TOfflineMix::TOfflineMix(TRef<TKvlSource> source, double from, double to, std::vector<THalt> halts,
                         float volume)
    : to_(to), halts_(std::move(halts)) {
    auto device = std::make_unique<TNullAudioDevice>([this] { return Clock(); });
    device_ = device.get();
    output_ = MakeRef<TMusicPlayerClass>(std::move(device), TAudioDecoderRegistry::Default(), false);
    std::string error;
    if (!output_->Open(error)) throw Exception("The virtual sound device does not open: " + error);
    // Nothing is buffered beyond what was pulled: a stop is heard from the next frame.
    output_->SetStopLead(0);
    output_->SetVolume(volume);
    player_ = MakeRef<TKvlMusicPlayer>(
        source, TKvlMusicPlayer::TSettings{output_, [this] { return Clock(); }, false});
    player_->Start();
    player_->SetTime(TMusicClock::kNoBarrier, from);
    // Everything near the start is opened before the show runs, as the engine waits for.
    for (int i = 0; i < 1000 && !player_->IsReady(); ++i) player_->Cycle();
    double halts_total = 0;
    for (const THalt& h : halts_) halts_total += h.length;
    limit_ms_ = (to - from) + halts_total + 10000;
    player_->SetPlaying(true);
}

TOfflineMix::~TOfflineMix() {
    if (player_) player_->Stop();
}

bool TOfflineMix::NextBlock(int16_t* block) {
    if (Clock() >= limit_ms_) return false;
    if (resume_at_ < 0 && player_->GetPosition() >= to_) return false;
    // Two player cycles (5 ms each) per 10 ms block of the output.
    CycleAndPull(block, 220, true);
    CycleAndPull(block + 440, 221, false);
    return true;
}

void TOfflineMix::CycleAndPull(int16_t* out, size_t frames, bool pump) {
    ApplyDueHalts();
    player_->Cycle();
    if (pump) output_->PumpNow();
    while (frames > 0) {
        const size_t run = FramesToNextHalt(frames);
        device_->Pull(out, run);
        frames_ += int64_t(run);
        out += run * 2;
        frames -= run;
        // A halt between two cycles: the player takes it at once, its channels stop (or
        // start again) from the next frame.
        if (frames > 0 && ApplyDueHalts()) {
            player_->Cycle();
            output_->PumpNow();
        }
    }
}

bool TOfflineMix::ApplyDueHalts() {
    bool changed = false;
    if (resume_at_ >= 0 && frames_ >= resume_at_) {
        resume_at_ = -1;
        player_->SetPlaying(true);
        changed = true;
    }
    if (resume_at_ >= 0) return changed;
    // Show time is whole frames of sound: a halt is due on the first frame at or past it.
    const double position = player_->GetPosition() + 1e-6;
    for (THalt& h : halts_) {
        if (h.done || position < h.at) continue;
        h.done = true;
        resume_at_ = frames_ + std::max<int64_t>(0, std::llround(h.length * 44.1));
        player_->SetPlaying(false);
        return true;
    }
    return changed;
}

size_t TOfflineMix::FramesToNextHalt(size_t most) {
    int64_t next = int64_t(most);
    if (resume_at_ >= 0) {
        next = std::min(next, resume_at_ - frames_);
    } else if (player_->Running()) {
        // Show time runs with the sound while the player runs.
        const double position = player_->GetPosition();
        for (const THalt& h : halts_)
            if (!h.done) next = std::min(next, int64_t(std::ceil((h.at - position) * 44.1 - 1e-6)));
    }
    return size_t(std::clamp<int64_t>(next, 1, int64_t(most)));
}

bool ShowHasSound(TRef<TKvlSource> source) {
    auto music = MakeRef<TKvlMusicSource>(std::move(source));
    bool any = music->Enabled() && music->MainPlayList().Count() > 0;
    for (int32_t i = 0; music->Enabled() && !any && i < music->SlideCount(); ++i)
        any = !music->SlideInfo(i).sound.empty();
    return any;
}

}  // namespace kv
