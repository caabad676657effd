#pragma once
// Finding the files a show names on a Linux disk. Shows are written on Windows: their paths
// use backslashes and any letter case. These helpers accept both separators and, when the
// exact spelling is not on disk, match each path component without regard to case.

#include <string>
#include <string_view>

namespace kv {

// The longest path looked up on disk; a longer one is never found.
inline constexpr size_t kMaxPathLength = 32 * 1024;

// Backslashes become slashes.
std::string ToSlashes(std::string_view path);

// Case-folded form of a name for comparisons (file names, placeholders, map keys).
std::string FoldName(std::string_view name);

// The part of a path before a "|" (what follows names a sub-item, not a file).
std::string_view StripSubItem(std::string_view path);

// Finds the path on disk: first as written (with slashes), then component by component
// without regard to case. Relative paths are taken from the current folder. Result: the
// real path, or empty when nothing matches (or the path is longer than kMaxPathLength).
// Symbolic links are followed as usual.
std::string FindOnDisk(std::string_view path);

// True when FindOnDisk finds a file or folder.
inline bool ExistsOnDisk(std::string_view path) { return !FindOnDisk(path).empty(); }

// The folder part of a path (up to and including the last separator of either kind), and
// the name after it.
std::string_view FolderOf(std::string_view path);
std::string_view FileNameOf(std::string_view path);

// Resolves a path against a base folder: absolute paths (and Windows drive paths) stay;
// leading "../" steps climb out of the base. Separators become slashes.
std::string ResolveAgainst(std::string_view base_folder, std::string_view path);

}  // namespace kv
