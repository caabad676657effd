// The media information of our own formats: RIFF chunks, MPEG frame headers, ID3 tags and
// the Xing, "Info" and VBRI headers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "audio/media_info.h"
#include "audio/mpeg_header.h"
#include "foundation/memory_stream.h"
#include "foundation/ref_ptr.h"

namespace kv {
namespace {

// Little-endian, low byte first, as RIFF fields are stored: Le(0x1234, 2) gives the bytes 0x34
// then 0x12.
std::string Le(uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xFF);
    return s;
}
// Big-endian 32-bit, the byte order the Xing and VBRI fields are built in here.
std::string Be32(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// version 1, 2 or 25; layer 1..3.
std::string HeaderBytes(int version, int layer, int bitrate_index, int rate_index, int padding, int mode) {
    // The version field is 3 for MPEG-1, 2 for MPEG-2 and 0 for MPEG-2.5.
    const int vbits = version == 1 ? 3 : version == 2 ? 2 : 0;
    // Byte 1 holds the last three sync bits, the version, the layer as 4 − layer (so layer III is
    // 1) and a set low bit for no CRC. Byte 2 holds the bit rate index, the rate index and
    // padding. Byte 3 holds the channel mode in its top two bits, where 3 is mono.
    return {char(0xFF), char(0xE0 | vbits << 3 | (4 - layer) << 1 | 1), char(bitrate_index << 4 | rate_index << 2 | padding << 1),
            char(mode << 6)};
}

// Builds one whole frame: the header is parsed back to learn its length, then the body is
// zero-padded or cut to exactly that many bytes. An invalid header records a failure in the
// calling test.
std::string Frame(int version, int layer, int bitrate_index, int rate_index, int mode = 0, std::string body = {}) {
    std::string h = HeaderBytes(version, layer, bitrate_index, rate_index, 0, mode);
    TMpegHeader parsed;
    EXPECT_TRUE(ParseMpegHeader(reinterpret_cast<const uint8_t*>(h.data()), parsed));
    std::string f = h + body;
    f.resize(size_t(parsed.FrameLength()), '\0');
    return f;
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// The file name decides which parser is tried. Info is returned even when nothing was found, so
// callers check ok.
TMediaInfo Measure(const std::string& bytes, const std::string& name = "a.mp3", bool* ok = nullptr) {
    auto stream = MakeRef<TStringStream>(bytes);
    TMediaInfo info;
    const bool found = ExtractMediaInfo(*stream, name, info);
    if (ok) *ok = found;
    return info;
}

// MPEG-1 layer III at 128 kbit/s and 44100 Hz is 144 × 128000 / 44100 = 417.96 bytes, cut to 417;
// padding adds one byte for 418. MPEG-2 and 2.5 layer III halve the factor to 72 and the samples
// to 576.
TEST(MpegHeader, FrameLengthsAndSamplesOfEveryVersionAndLayer) {
    struct Case {
        int version, layer, bitrate_index, rate_index, padding;
        int bitrate, rate, length, samples;
    } cases[] = {
        {1, 3, 9, 0, 0, 128, 44100, 417, 1152},  // 144 x 128000 / 44100
        {1, 3, 9, 0, 1, 128, 44100, 418, 1152},
        {1, 2, 10, 1, 0, 192, 48000, 576, 1152},
        {1, 1, 12, 2, 1, 384, 32000, 580, 384},  // (12 x 384000 / 32000 + 1) x 4
        {2, 3, 8, 0, 0, 64, 22050, 208, 576},    // 72 x 64000 / 22050
        {2, 2, 8, 1, 0, 64, 24000, 384, 1152},   // layer II keeps 144
        {2, 1, 4, 2, 0, 64, 16000, 192, 384},    // layer I keeps 48
        {25, 3, 8, 2, 0, 64, 8000, 576, 576},
        {25, 1, 4, 0, 0, 64, 11025, 276, 384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + "/" + std::to_string(c.layer));
        const std::string h = HeaderBytes(c.version, c.layer, c.bitrate_index, c.rate_index, c.padding, 0);
        TMpegHeader parsed;
        ASSERT_TRUE(ParseMpegHeader(reinterpret_cast<const uint8_t*>(h.data()), parsed));
        EXPECT_EQ(parsed.bitrate, c.bitrate);
        EXPECT_EQ(parsed.rate, c.rate);
        EXPECT_EQ(parsed.FrameLength(), c.length);
        EXPECT_EQ(parsed.SamplesPerFrame(), c.samples);
    }
    // Reserved version, layer, bit rates, rate and emphasis are no headers.
    const uint8_t refused[][4] = {{0xFF, 0xEB, 0x90, 0x00}, {0xFF, 0xF9, 0x90, 0x00}, {0xFF, 0xFB, 0x00, 0x00},
                                  {0xFF, 0xFB, 0xF0, 0x00}, {0xFF, 0xFB, 0x9C, 0x00}, {0xFF, 0xFB, 0x90, 0x02},
                                  {0xFE, 0xFB, 0x90, 0x00}, {0xFF, 0xDB, 0x90, 0x00}};
    // Each of these must be refused; if one is accepted, the message prints its bytes 1 to 3.
    for (const auto& r : refused) {
        TMpegHeader parsed;
        EXPECT_FALSE(ParseMpegHeader(r, parsed)) << int(r[1]) << " " << int(r[2]) << " " << int(r[3]);
    }
}

TEST(MediaInfo, MpegMeasurement) {
    const std::string cbr = Frame(1, 3, 9, 0);  // 417 bytes, 128 kbit/s
    // ID3v2 of 100 bytes with a footer (10 + 100 + 10), ID3v1 at the end.
    const std::string id3v2 = std::string("ID3\x04\x00\x10\x00\x00\x00\x64", 10) + std::string(110, 'i');
    // ID3v1 is 128 bytes at the end and lies outside the audio size, which stays 20 × 417.
    const std::string id3v1 = "TAG" + std::string(125, 't');
    // Puts a Xing or Info header after the side information: 17 bytes for mono (mode 3), 32
    // otherwise. Flags 1 | 2 announce a frame count and a byte count. The byte count 123456 is not
    // taken as the audio size, which counts this frame with the five that follow (6 × 417).
    auto xing_frame = [](const char* tag, int mode, uint32_t frames) {
        const int at = 4 + (mode == 3 ? 17 : 32);
        std::string body(size_t(at - 4), '\0');
        body += std::string(tag) + Be32(1 | 2) + Be32(frames) + Be32(123456);
        return Frame(1, 3, 9, 0, mode, body);
    };
    // VBRI sits 32 bytes after the header, and its byte field 999999 and frame count 500 follow
    // six zero bytes. 500 frames × 1152 / 44100 Hz gives 13061 ms.
    std::string vbri_body(32, '\0');
    vbri_body += "VBRI" + std::string(6, '\0') + Be32(999999) + Be32(500);
    // A false sync: a valid header whose next frame is not one.
    const std::string false_sync = HeaderBytes(1, 3, 9, 0, 0, 0) + std::string(600, 'x');

    // Without a VBR header, the duration comes from size and bit rate: 20 × 417 × 8 / 128000 = 521
    // ms. With one, it comes from the frame count: 1000 × 1152 / 44100 = 26122 ms. The junk case
    // skips 33 zero bytes and the 604-byte false sync.
    struct Case {
        const char* what;
        std::string bytes;
        int64_t start, size;
        double duration;
        int64_t frames;
        bool vbr;
        int rate, channels;
    } cases[] = {
        {"CBR, both ID3 tags", id3v2 + Repeat(cbr, 20) + id3v1, 120, 20 * 417, 521, 20, false, 44100, 2},
        {"Xing frame count", xing_frame("Xing", 0, 1000) + Repeat(cbr, 5), 0, 6 * 417, 26122, 1000, true, 44100, 2},
        {"Info header, mono", xing_frame("Info", 3, 1000) + Repeat(Frame(1, 3, 9, 0, 3), 5), 0, 6 * 417, 26122, 1000,
         true, 44100, 1},
        {"VBRI frame count", Frame(1, 3, 9, 0, 0, vbri_body) + Repeat(cbr, 5), 0, 6 * 417, 13061, 500, true, 44100, 2},
        {"MPEG-2 layer III", Repeat(Frame(2, 3, 8, 0), 10), 0, 2080, 260, 10, false, 22050, 2},
        {"MPEG-2 layer II", Repeat(Frame(2, 2, 8, 1), 10), 0, 3840, 480, 10, false, 24000, 2},
        {"MPEG-2.5 layer I", Repeat(Frame(25, 1, 4, 0), 10), 0, 2760, 345, 10, false, 11025, 2},
        {"junk and a false sync first", std::string(33, '\0') + false_sync + Repeat(cbr, 3), 33 + 604, 3 * 417, 78, 3,
         false, 44100, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool ok = false;
        const TMediaInfo info = Measure(c.bytes, "Music/Song.MP3", &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(info.type, TAudioFormatType::Mpeg);
        EXPECT_EQ(info.audio_start, c.start);
        EXPECT_EQ(info.audio_size, c.size);
        EXPECT_EQ(info.duration, c.duration);
        EXPECT_EQ(info.frame_count, c.frames);
        EXPECT_EQ(info.has_vbr_header, c.vbr);
        // Every case expects 16-bit integer samples from the decoder.
        EXPECT_EQ(info.source, (TAudioFormat{c.rate, c.channels, 16, false}));
        EXPECT_FALSE(info.skip_to_start);
    }
    // Only the MPEG extensions are measured; bytes without two frames in a row are nothing.
    bool ok = true;
    // Valid frames under an .ogg name are not measured.
    Measure(Repeat(cbr, 5), "song.ogg", &ok);
    EXPECT_FALSE(ok);
    // Neither 0xFF filler nor an ID3v2 tag with no frames after it yields a result.
    Measure(std::string(5000, '\xFF'), "noise.mp3", &ok);
    EXPECT_FALSE(ok);
    Measure(id3v2, "tag-only.mp3", &ok);
    EXPECT_FALSE(ok);
}

// A RIFF chunk is an id, the body size little-endian, then the body, plus a pad byte after an odd
// body that the size field does not count.
std::string Chunk(const std::string& id, const std::string& body) {
    std::string c = id + Le(uint32_t(body.size()), 4) + body;
    if (body.size() & 1) c += '\0';
    return c;
}
// The RIFF size counts "WAVE" and the chunks, not its own first 8 bytes.
std::string Riff(const std::string& chunks) {
    return "RIFF" + Le(uint32_t(4 + chunks.size()), 4) + "WAVE" + chunks;
}
// Builds the 16-byte PCM fmt body. Block align defaults to channels × bits / 8 and the byte rate
// to 0, so a case can make either one lie.
std::string Fmt(int tag, int channels, uint32_t rate, int bits, int block_align = -1, uint32_t byte_rate = 0) {
    if (block_align < 0) block_align = channels * bits / 8;
    return Le(uint32_t(tag), 2) + Le(uint32_t(channels), 2) + Le(rate, 4) + Le(byte_rate, 4) +
           Le(uint32_t(block_align), 2) + Le(uint32_t(bits), 2);
}
// Tag 2, 4-bit, 22050 Hz, then an extra-size field and the extra bytes: samples per block,
// coefficient count and that many pairs, cycled from the seven listed. With 7 pairs the body is 16
// + 2 + 4 + 28 = 50 bytes.
std::string AdpcmFmt(int channels, int block_align, int samples, int coefficients) {
    static const int16_t pairs[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
    std::string extra = Le(uint32_t(samples), 2) + Le(uint32_t(coefficients), 2);
    for (int i = 0; i < coefficients; ++i)
        extra += Le(uint16_t(pairs[i % 7][0]), 2) + Le(uint16_t(pairs[i % 7][1]), 2);
    return Fmt(2, channels, 22050, 4, block_align, 11155) + Le(uint32_t(extra.size()), 2) + extra;
}

TEST(MediaInfo, WavChunks) {
    const std::string pcm(17640, 'p');  // 0.1 s of 44.1 kHz stereo 16-bit
    std::string mp3;
    for (int i = 0; i < 4; ++i) mp3 += Frame(1, 3, 9, 0);
    // Tag 0xFFFE with extra size 22, 24 valid bits and channel mask 3, then the 16-byte subformat
    // whose leading value 1 gives PCM. The body is 16 + 2 + 22 = 40 bytes, so the data starts at
    // 12 + 8 + 40 + 8 = 68, and 28800 / (48000 × 6) = 100 ms.
    std::string extensible = Fmt(0xFFFE, 2, 48000, 24) + Le(22, 2) + Le(24, 2) + Le(3, 4) + Le(1, 2) +
                             std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    struct Case {
        const char* what;
        std::string bytes;
        TAudioFormatType type;
        int64_t start, size;
        double duration;
        TAudioFormat source;
    } cases[] = {
        {"PCM", Riff(Chunk("fmt ", Fmt(1, 2, 44100, 16)) + Chunk("data", pcm)), TAudioFormatType::PcmWav, 44, 17640,
         100, {44100, 2, 16, false}},
        // An odd chunk's pad byte, a "fact" chunk, and a lying byte rate and block align.
        {"odd chunk before data",
         Riff(Chunk("fmt ", Fmt(1, 2, 44100, 16, 99, 7)) + Chunk("LIST", "abcde") + Chunk("fact", "1234") +
              Chunk("data", pcm)),
         TAudioFormatType::PcmWav, 12 + 24 + 14 + 12 + 8, 17640, 100, {44100, 2, 16, false}},
        {"data past the end of the file",
         Riff(Chunk("fmt ", Fmt(1, 1, 8000, 8))) + "data" + Le(1000000, 4) + std::string(800, 'x'),
         TAudioFormatType::PcmWav, 44, 800, 100, {8000, 1, 8, false}},
        {"float", Riff(Chunk("fmt ", Fmt(3, 1, 44100, 32)) + Chunk("data", pcm)), TAudioFormatType::FloatWav, 44,
         17640, 100, {44100, 1, 32, true}},
        {"extensible 24-bit", Riff(Chunk("fmt ", extensible) + Chunk("data", std::string(28800, 'x'))),
         TAudioFormatType::PcmWav, 12 + 8 + 40 + 8, 28800, 100, {48000, 2, 24, false}},
        // 10 blocks of 512 bytes, 1012 samples each, at 22050 Hz.
        {"ADPCM", Riff(Chunk("fmt ", AdpcmFmt(1, 512, 1012, 7)) + Chunk("data", std::string(5120, 'a'))),
         TAudioFormatType::AdpcmWav, 12 + 8 + 50 + 8, 5120, 459, {22050, 1, 16, false}},
    };
    // The odd-chunk case starts at 12 + 24 + 14 (5-byte LIST plus its pad) + 12 + 8 = 70. It still
    // lasts 100 ms despite its byte rate of 7 and block align of 99. Data past the end is cut to
    // the 800 bytes present, 100 ms of 8000 Hz 8-bit mono. ADPCM is 10 × 1012 / 22050 = 458.96 ms,
    // expected as 459.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool ok = false;
        const TMediaInfo info = Measure(c.bytes, "a.wav", &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(info.type, c.type);
        EXPECT_EQ(info.audio_start, c.start);
        EXPECT_EQ(info.audio_size, c.size);
        EXPECT_EQ(info.duration, c.duration);
        EXPECT_EQ(info.source, c.source);
    }
    {
        SCOPED_TRACE("MPEG in WAV");
        bool ok = false;
        // Tag 85 (0x55) is MPEG layer III in a WAV, here with block align 1 and byte rate 16000.
        // The frames begin right after the 44-byte header, and skip_to_start is set.
        const TMediaInfo info =
            Measure(Riff(Chunk("fmt ", Fmt(85, 2, 44100, 0, 1, 16000)) + Chunk("data", mp3)), "a.wav", &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(info.type, TAudioFormatType::Mpeg);
        EXPECT_TRUE(info.skip_to_start);
        EXPECT_EQ(info.audio_start, 44);
        // The duration comes from the WAV's byte rate: 1668 bytes at 128 000 bit/s.
        EXPECT_EQ(info.duration, 104);
    }
    {
        SCOPED_TRACE("ADPCM coefficients");
        bool ok = false;
        // Stereo with 1024-byte blocks; coefficients[5] is the sixth pair of AdpcmFmt's table, 460
        // and −208.
        const TMediaInfo info =
            Measure(Riff(Chunk("fmt ", AdpcmFmt(2, 1024, 1012, 7)) + Chunk("data", std::string(1024, 'a'))), "a.wav", &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(info.block_align, 1024);
        EXPECT_EQ(info.adpcm.samples_per_block, 1012);
        EXPECT_EQ(info.adpcm.coefficient_count, 7);
        EXPECT_EQ(info.adpcm.coefficients[5][0], 460);
        EXPECT_EQ(info.adpcm.coefficients[5][1], -208);
    }
}

// Each fmt below is refused even with a valid data chunk after it.
TEST(MediaInfo, WavFieldsOutOfRangeAreRefused) {
    const std::string data = Chunk("data", std::string(400, 'd'));
    const std::pair<const char*, std::string> cases[] = {
        {"no channels", Fmt(1, 0, 44100, 16)},
        {"rate 0", Fmt(1, 2, 0, 16)},
        {"rate above 384 000", Fmt(1, 2, 400000, 16)},
        {"12 bits", Fmt(1, 2, 44100, 12)},
        {"64-bit float", Fmt(3, 2, 44100, 64)},
        {"unknown tag", Fmt(0x55AA, 2, 44100, 16)},
        {"short fmt", "abcdefgh"},
        {"ADPCM block shorter than its headers", AdpcmFmt(2, 13, 2, 7)},
        {"ADPCM samples beyond the block", AdpcmFmt(1, 256, 600, 7)},
        {"ADPCM with three coefficient pairs", AdpcmFmt(1, 256, 500, 3)},
        {"ADPCM with 3 channels", AdpcmFmt(3, 256, 82, 7)},
    };
    for (const auto& [what, fmt] : cases) {
        SCOPED_TRACE(what);
        bool ok = true;
        Measure(Riff(Chunk("fmt ", fmt) + data), "a.wav", &ok);
        EXPECT_FALSE(ok);
    }
    bool ok = true;
    // Order matters: data before fmt is refused, as are a missing data chunk and a RIFF whose form
    // is not WAVE.
    Measure(Riff(data + Chunk("fmt ", Fmt(1, 2, 44100, 16))), "a.wav", &ok);
    EXPECT_FALSE(ok) << "data before fmt";
    Measure(Riff(Chunk("fmt ", Fmt(1, 2, 44100, 16))), "a.wav", &ok);
    EXPECT_FALSE(ok) << "no data";
    Measure(std::string("RIFF\x10\0\0\0AVI LIST", 16), "a.wav", &ok);
    EXPECT_FALSE(ok) << "not WAVE";
}

// The stream number is the digits after the last '?', and 0 without them; stripping keeps a '?'
// earlier in the path. The extension is lowercased, ignores the ?1 suffix and the LoadFromDisk:
// prefix, and is empty when the last path part has no dot, even if a folder has one.
TEST(MediaInfo, StreamNumberOfANameAndItsExtension) {
    EXPECT_EQ(StreamNumber("clip.mp4?1"), 1);
    EXPECT_EQ(StreamNumber("clip.mp4?12"), 12);
    EXPECT_EQ(StreamNumber("clip.mp4"), 0);
    EXPECT_EQ(StreamNumber("what?.mp4?x"), 0);
    EXPECT_EQ(StripStreamNumber("a?b/clip.mp4?1"), "a?b/clip.mp4");
    EXPECT_EQ(AudioExtension("Music/Song.MP3?1"), ".mp3");
    EXPECT_EQ(AudioExtension("Music.d/Song"), "");
    EXPECT_EQ(AudioExtension("LoadFromDisk:/home/a/x.Ogg"), ".ogg");
}

}  // namespace
}  // namespace kv
