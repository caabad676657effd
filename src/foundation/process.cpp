/*
 * Caches the program path, read once from /proc/self/exe, and derives the folder from it;
 * SetProgramPath replaces the cached string.
 */
#include "foundation/process.h"

#include <unistd.h>

#include <climits>

namespace kv {

namespace {
std::string& PathSlot() {
    static std::string path = [] {
        char buf[PATH_MAX + 1];
        ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
        // readlink does not terminate the text, so its length is taken from n; on failure the path
        // is empty and ProgramFolder gives "./".
        return n > 0 ? std::string(buf, size_t(n)) : std::string();
    }();
    return path;
}
}  // namespace

const std::string& ProgramPath() { return PathSlot(); }

std::string ProgramFolder() {
    const std::string& p = PathSlot();
    auto slash = p.rfind('/');
    return slash == std::string::npos ? std::string("./") : p.substr(0, slash + 1);
}

void SetProgramPath(const std::string& path) { PathSlot() = path; }

}  // namespace kv
