#include "viewer/show_path.h"

#include <cctype>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "config/case_fold.h"
#include "package/container_format.h"
#include "package/disk_names.h"
#include "package/show_locator.h"

namespace kv {

namespace {

// Where the extension of path begins (its "."), or npos. A name that begins with its only
// dot (".hidden") has no extension.
size_t ExtensionStart(const std::string& path) {
    const size_t name = path.find_last_of("/\\") + 1;  // npos + 1 == 0
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= name) return std::string::npos;
    return dot;
}

std::string Extension(const std::string& path) {
    const size_t dot = ExtensionStart(path);
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool HasDrive(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

// The player's switches with the number of values each takes: a further word after one
// of them is the show, as in "kvplayer -log demo.kvshow" or "kvplayer -slide 3 demo.kvshow".
struct TSwitchArity {
    const char* name;
    size_t values;
};
constexpr TSwitchArity kPlayerSwitches[] = {
    {"log", 0},   {"filelog", 0}, {"resize", 0}, {"desktopalign", 0}, {"norun", 0},     {"noicc", 0},
    {"cover", 0}, {"startup", 0}, {"root", 0},   {"slide", 1},        {"time", 1},      {"display", 1},
    {"icc", 1},   {"window-id", 1},
};

// The words a screen saver is started with ("/s" to run, "/c" to configure, "/p" with a
// window number to preview) are not shows.
bool IsScreenSaverWord(const std::string& word) {
    return word.size() == 2 && word[0] == '/' && std::string_view("sScCpP").find(word[1]) != std::string_view::npos;
}

// The first value of a switch from index on that can name a show.
bool ShowAmongValues(const TCommandsStorage& commands, std::string_view name, size_t index, std::string& path) {
    std::string value;
    for (size_t i = index; commands.SwitchValue(name, i, value); ++i) {
        if (IsScreenSaverWord(value)) {
            // "/p" is followed by the number of the window to preview in.
            if (value[1] == 'p' || value[1] == 'P') ++i;
            continue;
        }
        if (value.empty()) continue;
        path = value;
        return true;
    }
    return false;
}

// The show a user named on the command line the way Linux programs take files: before the
// first switch, or after the values of one of the player's switches.
bool ShowNamedByUser(const TCommandsStorage& commands, std::string& path) {
    // The first plain word is the program itself.
    if (ShowAmongValues(commands, "", 1, path)) return true;
    for (const TSwitchArity& s : kPlayerSwitches)
        if (ShowAmongValues(commands, s.name, s.values, path)) return true;
    return false;
}

}  // namespace

TShowPathChoice ChooseShowPath(const TCommandsStorage& commands, const std::string& program_path) {
    TShowPathChoice choice;
    std::string path;
    if (commands.HasSwitch("filename")) {
        choice.project_file_mode = true;
        commands.SwitchValue("filename", 0, path);
    } else if (!commands.SwitchValue("exename", 0, path)) {
        // A file named by the user is taken from the working folder, as every Linux
        // program takes it.
        if (ShowNamedByUser(commands, path)) {
            std::error_code ec;
            const std::filesystem::path full = std::filesystem::absolute(path, ec);
            choice.path = ec ? path : full.lexically_normal().string();
            return choice;
        }
        path = program_path;
    }
    choice.path = ResolveAgainstFolder(path, std::string(FolderOf(program_path)));
    return choice;
}

std::string ResolveAgainstFolder(const std::string& path, const std::string& folder) {
    // An empty path names nothing; resolving it would name the folder itself.
    if (path.empty() || path[0] == '/' || HasDrive(path)) return path;
    return ResolveAgainst(folder, path);
}

std::string ResolveShowFile(const std::string& path) {
    return ResolveShowFile(path, [](const std::string& p) { return FindOnDisk(p); });
}

std::string ResolveShowFile(const std::string& path, const TShowFileFinder& find) {
    const TKvlShowLocator::TPathAlias alias = TKvlShowLocator::PathAlias();
    if (!alias.real_path.empty() && SameName(path, alias.alias)) return path;
    const std::string extension = Extension(path);
    if (Lower(extension) == ".exe") return path;
    if (extension == ".app") {
        std::string inside = ToSlashes(path);
        inside += "/Contents/Resources/slideshow.dat";
        std::string found = find(inside);
        return found.empty() ? WithShowExtension(path) : found;
    }
    return path;
}

std::string WithShowExtension(const std::string& path) {
    const size_t dot = ExtensionStart(path);
    return (dot == std::string::npos ? path : path.substr(0, dot)) + ".kvshow";
}

std::string CannotLoadShowText(const std::string& locator_error, const std::string& asked,
                               const std::string& tried_second) {
    const std::string reason = locator_error.empty() ? std::string(kErrCantLoadShow) : locator_error;
    // A name that already ends in ".kvshow" was the only one tried.
    if (asked == tried_second) return reason + "\r\"" + asked + "\"";
    return reason + "\r\"" + asked + "\" or \"" + tried_second + "\"";
}

std::string CannotLoadProjectText(const std::string& path) { return "Can`t Load .kvl File\r\"" + path + "\""; }

}  // namespace kv
