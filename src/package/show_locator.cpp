#include "package/show_locator.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "config/ini.h"
#include "foundation/exceptions.h"
#include "package/disk_names.h"
#include "package/kvl_unpack.h"
#include "package/path_modifiers.h"

namespace kv {

namespace {
std::mutex g_hooks_mutex;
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

// The lines of a section as written: "name=value" for keys, the text of text lines
// (comments such as the quoted lines of "RotationState" are text lines).
std::vector<std::string> SectionLines(const TIniSection& section) {
    std::vector<std::string> lines;
    for (const TIniItem* item : section.Items()) {
        if (item->IsList()) continue;
        lines.push_back(item->IsKey() ? std::string(item->Name()) + "=" + std::string(item->Value())
                                       : std::string(item->Value()));
    }
    return lines;
}

// Count, then Env<i>, Path<i> and Def<i> for each item.
TPathModifierList PathModifiersFromSection(const TIniSection& section) {
    TPathModifierList list;
    // A hostile count cannot make more items than the section has keys.
    const int32_t count = std::min(section.ReadInteger("Count", 0), section.NamedCount());
    for (int32_t i = 0; i < count; ++i) {
        const TIniItem* env = section.FindNumberedKey("Env", i);
        const TIniItem* path = section.FindNumberedKey("Path", i);
        const TIniItem* def = section.FindNumberedKey("Def", i);
        list.Add(ReadIniText(env), ReadIniText(path), ReadIniFlag(def, false));
    }
    return list;
}

TKvlShowLocator::TKvlShowLocator(TRef<TFileAccessor> accessor, std::string project_name)
    : accessor_(std::move(accessor)), project_name_(std::move(project_name)) {
    // A project that cannot be read (missing, damaged entry, not a text) leaves the
    // locator without a project; the callers report that.
    try {
        TRef<TStream> stream = accessor_->OpenStream(project_name_, kMaxProjectTextSize);
        if (!stream) return;
        auto project = MakeRef<TIniFile>();
        if (!project->LoadFromStream(*stream)) return;
        project_ = project;
    } catch (const Exception&) {
        return;
    }
    kvl_version_ = project_->ReadText("Main", "KvlVersion", "");
    if (auto* mapped = dynamic_cast<TMappedFileSource*>(accessor_->Source())) {
        if (const TIniSection* map = project_->Section("FileMap")) mapped->SetNameMap(SectionLines(*map));
        if (const TIniSection* rotation = project_->Section("RotationState"))
            mapped->SetRotationTable(SectionLines(*rotation));
    }
}

void TKvlShowLocator::Dispose() {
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
    // The project is opened through its folder's file source, which takes names below the
    // folder: a path relative to the working folder must become a full one first.
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(real, ec);
    if (!ec) real = full.lexically_normal().string();
    const std::string project_folder(FolderOf(real));
    auto locator = MakeRef<TKvlShowLocator>(TFileAccessor::ForLooseFiles(project_folder), real);
    if (!locator->Project()) return nullptr;

    // Files named by bare file name are looked for beside the show's program; an author's
    // folder that does not exist here leaves them beside the project.
    std::string exe = locator->Project()->ReadText("Main", "opt_exefn", "");
    std::string exe_folder = exe.empty() ? std::string() : FindOnDisk(FolderOf(exe));
    locator->accessor_->SetBaseFolder(exe_folder.empty() ? project_folder : exe_folder);

    if (const TIniSection* section = locator->Project()->Section("PathModifiers"))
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

void TKvlShowLocator::SetPathAlias(std::string alias, std::string real_path) {
    std::lock_guard<std::mutex> lock(g_hooks_mutex);
    g_alias = std::move(alias);
    g_alias_real_path = std::move(real_path);
}

TKvlShowLocator::TPathAlias TKvlShowLocator::PathAlias() {
    std::lock_guard<std::mutex> lock(g_hooks_mutex);
    return {g_alias, g_alias_real_path};
}

void TKvlShowLocator::SetColorManagementSetup(ColorSetup setup) {
    std::lock_guard<std::mutex> lock(g_hooks_mutex);
    g_color_setup = std::move(setup);
}

}  // namespace kv
