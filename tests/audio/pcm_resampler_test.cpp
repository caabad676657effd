// The resampler of our own decoders: every input format to 16-bit stereo, and the
// quadratic interpolation between rates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/pcm_resampler.h"

namespace kv {
namespace {

// Reads the buffer back as 16-bit samples in host byte order; a trailing odd byte is dropped, and
// an empty buffer gives an empty vector without Data() being read.
std::vector<int16_t> Samples(const TLocalBuffer& b) {
    std::vector<int16_t> out(b.Size() / 2);
    if (!out.empty()) std::memcpy(out.data(), b.Data(), out.size() * 2);
    return out;
}

// Packs each value into width bytes, lowest byte first; negative values go through their
// two's-complement uint32_t, so Bytes({-2}, 2) gives 0xFE, 0xFF.
std::string Bytes(std::initializer_list<int> values, int width) {
    std::string s;
    for (int v : values)
        for (int i = 0; i < width; ++i) s += char((uint32_t(v) >> (8 * i)) & 0xFF);
    return s;
}
// Copies the raw four bytes of each float in host order.
std::string Floats(std::initializer_list<float> values) {
    std::string s(values.size() * 4, '\0');
    size_t i = 0;
    for (float f : values) std::memcpy(&s[4 * i++], &f, 4);
    return s;
}

TEST(PcmResampler, EveryInputFormatBecomes16BitStereoAtFullLevel) {
    // Worked expectations: 8-bit is centred on 128, so 255 gives (255 - 128) * 256 = 32512;
    // -0x123456 shifted right by 8 rounds down to -0x1235; 0.5 * 32767 = 16383.5 rounds to 16384
    // and 1.5 clamps to 32767; with six channels the even ones sum to left (1000 + 300 + 30000 =
    // 31300) and the odd ones to right (32400).
    struct Case {
        const char* what;
        TAudioFormat from;
        std::string bytes;
        std::vector<int16_t> expected;  // stereo frames
    } cases[] = {
        {"8-bit mono on both channels", {44100, 1, 8, false}, Bytes({128, 255, 0}, 1), {0, 0, 32512, 32512, -32768, -32768}},
        {"16-bit stereo unchanged", {44100, 2, 16, false}, Bytes({1, -2, 32767, -32768}, 2), {1, -2, 32767, -32768}},
        {"24-bit keeps the top 16 bits", {44100, 2, 24, false}, Bytes({0x123456, -0x123456}, 3), {0x1234, -0x1235}},
        {"32-bit integers keep the top 16 bits", {44100, 1, 32, false}, Bytes({0x40000000}, 4), {0x4000, 0x4000}},
        {"float scaled by 32767 and clamped", {44100, 1, 32, true}, Floats({0.5f, -1.0f, 1.5f}),
         {16384, 16384, -32767, -32767, 32767, 32767}},
        {"six channels fold onto two", {44100, 6, 16, false}, Bytes({1000, 2000, 300, 400, 30000, 30000}, 2),
         {31300, 32400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TPcmResampler r;
        ASSERT_TRUE(r.Setup(c.from, kCommonAudioFormat));
        TLocalBuffer out;
        r.Process(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), out);
        // Flush is part of every case, so the expected frames are what Process and Flush give
        // together.
        r.Flush(out);
        EXPECT_EQ(Samples(out), c.expected);
    }
    TPcmResampler r;
    // Setup refuses 12-bit integer input, 64-bit float input and an 8-bit output.
    EXPECT_FALSE(r.Setup({44100, 2, 12, false}, kCommonAudioFormat));
    EXPECT_FALSE(r.Setup({44100, 2, 64, true}, kCommonAudioFormat));
    EXPECT_FALSE(r.Setup({44100, 2, 16, false}, {44100, 2, 8, false}));
}

// A quadratic through three frames is exact for a quadratic signal, at any rate.
TEST(PcmResampler, RatesConvertOnTheQuadraticThroughTheFramesAround) {
    auto signal = [](double t) { return 3.0 * t * t - 40.0 * t + 100.0; };
    for (int from_rate : {22050, 32000, 48000}) {
        SCOPED_TRACE(from_rate);
        std::vector<int16_t> in;
        for (int i = 0; i < 100; ++i) in.push_back(int16_t(std::lround(signal(i))));
        TPcmResampler r;
        ASSERT_TRUE(r.Setup({from_rate, 1, 16, false}, kCommonAudioFormat));
        TLocalBuffer out;
        // In two pieces: the resampler keeps its place between them.
        r.Process(reinterpret_cast<const uint8_t*>(in.data()), 60, out);
        r.Process(reinterpret_cast<const uint8_t*>(in.data() + 30), 140, out);
        const std::vector<int16_t> got = Samples(out);
        const size_t frames = got.size() / 2;
        // From 99 input intervals at 22050 Hz about 99 * 2 = 198 frames come out; two frames
        // either way are allowed.
        EXPECT_NEAR(double(frames), 99.0 * 44100 / from_rate, 2.0);
        for (size_t j = 2; j < frames; ++j) {
            const double at = double(j) * from_rate / 44100;
            ASSERT_NEAR(got[2 * j], signal(at), 1.0) << "frame " << j;
            ASSERT_EQ(got[2 * j], got[2 * j + 1]);
        }
    }
}

}  // namespace
}  // namespace kv
