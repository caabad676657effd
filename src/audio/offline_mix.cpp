#include "audio/offline_mix.h"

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
    const double now = Clock();
    if (halted_until_ >= 0 && now >= halted_until_) {
        halted_until_ = -1;
        player_->SetPlaying(true);
    }
    const double position = player_->GetPosition();
    if (halted_until_ < 0 && position >= to_) return false;
    for (THalt& h : halts_) {
        if (h.done || halted_until_ >= 0 || position < h.at) continue;
        h.done = true;
        halted_until_ = now + h.length;
        player_->SetPlaying(false);
    }
    // Two player cycles (5 ms each) per 10 ms block of the output.
    player_->Cycle();
    output_->PumpNow();
    device_->Pull(block, 220);
    frames_ += 220;
    player_->Cycle();
    device_->Pull(block + 440, 221);
    frames_ += 221;
    return true;
}

bool ShowHasSound(TRef<TKvlSource> source) {
    auto music = MakeRef<TKvlMusicSource>(std::move(source));
    bool any = music->Enabled() && music->MainPlayList().Count() > 0;
    for (int32_t i = 0; music->Enabled() && !any && i < music->SlideCount(); ++i)
        any = !music->SlideInfo(i).sound.empty();
    return any;
}

}  // namespace kv
