#include "foundation/whole_text_reader.h"

#include <string_view>

#include "foundation/exceptions.h"
#include "foundation/text_decode.h"

namespace kv {

namespace {
// Reads everything from the position to the end, up to limit bytes; false when the
// stream holds limit bytes or more.
bool ReadAll(TStream& stream, int64_t limit, std::string& out) {
    int64_t size = stream.GetSize();
    if (size >= limit) return false;
    if (size >= 0) {
        out.resize(size_t(size));
        if (size > 0) stream.ReadExact(out.data(), size);
        return true;
    }
    // No size known: read until the stream ends.
    char piece[65536];
    while (true) {
        int32_t got = stream.Read(piece, int32_t(sizeof piece));
        if (got <= 0) return true;
        if (int64_t(out.size()) + got >= limit) return false;
        out.append(piece, size_t(got));
    }
}
}  // namespace

TTextReadResult ReadTextStream(TStream& stream, int code_page) {
    TTextReadResult result;
    std::string bytes;
    try {
        stream.SetPosition(0);
        if (!ReadAll(stream, kMaxTextStreamSize, bytes)) return result;
    } catch (const Exception&) {
        return result;
    }
    std::string_view view(bytes);
    if (view.size() >= 3 && view.substr(0, 3) == "\xEF\xBB\xBF") {
        result.encoding = TTextEncoding::Utf8;
        result.utf8 = bytes.substr(3);
    } else if (view.size() >= 2 && view.substr(0, 2) == "\xFF\xFE") {
        result.encoding = TTextEncoding::Utf16;
        result.utf8 = Utf16LeToUtf8(view.substr(2));
    } else {
        result.encoding = TTextEncoding::CodePage;
        result.utf8 = CodePageToUtf8(view, code_page);
    }
    return result;
}

}  // namespace kv
