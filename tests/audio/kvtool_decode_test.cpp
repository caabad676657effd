// kvtool decode end to end, through the built program.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/audio_fixtures.h"
#include "audio/wav_writer.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace {

using kvtest::ToolRun;

class KvtoolDecode : public ::testing::Test {
protected:
    void SetUp() override {
        kvtool_ = KV_KVTOOL_PATH;
        ASSERT_TRUE(kvtest::ProgramExists(kvtool_)) << "build kvtool first: " << kvtool_;
    }
    ToolRun Kvtool(const std::vector<std::string>& args) { return kvtest::RunTool(kvtool_, args, dir_); }

    kvtest::TempDir dir_;
    std::string kvtool_;
};

// One second of 8-bit mono at 22.05 kHz goes in; the output is checked whole, then as pieces cut
// by --from and --length.
TEST_F(KvtoolDecode, AFileOnDiskInTheCommonFormat) {
    // 8-bit mono at 22.05 kHz: 44.1 kHz stereo 16-bit comes out.
    std::string mono;
    // 22050 one-byte samples make 1 s at 22.05 kHz; the values run from 103 to 152, a 50-sample
    // sawtooth centred on 128, the midpoint of unsigned 8-bit audio.
    for (int i = 0; i < 22050; ++i) mono += char(128 + (i % 50) - 25);
    const std::string in = dir_.Write("a.wav", kv::MakeWavFile({22050, 1, 8, false}, mono));
    ToolRun run = Kvtool({"decode", in, "-o", dir_ / "out.wav"});
    ASSERT_EQ(run.code, 0) << run.err;
    // The JSON line describes the source, not the output: 22050 samples at 22050 Hz give a
    // duration of 1000 ms.
    EXPECT_EQ(run.out, "{\"format\": 1, \"duration\": 1000, \"rate\": 22050, \"channels\": 1, \"bits\": 8}\n");
    const std::string out = kvtest::ReadFileBytes(dir_ / "out.wav");
    // One second in the common format is 44100 frames × 2 channels × 2 bytes = 176400 bytes after
    // the 44-byte header.
    ASSERT_EQ(out.size(), 44u + 176400u);
    EXPECT_EQ(out.substr(0, 44), kv::WavHeader(kv::kCommonAudioFormat, 176400));

    // --from and --length: the piece from 200 ms, 100 ms long; the same bytes every time.
    for (int i = 0; i < 2; ++i) {
        // Decoding the same piece twice, into part0 and part1, checks that repeated runs give
        // identical bytes.
        ToolRun part = Kvtool({"decode", in, "-o", dir_ / ("part" + std::to_string(i) + ".wav"), "--from", "200",
                               "--length", "100"});
        ASSERT_EQ(part.code, 0) << part.err;
    }
    const std::string part = kvtest::ReadFileBytes(dir_ / "part0.wav");
    EXPECT_TRUE(part == kvtest::ReadFileBytes(dir_ / "part1.wav"));
    // 100 ms is 17640 bytes at 176.4 bytes per ms; the piece from 200 ms sits at byte 35280 of the
    // whole output, and the 16 bytes left out are its first 4 frames.
    ASSERT_EQ(part.size(), 44u + 17640u);
    // After the first frames (the resampler starts afresh) it is the whole file's piece.
    EXPECT_TRUE(part.substr(44 + 16) == out.substr(44 + 35280 + 16, 17640 - 16));
    // A length past the end stops at the end.
    ToolRun tail = Kvtool({"decode", in, "-o", dir_ / "tail.wav", "--from", "900", "--length", "5000"});
    ASSERT_EQ(tail.code, 0) << tail.err;
    // From 900 ms only 100 ms of the 1000 ms file remain, so the output is again 17640 bytes.
    EXPECT_EQ(kvtest::ReadFileBytes(dir_ / "tail.wav").size(), 44u + 17640u);
}

TEST_F(KvtoolDecode, ANameOfAShowWithItsStreamNumberAndAFileOnDisk) {
    const std::string two = kvtest::EncodeFile(
        "matroska", {{"flac", kvtest::Tone(44100, 2, 500, 440, 0.5), 44100, 2},
                     {"flac", kvtest::Tone(44100, 1, 300, 1000, 0.5), 44100, 1}});
    // An empty result means the encoding failed, and the rest of the test needs this file.
    ASSERT_FALSE(two.empty());
    dir_.Write("show/Project.kvl", "[Main]\r\nKvlVersion=1\r\n");
    dir_.Write("show/Sound/two.mkv", two);
    const std::string disk = dir_.Write("elsewhere/b.mp3", kvtest::EncodeFile(
        "mp3", {{"libmp3lame", kvtest::Tone(44100, 2, 1000, 440, 0.5), 44100, 2, 128000}}));
    // The show, with the two-stream file under Sound/, is packed into a.kvshow; the MP3 stays
    // outside the package.
    ASSERT_EQ(Kvtool({"pack", dir_ / "show", "-o", dir_ / "a.kvshow"}).code, 0);

    // The suffix ?1 selects the second stream of the packed file, the mono one.
    ToolRun second = Kvtool({"decode", dir_ / "a.kvshow", "Sound/two.mkv?1", "-o", dir_ / "1.wav"});
    ASSERT_EQ(second.code, 0) << second.err;
    EXPECT_EQ(second.out.substr(0, 15), "{\"format\": 10, ");
    // 0.3 s of output is 0.3 × 176400 = 52920 bytes, with 4096 bytes of slack either way.
    EXPECT_NEAR(double(kvtest::ReadFileBytes(dir_ / "1.wav").size() - 44), 0.3 * 176400, 4 * 1024);

    // LoadFromDisk: names the file by its path on disk rather than by a name inside the package.
    ToolRun mp3 = Kvtool({"decode", dir_ / "a.kvshow", "LoadFromDisk:" + disk, "-o", dir_ / "2.wav"});
    ASSERT_EQ(mp3.code, 0) << mp3.err;
    EXPECT_EQ(mp3.out.substr(0, 14), "{\"format\": 4, ");
    const std::string wav = kvtest::ReadFileBytes(dir_ / "2.wav");
    // The PCM after the 44-byte header, read as 16-bit samples.
    std::vector<int16_t> samples((wav.size() - 44) / 2);
    std::memcpy(samples.data(), wav.data() + 44, samples.size() * 2);
    // 880 is two zero crossings for each of 440 cycles.
    EXPECT_NEAR(kvtest::Crossings(samples, 2, 44100, 4410, 40000), 880, 10);
}

TEST_F(KvtoolDecode, WhatCannotBeDecodedFails) {
    dir_.Write("show/Project.kvl", "[Main]\r\nKvlVersion=1\r\n");
    dir_.Write("show/notes.txt", "just text, no sound");
    ASSERT_EQ(Kvtool({"pack", dir_ / "show", "-o", dir_ / "a.kvshow"}).code, 0);
    // Three inputs that must fail: an entry that is not sound, a name the package lacks, and an
    // input file that does not exist.
    const std::vector<std::vector<std::string>> cases = {
        {"decode", dir_ / "a.kvshow", "notes.txt", "-o", dir_ / "x.wav"},
        {"decode", dir_ / "a.kvshow", "missing.mp3", "-o", dir_ / "x.wav"},
        {"decode", dir_ / "nothing.wav", "-o", dir_ / "x.wav"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[2]);
        ToolRun run = Kvtool(args);
        // A failed decode is exit code 1 with a message on stderr.
        EXPECT_EQ(run.code, 1);
        EXPECT_FALSE(run.err.empty());
    }
    // Without -o the command line itself is refused, which gives exit code 2 instead of 1.
    EXPECT_EQ(Kvtool({"decode", dir_ / "a.kvshow"}).code, 2) << "no -o";
}

}  // namespace
