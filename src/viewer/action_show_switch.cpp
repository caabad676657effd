// Switching to another show, and coming back through the run stack.

#include <algorithm>
#include <vector>

#include "config/case_fold.h"
#include "config/ini.h"
#include "foundation/log.h"
#include "model/kvl_source.h"
#include "package/disk_names.h"
#include "viewer/action_dispatcher.h"
#include "viewer/navigation_times.h"
#include "viewer/show_path.h"

namespace kv {

namespace {

// The parts of a folder path, without empty ones; the leading "/" or drive is its root.
std::vector<std::string> FolderParts(std::string_view folder, std::string& root) {
    const std::string s = ToSlashes(folder);
    root.clear();
    size_t i = 0;
    if (s.size() >= 2 && s[1] == ':') {
        root = FoldName(s.substr(0, 2));
        i = 2;
    }
    if (i < s.size() && s[i] == '/') root += '/';
    std::vector<std::string> parts;
    while (i < s.size()) {
        const size_t slash = std::min(s.find('/', i), s.size());
        if (slash > i) parts.push_back(s.substr(i, slash - i));
        i = slash + 1;
    }
    return parts;
}

}  // namespace

bool RelativeFolderPath(std::string_view from_folder, std::string_view to_folder, std::string& relative) {
    std::string from_root, to_root;
    const std::vector<std::string> from = FolderParts(from_folder, from_root);
    const std::vector<std::string> to = FolderParts(to_folder, to_root);
    if (from_root != to_root) return false;
    size_t common = 0;
    while (common < from.size() && common < to.size() && SameName(from[common], to[common])) ++common;
    relative.clear();
    for (size_t i = common; i < from.size(); ++i) relative += "../";
    for (size_t i = common; i < to.size(); ++i) relative += to[i] + "/";
    return true;
}

std::string ResolveShowFile(TActionSystem& system, const std::string& path) {
    return ResolveShowFile(path, [&](const std::string& p) { return system.FindFile(p); });
}

bool TActionDispatcher::RunShow(std::string_view command_line, bool and_return) {
    TRef<TCommandsStorage> store = MakeRef<TCommandsStorage>();
    std::vector<std::string> tokens;
    ParseCommandLine(command_line, tokens, *store);
    std::string named;
    store->SwitchValue("", 0, named);
    const TStartPosition start = StartPosition(*store);
    if (named.empty()) {
        ShowError(kShowNotFoundText);
        return false;
    }

    // Shows name other shows the other system's way; relative names are taken from the
    // folder of the current show.
    const std::string folder = host_.ShowFolder();
    std::string target = ResolveAgainst(folder, ToSlashes(named));
    const std::string project_file = ToSlashes(host_.ProjectFilePath());
    const TKvlSource* source = host_.Source();
    const std::string exe_name = source && source->MainSection() ? source->MainSection()->ReadText("opt_exefn") : "";
    // In project-file mode the show's own player name stands for the open project.
    const bool is_alias = !project_file.empty() && !exe_name.empty() && SameName(ToSlashes(exe_name), target);
    const bool is_project = !project_file.empty() && SameName(project_file, target);
    if (!is_alias && !is_project && system_.FindFile(ResolveShowFile(system_, target)).empty() &&
        !exe_name.empty()) {
        // Shows written elsewhere name their neighbours by the paths they had there: the
        // same place relative to this show's folder, else beside this show.
        const std::string file(FileNameOf(target));
        std::string relative;
        std::string moved;
        if (RelativeFolderPath(FolderOf(exe_name), FolderOf(ToSlashes(named)), relative))
            moved = ResolveAgainst(folder, relative + file);
        target = !moved.empty() && !system_.FindFile(ResolveShowFile(system_, moved)).empty()
                     ? moved
                     : ResolveAgainst(folder, file);
    }

    if (!is_project && !is_alias) {
        const std::string resolved = ResolveShowFile(system_, target);
        const std::string real = system_.FindFile(resolved);
        std::string version;
        if (real.empty() || !system_.ReadContainerVersion(real, version)) {
            ShowError((real.empty() ? kShowNotFoundText : kShowCorruptedText) + target);
            return false;
        }
        if (version != host_.ShowVersion()) {
            ShowError(kShowVersionMismatchText + target);
            return false;
        }
    }
    LogMessage("Open show: " + target);

    std::optional<TRunStackItem> item;
    if (and_return) {
        int32_t slide = 0;
        if (source && source->SlideCount() > 0)
            slide = std::max(SlideIndexAt(TNavigationShow::Of(*source), host_.Position()), 0) % source->SlideCount();
        item = TRunStackItem{ReturnCommandLine(host_.ShowPath(), slide)};
    }
    const bool paused = host_.Paused();
    if (host_.OpenShow(target, start)) {
        if (item) run_stack_.Push(std::move(*item));
        host_.SetPaused(false);
        return true;
    }
    if (item)
        host_.SetPaused(paused);
    else
        host_.RequestExit(0);
    return false;
}

}  // namespace kv
