#pragma once
// Reading a whole text stream with its encoding detected from the first bytes.

#include <cstdint>
#include <string>

#include "foundation/stream.h"

namespace kv {

enum class TTextEncoding : int { Failed = 0, Utf8 = 1, Utf16 = 2, CodePage = 3 };

struct TTextReadResult {
    TTextEncoding encoding = TTextEncoding::Failed;
    std::string utf8;  // the text, converted to UTF-8, without its byte order mark
};

// Streams this large or larger are refused (Failed).
constexpr int64_t kMaxTextStreamSize = 0x8000000;

// Reads the stream from its start: EF BB BF means UTF-8 (the mark is dropped), FF FE means
// UTF-16LE (converted), anything else is 8-bit text in code_page (converted). A stream
// that cannot be read whole gives Failed.
TTextReadResult ReadTextStream(TStream& stream, int code_page = 1252);

}  // namespace kv
