#pragma once
// Libraries a show carries. Shows written for the other system may bring decoder and
// colour libraries to be loaded into the player; this player never loads native code
// from a show (it would run with the user's rights whatever the show's author put in it).
// Opening a show only notes in the log what it carries and goes on without it.

#include <functional>
#include <string>
#include <vector>

namespace kv {

class TIniFile;

// The libraries the show names or holds: the decoders of "opt_wmapath" and "opt_oggpath"
// (section "Main") and the files "ffmpeg.dll" and "lcms2.dll" when show_has_file says the
// show holds them. Each is logged as ignored. Result: what was ignored.
std::vector<std::string> IgnoreShowLibraries(const TIniFile& project,
                                             const std::function<bool(const std::string&)>& show_has_file);

}  // namespace kv
