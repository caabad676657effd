// Runs the built kvplayer with the log switches and checks what it writes where.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// exit_code keeps -1 when the player did not exit normally.
struct RunResult {
    int exit_code = -1;
    std::string err, out;
};

// Runs a copy of the player inside dir (so its log file lands there).
RunResult RunPlayer(const kvtest::TempDir& dir, const std::string& args) {
    // The copy sits in dir, so a log file named after the program lands there too. It is copied
    // only once per directory, so later runs in the same directory reuse it.
    std::string player = dir / "kvplayer";
    if (!fs::exists(player)) fs::copy_file(KV_PLAYER_PATH, player);
    // Runs through the shell from inside dir. args is left unquoted so the shell splits it, and
    // stdout and stderr go to out.txt and err.txt.
    std::string cmd = "cd '" + dir.path().string() + "' && '" + player + "' " + args + " >'" + (dir / "out.txt") +
                      "' 2>'" + (dir / "err.txt") + "'";
    int status = std::system(cmd.c_str());
    RunResult r;
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = kvtest::ReadFileBytes(dir / "out.txt");
    r.err = kvtest::ReadFileBytes(dir / "err.txt");
    return r;
}

// Both banners as one text, with the given line end.
std::regex Banners(const std::string& program, const std::string& eol) {
    // The date as two digits, two digits and four digits, then hours, minutes, seconds and
    // milliseconds.
    const std::string dt = R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{3})";
    std::string eq(64, '='), dash(64, '-');
    // Expected layout: an empty line, 64 '=', the program line, the start line, 64 '=', an empty
    // line, 64 '-', the stop line with work time and 64 '-', each followed by eol.
    return std::regex(eol + eq + eol + "Program : " + program + eol + "started : " + dt + eol + eq + eol + eol +
                      dash + eol + "Program stoped : " + dt + R"( \(work time : \d+ ms\))" + eol + dash + eol);
}

TEST(KvplayerStartup, LogSwitches) {
    // Switches match in any letter case and in any position, and -filelog overrides -log.
    struct Case {
        const char* args;
        bool to_stderr, to_file;
    } cases[] = {
        {"show.kvshow", false, false},
        {"-log show.kvshow", true, false},
        {"-LOG", true, false},
        {"-filelog show.kvshow", false, true},
        {"-log -filelog show.kvshow", false, true},  // the file log wins
        {"show.kvshow -FileLog -log", false, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.args);
        kvtest::TempDir dir;
        RunResult r = RunPlayer(dir, c.args);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, "");
        // The program line shows the resolved path of the copy, so it is compared with its
        // canonical form.
        std::string program = fs::canonical(dir / "kvplayer").string();
        if (c.to_stderr)
            EXPECT_TRUE(std::regex_match(r.err, Banners(program, "\n"))) << r.err;
        else
            EXPECT_EQ(r.err, "");
        std::string log = dir / "kvplayer.log";
        if (c.to_file) {
            std::string text = kvtest::ReadFileBytes(log);
            // The file must begin with the UTF-8 byte order mark; the banners after it end their
            // lines with CR LF.
            ASSERT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
            EXPECT_TRUE(std::regex_match(text.substr(3), Banners(program, "\r\n"))) << text;
        } else {
            EXPECT_FALSE(fs::exists(log));
        }
    }
}

TEST(KvplayerStartup, FileLogIsRewrittenEachRun) {
    kvtest::TempDir dir;
    dir.Write("kvplayer.log", "old run\r\n");
    // Only the second run's result is checked; the first run just leaves a log behind.
    RunResult first = RunPlayer(dir, "-filelog");
    RunResult second = RunPlayer(dir, "-filelog");
    EXPECT_EQ(second.exit_code, 0);
    std::string text = kvtest::ReadFileBytes(dir / "kvplayer.log");
    EXPECT_EQ(text.find("old run"), std::string::npos);
    EXPECT_EQ(text.rfind("\xEF\xBB\xBF"), 0u);  // one mark, at the start
    // One start banner has two rows of 64 '=', so 128 shows that exactly one run's banners remain.
    EXPECT_EQ(std::count(text.begin(), text.end(), '='), 128);
}

TEST(KvplayerStartup, SurvivesHostileCommandLine) {
    kvtest::TempDir dir;
    std::string args;
    // 3000 groups of a switch, a lone double quote and an empty argument make 9000 arguments.
    for (int i = 0; i < 3000; ++i) args += " -x" + std::to_string(i) + " '\"' ''";
    // Unknown switches, a non-numeric time and an unbalanced quote must pass without any output on
    // stderr.
    args += " -slide -time abc '\"unbalanced'";
    RunResult r = RunPlayer(dir, args);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
}

}  // namespace
