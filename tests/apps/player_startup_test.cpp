// Runs the built kvplayer where there is no display: it says so in one line and fails,
// before it writes any log, whatever else the command line holds.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct RunResult {
    int exit_code = -1;
    std::string err, out;
};

// Runs a copy of the player inside dir (so a log file would land there), without a display.
RunResult RunPlayer(const kvtest::TempDir& dir, const std::string& args) {
    std::string player = dir / "kvplayer";
    if (!fs::exists(player)) fs::copy_file(KV_PLAYER_PATH, player);
    std::string cmd = "cd '" + dir.path().string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY '" + player + "' " +
                      args + " >'" + (dir / "out.txt") + "' 2>'" + (dir / "err.txt") + "'";
    int status = std::system(cmd.c_str());
    RunResult r;
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = kvtest::ReadFileBytes(dir / "out.txt");
    r.err = kvtest::ReadFileBytes(dir / "err.txt");
    return r;
}

TEST(KvplayerWithoutDisplay, SaysSoInOneLineAndFails) {
    std::string hostile;
    for (int i = 0; i < 3000; ++i) hostile += " -x" + std::to_string(i) + " '\"' ''";
    hostile += " -slide -time abc '\"unbalanced'";
    const std::string cases[] = {"show.kvshow", "-log show.kvshow", "-filelog", hostile};
    for (const std::string& args : cases) {
        SCOPED_TRACE(args.substr(0, 40));
        kvtest::TempDir dir;
        const RunResult r = RunPlayer(dir, args);
        EXPECT_EQ(r.exit_code, 3);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(fs::exists(dir / "kvplayer.log"));
    }
}

TEST(KvplayerUsage, HelpAndABarePlayerPrintTheUsageOnStandardOutput) {
    struct Case {
        std::string args;
        int exit_code;
    } cases[] = {{"--help", 0}, {"-h", 0}, {"", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.args + "'");
        kvtest::TempDir dir;
        const RunResult r = RunPlayer(dir, c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind("Usage: kvplayer", 0), 0u) << r.out;
        for (const char* part : {"-slide N", "-time MS", "-log", "-filelog", "-display N", "-cover", "-norun",
                                 "Exit codes:", "  0 ", "  1 ", "  2 ", "  3 "})
            EXPECT_NE(r.out.find(part), std::string::npos) << part;
    }
}

// An 8-bit display: SDL names no pixel format for it; the server's depth refuses it with
// the colour-depth message instead of a failure deep in OpenGL set-up.
TEST(KvplayerDisplayDepth, PaletteDisplayIsRefusedWithTheColourDepthMessage) {
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is missing";
    kvtest::TempDir dir;
    const std::string player = dir / "kvplayer";
    fs::copy_file(KV_PLAYER_PATH, player);
    const std::string cmd = "cd '" + dir.path().string() +
                            "' && KV_NO_MESSAGE_BOXES=1 timeout 60 xvfb-run -a -s '-noreset -screen 0 640x480x8' '" +
                            player + "' show.kvshow >'" + (dir / "out.txt") + "' 2>'" + (dir / "err.txt") + "'";
    const int status = std::system(cmd.c_str());
    const std::string err = kvtest::ReadFileBytes(dir / "err.txt");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << err;
    EXPECT_NE(err.find("Currently you have 256 or 16 colors display mode."), std::string::npos) << err;
}

}  // namespace
