/*
 * Maps Windows-style system-folder placeholders to folders taken from the environment, prepares
 * modifier folders, and rewrites "%name%" placeholders in show paths. Preparing a folder expands a
 * leading system placeholder and resolves the result against the program's folder. Apply picks,
 * for each placeholder, a list item whose folder makes the path exist on disk, or else a fallback
 * item. The process-wide list sits behind a mutex as a shared_ptr to const, built lazily from
 * Defaults on first read. SetPathModifiers swaps in a new list, while any reader still holding the
 * old snapshot keeps using it.
 */
#include "package/path_modifiers.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <mutex>

#include "foundation/process.h"
#include "package/disk_names.h"

namespace kv {

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string WithSlash(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

std::string HomeFolder() {
    std::string home = Env("HOME");
    if (!home.empty()) return home;
    // Used only when HOME is unset or empty; "/" is the last resort.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

// An XDG variable holds an absolute path; anything else is ignored.
std::string XdgFolder(const char* variable, const char* fallback_under_home) {
    std::string v = Env(variable);
    // A relative value such as "cfg" is ignored: with HOME=/home/u, "%APPDATA%" becomes
    // "/home/u/.config".
    if (!v.empty() && v[0] == '/') return v;
    return WithSlash(HomeFolder()) + fallback_under_home;
}

std::string TempFolder() {
    // An unset variable gives an empty string, which IsFolder rejects, so the first variable
    // naming an existing folder wins.
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) {
        std::string v = Env(name);
        if (IsFolder(v)) return v;
    }
    if (IsFolder("/tmp")) return "/tmp";
    std::string program = ProgramFolder();
    std::string own = program + "TEMP";
    if (IsFolder(own) || ::mkdir(own.c_str(), 0700) == 0) return own;
    return program;
}

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::string SystemFolderOf(std::string_view placeholder) {
    // Upper-casing makes "%temp%" match "%TEMP%".
    const std::string name = Upper(placeholder);
    std::string folder;
    if (name == "%APPDATA%") {
        folder = XdgFolder("XDG_CONFIG_HOME", ".config");
    } else if (name == "%LOCALAPPDATA%") {
        folder = XdgFolder("XDG_DATA_HOME", ".local/share");
    } else if (name == "%PROGRAMDATA%") {
        std::string dirs = Env("XDG_DATA_DIRS");
        // With no ':' the whole value is kept; an empty or relative first entry gives
        // "/usr/local/share".
        std::string first = dirs.substr(0, dirs.find(':'));
        folder = !first.empty() && first[0] == '/' ? first : "/usr/local/share";
    } else if (name == "%SYSTEMROOT%") {
        folder = Env("SYSTEMROOT");
        if (folder.empty()) folder = "/";
    } else if (name == "%TEMP%") {
        folder = TempFolder();
    } else {
        // Returns empty, with no slash, for unknown names; callers treat that as "not a system
        // placeholder".
        return {};
    }
    return WithSlash(folder);
}

std::string PrepareModifierFolder(std::string_view folder) {
    std::string f(folder);
    if (!f.empty() && (f.back() == '\\' || f.back() == '/')) f.pop_back();
    if (f.size() > 1 && f[0] == '%') {
        auto close = f.find('%', 1);
        // close + 1 is the placeholder's length including both '%'; the longest name,
        // "%LOCALAPPDATA%", is exactly 14.
        if (close != std::string::npos && close + 1 <= 14) {
            std::string system = SystemFolderOf(std::string_view(f).substr(0, close + 1));
            if (!system.empty()) {
                size_t rest = close + 1;
                // E.g. "%LOCALAPPDATA%\Vexlon\Styles" with XDG_DATA_HOME unset and HOME=/home/u
                // becomes "/home/u/.local/share/" + "Vexlon\Styles".
                if (rest < f.size() && (f[rest] == '\\' || f[rest] == '/')) ++rest;
                f = system + f.substr(rest);
            }
        }
    }
    // Trailing slashes are stripped, but "/" itself is kept, matching the item rule of no trailing
    // separator.
    std::string resolved = ResolveAgainst(ProgramFolder(), f);
    while (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
    return resolved;
}

void TPathModifierList::Add(std::string_view placeholder, std::string_view folder, bool fallback) {
    items_.push_back({FoldName(placeholder), PrepareModifierFolder(folder), fallback});
}

std::string TPathModifierList::Apply(std::string_view input) const {
    // One pass: the expanded part grows in `out`, the rest of the input is never copied
    // more than once per candidate, and no candidate longer than the limit is built.
    if (input.size() > kMaxExpandedPath) return {};
    std::string out;
    std::string_view rest = input;
    for (;;) {
        const size_t open = rest.find('%');
        if (open == std::string_view::npos) break;
        const size_t close = rest.find('%', open + 1);
        if (close == std::string_view::npos) break;  // a lone "%" ends the scan
        // The placeholder keeps both '%'. For "%a%b%" the rest after "%a%" is "b%", whose lone '%'
        // ends the scan.
        const std::string_view placeholder = rest.substr(open, close - open + 1);
        const std::string_view after = rest.substr(close + 1);
        const std::string key = FoldName(placeholder);
        const TPathModifierItem* chosen = nullptr;
        for (const TPathModifierItem& item : items_) {
            if (item.placeholder != key) continue;
            // The length is checked before building, so an over-long candidate counts as missing
            // but can still be chosen as a fallback.
            const size_t length = out.size() + open + item.folder.size() + after.size();
            bool exists = false;
            if (length <= kMaxExpandedPath) {
                std::string candidate;
                candidate.reserve(length);
                candidate.append(out).append(rest.substr(0, open)).append(item.folder).append(after);
                exists = ExistsOnDisk(StripSubItem(candidate));
            }
            // An existing candidate wins at once; otherwise the last fallback item seen is used,
            // and with none the placeholder stays as written.
            if (exists || item.fallback) chosen = &item;
            if (exists) break;
        }
        out.append(rest.substr(0, open));
        out.append(chosen ? std::string_view(chosen->folder) : placeholder);
        rest = after;
        // Checked on every step, so `out` never grows past the limit.
        if (out.size() + rest.size() > kMaxExpandedPath) return {};
    }
    out.append(rest);
    return out;
}

TPathModifierList TPathModifierList::Defaults() {
    TPathModifierList list;
    // Folders go through PrepareModifierFolder, so the backslashed and "%LOCALAPPDATA%" forms are
    // expanded here.
    list.Add("%styles%", "All\\Themes", false);
    list.Add("%styles%", "%LOCALAPPDATA%\\Vexlon\\Styles", true);
    list.Add("%effects%", "All\\Effects", false);
    list.Add("%effects%", "%LOCALAPPDATA%\\Vexlon\\Effects", true);
    return list;
}

namespace {
std::mutex g_mutex;
std::shared_ptr<const TPathModifierList> g_list;
}  // namespace

std::shared_ptr<const TPathModifierList> CurrentPathModifiers() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Built on first use under the lock, so the environment is read then, not at static
    // initialisation.
    if (!g_list) g_list = std::make_shared<const TPathModifierList>(TPathModifierList::Defaults());
    return g_list;
}

void SetPathModifiers(TPathModifierList list) {
    // The list is built outside the lock to keep the lock short; the old list lives on while any
    // reader still holds it.
    auto next = std::make_shared<const TPathModifierList>(std::move(list));
    std::lock_guard<std::mutex> lock(g_mutex);
    g_list = std::move(next);
}

std::string ApplyPathModifiers(std::string_view path) { return CurrentPathModifiers()->Apply(path); }

}  // namespace kv
