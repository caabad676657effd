#include "viewer/action_system.h"

#include <filesystem>
#include <system_error>

#include "package/disk_names.h"
#include "package/kvl_unpack.h"

namespace kv {

TSpawnResult TStandardActionSystem::SpawnProgram(const std::vector<std::string>& argv,
                                                 const TSpawnOptions& options) {
    return kv::SpawnProgram(argv, options);
}

TSpawnResult TStandardActionSystem::OpenDocument(const std::string& target) {
    return kv::OpenDocument(target);
}

bool TStandardActionSystem::ReadContainerVersion(const std::string& path, std::string& version) {
    return kv::ReadContainerVersion(path, version);
}

std::string TStandardActionSystem::FindFile(const std::string& path) {
    return FindOnDisk(path);
}

TProgramFileKind TStandardActionSystem::ProgramFileKind(const std::string& real_path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status st = fs::status(real_path, ec);
    if (ec || !fs::exists(st)) return TProgramFileKind::kNotFound;
    if (fs::is_regular_file(st)) {
        const fs::perms exec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
        if ((st.permissions() & exec) != fs::perms::none) return TProgramFileKind::kExecutable;
    }
    return TProgramFileKind::kDocument;
}

}  // namespace kv
