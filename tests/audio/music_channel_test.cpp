// Channel handles and their pipelines, pulled directly from the mixer of an output over
// the null device: fades, stop and resume, the seek cross-fade, volumes, padding, the
// disposal rule and the freeing order.
#include "audio/music_channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "audio/channel_music.h"
#include "audio/device_music_output.h"
#include "audio/null_audio_device.h"
#include "audio/output_core.h"
#include "audio/sdl_audio_device.h"
#include "support/scoped_env.h"
#include "synthetic_sound.h"

namespace kv {
namespace {

using kvtest::RampLeft;
using kvtest::RampRight;

constexpr int64_t kFade = 441;   // 10 ms
constexpr int64_t kLead = 1102;  // 1/40 s

class Output {
public:
    explicit Output(bool pump_threads = false) {
        auto device = std::make_unique<TNullAudioDevice>([] { return 0.0; });
        device_ = device.get();
        output = MakeRef<TMusicPlayerClass>(std::move(device), sounds.registry, pump_threads);
        std::string error;
        EXPECT_TRUE(output->Open(error));
        output->SetStreamOpener(sounds.Opener());
        output->SetStreamCloser(sounds.Closer());
    }

    // What the device plays next; the pipelines are pumped before every 4410 frames.
    std::vector<int16_t> Pull(int64_t frames, bool pump = true) {
        std::vector<int16_t> out(size_t(frames) * 2);
        for (int64_t at = 0; at < frames; at += 4410) {
            if (pump) output->PumpNow();
            device_->Pull(out.data() + at * 2, size_t(std::min<int64_t>(4410, frames - at)));
        }
        return out;
    }

    kvtest::SyntheticSounds sounds;
    TRef<TMusicPlayerClass> output;

private:
    TNullAudioDevice* device_;
};

int16_t Left(const std::vector<int16_t>& out, int64_t frame) { return out[size_t(frame) * 2]; }
int16_t Right(const std::vector<int16_t>& out, int64_t frame) { return out[size_t(frame) * 2 + 1]; }

bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
    for (int i = 0; i < ms / 5; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

TEST(ChannelMusic, PlayFadesInStopFadesOutAfterTheLeadAndPlayResumesWhereItStopped) {
    Output o;
    TRef<TChannel> ch = o.output->CreateChannel("ramp:5000", -1);
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(ch->Length(), 5000);
    EXPECT_EQ(ch->GetOwner(), o.output.get());
    EXPECT_FALSE(ch->Stop(10));  // not playing
    ASSERT_TRUE(ch->Play(10));
    EXPECT_FALSE(ch->Play(10));  // playing already
    EXPECT_TRUE(ch->IsPlaying());

    std::vector<int16_t> out = o.Pull(2000);
    for (int64_t k : {0, 1, 100, 220, 440}) {
        EXPECT_NEAR(Left(out, k), double(k) / kFade * RampLeft(k), 1.0) << k;
        EXPECT_NEAR(Right(out, k), double(k) / kFade * RampRight(k), 1.0) << k;
    }
    for (int64_t k : {442, 1000, 1999}) EXPECT_EQ(Left(out, k), RampLeft(k)) << k;

    ASSERT_TRUE(ch->Stop(10));
    EXPECT_FALSE(ch->IsPlaying());
    EXPECT_NEAR(ch->GetPosition(), 2000 / 44.1, 1e-9);
    out = o.Pull(3000);
    // Heard unchanged for 1/40 s after the read point, then 10 ms of fade, then silence.
    for (int64_t k : {int64_t(0), int64_t(500), kLead - 1}) EXPECT_EQ(Left(out, k), RampLeft(2000 + k)) << k;
    for (int64_t k : {0, 100, 300, 440}) {
        EXPECT_NEAR(Left(out, kLead + k), (1.0 - double(k) / kFade) * RampLeft(2000 + kLead + k), 2.0) << k;
    }
    for (int64_t k = kLead + kFade + 1; k < 3000; ++k) ASSERT_EQ(Left(out, k), 0) << k;

    // Once the tail has played the pipeline is retired; the handle stays where it stopped
    // and resumes there (2000 frames), fading in again.
    ASSERT_TRUE(WaitFor([&] { return static_cast<TChannelMusic&>(*ch).PipelineCount() == 0; }));
    EXPECT_NEAR(ch->GetPosition(), 2000 / 44.1, 1e-9);
    ASSERT_TRUE(ch->Play(10));
    out = o.Pull(1000);
    EXPECT_NEAR(Left(out, 200), 200.0 / kFade * RampLeft(2200), 1.0);
    EXPECT_EQ(Left(out, 600), RampLeft(2600));
}

TEST(ChannelMusic, SeekWhilePlayingCrossFadesTheOldAndTheNewPipelineFromOneFrame) {
    Output o;
    TRef<TChannel> ch = o.output->CreateChannel("ramp:5000", -1);
    ASSERT_NE(ch, nullptr);
    ch->Play(10);
    o.Pull(3000);
    ch->Seek(1000);  // frame 44100
    EXPECT_TRUE(ch->IsPlaying());
    EXPECT_NEAR(ch->GetPosition(), 1000, 1e-9);
    std::vector<int16_t> out = o.Pull(4000);
    for (int64_t k : {int64_t(0), kLead - 1}) EXPECT_EQ(Left(out, k), RampLeft(3000 + k)) << k;
    for (int64_t k : {0, 110, 220, 330, 440}) {
        const double g = double(k) / kFade;
        const double want = (1 - g) * RampLeft(3000 + kLead + k) + g * RampLeft(44100 + k);
        EXPECT_NEAR(Left(out, kLead + k), want, 2.0) << k;
    }
    for (int64_t k : {kFade + 1, int64_t(2000)}) EXPECT_EQ(Left(out, kLead + k), RampLeft(44100 + k)) << k;
    EXPECT_NEAR(ch->GetPosition(), 1000 + (4000 - kLead) / 44.1, 1e-6);

    // Sought before playing: it starts there; stopped: it resumes there.
    TRef<TChannel> other = o.output->CreateChannel("ramp:5000", 2000);
    ASSERT_NE(other, nullptr);
    EXPECT_NEAR(other->GetPosition(), 2000, 1e-9);
    ch->Stop(10);
    o.Pull(3000);
    ch->Seek(500);
    EXPECT_NEAR(ch->GetPosition(), 500, 1e-9);
    ch->Play(10);
    other->Play(10);
    out = o.Pull(1000);
    EXPECT_EQ(Left(out, 900), RampLeft(22050 + 900) + RampLeft(88200 + 900));
}

TEST(ChannelMusic, VolumesMultiplyCarryToNewPipelinesAndTheSumClamps) {
    Output o;
    o.output->SetVolume(0.5f);
    TRef<TChannel> quiet = o.output->CreateChannel("const:20000:5000", -1);
    ASSERT_NE(quiet, nullptr);
    EXPECT_EQ(quiet->GetMasterVolume(), 0.5f);
    quiet->SetChannelVolume(0.5f);
    quiet->Play(10);
    EXPECT_EQ(Left(o.Pull(1000), 600), 5000);
    quiet->Stop(10);
    o.Pull(2000);
    quiet->Play(10);  // a new pipeline, at the same volume
    EXPECT_EQ(Left(o.Pull(1000), 600), 5000);
    o.output->SetVolume(1.0f);  // reaches open channels
    EXPECT_EQ(quiet->GetMasterVolume(), 1.0f);
    EXPECT_EQ(Left(o.Pull(1000), 600), 10000);

    TRef<TChannel> loud = o.output->CreateChannel("const:30000:5000", -1);
    ASSERT_NE(loud, nullptr);
    loud->Play(10);
    std::vector<int16_t> out = o.Pull(1000);
    EXPECT_EQ(Left(out, 600), 32767);
    loud->SetChannelVolume(0.0f);
    EXPECT_EQ(Left(o.Pull(1000), 600), 10000);
}

TEST(ChannelMusic, AnEndedSourceIsPaddedWithSilenceAndItsPipelineLeavesAfterTheTail) {
    Output o;
    TRef<TChannel> ch = o.output->CreateChannel("ramp:100", -1);  // 4410 frames
    ASSERT_NE(ch, nullptr);
    ch->Play(10);
    std::vector<int16_t> out = o.Pull(66000, false);  // the prefill alone
    EXPECT_EQ(Left(out, 4409), RampLeft(4409));
    for (int64_t k = 4410; k < 66000; ++k) ASSERT_EQ(Left(out, k), 0) << k;
    EXPECT_TRUE(ch->IsPlaying());
    // The next fill finds the end: disposal 20 ms after the last 150 frames, on the time
    // of the sound mixed (this output has no pump threads).
    o.output->PumpNow();
    o.Pull(441, false);
    EXPECT_TRUE(ch->IsPlaying());
    o.Pull(882, false);
    EXPECT_TRUE(WaitFor([&] { return !ch->IsPlaying(); }, 1000));
    EXPECT_EQ(static_cast<TChannelMusic&>(*ch).PipelineCount(), 0u);
    EXPECT_EQ(ch->GetPosition(), 100);  // the saved position, at most the length
    EXPECT_EQ(o.output->Mixer().RingCount(), 0u);
    EXPECT_EQ(*o.sounds.opened, *o.sounds.closed);
}

// The disposal delay: the frames still to be heard (plus 2000 ms when none are), + 20 ms.
TEST(MusicChannel, DisposalWaitsForTheTail) {
    kvtest::SyntheticSounds sounds;
    const struct {
        const char* what;
        int64_t pulled;
        bool stop;
        double delay;
    } cases[] = {
        {"data ends, 6150 frames to hear", 60000, false, 139 + 20},
        {"data ends, all heard", 66150, false, 2000 + 20},
        {"stopped: the lead and the fade", 1000, true, 35 + 20},
    };
    for (const auto& c : cases) {
        auto core = std::make_shared<TOutputCore>(sounds.registry, false);
        core->SetOpener(sounds.Opener());
        auto state = std::make_shared<TChannelState>();
        TMediaInfo info;
        info.type = TAudioFormatType::PcmWav;
        info.duration = 100;
        auto pipeline = std::make_shared<TMusicChannel>(core, state, "ramp:100", info);
        ASSERT_TRUE(pipeline->Open()) << c.what;
        state->pipelines.push_back(pipeline);
        ASSERT_TRUE(pipeline->Start(10)) << c.what;
        std::vector<int16_t> out(size_t(c.pulled) * 2);
        core->Mixer().Mix(out.data(), size_t(c.pulled));
        if (c.stop)
            pipeline->Stop(10);
        else
            pipeline->PumpStep();
        EXPECT_EQ(pipeline->DisposalDelay(), c.delay) << c.what;
        // Scheduling again without a stop keeps the delay.
        pipeline->ScheduleDisposal(44100);
        EXPECT_EQ(pipeline->DisposalDelay(), c.delay) << c.what;
        pipeline->Retire();
        EXPECT_TRUE(state->pipelines.empty()) << c.what;
        core->Shutdown();
    }
}

TEST(ChannelMusic, SourcesThatCannotBeDecodedGiveNoChannel) {
    Output o;
    for (const char* name : {"missing:100", "unknown.xyz", "noopen:100"})
        EXPECT_EQ(o.output->CreateChannel(name, -1), nullptr) << name;
    EXPECT_EQ(*o.sounds.opened, *o.sounds.closed);
    EXPECT_EQ(o.output->OpenChannelCount(), 0u);
}

TEST(ChannelMusic, FreeingAHandleFadesItOutAndFreesItsPipelines) {
    Output o;
    TRef<TChannel> a = o.output->CreateChannel("ramp:5000", -1);
    TRef<TChannel> b = o.output->CreateChannel("ramp:5000", 1000);  // never started
    ASSERT_TRUE(a && b);
    a->Play(10);
    o.Pull(1000);
    EXPECT_EQ(o.output->OpenChannelCount(), 2u);
    a = nullptr;
    b = nullptr;
    EXPECT_EQ(o.output->OpenChannelCount(), 0u);
    EXPECT_EQ(o.output->Mixer().RingCount(), 0u);
    EXPECT_EQ(*o.sounds.opened, *o.sounds.closed);

    // The output freed first: the handle is detached and does nothing more.
    TRef<TChannel> c = o.output->CreateChannel("ramp:5000", -1);
    ASSERT_NE(c, nullptr);
    c->Play(10);
    o.output = nullptr;
    EXPECT_EQ(c->GetOwner(), nullptr);
    EXPECT_FALSE(c->IsPlaying());
    EXPECT_FALSE(c->Play(10));
    EXPECT_EQ(*o.sounds.opened, *o.sounds.closed);
}

TEST(ChannelMusic, PumpThreadsKeepTheRingFilledAndTheDisposalThreadRetiresStoppedPipelines) {
    Output o(true);
    TRef<TChannel> ch = o.output->CreateChannel("ramp:5000", -1);
    ASSERT_NE(ch, nullptr);
    ch->Play(10);
    // About 1.5 times real time for two seconds of sound: past the prefill the pump
    // thread must keep up, so every frame is there.
    std::vector<int16_t> out;
    for (int64_t at = 0; at < 88200; at += 1024) {
        std::vector<int16_t> block = o.Pull(1024, false);
        out.insert(out.end(), block.begin(), block.end());
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    for (int64_t k = kFade + 1; k < 88200; ++k) ASSERT_EQ(Left(out, k), RampLeft(k)) << k;
    ch->Stop(10);
    EXPECT_TRUE(WaitFor([&] { return static_cast<TChannelMusic&>(*ch).PipelineCount() == 0; }));
    EXPECT_NEAR(ch->GetPosition(), double(out.size() / 2) / 44.1, 1e-6);
}

TEST(ChannelMusic, PlaysOnTheSdlDeviceThroughItsCallback) {
    kvtest::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    kvtest::SyntheticSounds sounds;
    auto output = MakeRef<TMusicPlayerClass>(std::make_unique<TSdlAudioDevice>(), sounds.registry);
    std::string error;
    ASSERT_TRUE(output->Open(error)) << error;
    output->SetStreamOpener(sounds.Opener());
    output->SetStreamCloser(sounds.Closer());
    ASSERT_TRUE(WaitFor([&] { return output->Clock() > 0; }));
    TRef<TChannel> ch = output->CreateChannel("ramp:5000", -1);
    ASSERT_NE(ch, nullptr);
    ch->Play(10);  // decodes the prefill first
    const double start = output->Clock();
    ASSERT_TRUE(WaitFor([&] { return output->Clock() - start >= 300; }));
    // The device's thread mixed the channel; what was mixed runs ahead of what was heard
    // by no more than the device's buffers (less when the device falls behind).
    EXPECT_GT(ch->GetPosition(), 0);
    EXPECT_LE(ch->GetPosition(), output->Clock() - start + 150);
    ch->Stop(10);
    EXPECT_TRUE(WaitFor([&] { return static_cast<TChannelMusic&>(*ch).PipelineCount() == 0; }));
    ch = nullptr;
    output = nullptr;
    EXPECT_EQ(*sounds.opened, *sounds.closed);
}

}  // namespace
}  // namespace kv
