#include "package/show_locator.h"

#include <mutex>

#include "package/directory_ini.h"
#include "package/disk_names.h"
#include "package/kvl_unpack.h"
#include "package/path_modifiers.h"

namespace kv {

namespace {
std::mutex g_hooks_mutex;
TKvlShowLocator::ShowSourceFactory g_show_source_factory;
TKvlShowLocator::ColorSetup g_color_setup;
std::string g_alias, g_alias_real_path;

bool EndsWithNoCase(const std::string& s, std::string_view suffix) {
    return s.size() >= suffix.size() && FoldName(s.substr(s.size() - suffix.size())) == FoldName(suffix);
}

// The real path behind the alias, or empty.
std::string AliasTarget(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_hooks_mutex);
    if (g_alias.empty() || g_alias_real_path.empty() || FoldName(path) != FoldName(g_alias)) return {};
    return g_alias_real_path;
}
}  // namespace

TKvlShowLocator::TKvlShowLocator(TRef<TFileAccessor> accessor, std::string project_name)
    : accessor_(std::move(accessor)), project_name_(std::move(project_name)) {
    TRef<TStream> stream = accessor_->OpenStream(project_name_);
    if (!stream) return;
    auto project = MakeRef<TIniFile>();
    if (!IniLoad(*project, *stream)) return;
    project_ = project;
    if (const TIniSection* main = IniSection(*project_, "Main")) IniValue(*main, "KvlVersion", kvl_version_);
    if (auto* mapped = dynamic_cast<TMappedFileSource*>(accessor_->Source())) {
        const TIniSection* map = IniSection(*project_, "FileMap");
        const TIniSection* rotation = IniSection(*project_, "RotationState");
        if (map) mapped->SetNameMap(IniSectionLines(*map));
        if (rotation) mapped->SetRotationTable(IniSectionLines(*rotation));
    }
}

void TKvlShowLocator::Dispose() {
    show_source_.reset();
    project_.reset();
    accessor_.reset();
    TRefObject::Dispose();
}

TRef<TKvlShowLocator> TKvlShowLocator::Finish(TRef<TKvlShowLocator> locator) {
    ColorSetup setup;
    {
        std::lock_guard<std::mutex> lock(g_hooks_mutex);
        setup = g_color_setup;
    }
    if (setup) setup(*locator);
    return locator;
}

TRef<TKvlShowLocator> TKvlShowLocator::OpenContainer(const std::string& path, std::string& error) {
    error.clear();
    if (std::string real = AliasTarget(path); !real.empty()) {
        auto locator = OpenProjectFile(real);
        if (!locator) error = kErrShowNotFound;
        return locator;
    }
    auto unpack = MakeRef<TKvlUnpack>(path);
    if (!unpack->IsOpen()) {
        error = unpack->ErrorText();
        return nullptr;
    }
    auto locator = MakeRef<TKvlShowLocator>(TFileAccessor::ForContainer(unpack), std::string(kProjectFileName));
    if (!locator->Project()) {
        error = kErrExeShowOpen;
        return nullptr;
    }
    locator->from_container_ = true;
    return Finish(std::move(locator));
}

TRef<TKvlShowLocator> TKvlShowLocator::OpenProjectFile(const std::string& path) {
    std::string real = FindOnDisk(path);
    if (real.empty()) return nullptr;
    const std::string project_folder(FolderOf(real));
    auto locator = MakeRef<TKvlShowLocator>(TFileAccessor::ForLooseFiles(project_folder), real);
    if (!locator->Project()) return nullptr;

    // Files named by bare file name are looked for beside the show's program; an author's
    // folder that does not exist here leaves them beside the project.
    std::string exe;
    if (const TIniSection* main = IniSection(*locator->Project(), "Main")) IniValue(*main, "opt_exefn", exe);
    std::string exe_folder = exe.empty() ? std::string() : FindOnDisk(FolderOf(exe));
    locator->accessor_->SetBaseFolder(exe_folder.empty() ? project_folder : exe_folder);

    if (const TIniSection* section = IniSection(*locator->Project(), "PathModifiers"))
        SetPathModifiers(PathModifiersFromSection(*section));
    return Finish(std::move(locator));
}

TRef<TKvlShowLocator> TKvlShowLocator::OpenShow(const std::string& path, std::string& error) {
    error.clear();
    if (!AliasTarget(path).empty() || !EndsWithNoCase(path, ".kvl")) return OpenContainer(path, error);
    auto locator = OpenProjectFile(path);
    if (!locator) error = kErrShowNotFound;
    return locator;
}

void TKvlShowLocator::SetShowSourceFactory(ShowSourceFactory factory) {
    std::lock_guard<std::mutex> lock(g_hooks_mutex);
    g_show_source_factory = std::move(factory);
}

TRefObject* TKvlShowLocator::ShowSource() {
    if (!show_source_) {
        ShowSourceFactory factory;
        {
            std::lock_guard<std::mutex> lock(g_hooks_mutex);
            factory = g_show_source_factory;
        }
        if (factory) show_source_ = factory(*this);
    }
    return show_source_.get();
}

void TKvlShowLocator::SetPathAlias(std::string alias, std::string real_path) {
    std::lock_guard<std::mutex> lock(g_hooks_mutex);
    g_alias = std::move(alias);
    g_alias_real_path = std::move(real_path);
}

void TKvlShowLocator::SetColorManagementSetup(ColorSetup setup) {
    std::lock_guard<std::mutex> lock(g_hooks_mutex);
    g_color_setup = std::move(setup);
}

}  // namespace kv
