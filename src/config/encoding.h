#pragma once
// Conversions between UTF-8 (how the system holds strings and INI values), UTF-16 (the
// text readers and data that arrives as UTF-16) and the 8-bit code page of show files.
//
// Malformed input never fails a conversion: every broken sequence becomes U+FFFD, so any
// byte run converts to well-formed output.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
void AppendUtf8(std::string& out, char32_t cp);
void AppendUtf16(std::u16string& out, char32_t cp);

bool IsValidUtf8(std::string_view text);
// The text with each malformed sequence replaced by U+FFFD.
std::string SanitizeUtf8(std::string_view text);

// UTF-16 -> UTF-8 (whole string or a range); unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
// UTF-8 -> UTF-16; malformed sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
// Little-endian UTF-16 bytes (an odd last byte is dropped) -> UTF-8.
std::string Utf16LEBytesToUtf8(std::string_view bytes);

// 8-bit code pages. Code page 0 is the 8-bit code page of show files: they are written on
// Windows, so it is Windows-1252 whatever the locale of this machine. Windows-1252 is the
// only table built in; other numbers fall back to it.
constexpr int kDefaultAnsiCodePage = 1252;
char16_t AnsiCharToUtf16(uint8_t byte, int code_page = 0);
std::u16string AnsiToUtf16(std::string_view bytes, int code_page = 0);
std::string AnsiToUtf8(std::string_view bytes, int code_page = 0);

// Text read-in: which encoding a byte run was found in.
enum class TTextEncoding : int { kFailed = 0, kUtf8 = 1, kUtf16 = 2, kAnsi = 3 };

// Decodes a whole text by its byte order mark: EF BB BF means UTF-8 (the mark is dropped),
// FF FE little-endian UTF-16 (converted), anything else the 8-bit code page (converted).
// UTF-8 without a mark is therefore read as 8-bit text, as on the system that wrote it.
TTextEncoding DecodeText(std::string_view bytes, std::string& utf8, int code_page = 0);

}  // namespace kv
