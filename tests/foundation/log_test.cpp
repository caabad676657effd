/*
 * Tests the logging layer through a capturing log set as current: how LogMessage builds each line
 * from prefix, thread id and elapsed time, the typed writers' formats, the splitting of multi-line
 * text, and the start and stop banners. TFileLog is then checked for its byte order mark and CR LF
 * endings, for silence when its file cannot be opened, and for the default log name derived from
 * the program path.
 */
#include "foundation/log.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "foundation/clock.h"
#include "foundation/file_log.h"
#include "foundation/file_stream.h"
#include "foundation/process.h"
#include "foundation/ref_ptr.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

// Installs a capturing log as the current one for the test's duration.
struct CapturedLog {
    // Each output line lands here, in order.
    std::vector<std::string> lines;
    TLog* log = new TLog();
    CapturedLog() {
        // The sink captures this, so the struct must stay in place while it is the current log's
        // output.
        log->SetOutput([this](const std::string& l) { lines.push_back(l); });
        SetCurrentLog(log);
    }
    // Clearing the current log keeps later tests from writing into a destroyed capture.
    ~CapturedLog() { SetCurrentLog(nullptr); }
};

TEST(Log, MessageFormatFollowsFlags) {
    struct Case {
        bool thread, elapsed;
        const char* pattern;
    } cases[] = {
        {false, false, R"(pre:hello)"},
        {true, false, R"(pre:#[0-9A-F]{4,} hello)"},
        {false, true, R"(pre:\[\d+\] hello)"},
        {true, true, R"(pre:#[0-9A-F]{4,} \[\d+\] hello)"},
    };
    for (auto c : cases) {
        CapturedLog cap;
        cap.log->prefix = "pre:";
        cap.log->show_thread = c.thread;
        cap.log->show_elapsed_time = c.elapsed;
        LogMessage("hello");
        ASSERT_EQ(cap.lines.size(), 1u);
        EXPECT_TRUE(std::regex_match(cap.lines[0], std::regex(c.pattern))) << cap.lines[0];
    }
}

TEST(Log, ConvenienceWriters) {
    CapturedLog cap;
    LogInt("n = ", -42, ";");
    LogReal("r = ", 0.1);
    // Large values use an exponent with an uppercase E, and 0.1 prints with no trailing digits.
    LogReal("r = ", 1e20);
    LogBool("b = ", true);
    // The optional last argument is a suffix, as with LogInt's ";".
    LogBool("b = ", false, "!");
    LogList("list: ", {1, -2, 3});
    LogPoint("pt ", 4, 5);
    LogRect("rc ", 1, 2, 3, 4, ".");
    std::vector<std::string> expected = {"n = -42;", "r = 0.1", "r = 1E20", "b = True", "b = False!",
                                         "list: 1, -2, 3", "pt 4, 5", "rc 1, 2, 3, 4."};
    EXPECT_EQ(cap.lines, expected);
}

TEST(Log, MessagesOfSeveralLinesBecomeSeveralLines) {
    // An open error's text breaks its lines with a bare CR: a terminal would overprint it.
    struct Case {
        const char* message;
        std::vector<std::string> lines;
    } cases[] = {
        {"Slideshow File not Found\r\"/s/a.kvshow\"", {"pre:Slideshow File not Found", "pre:\"/s/a.kvshow\""}},
        {"one\r\ntwo\nthree", {"pre:one", "pre:two", "pre:three"}},
        {"ends with a break\r\n", {"pre:ends with a break"}},
        {"a\r\rb", {"pre:a", "pre:", "pre:b"}},
        {"", {"pre:"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        CapturedLog cap;
        cap.log->prefix = "pre:";
        LogMessage(c.message);
        EXPECT_EQ(cap.lines, c.lines);
    }
}

TEST(Log, BannersIgnoreFlagsAndRestoreThem) {
    CapturedLog cap;
    cap.log->show_thread = cap.log->show_elapsed_time = true;
    WriteStartBanner();
    WriteStopBanner();
    EXPECT_TRUE(cap.log->show_thread && cap.log->show_elapsed_time);
    // Five lines of start banner and four of stop banner.
    ASSERT_EQ(cap.lines.size(), 9u);
    const std::string dt = R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d\.\d{3})";
    EXPECT_EQ(cap.lines[0], "");
    EXPECT_EQ(cap.lines[1], std::string(64, '='));
    EXPECT_EQ(cap.lines[2], "Program : " + ProgramPath());
    EXPECT_TRUE(std::regex_match(cap.lines[3], std::regex("started : " + dt))) << cap.lines[3];
    EXPECT_EQ(cap.lines[4], std::string(64, '='));
    EXPECT_EQ(cap.lines[5], "");
    EXPECT_EQ(cap.lines[6], std::string(64, '-'));
    EXPECT_TRUE(std::regex_match(cap.lines[7], std::regex("Program stoped : " + dt + R"( \(work time : \d+ ms\))")))
        << cap.lines[7];
    EXPECT_EQ(cap.lines[8], std::string(64, '-'));
}

TEST(FileLog, ByteOrderMarkOnlyOnEmptyFile) {
    kvtest::TempDir dir;
    std::string path = dir / "run.log";
    // Each call makes its own TFileLog, released at the end of the lambda, so the file is closed
    // before it is read back.
    auto write = [&](bool append, const std::string& msg) {
        auto log = TRef<TFileLog>::Adopt(new TFileLog(path, append));
        EXPECT_TRUE(log->HasStream());
        log->WriteMessage(msg);
    };
    write(false, "one");
    // The mark is written once, and each message is followed by CR LF.
    EXPECT_EQ(kvtest::ReadFileBytes(path), "\xEF\xBB\xBFone\r\n");
    write(true, "two");
    // Appending to a file that already has content adds no second mark.
    EXPECT_EQ(kvtest::ReadFileBytes(path), "\xEF\xBB\xBFone\r\ntwo\r\n");
    write(false, "three");  // rewritten from empty
    EXPECT_EQ(kvtest::ReadFileBytes(path), "\xEF\xBB\xBFthree\r\n");
    std::string fresh = dir / "fresh.log";  // appending to a missing file creates it with the mark
    auto log = TRef<TFileLog>::Adopt(new TFileLog(fresh, true));
    log->WriteMessage("\xC3\xA9");
    // Releasing the last reference closes the file so its bytes can be read.
    log = nullptr;
    // Message bytes are written as given: the two UTF-8 bytes follow the mark unchanged.
    EXPECT_EQ(kvtest::ReadFileBytes(fresh), "\xEF\xBB\xBF\xC3\xA9\r\n");
}

TEST(FileLog, UnopenableFileWritesNothingAndRaisesNothing) {
    kvtest::TempDir dir;
    std::string locked = dir.Write("locked.log", "theirs");
    // The holder keeps locked.log open, sharing read access only, for the whole loop.
    auto holder = TRef<TFileStream>::Adopt(
        new TFileStream(locked, file_create::kOpenAlways, file_share::kRead, file_access::kReadWrite));
    // Three paths that cannot be opened for writing: the held file, a file under missing folders,
    // and the directory itself.
    for (const std::string& path : {locked, dir / "no/such/folder/x.log", dir.path().string()}) {
        auto log = TRef<TFileLog>::Adopt(new TFileLog(path));
        EXPECT_FALSE(log->HasStream()) << path;
        EXPECT_NO_THROW(log->WriteMessage("lost"));
    }
    // The held file's earlier contents are untouched.
    EXPECT_EQ(kvtest::ReadFileBytes(locked), "theirs");
}

TEST(FileLog, DefaultNameReplacesExtension) {
    std::string saved = ProgramPath();
    struct Case {
        const char* program;
        const char* log;
    } cases[] = {{"/opt/kv/kvplayer", "/opt/kv/kvplayer.log"},
                 {"/opt/kv/player.bin", "/opt/kv/player.log"},
                 {"/opt/k.v/kvplayer", "/opt/k.v/kvplayer.log"},
                 {"/opt/kv/.hidden", "/opt/kv/.hidden.log"}};
    for (auto c : cases) {
        SetProgramPath(c.program);
        EXPECT_EQ(DefaultLogFileName(), c.log);
    }
    // Restores the process-wide path for later tests.
    SetProgramPath(saved);
}

}  // namespace
}  // namespace kv
