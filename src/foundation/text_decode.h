#pragma once
// The few text conversions the foundation itself needs: UTF-16LE and Windows-1252 bytes to
// UTF-8, UTF-8 encoding of one code point, and simple lower-casing. Fuller code-page
// support plugs in through SetCodePageDecoder.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kv {

// Appends the UTF-8 form of a code point (U+FFFD for surrogates and values past U+10FFFF).
void AppendUtf8(std::string& out, uint32_t code_point);

// UTF-16LE bytes to UTF-8; unpaired surrogates and an odd last byte become U+FFFD.
std::string Utf16LeToUtf8(std::string_view bytes);
std::string Utf16ToUtf8(std::u16string_view text);

// Windows-1252 bytes to UTF-8 (the five unassigned bytes map to the C1 controls).
std::string Windows1252ToUtf8(std::string_view bytes);

// 8-bit text in the given code page to UTF-8. Without an installed decoder, or when it
// declines (returns false), Windows-1252 is used.
using CodePageDecoder = std::function<bool(std::string_view bytes, int code_page, std::string& out)>;
std::string CodePageToUtf8(std::string_view bytes, int code_page);
void SetCodePageDecoder(CodePageDecoder decoder);

// Lower-cases ASCII A-Z and the capital letters of Latin-1, Latin Extended-A, Greek and
// Cyrillic; everything else, including invalid UTF-8, passes through unchanged.
std::string LowerCaseUtf8(std::string_view text);

}  // namespace kv
