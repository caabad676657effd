// kvplayer plays a show's music: on SDL's disk driver, what the sound card would have been
// given is written to a file, which must carry the show's music once the show runs.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "player_test_support.h"
#include "support/scoped_env.h"
#include "support/stereo_wav.h"

namespace kvtest {
namespace {

TEST(PlayerMusic, TheSoundCardIsGivenTheShowsMusic) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
    ASSERT_TRUE(ProgramExists(PlayerPath())) << PlayerPath();
    TempDir dir;
    const char* caption = "kv music test";
    dir.Write("music/Project.kvl",
              std::string("[Main]\r\nopt_scr_width=320\r\nopt_scr_height=240\r\nopt_scr_full=0\r\n"
                          "opt_withoutborder=1\r\nopt_scr_caption=") +
                  caption +
                  "\r\nopt_repeat=stop\r\nopt_pausewheninactive=0\r\nopt_syncmode=1\r\n"
                  "object Music\r\nobject TMusicItem\r\nFileName=tone.wav\r\nDuration=10000\r\nVolume=50\r\nend\r\n"
                  "end\r\n[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=20000\r\n[Slide1]\r\n"
                  "object Box:\r\n  Size=4000,3000\r\n  Color1=#2040E0\r\nend\r\n");
    dir.Write("music/tone.wav", LevelWav(10000, 8000));
    const std::string show = dir / "music.kvshow";
    const ToolRun pack = RunTool(ToolPath(), {"pack", dir / "music", "-o", show}, dir);
    ASSERT_EQ(pack.code, 0) << pack.err;

    const std::string raw_path = dir / "card.raw";
    ScopedEnv driver("SDL_AUDIODRIVER", "disk");
    ScopedEnv file("SDL_DISKAUDIOFILE", raw_path.c_str());
    PlayerProcess player(dir, {show});
    ASSERT_TRUE(player.Started());
    ASSERT_TRUE(FindWindow(caption, 20000)) << player.Err();
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    player.Signal(SIGTERM);
    ASSERT_TRUE(player.WaitExit(10000)) << player.Err();

    // The left channel of what the card was given: silence until the show ran, then the
    // tone at half its level, come in through a short fade.
    const std::vector<int16_t> left = LeftChannel(ReadFileBytes(raw_path));
    ASSERT_GT(left.size(), 44100u) << "the card was given under a second of sound";
    size_t first = 0;
    while (first < left.size() && left[first] == 0) ++first;
    ASSERT_LT(first, left.size()) << "nothing but silence";
    size_t level = 0;  // frames at the tone's level after it came in
    for (size_t i = first; i < left.size(); ++i) level += std::abs(left[i] - 4000) <= 2;
    EXPECT_GT(level, 44100u) << "under a second of the music";
    EXPECT_LT(left[first], 1000) << "no fade-in";
}

}  // namespace
}  // namespace kvtest
