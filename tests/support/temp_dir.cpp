/*
 * TempDir makes a uniquely named folder under the system temp directory and deletes it with its
 * contents when destroyed. Write puts bytes in a file below it, creating sub-folders as needed,
 * and ReadFileBytes reads any file back whole.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <system_error>

namespace kvtest {

TempDir::TempDir() {
    // mkdtemp replaces the trailing XXXXXX in place, so it needs the string's own writable buffer.
    // On failure path_ stays empty.
    std::string base = (std::filesystem::temp_directory_path() / "kvtest-XXXXXX").string();
    if (char* made = mkdtemp(base.data())) path_ = made;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& name, const std::string& bytes) const {
    auto p = path_ / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return p.string();
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace kvtest
