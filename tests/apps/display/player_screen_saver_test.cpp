// kvplayer renamed to end in ".scr" is a screen saver: it plays only when asked to run,
// and a screen-saver host can lend it a window to play in.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "color_show.h"

namespace kvtest {
namespace {

namespace fs = std::filesystem;

class ScreenSaver : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
        ASSERT_TRUE(ProgramExists(PlayerPath())) << PlayerPath();
        fs::copy_file(PlayerPath(), saver_);
    }
    TempDir dir_;
    std::string saver_ = dir_ / "kvsaver.scr";
};

TEST_F(ScreenSaver, WithoutBeingAskedToRunItEndsQuietly) {
    ::setenv("KV_NO_MESSAGE_BOXES", "1", 1);
    const std::string show = MakeColorShow(dir_, {});
    // The settings call, and the preview call with the number of its window.
    const std::vector<std::vector<std::string>> calls = {{"/c", show}, {"/p", "1234", show}};
    for (const std::vector<std::string>& call : calls) {
        SCOPED_TRACE(call[0]);
        const ToolRun run = RunTool(saver_, call, dir_);
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.err, "");
    }
}

TEST_F(ScreenSaver, PlaysInTheWindowItsHostLends) {
    if (!ProgramExists("/usr/bin/xev")) GTEST_SKIP() << "xev (x11-utils) is missing";
    // A plain window of another program stands for the host's.
    const std::string host_caption = "kv saver host";
    ASSERT_EQ(std::system(("xev -geometry 480x300+100+100 -name " + ShellQuote(host_caption) +
                           " >/dev/null 2>&1 & echo $! >" + ShellQuote(dir_ / "host.pid"))
                              .c_str()),
              0);
    const auto host = FindWindow(host_caption, 10000);
    const std::string host_pid = ReadFileBytes(dir_ / "host.pid");
    struct KillHost {
        std::string pid;
        ~KillHost() {
            if (!pid.empty()) std::system(("kill " + pid + " 2>/dev/null").c_str());
        }
    } kill_host{host_pid.substr(0, host_pid.find('\n'))};
    ASSERT_TRUE(host);

    const std::string show = MakeColorShow(dir_, {.repeat = "repeat", .slide_ms = 60000});
    // A window number as xscreensaver passes it.
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", std::strtoul(host->id.c_str(), nullptr, 10));
    PlayerProcess player(dir_, {"-window-id", id, show});
    ASSERT_TRUE(player.Started());
    // The show fills the lent window (away from the small window xev puts inside it).
    WindowGeometry lower_right = *host;
    lower_right.x += host->width / 2;
    lower_right.y += host->height / 2;
    lower_right.width /= 2;
    lower_right.height /= 2;
    EXPECT_TRUE(WaitForSlide(lower_right, 0, 20000)) << player.Err();
    // The host's window keeps its size and place.
    const auto after = FindWindow(host_caption, 2000);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->x, host->x);
    EXPECT_EQ(after->width, host->width);
    EXPECT_EQ(after->height, host->height);
}

}  // namespace
}  // namespace kvtest
