// The media layer opened from many threads at once: containers and decoders of clips and
// of sounds are opened one at a time under the layer's lock, and every open succeeds.
#include "video/ffmpeg_media.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "video/clip_maker.h"
#include "video/video_source.h"
#include "support/stereo_wav.h"

using namespace kv;
using namespace kvtest;

namespace {

// ms milliseconds of a square wave.
std::string Wav(int ms) {
    return StereoWav(FramesOfMs(ms), [](uint32_t i) { return (i / 50) % 2 ? 6000 : -6000; });
}


// Opens the sound's container and its decoder and decodes a frame; the reason when not.
std::string OpenSound(const std::string& bytes) {
    std::string error;
    std::unique_ptr<TFFmpegMedia> media = TFFmpegMedia::Open(ClipStream(bytes), "a.wav", error);
    if (!media) return "open: " + error;
    if (!media->OpenAudioStream(0, error)) return "decoder: " + error;
    if (!media->NextAudioFrame()) return "no frame";
    return {};
}

}  // namespace

TEST(FFmpegMedia, SoundOpensWaitForTheLockThatClipOpensTake) {
    const std::string wav = Wav(200);
    std::atomic<bool> opened{false};
    std::string result = "not run";
    std::thread opener;
    {
        std::lock_guard held(TFFmpegMedia::OpenLock());
        opener = std::thread([&] {
            result = OpenSound(wav);
            opened = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_FALSE(opened.load()) << "a sound was opened while another open held the lock";
    }
    opener.join();
    EXPECT_EQ(result, "");
}

TEST(FFmpegMedia, ClipsAndSoundsOpenedFromManyThreadsAtOnceAllOpen) {
    ClipRecipe recipe;
    recipe.codec = "libx264";
    recipe.frames = 12;
    std::string error;
    const std::string clip = MakeClip(recipe, error);
    ASSERT_FALSE(clip.empty()) << error;
    const std::string wav = Wav(300);

    constexpr int kThreads = 8, kRounds = 6;
    std::vector<std::vector<std::string>> failures(kThreads);
    std::atomic<int> waiting{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // All start together, so that the opens overlap.
            --waiting;
            while (waiting.load() > 0) std::this_thread::yield();
            for (int r = 0; r < kRounds; ++r) {
                if ((t + r) % 2 == 0) {
                    std::string e;
                    if (!OpenVideoSource(ClipStream(clip), "c.mp4", e)) failures[size_t(t)].push_back("clip: " + e);
                } else if (std::string e = OpenSound(wav); !e.empty()) {
                    failures[size_t(t)].push_back("sound: " + e);
                }
            }
        });
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_TRUE(failures[size_t(t)].empty()) << t << ": " << failures[size_t(t)][0];
}
