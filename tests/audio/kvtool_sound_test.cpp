// End-to-end: kvtool sound on SDL's disk driver, which writes what the device plays to a
// file, and without any sound device.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "support/tool_run.h"
#include "support/stereo_wav.h"

namespace {

class KvtoolSound : public ::testing::Test {
protected:
    void SetUp() override {
        project_ = dir_.Write("show/Project.kvl",
                              "[Main]\r\nopt_scr_width=640\r\nopt_scr_height=480\r\n"
                              "[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=4000\r\n");
        dir_.Write("show/tone.wav", kvtest::LevelWav(1000, 8000));
    }
    kvtest::ToolRun Kvtool(const std::vector<std::string>& args) {
        return kvtest::RunTool(KV_KVTOOL_PATH, args, dir_);
    }

    kvtest::TempDir dir_;
    std::string project_;
};

TEST_F(KvtoolSound, PlaysOnTheDiskDriverWithFadesAtTheMasterVolume) {
    kvtest::ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    kvtest::ScopedEnv file("SDL_DISKAUDIOFILE", (dir_ / "out.raw").c_str());
    kvtest::ToolRun missing = Kvtool({"sound", project_, "nothere.wav", "tone.wav"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("Not in the show: nothere.wav"), std::string::npos) << missing.err;

    kvtest::ToolRun r = Kvtool({"sound", project_, "tone.wav", "--for", "300", "--volume", "0.5"});
    if (r.code == 1 && r.err.find("Cannot be decoded") != std::string::npos)
        GTEST_SKIP() << "no decoder for PCM WAV in the table";
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.rfind("{\"driver\": \"disk\", \"played\": ", 0), 0u) << r.out;
    const long played = std::atol(r.out.c_str() + r.out.find("\"played\": ") + 10);
    EXPECT_GE(played, 300);
    EXPECT_LT(played, 1000);

    const std::string raw = kvtest::ReadFileBytes(dir_ / "out.raw");
    std::vector<int16_t> left;
    for (size_t at = 0; at + 4 <= raw.size(); at += 4) {
        int16_t v;
        std::memcpy(&v, raw.data() + at, 2);
        left.push_back(v);
    }
    size_t first = 0;
    while (first < left.size() && left[first] == 0) ++first;
    size_t last = left.size();
    while (last > first && left[last - 1] == 0) --last;
    ASSERT_LT(first + 441, last);
    // 10 ms of fade-in up to half the level, then the level; the sound ends in a fade too.
    EXPECT_LT(left[first], 100);
    EXPECT_NEAR(left[first + 220], 2000, 20);
    EXPECT_EQ(left[first + 441], 4000);
    EXPECT_LT(left[last - 1], 100);
    // At most as long as played (ms of the clock) plus the 25 ms a stop leaves and its 10 ms
    // fade, give or take the device's buffers (a device that falls behind writes less).
    EXPECT_LE(double(last - first) / 44.1, double(played) + 35 + 100);
    EXPECT_GE(double(last - first) / 44.1, 100);
}

TEST_F(KvtoolSound, WithoutADeviceNothingPlaysAndNothingFails) {
    kvtest::ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    kvtest::ToolRun r = Kvtool({"sound", project_, "tone.wav", "--for", "100"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "{\"driver\": null, \"played\": 0, \"clock\": 0}\n");
    EXPECT_EQ(Kvtool({"sound", project_}).code, 2);
    EXPECT_EQ(Kvtool({"sound", project_, "tone.wav", "--volume", "2"}).code, 2);
}

}  // namespace
