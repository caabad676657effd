// The log switches of kvplayer on a display: where the start and stop banners go.

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <string>

#include "player_test_support.h"

namespace kvtest {
namespace {

namespace fs = std::filesystem;

std::string Banner(const std::string& program) {
    return "Program : " + program;
}

TEST(PlayerLog, SwitchesChooseWhereTheBannersGo) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
    ::setenv("KV_NO_MESSAGE_BOXES", "1", 1);
    struct Case {
        const char* args;
        bool to_stderr, to_file;
    } cases[] = {
        {"", false, false},
        {"-log", true, false},
        {"-LOG", true, false},
        {"-filelog", false, true},
        {"-log -filelog", false, true},  // the file log wins
        {"-FileLog -log", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        TempDir dir;
        // A copy of the player in the folder, so that its file log lands there; the show
        // it names does not exist, so it ends after its error box.
        const std::string player = dir / "kvplayer";
        fs::copy_file(PlayerPath(), player);
        std::vector<std::string> args;
        std::string a = c.args;
        for (size_t at = 0; at < a.size();) {
            const size_t space = std::min(a.find(' ', at), a.size());
            args.push_back(a.substr(at, space - at));
            at = space + 1;
        }
        args.push_back(dir / "none.kvshow");
        const ToolRun r = RunTool(player, args, dir);
        EXPECT_EQ(r.code, 2);
        const std::string program = fs::canonical(player).string();
        const std::string stop = "Program stoped : ";
        if (c.to_stderr) {
            EXPECT_EQ(r.err.find("\n" + std::string(64, '=') + "\n" + Banner(program) + "\n"), 0u) << r.err;
            EXPECT_NE(r.err.find(stop), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err.find(Banner(program)), std::string::npos) << r.err;
        }
        const std::string log = dir / "kvplayer.log";
        if (c.to_file) {
            const std::string text = ReadFileBytes(log);
            EXPECT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
            EXPECT_NE(text.find(Banner(program) + "\r\n"), std::string::npos) << text;
            EXPECT_NE(text.find(stop), std::string::npos) << text;
        } else {
            EXPECT_FALSE(fs::exists(log));
        }
        // The error box went to standard error either way.
        EXPECT_NE(r.err.find("Slideshow File not Found"), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace kvtest
