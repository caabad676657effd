#pragma once
// The paths a player works out before it opens a show: which file the command line names
// (a project file, another player's name, or the player itself), resolved against the
// player's folder the way shows written on Windows expect, the file to open for a path,
// and the texts of the error boxes when a show cannot be opened. (The start position the
// command line asks for is StartPosition of foundation/command_line.h.)

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/command_line.h"

namespace kv {

// The show path of the command line: the value of "filename" (project_file_mode := true),
// else of "exename", resolved with ResolveAgainstFolder; else a show the user named as a
// plain word (before the first switch, or after a switch that takes no value such as
// "-log"), taken from the working folder; else the program's own path.
struct TShowPathChoice {
    std::string path;
    bool project_file_mode = false;
};
// commands: the process's command line, the program first.
TShowPathChoice ChooseShowPath(const TCommandsStorage& commands, const std::string& program_path);

// A path with a drive ("C:...") or an absolute Linux path is used as it is; otherwise each
// leading "..\" (or "../") takes one folder off the end of folder and the rest is appended,
// with slashes for separators. An empty path stays empty.
std::string ResolveAgainstFolder(const std::string& path, const std::string& folder);

// The file to open for a show path: the path itself for the alias of the open project and
// for ".exe"; for ".app" its "Contents/Resources/slideshow.dat" when that exists, else the
// path with ".kvshow" for its extension; anything else unchanged.
// find: the real path of a file on disk, empty when there is none.
using TShowFileFinder = std::function<std::string(const std::string& path)>;
std::string ResolveShowFile(const std::string& path, const TShowFileFinder& find);
// Looks on the disk itself.
std::string ResolveShowFile(const std::string& path);

// The path with its extension (if any) replaced by ".kvshow".
std::string WithShowExtension(const std::string& path);

// The error text of a container that could not be opened under either name (named once
// when both are the same, as for a name that ends in ".kvshow").
std::string CannotLoadShowText(const std::string& locator_error, const std::string& asked,
                               const std::string& tried_second);
// The error text of a project file that could not be opened.
std::string CannotLoadProjectText(const std::string& path);

}  // namespace kv
