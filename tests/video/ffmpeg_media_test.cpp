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

using namespace kv;
using namespace kvtest;

namespace {

// A PCM WAV, 44.1 kHz stereo 16-bit, of ms milliseconds of a square wave.
std::string Wav(int ms) {
    const uint32_t frames = uint32_t(ms) * 441 / 10;
    std::string b = "RIFF";
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [&](uint16_t v) {
        b += char(v & 0xFF);
        b += char(v >> 8);
    };
    u32(36 + frames * 4);
    b += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    u32(176400);
    u16(4);
    u16(16);
    b += "data";
    u32(frames * 4);
    for (uint32_t i = 0; i < frames; ++i) {
        const uint16_t v = (i / 50) % 2 ? 6000 : uint16_t(-6000);
        u16(v);
        u16(v);
    }
    return b;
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
