#pragma once
// Starting other programs, and opening web pages and e-mail addresses with the desktop's
// handler. Programs start from an argument vector, never through a shell, so nothing in
// an argument is ever read as shell syntax.

#include <cstdint>
#include <string>
#include <vector>

namespace kv {

struct TSpawnOptions {
    // Folder the program starts in; empty: this process's current folder.
    std::string working_folder = {};
};

struct TSpawnResult {
    bool started = false;
    int error = 0;  // errno of the failure (ENOENT: program not found)
    int64_t process_id = 0;
    std::string ErrorText() const;
};

// Starts argv[0] with the arguments argv[1...]; a program name without "/" is looked up
// on PATH. Standard input is the null device. The program runs on by itself: nobody waits
// for it and it leaves no zombie.
TSpawnResult SpawnProgram(const std::vector<std::string>& argv, const TSpawnOptions& options = {});

struct TRunResult {
    bool started = false;
    int error = 0;
    bool timed_out = false;  // then the program was killed
    int exit_code = -1;      // 128 + signal number when a signal ended it
};

// Runs a program to its end, waiting at most timeout_ms (killing it after that).
TRunResult RunProgram(const std::vector<std::string>& argv, int32_t timeout_ms,
                      const TSpawnOptions& options = {});

// Opens a web address or a "mailto:" link with xdg-open. The target is passed as one
// argument; a target that starts with "-" (which xdg-open would read as an option) or is
// empty is refused with EINVAL.
TSpawnResult OpenDocument(const std::string& target);

}  // namespace kv
