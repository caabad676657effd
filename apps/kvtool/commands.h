#pragma once
// The subcommands of kvtool and the conventions they share:
//  - results go to standard output;
//  - on failure the first line on standard error is the system's own error text and the
//    exit code is 1 (throw, or return kExitFailure after printing);
//  - a usage error prints the usage to standard error and exits 2 (throw UsageError).

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kvtool {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Command {
    const char* name;
    const char* usage;    // arguments after the name, e.g. "FILE [--get PATH]..."
    const char* summary;  // one line for --help
    int (*run)(const std::vector<std::string>& args);
};

// All subcommands, in the order --help lists them.
const std::vector<Command>& Commands();

// Small helpers for argument parsing.
// Takes the value after args[i] (advancing i) or throws UsageError naming the option.
std::string TakeValue(const std::vector<std::string>& args, size_t& i);
// An argument no option took: the one SHOW of the command. An unknown option or a second
// SHOW is a usage error.
void TakeShowPath(const std::string& arg, std::string& show_path);
// A finite number written whole (no trailing characters).
bool ParseNumber(const std::string& text, double& out);
// The value of option as a number from low to high, or a usage error saying so.
double RangedNumber(const std::string& option, const std::string& text, double low, double high);
// The largest side of a frame a command draws.
constexpr int32_t kMaxSide = 16384;
// "WxH", each a whole number from 1 to kMaxSide.
bool ParseSize(const std::string& text, int32_t& w, int32_t& h);

}  // namespace kvtool
