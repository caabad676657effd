#pragma once
// Facts about the running program.

#include <string>

namespace kv {

// Full path of the program file (from /proc/self/exe; argv[0] when that fails).
const std::string& ProgramPath();
// Folder of the program, with a trailing '/'.
std::string ProgramFolder();
// Overrides the program path (tests, and argv[0] fallback at start-up).
void SetProgramPath(const std::string& path);

}  // namespace kv
