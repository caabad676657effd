#pragma once
// Runs a program of the build (kvtool) with arguments, its output captured in files of a
// test's scratch folder, for the end-to-end tests.

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kvtest {

struct ToolRun {
    int code;  // exit code, -1 when the program did not exit normally
    std::string out, err;
};

inline std::string ShellQuote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline bool ProgramExists(const std::string& program) {
    struct stat st;
    return ::stat(program.c_str(), &st) == 0;
}

// Standard output and error go through the files "stdout" and "stderr" of the folder.
inline ToolRun RunTool(const std::string& program, const std::vector<std::string>& args, const TempDir& dir) {
    std::string cmd = ShellQuote(program);
    for (const auto& a : args) cmd += " " + ShellQuote(a);
    cmd += " >" + ShellQuote(dir / "stdout") + " 2>" + ShellQuote(dir / "stderr");
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFileBytes(dir / "stdout"),
            ReadFileBytes(dir / "stderr")};
}

}  // namespace kvtest
