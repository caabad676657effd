/*
 * Collects the library paths named in the show's Main section and the known library files the show
 * holds. Each one is logged as ignored and the list is returned; nothing is loaded.
 */
#include "viewer/show_libraries.h"

#include "config/ini.h"
#include "foundation/log.h"

namespace kv {

std::vector<std::string> IgnoreShowLibraries(const TIniFile& project,
                                             const std::function<bool(const std::string&)>& show_has_file) {
    std::vector<std::string> ignored;
    if (const TIniSection* main = project.Section("Main")) {
        for (const char* key : {"opt_wmapath", "opt_oggpath"}) {
            const std::string value = main->ReadText(key);
            if (!value.empty()) ignored.push_back(value);
        }
    }
    // Without a callback, only the named paths are checked.
    if (show_has_file) {
        for (const char* name : {"ffmpeg.dll", "lcms2.dll"})
            if (show_has_file(name)) ignored.emplace_back(name);
    }
    for (const std::string& library : ignored) LogMessage("Library of the show ignored: " + library);
    return ignored;
}

}  // namespace kv
