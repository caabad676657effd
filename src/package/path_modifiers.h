#pragma once
// Path modifiers: placeholders such as "%styles%" in the paths a show names are replaced by
// the first candidate folder under which the file exists, or by a fallback folder.
//
// The Windows system-folder placeholders map to XDG folders:
//   %APPDATA%       $XDG_CONFIG_HOME      (~/.config)
//   %LOCALAPPDATA%  $XDG_DATA_HOME        (~/.local/share)
//   %PROGRAMDATA%   first of $XDG_DATA_DIRS (/usr/local/share)
//   %SYSTEMROOT%    $SYSTEMROOT, else "/"
//   %TEMP%          $TMPDIR, $TMP, $TEMP (the first that is a folder), else /tmp, else
//                   "TEMP" in the program's folder, else the program's folder
// Folders are kept with slashes; the show's own text keeps its backslashes until the
// path is looked up on disk (disk_names.h).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "package/disk_names.h"

namespace kv {

// The longest path the modifiers give; a longer one names nothing.
inline constexpr size_t kMaxExpandedPath = kMaxPathLength;

struct TPathModifierItem {
    std::string placeholder;  // case-folded, with both "%"
    std::string folder;       // absolute, no trailing separator
    bool fallback = false;    // use the folder even when the file is not there
};

class TPathModifierList {
public:
    // Appends an item: the placeholder is case-folded, the folder prepared (system-folder
    // placeholder expanded, resolved against the program's folder).
    void Add(std::string_view placeholder, std::string_view folder, bool fallback);
    // Appends an item exactly as given (tests).
    void AddRaw(TPathModifierItem item) { items_.push_back(std::move(item)); }

    const std::vector<TPathModifierItem>& Items() const { return items_; }
    bool Empty() const { return items_.empty(); }

    // Rewrites the placeholders of a path with this list, in one pass over the path.
    // A path (given or expanded) longer than kMaxExpandedPath gives an empty path: such a
    // path is never found.
    std::string Apply(std::string_view path) const;

    // The start-up list: "%styles%" and "%effects%" under the program's folder, with the
    // user's data folder as fallback.
    static TPathModifierList Defaults();

private:
    std::vector<TPathModifierItem> items_;
};

// The system folder of a placeholder ("%TEMP%", "%LOCALAPPDATA%" ...; compared in upper
// case), with a trailing slash; empty when the name is not one of them.
std::string SystemFolderOf(std::string_view placeholder);

// Prepares a folder as Add does.
std::string PrepareModifierFolder(std::string_view folder);

// The process-wide list (the start-up list until replaced). Readers get a snapshot, so a
// show switch on one thread never disturbs a lookup on another.
std::shared_ptr<const TPathModifierList> CurrentPathModifiers();
void SetPathModifiers(TPathModifierList list);
std::string ApplyPathModifiers(std::string_view path);

}  // namespace kv
