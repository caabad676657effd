/*
 * Checks the ways of running external programs. RunProgram waits up to a timeout and reports
 * whether the program started, its exit code or errno, and whether it timed out. SpawnProgram
 * starts a program without waiting, and its child must still be reaped. OpenDocument passes one
 * target to xdg-open. Each test either works in a temporary folder or places a recording xdg-open
 * script first on PATH, so the arguments can be seen exactly as the child received them.
 */
#include "platform/shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "foundation/clock.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// Polls every 5 ms until the condition holds or the TickCount deadline passes. The final check
// means a condition that becomes true right at the deadline still counts.
bool WaitFor(const std::function<bool()>& done, int32_t timeout_ms = 5000) {
    const uint64_t deadline = TickCount() + static_cast<uint64_t>(timeout_ms);
    while (!done() && TickCount() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

TEST(Shell, ArgumentsReachTheProgramVerbatimWithoutAShell) {
    kvtest::TempDir dir;
    // Every piece of shell syntax stays part of the one file name.
    const std::string name = "a b;c && $(touch x) `y` | > z *";
    // If a shell parsed this name, the separators and substitutions would split it or create other
    // files. Finding exactly one file with exactly this name shows the argument went through
    // unchanged.
    const TRunResult run = RunProgram({"touch", name}, 5000, {.working_folder = dir.path().string()});
    ASSERT_TRUE(run.started) << run.error;
    EXPECT_EQ(run.exit_code, 0);
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        files.push_back(entry.path().filename().string());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], name);
}

TEST(Shell, ExitCodesFailuresAndTimeouts) {
    EXPECT_EQ(RunProgram({"true"}, 5000).exit_code, 0);
    EXPECT_EQ(RunProgram({"false"}, 5000).exit_code, 1);

    const TRunResult missing = RunProgram({"kv-no-such-program-here"}, 5000);
    EXPECT_FALSE(missing.started);
    // A program that cannot be found reports started as false, with the errno ENOENT in error.
    EXPECT_EQ(missing.error, ENOENT);

    const TSpawnResult empty = SpawnProgram({});
    EXPECT_FALSE(empty.started);
    // An empty argument list is refused with EINVAL and never reaches exec.
    EXPECT_EQ(empty.error, EINVAL);
    EXPECT_FALSE(empty.ErrorText().empty());

    const uint64_t start = TickCount();
    const TRunResult slow = RunProgram({"sleep", "30"}, 100);
    EXPECT_TRUE(slow.timed_out);
    // The timed-out child is killed with signal 9 and reported with the shell convention of 128
    // plus the signal number. The elapsed-time bound shows RunProgram returned soon after its 100
    // ms limit, not after the full 30 s.
    EXPECT_EQ(slow.exit_code, 128 + 9);
    EXPECT_LT(TickCount() - start, 5000u);
}

TEST(Shell, SpawnedProgramIsCollectedAndLeavesNoZombie) {
    const TSpawnResult spawned = SpawnProgram({"true"});
    ASSERT_TRUE(spawned.started) << spawned.ErrorText();
    ASSERT_GT(spawned.process_id, 0);
    // A zombie keeps its /proc entry until its parent collects it.
    const std::string proc = "/proc/" + std::to_string(spawned.process_id);
    EXPECT_TRUE(WaitFor([&] { return !fs::exists(proc); })) << proc << " is still there";
}

TEST(Shell, OpenDocumentHandsTheTargetToXdgOpenAsOneArgument) {
    kvtest::TempDir dir;
    // A stand-in for xdg-open that records its arguments.
    const std::string record = dir / "args";
    // The script writes the argument count and then each argument on its own line. It writes to a
    // temporary file and renames it, so the record appears only when complete, and WaitFor on its
    // existence never reads half a file.
    const std::string script =
        dir.Write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record + ".tmp'\nmv '" +
                                      record + ".tmp' '" + record + "'\n");
    chmod(script.c_str(), 0755);
    const char* old_path = std::getenv("PATH");
    const std::string saved = old_path ? old_path : "";
    // Putting dir/bin first on PATH makes the script the xdg-open that is found. PATH is restored
    // before the asserts, so a failure cannot leave it changed for later tests.
    setenv("PATH", (dir / "bin" + ":" + saved).c_str(), 1);

    const std::string url = "http://example.org/a b?q=$(rm -rf x);`id`";
    const TSpawnResult opened = OpenDocument(url);
    const bool recorded = WaitFor([&] { return fs::exists(record); });
    setenv("PATH", saved.c_str(), 1);
    ASSERT_TRUE(opened.started) << opened.ErrorText();
    ASSERT_TRUE(recorded);
    // A leading "1" means the URL, spaces and substitutions included, arrived as one argument.
    EXPECT_EQ(kvtest::ReadFileBytes(record), "1\n" + url + "\n");

    // An empty target, and targets starting with a dash, are refused with EINVAL before anything
    // starts.
    for (const std::string bad : {"", "-h", "--version"}) {
        const TSpawnResult refused = OpenDocument(bad);
        EXPECT_FALSE(refused.started) << bad;
        EXPECT_EQ(refused.error, EINVAL) << bad;
    }
}

}  // namespace
}  // namespace kv
