/*
 * Maps show paths written on Windows onto the Linux disk. FindOnDisk tries the path with slashes
 * first and only then rebuilds it component by component, asking MatchInFolder to scan a folder
 * for a case-folded match when a spelling is absent; ResolveAgainst joins relative paths to a base
 * folder without touching the disk.
 */
#include "package/disk_names.h"

#include "config/case_fold.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <memory>
#include <vector>

namespace kv {

std::string ToSlashes(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

std::string FoldName(std::string_view name) { return FoldUtf8(name); }

std::string_view StripSubItem(std::string_view path) {
    auto bar = path.find('|');
    return bar == std::string_view::npos ? path : path.substr(0, bar);
}

std::string_view FolderOf(std::string_view path) {
    auto sep = path.find_last_of("/\\");
    // The folder keeps its trailing separator: "a\b.png" gives "a\".
    return sep == std::string_view::npos ? std::string_view() : path.substr(0, sep + 1);
}

std::string_view FileNameOf(std::string_view path) {
    auto sep = path.find_last_of("/\\");
    return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

namespace {

bool Exists(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// The entry of folder whose name matches name without regard to case; empty if none.
std::string MatchInFolder(const std::string& folder, const std::string& name) {
    // An empty folder (a relative first component) is read as the current folder; the unique_ptr
    // closes the directory on every return.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
    if (!dir) return {};
    const std::string want = FoldName(name);
    while (dirent* e = ::readdir(dir.get())) {
        // When several entries fold alike, the first in readdir order wins.
        if (FoldName(e->d_name) == want) return e->d_name;
    }
    return {};
}

}  // namespace

std::string FindOnDisk(std::string_view path) {
    if (path.empty() || path.size() > kMaxPathLength) return {};
    std::string p = ToSlashes(path);
    if (Exists(p)) return p;

    // Walk the components, matching each without regard to case.
    std::string built;
    size_t i = 0;
    if (p[0] == '/') {
        built = "/";
        i = 1;
    }
    // The loop runs one step past the last separator so the last component is taken; a trailing
    // slash then yields an empty part, which is skipped.
    while (i <= p.size()) {
        size_t next = p.find('/', i);
        if (next == std::string::npos) next = p.size();
        std::string part = p.substr(i, next - i);
        i = next + 1;
        if (part.empty() || part == ".") continue;
        std::string candidate = built + part;
        // ".." is kept as written and never matched, so it climbs from whatever has been built so
        // far.
        if (part != ".." && !Exists(candidate)) {
            std::string real = MatchInFolder(built, part);
            if (real.empty()) return {};
            candidate = built + real;
        }
        built = candidate;
        // A separator follows a part only where one followed it in the path.
        if (next < p.size()) built += '/';
    }
    // The whole path is checked once more, since ".." parts were never looked up.
    return Exists(built) ? built : std::string();
}

std::string ResolveAgainst(std::string_view base_folder, std::string_view path) {
    std::string p = ToSlashes(path);
    if (!p.empty() && p[0] == '/') return p;
    // A Windows drive path from an author's machine stays as written.
    if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]))) return p;
    std::string base = ToSlashes(base_folder);
    while (!base.empty() && base.back() == '/' && base.size() > 1) base.pop_back();
    // Base "/s/show" and path "../pics/a.png": one climb gives "/s" and "pics/a.png", so the
    // result is "/s/pics/a.png".
    while (p.rfind("../", 0) == 0 || p == "..") {
        // ".." alone removes two characters, "../" three.
        p.erase(0, p.size() > 2 ? 3 : 2);
        auto sep = base.find_last_of('/');
        if (sep == std::string::npos)
            base.clear();
        else
            base.erase(sep == 0 ? 1 : sep);
    }
    // A base climbed past its first component leaves the path relative to the current folder.
    if (base.empty()) return p;
    if (base.back() != '/') base += '/';
    return base + p;
}

}  // namespace kv
