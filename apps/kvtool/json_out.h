#pragma once
// Pieces of JSON output shared by the subcommands that print it.

#include <string>
#include <string_view>

namespace kvtool {

// A JSON string; malformed UTF-8 comes out as U+FFFD so the output is always valid JSON.
void AppendJsonString(std::string& out, std::string_view bytes);

}  // namespace kvtool
