/*
 * Checks the audio output layer through its public entry points: a null device driven by an
 * injected clock, the back-end registry looked up by name, and the SDL back end on SDL's dummy
 * driver. The null device counts heard frames from the clock only while running and mixes only
 * when pulled, on the caller's thread. OpenMusicOutput builds an output from a named back end,
 * gives nullptr when the name is unknown or its device cannot open, and with no name falls back to
 * null.
 */
#include "audio/music_output.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_device.h"
#include "audio/device_music_output.h"
#include "audio/null_audio_device.h"
#include "support/scoped_env.h"

namespace kv {
namespace {

// Fills interleaved stereo with 1, 2, 3 and on, so a pull shows whether the mixer wrote the
// samples; calls counts the Mix calls.
struct CountingMix : TAudioMixSource {
    int calls = 0;
    void Mix(int16_t* out, size_t frames) override {
        ++calls;
        for (size_t i = 0; i < frames * 2; ++i) out[i] = int16_t(i + 1);
    }
};

TEST(NullAudioDevice, ClockRunsOnlyWhileRunningAndPullMixesOnTheCallersThread) {
    double now = 1000;
    TNullAudioDevice device([&] { return now; });
    CountingMix mix;
    std::string error;
    ASSERT_TRUE(device.Open(mix, error));
    EXPECT_FALSE(device.IsAudible());
    now += 500;
    EXPECT_EQ(device.FramesHeard(), 0);  // not running yet
    device.SetRunning(true);
    now += 1000;
    // Running time converts at 44.1 frames per ms: 1000 ms give 44100, the later 10 ms give 441.
    EXPECT_EQ(device.FramesHeard(), 44100);
    device.SetRunning(false);
    now += 3000;
    EXPECT_EQ(device.FramesHeard(), 44100);  // paused: stands
    device.SetRunning(true);
    now += 10;
    EXPECT_EQ(device.FramesHeard(), 44100 + 441);

    std::vector<int16_t> out(8, 0);
    device.Pull(out.data(), 4);
    EXPECT_EQ(mix.calls, 1);
    // Four stereo frames are eight samples, the last written as 8.
    EXPECT_EQ(out[7], 8);
    device.Close();
    device.Pull(out.data(), 4);  // closed: silence, the mixer is not called again
    EXPECT_EQ(mix.calls, 1);
    EXPECT_EQ(out[7], 0);
    EXPECT_EQ(device.FramesHeard(), 44100 + 441);
}

TEST(MusicOutput, BackEndsByName) {
    EXPECT_EQ(MusicOutputBackends(), (std::vector<std::string>{"sdl", "null"}));
    // Each registered back end must be found by its own name as the same entry.
    for (const TAudioBackend& b : AudioBackends()) EXPECT_EQ(FindAudioBackend(b.name), &b);
    EXPECT_EQ(FindAudioBackend("directsound"), nullptr);
    EXPECT_EQ(OpenMusicOutput("directsound"), nullptr);

    TRef<TMusicPlayer> null_output = OpenMusicOutput("null");
    ASSERT_NE(null_output, nullptr);
    EXPECT_EQ(null_output->BackendName(), "null");
    EXPECT_FALSE(null_output->IsAvailable());
    EXPECT_EQ(null_output->GetVolume(), 1.0f);
    null_output->SetVolume(0.5f);
    EXPECT_EQ(null_output->GetVolume(), 0.5f);
    EXPECT_EQ(null_output->CreateChannel("music.mp3", -1), nullptr);  // nothing decodes yet

    // Whatever the machine has, an empty name gives an output whose clock never runs back.
    TRef<TMusicPlayer> any = OpenMusicOutput();
    ASSERT_NE(any, nullptr);
    const double first = any->Clock();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(any->Clock(), first);
}

TEST(MusicOutput, NullOutputClockAdvancesWithTime) {
    TRef<TMusicPlayer> output = OpenMusicOutput("null");
    ASSERT_NE(output, nullptr);
    const double start = output->Clock();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_GE(output->Clock() - start, 25.0);
}

TEST(MusicOutput, SdlBackEndPlaysSilenceOnTheDummyDriverAndItsClockRuns) {
    kvtest::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
    TRef<TMusicPlayer> output = OpenMusicOutput("sdl");
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->BackendName(), "sdl");
    EXPECT_EQ(static_cast<TDeviceMusicOutput&>(*output).Device().DriverName(), "dummy");
    double clock = 0;
    // Polls up to 300 times 10 ms, about 3 s, for the device thread to move the clock.
    for (int i = 0; i < 300 && clock <= 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        clock = output->Clock();
    }
    EXPECT_GT(clock, 0);
    output = nullptr;  // closes the device while its callback runs
}

TEST(MusicOutput, SdlBackEndWithoutADeviceGivesNothing) {
    kvtest::ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    EXPECT_EQ(OpenMusicOutput("sdl"), nullptr);
    // The registry's probe agrees: with this driver the SDL back end is not usable.
    EXPECT_FALSE(FindAudioBackend("sdl")->probe());
    // An empty name falls back to the null back end.
    TRef<TMusicPlayer> output = OpenMusicOutput();
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->BackendName(), "null");
}

}  // namespace
}  // namespace kv
