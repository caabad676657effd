/*
 * Prints the tool's name and version, and rejects any argument with a usage error.
 */
#include <cstdio>

#include "commands.h"

namespace kvtool {

int RunVersion(const std::vector<std::string>& args) {
    if (!args.empty()) throw UsageError("version takes no arguments");
    std::printf("kvtool 0.1.0\n");
    return kExitOk;
}

}  // namespace kvtool
