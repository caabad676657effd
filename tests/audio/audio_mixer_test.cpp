// The mixer's parts: rings, the sum of rings with volumes and clamping, volume levels, the
// local buffer and the reader that turns a decoder's format into the common one.
#include "audio/audio_mixer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio/common_format_reader.h"
#include "audio/local_buffer.h"
#include "audio/volume_level.h"
#include "foundation/exceptions.h"
#include "foundation/memory_stream.h"
#include "synthetic_sound.h"

namespace kv {
namespace {

std::vector<int16_t> Frames(std::initializer_list<int16_t> left) {
    std::vector<int16_t> s;
    for (int16_t v : left) {
        s.push_back(v);
        s.push_back(int16_t(-v));
    }
    return s;
}

std::vector<int16_t> Mix(TAudioMixer& mixer, size_t frames) {
    std::vector<int16_t> out(frames * 2, 7);
    mixer.Mix(out.data(), frames);
    return out;
}

TEST(AudioMixer, SumsRingsTimesTheirGainClampsAndWaitsForWhatIsNotWritten) {
    TAudioMixer mixer;
    EXPECT_EQ(Mix(mixer, 2), std::vector<int16_t>(4, 0));  // nothing plays: silence

    auto a = std::make_shared<TAudioRing>(4);
    auto b = std::make_shared<TAudioRing>(4);
    std::vector<int16_t> fa = Frames({1000, 2000, 30000, 4});
    std::vector<int16_t> fb = Frames({100, 200, 30000});
    EXPECT_EQ(a->Write(fa.data(), 4), 4);
    EXPECT_EQ(a->Write(fa.data(), 1), 0);  // full
    EXPECT_EQ(b->Write(fb.data(), 3), 3);
    b->SetGain(0.5f);
    mixer.Add(a);
    mixer.Add(b);

    // Frame 2: 30000 + 15000 clamps; frame 3: b has nothing more, a alone.
    EXPECT_EQ(Mix(mixer, 4), (std::vector<int16_t>{1050, -1050, 2100, -2100, 32767, -32768, 4, -4}));
    EXPECT_EQ(a->ReadPoint(), 4);
    EXPECT_EQ(b->ReadPoint(), 3);  // an empty ring does not move on
    EXPECT_EQ(mixer.MixedFrames(), 2 + 4);

    // The storage wraps.
    std::vector<int16_t> more = Frames({5, 6, 7});
    EXPECT_EQ(a->Write(more.data(), 3), 3);
    mixer.Remove(b.get());
    EXPECT_EQ(mixer.RingCount(), 1u);
    EXPECT_EQ(Mix(mixer, 4), Frames({5, 6, 7, 0}));
}

TEST(AudioMixer, ARingStartsAtItsMixerFrameAndAFadeInPlaceEndsItsData) {
    TAudioMixer mixer;
    auto ring = std::make_shared<TAudioRing>(16);
    std::vector<int16_t> f = Frames({10, 20, 30, 40, 50, 60, 70, 80});
    ring->Write(f.data(), 8);
    ring->SetStartAt(3);
    mixer.Add(ring);
    EXPECT_EQ(Mix(mixer, 5), Frames({0, 0, 0, 10, 20}));

    // Fading from 2 frames after the read point: the fade sees 50..80 and ends the sound
    // after two of them (the 2nd is its last audible frame).
    std::vector<int16_t> seen;
    const int64_t heard_at = ring->FadeInPlace(2, [&](int16_t* s, int64_t n) {
        for (int64_t i = 0; i < n; ++i) {
            seen.push_back(s[i * 2]);
            s[i * 2] = int16_t(s[i * 2] / 2);
            s[i * 2 + 1] = int16_t(s[i * 2 + 1] / 2);
        }
        return int64_t(2);
    });
    EXPECT_EQ(seen, (std::vector<int16_t>{50, 60, 70, 80}));
    EXPECT_EQ(heard_at, 7);  // mixer frame 5 reads frame 2 (30): frame 4 (50) comes at 7
    EXPECT_EQ(ring->Remaining(), 4);
    EXPECT_EQ(Mix(mixer, 6), Frames({30, 40, 25, 30, 0, 0}));
}

TEST(VolumeLevel, HundredthsOfADecibelSixHundredPerHalving) {
    const struct {
        float volume;
        int32_t level;
    } cases[] = {{1.0f, 0}, {2.0f, 0}, {0.5f, -600}, {0.25f, -1200}, {0.0f, -10000}, {-1.0f, -10000},
                 {1e-9f, -10000}, {0.7071068f, -300}};
    for (const auto& c : cases) {
        EXPECT_EQ(VolumeToLevel(c.volume), c.level) << c.volume;
        if (c.level > -10000 && c.volume <= 1.0f) {
            EXPECT_NEAR(LevelToVolume(c.level), c.volume, 1e-6) << c.volume;
        }
    }
    EXPECT_EQ(LevelToVolume(0), 1.0f);
    EXPECT_EQ(LevelToVolume(-10000), 0.0f);
    EXPECT_EQ(VolumeGain(0.5f), 0.5f);
}

TEST(LocalBuffer, GrowsReadsAppendsAndConsumes) {
    TLocalBuffer b;
    b.Grow(4);
    EXPECT_EQ(b.Capacity(), 4u);
    b.Reserve(2);  // 4 free already
    EXPECT_EQ(b.Capacity(), 4u);

    auto stream = MakeRef<TMemoryStream>();
    stream->WriteString("abcdefgh");
    stream->SetPosition(1);
    EXPECT_TRUE(b.ReadFrom(*stream, 8));  // reads the free space only
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.Data()), b.Size()), "bcde");
    EXPECT_FALSE(b.ReadFrom(*stream, 8));  // full: nothing read
    b.Reserve(3);
    EXPECT_EQ(b.FreeSpace(), 3u);
    EXPECT_FALSE(b.ReadFrom(*stream, 5));  // the end is behind the position
    EXPECT_TRUE(b.ReadFrom(*stream, 6));   // one byte up to the end
    EXPECT_EQ(b.Size(), 5u);

    b.Consume(2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.Data()), b.Size()), "def");
    b.Consume(99);
    EXPECT_TRUE(b.Empty());

    TLocalBuffer other;
    other.Write("xyz", 3);
    b.Append(other);
    EXPECT_TRUE(other.Empty());
    other.Write("0123456789", 10);
    EXPECT_THROW(b.Append(other), Exception);  // "Buffer overrun", nothing moves
    EXPECT_EQ(other.Size(), 10u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.Data()), b.Size()), "xyz");
}

TEST(CommonFormatReader, EightBitMonoAtHalfTheRatePlaysOnBothSidesAtFullLevel) {
    kvtest::SyntheticDecoder decoder({"ramp8", 0, 100});  // 2205 source frames
    ASSERT_TRUE(TCommonFormatReader::CanRead(decoder.OutputFormat()));
    decoder.Seek(0);
    TCommonFormatReader reader(decoder);
    std::vector<int16_t> out(2 * 4410);
    EXPECT_TRUE(reader.Read(out.data(), 4000));
    // Output frame j lies at source frame j / 2: even frames are source samples, odd ones
    // halfway between two.
    for (int j : {0, 1, 2, 3, 198, 199, 1001}) {
        const double a = (j / 2 % 100) * 256.0;
        const double b = ((j / 2 + 1) % 100) * 256.0;
        const double want = j % 2 ? (a + b) / 2 : a;
        EXPECT_NEAR(out[size_t(j) * 2], want, 1) << j;
        EXPECT_EQ(out[size_t(j) * 2], out[size_t(j) * 2 + 1]) << j;
    }
    // 4000 output frames used 2000 source frames; 410 more reach the end of the data.
    EXPECT_TRUE(reader.Read(out.data(), 400));
    EXPECT_FALSE(reader.Read(out.data(), 4000));
    EXPECT_EQ(out[100], 0);

    const TAudioFormat unreadable[] = {{0, 2, 16, false}, {44100, 0, 16, false}, {44100, 2, 12, false},
                                       {44100, 2, 16, true}, {500000, 2, 16, false}};
    for (const TAudioFormat& f : unreadable) EXPECT_FALSE(TCommonFormatReader::CanRead(f)) << f.rate << " " << f.bits;
}

}  // namespace
}  // namespace kv
