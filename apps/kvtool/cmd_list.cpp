// kvtool list SHOW: the entries of a show, one line each: name, absolute position, stored
// size and pack mode, separated by tabs. A loose project lists the files of its folder
// (position 0, mode 0), which is what pack would store.

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "commands.h"
#include "foundation/exceptions.h"
#include "package/container_format.h"
#include "package/file_source.h"
#include "package/kvl_unpack.h"
#include "package/show_locator.h"

namespace kvtool {

namespace fs = std::filesystem;

// Shared by list and cat: opens the show or fails with the locator's text.
kv::TRef<kv::TKvlShowLocator> OpenShowOrFail(const std::string& path) {
    std::string error;
    auto show = kv::TKvlShowLocator::OpenShow(path, error);
    if (!show) throw kv::Exception(error.empty() ? std::string(kv::kErrCantLoadShow) : error);
    return show;
}

int RunList(const std::vector<std::string>& args) {
    if (args.size() != 1) throw UsageError("one show is needed");
    auto show = OpenShowOrFail(args[0]);
    if (auto* packed = dynamic_cast<kv::TPackedFileSource*>(show->Accessor()->Source())) {
        for (const kv::TEntryInfo& e : packed->Unpack().Entries())
            std::printf("%s\t%" PRId64 "\t%" PRId64 "\t%d\n", e.name.c_str(), e.position, e.size, e.pack_mode);
        return kExitOk;
    }
    const fs::path dir = fs::path(show->ProjectFileName()).parent_path();
    std::vector<std::pair<std::string, int64_t>> files;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        if (!it->is_regular_file()) continue;
        std::string name = it->path().lexically_relative(dir).generic_string();
        std::replace(name.begin(), name.end(), '/', '\\');
        files.emplace_back(name, int64_t(it->file_size()));
    }
    std::sort(files.begin(), files.end());
    for (const auto& [name, size] : files) std::printf("%s\t0\t%" PRId64 "\t0\n", name.c_str(), size);
    return kExitOk;
}

}  // namespace kvtool
