/*
 * Turns raw metadata bytes into UTF-8 text, and trims spaces.
 */
#include "image/metadata_text.h"

#include "config/encoding.h"
#include "foundation/text_decode.h"

namespace kv {

std::string MetadataText(std::string_view bytes) {
    const size_t zero = bytes.find('\0');
    if (zero != std::string_view::npos) bytes = bytes.substr(0, zero);
    if (IsValidUtf8(bytes)) return std::string(bytes);
    return Windows1252ToUtf8(bytes);
}

std::string TrimSpaces(std::string_view text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(' ');
    // For example, "  ab " gives first 2 and last 3, so substr(2, 2) returns "ab".
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace kv
