// Microsoft ADPCM blocks decoded by our own code, by hand and against libavcodec's decoder.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio/adpcm_converter.h"
#include "audio/audio_decoder.h"
#include "audio/audio_fixtures.h"
#include "foundation/memory_stream.h"

namespace kv {
namespace {

// Builds a format with seven coefficient pairs, so predictor bytes 0 to 6 are valid; samples sets
// how many frames a full block yields.
TAdpcmFormat StandardFormat(int samples) {
    TAdpcmFormat f;
    f.samples_per_block = samples;
    f.coefficient_count = 7;
    const int16_t pairs[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
    for (int i = 0; i < 7; ++i) f.coefficients[size_t(i)] = {pairs[i][0], pairs[i][1]};
    return f;
}

std::vector<uint8_t> Le16s(std::initializer_list<int> values) {
    std::vector<uint8_t> b;
    for (int v : values) {
        b.push_back(uint8_t(v & 0xFF));
        b.push_back(uint8_t((v >> 8) & 0xFF));
    }
    return b;
}

// Lays out a mono block: one predictor byte, then delta, the latest sample and the older sample as
// 16-bit little-endian words (7 header bytes), then the code bytes, two 4-bit codes each.
std::vector<uint8_t> MonoBlock(int predictor, int delta, int s1, int s2, std::initializer_list<uint8_t> codes) {
    std::vector<uint8_t> b{uint8_t(predictor)};
    for (uint8_t x : Le16s({delta, s1, s2})) b.push_back(x);
    b.insert(b.end(), codes);
    return b;
}

TEST(AdpcmBlock, KnownOutput) {
    struct Case {
        const char* what;
        int channels;
        std::vector<uint8_t> block;
        int samples;
        std::vector<int16_t> expected;
    } cases[] = {
        // Header samples (older first), then codes: +1, +2, -1, 0 at the least delta 16.
        {"first pair, least delta", 1, MonoBlock(0, 16, 100, 50, {0x12, 0xF0}), 6, {50, 100, 116, 148, 132, 132}},
        // Pair 1 predicts 2 x s1 - s2; code 7 then -8 with the delta adapting (100, 239).
        {"second pair, adaptation", 1, MonoBlock(1, 100, 1000, 900, {0x78}), 4, {900, 1000, 1800, 688}},
        // +7 x 2000 clamps; then -7 x 4796.
        {"clamped", 1, MonoBlock(0, 2000, 32000, 0, {0x79}), 4, {0, 32000, 32767, -805}},
        {"samples per block end the block early", 1, MonoBlock(0, 16, 100, 50, {0x12, 0xF0}), 3, {50, 100, 116}},
        {"a short last block", 1, MonoBlock(0, 16, 100, 50, {0x12}), 6, {50, 100, 116, 148}},
        // Stereo: predictors, deltas, latest and older samples per channel; high nibble left.
        {"stereo", 2,
         [] {
             // Predictors 0 (left) and 2 (right), deltas 16 and 20, latest 10 and -10, older 4 and
             // -4; code 0x1F gives left 10 + 1 x 16 = 26, and right, whose pair 2 predicts 0,
             // gives -1 x 20 = -20.
             std::vector<uint8_t> b{0, 2};
             for (uint8_t x : Le16s({16, 20, 10, -10, 4, -4})) b.push_back(x);
             b.push_back(0x1F);
             return b;
         }(),
         3, {4, -4, 10, -10, 26, -20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Filled with 0x5555 so a sample the decoder leaves unwritten differs from the expected
        // values.
        std::vector<int16_t> out(size_t(c.samples * c.channels), 0x5555);
        const int32_t frames = DecodeAdpcmBlock(c.block.data(), c.block.size(), c.channels, StandardFormat(c.samples), out.data());
        // The frame count is checked, not only the samples: the early-ending case stops at 3
        // frames though codes remain, and the short block gives its 2 header frames plus the 2
        // codes of its one byte.
        ASSERT_EQ(frames * c.channels, int32_t(c.expected.size()));
        out.resize(c.expected.size());
        EXPECT_EQ(out, c.expected);
    }
}

TEST(AdpcmBlock, APredictorTheFormatLacksOrAShortHeaderIsAnError) {
    std::vector<int16_t> out(16);
    // Predictor 7 is one past the seven pairs, so the block is refused with -1, while 6, the last
    // pair, decodes to the 4 frames asked for.
    const auto bad = MonoBlock(7, 16, 0, 0, {0x11});
    EXPECT_EQ(DecodeAdpcmBlock(bad.data(), bad.size(), 1, StandardFormat(4), out.data()), -1);
    const auto good = MonoBlock(6, 16, 0, 0, {0x11});
    EXPECT_EQ(DecodeAdpcmBlock(good.data(), good.size(), 1, StandardFormat(4), out.data()), 4);
    // A mono header needs 7 bytes, so 6 bytes fail; read as stereo, the same 8-byte block is
    // shorter than the 14-byte header of two channels.
    EXPECT_EQ(DecodeAdpcmBlock(good.data(), 6, 1, StandardFormat(4), out.data()), -1);
    EXPECT_EQ(DecodeAdpcmBlock(good.data(), good.size(), 2, StandardFormat(4), out.data()), -1);
}

// Files of libavcodec's encoder decode to exactly what libavcodec's decoder makes.
TEST(AdpcmConverter, DecodesEncodedFilesSampleForSample) {
    // A 700 ms tone at 22050 Hz is 15435 frames, so the reference holds well over 10000 samples
    // for either channel count.
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        const std::string file = kvtest::EncodeFile(
            "wav", {{"adpcm_ms", kvtest::Tone(22050, channels, 700, 440, 0.6, 1500), 22050, channels}});
        ASSERT_FALSE(file.empty());
        const std::vector<int16_t> reference = kvtest::ReferenceDecode(file, "a.wav");
        ASSERT_GT(reference.size(), 10000u);

        auto stream = MakeRef<TStringStream>(file);
        const TAudioDecoderRegistry& registry = TAudioDecoderRegistry::Default();
        const TMediaInfo info = registry.Detect(stream.get(), "a.wav");
        ASSERT_EQ(info.type, TAudioFormatType::AdpcmWav);
        std::unique_ptr<TAudioDecoder> decoder = registry.Create(stream, "a.wav", info);
        ASSERT_TRUE(decoder);
        EXPECT_EQ(decoder->OutputFormat(), (TAudioFormat{22050, channels, 16, false}));
        // Two bytes per 16-bit sample; the whole reference is asked for in one Fill and compared
        // exactly.
        const size_t bytes = reference.size() * 2;
        EXPECT_TRUE(decoder->Fill(bytes));
        std::vector<int16_t> ours(reference.size());
        std::memcpy(ours.data(), decoder->Output().data(), bytes);
        EXPECT_EQ(ours, reference);
        EXPECT_EQ(decoder->SilenceBytes(), 0u);
        decoder->Consume(bytes);
        EXPECT_FALSE(decoder->Fill(400));
        EXPECT_NEAR(info.duration, 1000.0 * double(reference.size()) / channels / 22050, 1.0);
    }
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// A block naming a coefficient pair the file lacks ends the data: the blocks before it play,
// then silence, and Fill reports that no real data is left.
TEST(AdpcmConverter, ABlockWithABadPredictorEndsTheData) {
    std::string fmt, data;
    auto le = [](std::string& s, int v, int bytes) {
        for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xFF);
    };
    const TAdpcmFormat standard = StandardFormat(6);
    // The fmt body: format tag 2, one channel, rate 8000, a byte rate, block align 9 (7 header
    // bytes plus 2 code bytes), 4 bits, then 32 extra bytes: samples per block 6, the count 7 and
    // seven 4-byte pairs (2 + 2 + 28).
    le(fmt, 2, 2), le(fmt, 1, 2), le(fmt, 8000, 4), le(fmt, 5333, 4), le(fmt, 9, 2), le(fmt, 4, 2), le(fmt, 32, 2);
    le(fmt, 6, 2), le(fmt, 7, 2);
    for (int i = 0; i < 7; ++i) le(fmt, standard.coefficients[size_t(i)][0], 2), le(fmt, standard.coefficients[size_t(i)][1], 2);
    for (uint8_t b : MonoBlock(0, 16, 100, 50, {0x12, 0xF0})) data += char(b);
    // Predictor 9 names no pair, so this second block ends the data after the first block's 6
    // frames.
    for (uint8_t b : MonoBlock(9, 16, 100, 50, {0x12, 0xF0})) data += char(b);
    std::string file = "RIFF";
    // The RIFF size counts all that follows it: the WAVE tag and both chunks with their 8-byte
    // headers.
    le(file, int(4 + 8 + fmt.size() + 8 + data.size()), 4);
    file += "WAVEfmt ";
    le(file, int(fmt.size()), 4);
    file += fmt + "data";
    le(file, int(data.size()), 4);
    file += data;

    auto stream = MakeRef<TStringStream>(file);
    const TAudioDecoderRegistry& registry = TAudioDecoderRegistry::Default();
    const TMediaInfo info = registry.Detect(stream.get(), "a.wav");
    ASSERT_EQ(info.type, TAudioFormatType::AdpcmWav);
    std::unique_ptr<TAudioDecoder> d = registry.Create(stream, "a.wav", info);
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->Fill(40));
    ASSERT_EQ(d->Output().size(), 40u);
    std::vector<int16_t> got(20);
    std::memcpy(got.data(), d->Output().data(), 40);
    EXPECT_EQ(got, (std::vector<int16_t>{50, 100, 116, 148, 132, 132, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // The first block gives 6 samples (12 bytes); the other 28 of the 40 bytes asked for are
    // silence.
    EXPECT_EQ(d->SilenceBytes(), 28u);
}

}  // namespace
}  // namespace kv
