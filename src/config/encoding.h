#pragma once
// Conversions between UTF-8 (how the system holds strings and INI values), UTF-16 (the
// text readers and data that arrives as UTF-16) and the 8-bit code page of show files.
// The foundation's decoders (foundation/text_decode.h: AppendUtf8, Utf16ToUtf8,
// Utf16LeToUtf8, CodePageToUtf8) are the ones to UTF-8; this adds the way back to UTF-16,
// strict UTF-8 decoding and checks.
//
// Malformed input never fails a conversion: every broken sequence becomes U+FFFD, so any
// byte run converts to well-formed output.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/text_decode.h"
#include "foundation/whole_text_reader.h"

namespace kv {

constexpr char32_t kReplacementChar = 0xFFFD;
constexpr char32_t kMaxCodePoint = 0x10FFFF;

// One step of UTF-8 decoding.
enum class TUtf8Status : uint8_t {
    kOk,
    kInvalid,          // a complete sequence whose value is not allowed: 5- and 6-byte forms,
                       // overlong forms, surrogates, values above U+10FFFF (length covers it)
    kBadLead,          // a byte that cannot start a sequence (length 1)
    kBadContinuation,  // a continuation byte is not 10xxxxxx (length = bytes before it)
    kTruncated,        // the data ends inside a sequence (length = bytes available)
};

struct TUtf8Step {
    char32_t code_point;  // U+FFFD unless the status is kOk
    int length;           // bytes the step covers (at least 1 unless the data was empty)
    TUtf8Status status;
};

// Decodes the sequence at the start of [p, p + n); n must be at least 1.
TUtf8Step DecodeUtf8Step(const uint8_t* p, size_t n);

// Decodes one code point at pos and advances pos; any malformed sequence gives U+FFFD.
char32_t DecodeUtf8(std::string_view text, size_t& pos);

// Appends a code point (surrogates and values above U+10FFFF are written as U+FFFD).
void AppendUtf16(std::u16string& out, char32_t cp);

bool IsValidUtf8(std::string_view text);
// The text with each malformed sequence replaced by U+FFFD.
std::string SanitizeUtf8(std::string_view text);

// UTF-8 -> UTF-16; malformed sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);

// 8-bit code pages. Code page 0 is the 8-bit code page of show files: they are written on
// Windows, so it is Windows-1252 whatever the locale of this machine. Characters come from
// the foundation's code-page decoder (Windows-1252 unless a fuller one is installed).
constexpr int kDefaultAnsiCodePage = 1252;
char16_t AnsiCharToUtf16(uint8_t byte, int code_page = 0);
std::u16string AnsiToUtf16(std::string_view bytes, int code_page = 0);

// The text read-in of foundation/whole_text_reader.h for bytes already in memory: EF BB BF means
// UTF-8 (the mark is dropped), FF FE little-endian UTF-16 (converted), anything else the
// 8-bit code page (converted). UTF-8 without a mark is therefore read as 8-bit text, as on
// the system that wrote it.
TTextEncoding DecodeText(std::string_view bytes, std::string& utf8, int code_page = 0);

}  // namespace kv
