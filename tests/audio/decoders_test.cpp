// Every format decoded through the program's decoder table to the common format, from files
// made at test time: the samples, the duration, seeking, the silence after the data.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio_decoder.h"
#include "audio/audio_fixtures.h"
#include "audio/wav_writer.h"
#include "foundation/memory_stream.h"

namespace kv {
namespace {

using kvtest::Crossings;
using kvtest::Rms;
using kvtest::Tone;

// Each tone lasts kMs; its first half sounds at kLow and its second half at kHigh, as the seek
// test's choice at kMs / 2 shows.
constexpr int kMs = 2000;
// A sine crosses zero twice per cycle, so Crossings is compared with 2 × frequency, e.g. 880 for
// 440 Hz.
constexpr double kLow = 440, kHigh = 880, kLevel = 0.5;

struct Opened {
    TMediaInfo info;
    std::unique_ptr<TAudioDecoder> decoder;
};

// Detection and creation read the same stream under the same name. For an unrecognised file the
// decoder stays null and info carries the type.
Opened Open(const std::string& bytes, const std::string& name) {
    auto stream = MakeRef<TStringStream>(bytes);
    const TAudioDecoderRegistry& registry = TAudioDecoderRegistry::Default();
    Opened o;
    o.info = registry.Detect(stream.get(), name);
    o.decoder = registry.Create(stream, name, o.info);
    if (o.decoder) {
        EXPECT_TRUE(o.decoder->SetTargetFormat(kCommonAudioFormat));
    }
    return o;
}

// ms of output in the common format (less at the end of the data).
std::vector<int16_t> Take(TAudioDecoder& d, int ms) {
    // 4 bytes per frame of 16-bit stereo: 250 ms gives 11025 frames, which is 44100 bytes.
    const size_t bytes = size_t(44100 * ms / 1000) * 4;
    d.Fill(bytes);
    // Padding silence is subtracted, so at the end of the data fewer samples than asked for come
    // back.
    const size_t real = std::min(bytes, d.Output().size() - d.SilenceBytes());
    std::vector<int16_t> out(real / 2);
    if (real) std::memcpy(out.data(), d.Output().data(), real);
    // The whole request, padding included, is consumed so that the next Fill starts after it.
    d.Consume(bytes);
    return out;
}

std::vector<int16_t> TakeAll(TAudioDecoder& d) {
    std::vector<int16_t> all;
    for (;;) {
        std::vector<int16_t> piece = Take(d, 250);
        all.insert(all.end(), piece.begin(), piece.end());
        // A full 250 ms piece holds 11025 × 2 = 22050 samples; anything shorter means the data ran
        // out.
        if (piece.size() < size_t(44100 / 4 * 2)) return all;
    }
}

std::string Samples(const std::vector<int16_t>& s) {
    return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2);
}

std::string RawWav(const TAudioFormat& format, int ms, bool is_float = false) {
    // The tone in format's own sample type.
    const std::vector<int16_t> tone = Tone(format.rate, format.channels, ms, kLow, kLevel, kHigh);
    std::string data;
    for (int16_t v : tone) {
        if (is_float) {
            // Float samples are scaled to the range −1..1.
            const float f = float(v) / 32767.0f;
            data.append(reinterpret_cast<const char*>(&f), 4);
        } else if (format.bits == 8) {
            // 8-bit WAV samples are unsigned: the top byte plus 128, so 0 becomes 128.
            data += char(uint8_t((v >> 8) + 128));
        } else if (format.bits == 24) {
            // The sample is shifted up 8 bits and its first three bytes in memory are written,
            // which on a little-endian host are the low three.
            const int32_t w = int32_t(v) * 256;
            data.append(reinterpret_cast<const char*>(&w), 3);
        } else {
            data.append(reinterpret_cast<const char*>(&v), 2);
        }
    }
    return MakeWavFile(format, data);
}

struct Format {
    const char* what;
    std::string name;
    TAudioFormatType type;
    std::string file;
    int channels;
    double duration_slack;  // ms the detected duration may be off
};

// MPEG audio as the data of a RIFF file (format tag 85).
std::string MpegInWav(const std::string& mp3, uint32_t byte_rate) {
    auto le = [](uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += char((v >> (8 * i)) & 0xFF);
        return s;
    };
    // The fmt body holds tag 85, 2 channels, 44100 Hz, the byte rate, block align 1 and 0 bits.
    // The 16000 passed below is 128000 bit/s ÷ 8.
    const std::string fmt = le(85, 2) + le(2, 2) + le(44100, 4) + le(byte_rate, 4) + le(1, 2) + le(0, 2);
    std::string data = mp3;
    // RIFF chunks are padded to an even length, while the data chunk's size field keeps the
    // unpadded length.
    if (data.size() & 1) data += '\0';
    const std::string chunks = "fmt " + le(uint32_t(fmt.size()), 4) + fmt + "data" + le(uint32_t(mp3.size()), 4) + data;
    // The RIFF size counts the 4 bytes of "WAVE" plus every chunk.
    return "RIFF" + le(uint32_t(4 + chunks.size()), 4) + "WAVE" + chunks;
}

std::vector<Format> Formats() {
    auto encoded = [](const char* muxer, const char* codec, int rate, int channels, int64_t bit_rate = 0,
                      const std::string& options = {}) {
        // Every encoded row carries the same low-then-high tone, so all rows are checked against
        // the same expectations.
        return kvtest::EncodeFile(muxer, {{codec, Tone(rate, channels, kMs, kLow, kLevel, kHigh), rate, channels, bit_rate}},
                                  options);
    };
    using T = TAudioFormatType;
    return {
        {"PCM 16-bit", "a.wav", T::PcmWav, RawWav({44100, 2, 16, false}, kMs), 2, 0},
        {"PCM 8-bit mono", "a.wav", T::PcmWav, RawWav({22050, 1, 8, false}, kMs), 1, 0},
        {"PCM 24-bit", "a.wav", T::PcmWav, RawWav({48000, 2, 24, false}, kMs), 2, 0},
        {"float", "a.wav", T::FloatWav, RawWav({32000, 1, 32, true}, kMs, true), 1, 0},
        {"ADPCM", "a.wav", T::AdpcmWav, encoded("wav", "adpcm_ms", 22050, 2), 2, 50},
        {"MP3 CBR", "a.mp3", T::Mpeg, encoded("mp3", "libmp3lame", 44100, 2, 128000), 2, 60},
        {"MP3 VBR mono", "a.MP3", T::Mpeg, encoded("mp3", "libmp3lame", 44100, 1, -1), 1, 60},
        // Without a Xing header: the duration from the size, seeking by estimate.
        {"MP3 without Xing", "a.mp3", T::Mpeg, encoded("mp3", "libmp3lame", 44100, 2, 128000, "write_xing=0"), 2, 60},
        {"MPEG in WAV", "a.wav", T::Mpeg,
         MpegInWav(encoded("mp3", "libmp3lame", 44100, 2, 128000, "write_xing=0,id3v2_version=0"), 16000), 2, 60},
        {"MP2", "a.mp2", T::Mpeg, encoded("mp2", "mp2", 48000, 2, 192000), 2, 60},
        {"Ogg Vorbis", "a.ogg", T::Media, encoded("ogg", "libvorbis", 44100, 2), 2, 60},
        {"FLAC", "a.flac", T::Media, encoded("flac", "flac", 44100, 1), 1, 60},
        {"AAC", "a.aac", T::Media, encoded("adts", "aac", 44100, 2, 128000), 2, 200},
        {"WMA", "a.wma", T::Media, encoded("asf", "wmav2", 44100, 2, 128000), 2, 100},
        // A WAV our reader refuses (64-bit float) goes to the media layer.
        {"64-bit float WAV", "a.wav", T::Media, encoded("wav", "pcm_f64le", 44100, 2), 2, 0},
    };
}

TEST(Decoders, EveryFormatDecodesToTheTone) {
    for (const Format& f : Formats()) {
        SCOPED_TRACE(f.what);
        ASSERT_FALSE(f.file.empty());
        Opened o = Open(f.file, f.name);
        ASSERT_EQ(o.info.type, f.type);
        ASSERT_TRUE(o.decoder);
        EXPECT_NEAR(o.info.duration, kMs, f.duration_slack + 1);
        EXPECT_EQ(o.decoder->OutputFormat(), kCommonAudioFormat);

        const std::vector<int16_t> all = TakeAll(*o.decoder);
        // The output is stereo, so the number of frames is half the number of samples.
        const double frames = double(all.size() / 2);
        EXPECT_NEAR(frames / 44.1, kMs, 80);
        // The tone, at its level on both channels (mono at full level on each).
        const size_t q = 44100 / 4;
        // A sine of amplitude 0.5 × 32767 has an RMS of amplitude / √2, about 11585; 6 % either
        // side is accepted.
        const double level = kLevel * 32767 / std::sqrt(2.0);
        EXPECT_NEAR(Rms(all, 2, 0, q, 3 * q), level, level * 0.06);
        EXPECT_NEAR(Rms(all, 2, 1, q, 3 * q), level, level * 0.06);
        EXPECT_NEAR(Crossings(all, 2, 44100, q, 3 * q), 2 * kLow, 10);
        EXPECT_NEAR(Crossings(all, 2, 44100, 5 * q, 7 * q), 2 * kHigh, 10);
        if (f.channels == 1) {
            bool same = true;
            // For a mono source the left and right samples of each frame must be equal.
            for (size_t i = 0; i + 1 < all.size(); i += 2) same = same && all[i] == all[i + 1];
            EXPECT_TRUE(same) << "mono plays the same on both channels";
        }
    }
}

TEST(Decoders, SeekingLandsOnThePlaceAskedFor) {
    for (const Format& f : Formats()) {
        SCOPED_TRACE(f.what);
        Opened o = Open(f.file, f.name);
        ASSERT_TRUE(o.decoder);
        for (double ms : {1500.0, 250.0, 1200.0}) {
            SCOPED_TRACE(ms);
            o.decoder->Seek(ms);
            EXPECT_NEAR(o.decoder->CurrentTime(), ms, 30);
            const std::vector<int16_t> next = Take(*o.decoder, 200);
            // Every target plus 200 ms stays inside the 2000 ms of data (1500 + 200 = 1700), so
            // 8820 full frames must come back.
            ASSERT_EQ(next.size(), size_t(44100 / 5 * 2));
            // Targets before kMs / 2 land in the low tone, the rest in the high tone.
            EXPECT_NEAR(Crossings(next, 2, 44100), ms < kMs / 2 ? 2 * kLow : 2 * kHigh, 15);
        }
        // Past the end: silence at once.
        o.decoder->Seek(kMs + 500);
        // Fill returns false when the buffer holds only padding.
        EXPECT_FALSE(o.decoder->Fill(4000));
    }
}

TEST(Decoders, PcmIsExactAndSeeksToTheFrame) {
    const std::vector<int16_t> tone = Tone(44100, 2, 500, kLow, kLevel);
    Opened o = Open(MakeWavFile(kCommonAudioFormat, Samples(tone)), "exact.wav");
    ASSERT_TRUE(o.decoder);
    EXPECT_EQ(TakeAll(*o.decoder), tone);
    o.decoder->Seek(100);
    const std::vector<int16_t> after = Take(*o.decoder, 10);
    // 100 ms is frame 4410 and 10 ms is 441 frames, so frames 4410..4850 are expected, two samples
    // each.
    EXPECT_EQ(after, std::vector<int16_t>(tone.begin() + 4410 * 2, tone.begin() + 4851 * 2));
}

TEST(Decoders, DataThatRunsOutIsPaddedWithSilence) {
    // 8-bit mono in its own format: silence is 128.
    const std::string data(1000, char(200));
    auto stream = MakeRef<TStringStream>(MakeWavFile({8000, 1, 8, false}, data));
    const TAudioDecoderRegistry& registry = TAudioDecoderRegistry::Default();
    const TMediaInfo info = registry.Detect(stream.get(), "short.wav");
    std::unique_ptr<TAudioDecoder> d = registry.Create(stream, "short.wav", info);
    ASSERT_TRUE(d);
    // With no SetTargetFormat call the decoder keeps the file's own format.
    EXPECT_EQ(d->OutputFormat(), (TAudioFormat{8000, 1, 8, false}));
    // 1000 real bytes are followed by 500 bytes of padding, and Fill reports true because some
    // real data is present.
    ASSERT_TRUE(d->Fill(1500)) << "real data was among them";
    ASSERT_EQ(d->Output().size(), 1500u);
    EXPECT_EQ(d->SilenceBytes(), 500u);
    EXPECT_EQ(d->Output()[999], 200);
    EXPECT_EQ(d->Output()[1000], 128);
    d->Consume(1500);
    // With no real data left, the whole buffer is padding and Fill returns false.
    EXPECT_FALSE(d->Fill(300));
    EXPECT_EQ(d->Output()[0], 128);
    EXPECT_EQ(d->SilenceBytes(), 300u);
}

// Layer III keeps state from frame to frame: two files decoded in turn must each come out as
// they do alone.
TEST(Decoders, TwoMp3sDecodedInTurnDoNotDisturbEachOther) {
    const std::string a = kvtest::EncodeFile("mp3", {{"libmp3lame", Tone(44100, 2, 1000, 440, 0.5), 44100, 2, 128000}});
    const std::string b = kvtest::EncodeFile("mp3", {{"libmp3lame", Tone(44100, 2, 1000, 1234, 0.3), 44100, 2, 128000}});
    Opened alone_a = Open(a, "a.mp3"), alone_b = Open(b, "b.mp3");
    const std::vector<int16_t> want_a = TakeAll(*alone_a.decoder), want_b = TakeAll(*alone_b.decoder);
    Opened da = Open(a, "a.mp3"), db = Open(b, "b.mp3");
    std::vector<int16_t> got_a, got_b;
    // 30 rounds of 40 ms make 1200 ms, more than the 1000 ms files, so both decoders run to their
    // end, taking turns.
    for (int i = 0; i < 30; ++i) {
        for (auto [d, got] : {std::pair{&da, &got_a}, std::pair{&db, &got_b}}) {
            const std::vector<int16_t> piece = Take(*d->decoder, 40);
            got->insert(got->end(), piece.begin(), piece.end());
        }
    }
    // Output produced in turns must match each file decoded alone, sample for sample.
    EXPECT_EQ(got_a, want_a);
    EXPECT_EQ(got_b, want_b);
}

TEST(Decoders, AQuestionMarkAndANumberChooseTheAudioStream) {
    const std::string two = kvtest::EncodeFile(
        "matroska", {{"flac", Tone(44100, 2, 1000, 440, 0.5), 44100, 2}, {"flac", Tone(48000, 1, 1000, 1000, 0.5), 48000, 1}});
    ASSERT_FALSE(two.empty());
    // No suffix and "?0" both pick the first stream (440 Hz, 880 crossings). "?1" picks the 1000
    // Hz mono stream at 48000 Hz, which gives 2000 crossings after conversion.
    const std::pair<const char*, double> cases[] = {{"two.mka", 880}, {"two.mka?0", 880}, {"two.mka?1", 2000}};
    for (const auto& [name, crossings] : cases) {
        SCOPED_TRACE(name);
        Opened o = Open(two, name);
        ASSERT_EQ(o.info.type, TAudioFormatType::Media);
        ASSERT_TRUE(o.decoder);
        EXPECT_NEAR(Crossings(Take(*o.decoder, 500), 2, 44100), crossings, 10);
    }
    Opened none = Open(two, "two.mka?2");
    // "?2" names a stream that does not exist, so detection gives Unknown.
    EXPECT_EQ(none.info.type, TAudioFormatType::Unknown);
}

TEST(Decoders, WhatNoRowReadsIsNotRecognised) {
    // An empty file, text, a RIFF header cut short and noise are each expected to produce neither
    // a type nor a decoder.
    const std::pair<const char*, std::string> cases[] = {
        {"empty.wav", ""},
        {"text.mp3", std::string(3000, 'x')},
        {"broken.wav", "RIFF\x04\x01\x00\x00WAVEfmt "},
        {"noise.ogg", std::string(5000, '\xA5')},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        Opened o = Open(bytes, name);
        EXPECT_EQ(o.info.type, TAudioFormatType::Unknown);
        EXPECT_FALSE(o.decoder);
    }
}

}  // namespace
}  // namespace kv
