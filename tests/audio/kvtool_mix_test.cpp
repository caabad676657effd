// End-to-end: kvtool mix writes what a listener hears while a show plays. The show's sounds
// are constant levels, so every moment of the mix can be told by its level: fades,
// cross-fades, a slide's sound after its pause, linked items, halts in sync and free mode,
// seeking and the master volume.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/tool_run.h"
#include "support/stereo_wav.h"

namespace {

// Three slides of 4000 ms. The music: a.wav (8000) for 6000 ms, then b.wav (4000)
// cross-fading in over 2000 ms, then c.wav (1000) linked to slide 3 with a 500 ms
// cross: it starts at 7500 and cuts b there. Slide 2's sound: s.wav (2000) after a
// 500 ms pause, for 1000 ms.
std::string Project(bool sync) {
    return std::string("[Main]\r\nopt_repeat=stop\r\n") + (sync ? "opt_syncmode=1\r\n" : "") +
           "object Music\r\nobject TMusicTrack\r\n"
           "object TMusicItem\r\nFileName=a.wav\r\nDuration=6000\r\nend\r\n"
           "object TMusicItem\r\nFileName=b.wav\r\nDuration=5000\r\nCross=2000\r\nend\r\n"
           "object TMusicItem\r\nFileName=c.wav\r\nDuration=3000\r\nCross=500\r\nGUID={C}\r\nend\r\n"
           "end\r\nend\r\n"
           "opt_scr_width=320\r\nopt_scr_height=240\r\n"
           "[Times]\r\nopt_slidescount=3\r\nopt_synchpos1=4000\r\nopt_synchpos2=8000\r\nopt_synchpos3=12000\r\n"
           "[Slide1]\r\n[Slide2]\r\nobject Music\r\nobject TSoundComment\r\nFileName=s.wav\r\nDuration=1000\r\n"
           "Pause=500\r\nend\r\nend\r\n[Slide3]\r\nLinkedAudio={C}\r\n";
}

class KvtoolMix : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.Write("free/Project.kvl", Project(false));
        dir_.Write("sync/Project.kvl", Project(true));
        for (const char* d : {"free", "sync"}) {
            dir_.Write(std::string(d) + "/a.wav", kvtest::LevelWav(8000, 8000));
            dir_.Write(std::string(d) + "/b.wav", kvtest::LevelWav(8000, 4000));
            dir_.Write(std::string(d) + "/c.wav", kvtest::LevelWav(8000, 1000));
            dir_.Write(std::string(d) + "/s.wav", kvtest::LevelWav(3000, 2000));
        }
    }
    // The left channel of the mix, and the JSON line.
    std::vector<int16_t> Mix(const std::vector<std::string>& args, std::string* json = nullptr) {
        kvtest::ToolRun r = kvtest::RunTool(KV_KVTOOL_PATH, args, dir_);
        EXPECT_EQ(r.code, 0) << r.err;
        if (json) *json = r.out;
        const std::string wav = kvtest::ReadFileBytes(dir_ / "out.wav");
        std::vector<int16_t> left;
        for (size_t at = 44; at + 4 <= wav.size(); at += 4) {
            int16_t v;
            std::memcpy(&v, wav.data() + at, 2);
            left.push_back(v);
        }
        return left;
    }
    std::string Show(const char* d) { return dir_ / (std::string(d) + "/Project.kvl"); }
    std::string Out() { return dir_ / "out.wav"; }

    kvtest::TempDir dir_;
};

int16_t At(const std::vector<int16_t>& left, double ms) {
    const size_t i = size_t(ms * 44.1);
    return i < left.size() ? left[i] : int16_t(-1);
}

TEST_F(KvtoolMix, OnePassHeardByLevel) {
    std::string json;
    const std::vector<int16_t> left = Mix({"mix", Show("free"), "-o", Out()}, &json);
    EXPECT_EQ(json, "{\"samples\": 529200, \"from\": 0, \"to\": 12000}\n");
    EXPECT_EQ(left.size(), 529200u);
    const std::pair<double, int16_t> probes[] = {
        {1000, 8000},                        // a alone
        {4250, 7000 + 500},                  // a fading out, b fading in
        {4600, 5600 + 1200 + 2000},          // and the slide's sound, 500 ms into slide 2
        {5000, 4000 + 2000 + 2000},          // the cross-fade's midpoint
        {5600, 1600 + 3200},                 // the slide's sound is over
        {7000, 4000},                        // b alone
        {7700, 1000},                        // c, linked to slide 3 (8000) less its cross
        {11000, 0},                          // c ends at 10500
    };
    for (const auto& [ms, level] : probes) EXPECT_NEAR(At(left, ms), level, 2) << ms;
    // Fades in from silence: the output's and the member's 10 ms fades.
    EXPECT_EQ(left[0], 0);
    EXPECT_LT(At(left, 5), 4000);
}

TEST_F(KvtoolMix, HaltsStopTheMusicInSyncModeOnlyAndSeeksStartInTheMiddle) {
    struct Case {
        const char* show;
        std::vector<std::string> extra;
        std::vector<std::pair<double, int16_t>> probes;  // ms of the mix, level
    };
    const Case cases[] = {
        // Free mode: the music runs on through the halt at show time 2000; the slide's
        // sound follows show time (1000 ms late).
        {"free", {"--halt", "2000:1000", "--to", "6000"}, {{2500, 8000}, {5000, 4000 + 2000}, {5800, 800 + 3600 + 2000}}},
        // Sync mode: silence during the halt, the music resumes where it stopped.
        {"sync", {"--halt", "2000:1000", "--to", "6000"}, {{2500, 0}, {3500, 8000}, {5000, 8000}, {5800, 4800 + 1600 + 2000}}},
        // From 4600 at half volume: everything opened at that point.
        {"sync", {"--from", "4600", "--to", "6000", "--volume", "0.5"}, {{400, 4000}, {1000, 2400}}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"mix", Show(c.show), "-o", Out()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const std::vector<int16_t> left = Mix(args);
        for (const auto& [ms, level] : c.probes) EXPECT_NEAR(At(left, ms), level, 2) << c.show << " at " << ms;
    }
}

TEST_F(KvtoolMix, AHaltBetweenTwoBlocksStopsAndResumesOnItsOwnSample) {
    // Show time 1003.3 ms falls inside the 10 ms block from 1000 ms: the music's 10 ms fade
    // begins on the first frame at or past it (frame 44246) and the fade-in on the frame the
    // 300 ms hold ends (13230 frames later).
    const std::vector<int16_t> left =
        Mix({"mix", Show("sync"), "-o", Out(), "--halt", "1003.3:300", "--to", "6000"});
    constexpr int64_t kHalt = 44246, kResume = kHalt + 13230, kFade = 441;
    ASSERT_GT(left.size(), size_t(kResume + kFade));
    const std::pair<int64_t, double> probes[] = {
        {kHalt - 1, 8000},
        {kHalt, 8000},
        {kHalt + 1, 8000 * (1 - 1.0 / kFade)},
        {kHalt + 220, 8000 * (1 - 220.0 / kFade)},
        {kHalt + kFade, 0},
        {kResume, 0},
        {kResume + 1, 8000 * 1.0 / kFade},
        {kResume + 220, 8000 * 220.0 / kFade},
        {kResume + kFade + 1, 8000},
    };
    for (const auto& [frame, level] : probes)
        EXPECT_NEAR(left[size_t(frame)], level, 2) << "frame " << frame - kHalt << " from the halt";
    // The show stood still for exactly 300 ms: the cross-fade from a to b (from show time
    // 4000, the level falling 2 a ms) is where show time says.
    EXPECT_NEAR(At(left, 4250 + 300), 7000 + 500, 2);
    EXPECT_NEAR(At(left, 4750 + 300), 5000 + 1500 + 2000, 2);
}

TEST_F(KvtoolMix, EveryRunWritesTheSameBytes) {
    const std::vector<int16_t> one = Mix({"mix", Show("sync"), "-o", Out(), "--halt", "1000:300"});
    const std::vector<int16_t> two = Mix({"mix", Show("sync"), "-o", Out(), "--halt", "1000:300"});
    EXPECT_EQ(one, two);
    kvtest::ToolRun bad = kvtest::RunTool(KV_KVTOOL_PATH, {"mix", Show("sync"), "-o", Out(), "--halt", "7"}, dir_);
    EXPECT_EQ(bad.code, 2);
}

TEST_F(KvtoolMix, ShowsWithMusicPlayOnTimeWithAndWithoutASoundDevice) {
    for (const char* driver : {"dummy", "no-such-driver"}) {
        SCOPED_TRACE(driver);
        kvtest::ScopedEnv env("SDL_AUDIODRIVER", driver);
        for (const char* show : {"free", "sync"}) {
            kvtest::ToolRun r = kvtest::RunTool(KV_KVTOOL_PATH, {"play", Show(show), "--until", "1500"}, dir_);
            ASSERT_EQ(r.code, 0) << r.err;
            EXPECT_NE(r.err.find("show time reached --until"), std::string::npos) << r.err;
            EXPECT_NE(r.out.find("\"event\": \"position\""), std::string::npos);
        }
    }
}

}  // namespace
