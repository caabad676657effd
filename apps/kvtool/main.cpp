// kvtool: the scripting companion of kvplayer.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "commands.h"

namespace {

// Lists the commands in table order, with each name padded to 8 columns and the summary on an
// indented second line.
void PrintHelp(FILE* to) {
    std::fprintf(to, "usage: kvtool COMMAND [ARGS...]\n\ncommands:\n");
    for (const auto& c : kvtool::Commands())
        std::fprintf(to, "  %-8s %s\n      %s\n", c.name, c.usage, c.summary);
}

}  // namespace

int main(int argc, char** argv) {
    // A closed pipe on standard output is a failed write, not a signal.
    std::signal(SIGPIPE, SIG_IGN);

    // The program name is dropped, so args[0] is the command name.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        PrintHelp(stderr);
        return kvtool::kExitUsage;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        PrintHelp(stdout);
        return kvtool::kExitOk;
    }
    for (const auto& c : kvtool::Commands()) {
        if (args[0] != c.name) continue;
        std::vector<std::string> rest(args.begin() + 1, args.end());
        // Only "--help" or "-h" directly after the name prints that command's usage with exit 0;
        // later occurrences are left to the command's own parsing.
        if (!rest.empty() && (rest[0] == "--help" || rest[0] == "-h")) {
            std::printf("usage: kvtool %s %s\n  %s\n", c.name, c.usage, c.summary);
            return kvtool::kExitOk;
        }
        int code;
        try {
            code = c.run(rest);
        } catch (const kvtool::UsageError& e) {
            std::fprintf(stderr, "kvtool %s: %s\nusage: kvtool %s %s\n", c.name, e.what(), c.name, c.usage);
            return kvtool::kExitUsage;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return kvtool::kExitFailure;
        } catch (...) {
            std::fprintf(stderr, "unknown error\n");
            return kvtool::kExitFailure;
        }
        // SIGPIPE is ignored, so a closed pipe shows up only as a write error. Flushing here turns
        // that into exit 1, even when the command returned 0.
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            std::fprintf(stderr, "cannot write to standard output: %s\n", std::strerror(errno));
            return kvtool::kExitFailure;
        }
        return code;
    }
    // Names are matched exactly, so a misspelt or differently cased name ends up here.
    std::fprintf(stderr, "kvtool: unknown command '%s'\n", args[0].c_str());
    PrintHelp(stderr);
    return kvtool::kExitUsage;
}
