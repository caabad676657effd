/*
 * Checks the frame log from two forked children, each reporting through its exit code, since the
 * log is chosen once per process. The first turns the log on with KV_FRAME_LOG, has four threads
 * write 200 lines each, then parses the file: every line must be whole, stamped inside the write
 * window, and all 800 distinct lines must have arrived. The second clears the variable and expects
 * the log to stay off.
 */
#include "foundation/frame_log.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace kv {
namespace {

// The log is chosen once per process, from the environment: each case runs in a child.
std::string TempPath(const char* name) {
    // The pid suffix keeps the path apart for each test process.
    return ::testing::TempDir() + name + std::to_string(::getpid());
}

// Lines of several threads come whole, each "<microseconds> <text>", the stamps on the
// clock a program outside reads.
void WriteFromThreadsAndCheck(const std::string& path) {
    ::setenv("KV_FRAME_LOG", path.c_str(), 1);
    // Exit code 10 means the variable did not switch the log on.
    if (!FrameLogOn()) std::_Exit(10);
    const int64_t before = WallClockMicro();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) FrameLogLine("frame " + std::to_string(t) + " " + std::to_string(i));
        });
    for (std::thread& t : threads) t.join();
    const int64_t after = WallClockMicro();
    std::ifstream in(path);
    std::string line;
    std::set<std::string> seen;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        int64_t stamp = 0;
        std::string word, thread, index, rest;
        fields >> stamp >> word >> thread >> index;
        // Exactly four fields per line: a line torn by another thread's output, or merged with it,
        // fails here.
        if (!fields || word != "frame" || (fields >> rest)) std::_Exit(11);
        // Stamps must fall between two readings of the same clock taken before and after all
        // writes.
        if (stamp < before || stamp > after) std::_Exit(12);
        seen.insert(thread + " " + index);
    }
    // 4 threads x 200 lines give 800 distinct thread/index pairs, so a missing line leaves the set
    // smaller.
    std::_Exit(seen.size() == 800 ? 0 : 13);
}

TEST(FrameLog, LinesOfSeveralThreadsComeWholeAndStamped) {
    const std::string path = TempPath("frame_log_");
    // The child runs the whole check, so setenv and the log choice never touch this process.
    EXPECT_EXIT(WriteFromThreadsAndCheck(path), ::testing::ExitedWithCode(0), "");
    std::remove(path.c_str());
}

void OffWithoutTheVariable() {
    ::unsetenv("KV_FRAME_LOG");
    FrameLogLine("frame 1");
    // Writing while off must be harmless, and the child exits 0 only if the log is still off.
    std::_Exit(FrameLogOn() ? 1 : 0);
}

TEST(FrameLog, OffUnlessAsked) {
    EXPECT_EXIT(OffWithoutTheVariable(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kv
