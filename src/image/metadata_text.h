#pragma once
// Text of picture metadata as the rest of the program uses it: UTF-8, without the zero
// padding that writers leave behind.

#include <string>
#include <string_view>

namespace kv {

// The bytes up to the first zero, as UTF-8: kept as they are when they already are valid
// UTF-8, read as Windows-1252 otherwise (what editors wrote before UTF-8 was common).
std::string MetadataText(std::string_view bytes);

// Removes the space character, and no other white space, from both ends.
std::string TrimSpaces(std::string_view text);

}  // namespace kv
