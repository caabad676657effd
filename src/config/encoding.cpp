/*
 * Decodes UTF-8 one sequence at a time through DecodeUtf8Step, which the validity check,
 * sanitizing and UTF-8 to UTF-16 conversion all build on, and writes code points out as UTF-16.
 * Code-page bytes map through a 256-entry table per code page, built once from the foundation's
 * CodePageToUtf8 and cached. The default page's table is a function-local static. Other pages'
 * tables go into a mutex-guarded list that only grows and holds unique_ptrs, so references already
 * handed out stay valid. DecodeText picks the encoding from a byte order mark.
 */
#include "config/encoding.h"

#include <memory>
#include <mutex>
#include <vector>

namespace kv {

namespace {
bool IsSurrogate(char32_t cp) {
    return cp >= 0xD800 && cp <= 0xDFFF;
}
}  // namespace

TUtf8Step DecodeUtf8Step(const uint8_t* p, size_t n) {
    uint8_t lead = p[0];
    if (lead < 0x80) return {lead, 1, TUtf8Status::kOk};
    int length;
    char32_t cp;
    if (lead >= 0xC0 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
        length = 4, cp = lead & 0x07;
    } else if (lead >= 0xF8 && lead <= 0xFB) {
        length = 5, cp = lead & 0x03;
    } else if (lead >= 0xFC && lead <= 0xFD) {
        length = 6, cp = lead & 0x01;
    } else {
        return {kReplacementChar, 1, TUtf8Status::kBadLead};
    }
    // Takes the smaller of the bytes available and the sequence length, so a sequence cut short is
    // still checked byte by byte and a bad continuation byte is reported before the truncation.
    int have = n < size_t(length) ? int(n) : length;
    for (int i = 1; i < have; ++i) {
        if ((p[i] & 0xC0) != 0x80) return {kReplacementChar, i, TUtf8Status::kBadContinuation};
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (have < length) return {kReplacementChar, have, TUtf8Status::kTruncated};
    // Holds the smallest value that needs each length. For example, C0 80 decodes to 0, which is
    // below 0x80, so it is an overlong form: kInvalid, covering 2 bytes.
    static constexpr char32_t kMinimum[7] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
    if (length > 4 || cp > kMaxCodePoint || cp < kMinimum[length] || IsSurrogate(cp))
        return {kReplacementChar, length, TUtf8Status::kInvalid};
    return {cp, length, TUtf8Status::kOk};
}

char32_t DecodeUtf8(std::string_view text, size_t& pos) {
    TUtf8Step step = DecodeUtf8Step(reinterpret_cast<const uint8_t*>(text.data()) + pos, text.size() - pos);
    // The guard moves pos forward at least one byte, so loops that call this until the end of the
    // text always end.
    pos += size_t(step.length > 0 ? step.length : 1);
    return step.code_point;
}

void AppendUtf16(std::u16string& out, char32_t cp) {
    if (IsSurrogate(cp) || cp > kMaxCodePoint) cp = kReplacementChar;
    if (cp < 0x10000) {
        out += char16_t(cp);
    } else {
        // Worked example: U+1F600 minus 0x10000 is 0xF600, which gives high 0xD800 + 0x3D = 0xD83D
        // and low 0xDC00 + 0x200 = 0xDE00.
        cp -= 0x10000;
        out += char16_t(0xD800 + (cp >> 10));
        out += char16_t(0xDC00 + (cp & 0x3FF));
    }
}

bool IsValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    size_t i = 0, n = text.size();
    while (i < n) {
        // ASCII bytes are skipped without decoding them.
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        TUtf8Step step = DecodeUtf8Step(p + i, n - i);
        if (step.status != TUtf8Status::kOk) return false;
        i += size_t(step.length);
    }
    return true;
}

std::string SanitizeUtf8(std::string_view text) {
    // Valid text is copied as is. Otherwise every code point is re-encoded, and each malformed
    // step becomes one U+FFFD.
    if (IsValidUtf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    size_t pos = 0;
    while (pos < text.size()) AppendUtf8(out, DecodeUtf8(text, pos));
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        auto b = uint8_t(text[pos]);
        if (b < 0x80) {
            out += char16_t(b);
            ++pos;
        } else {
            AppendUtf16(out, DecodeUtf8(text, pos));
        }
    }
    return out;
}

namespace {
// One 8-bit code page as UTF-16, taken from the foundation's decoder so that the text
// read-in and the readers agree on every byte.
struct AnsiTable {
    int code_page;
    char16_t chars[256];
    explicit AnsiTable(int page) : code_page(page) {
        // All 256 byte values go through one conversion, and one code point per byte is read back
        // in order. If the output runs short, the remaining entries are U+FFFD.
        std::string all(256, '\0');
        for (int b = 0; b < 256; ++b) all[size_t(b)] = char(b);
        std::string utf8 = CodePageToUtf8(all, page);
        size_t pos = 0;
        for (int b = 0; b < 256; ++b)
            chars[b] = pos < utf8.size() ? char16_t(DecodeUtf8(utf8, pos)) : u'\uFFFD';
    }
};

const AnsiTable& TableFor(int code_page) {
    static const AnsiTable windows(kDefaultAnsiCodePage);
    // 0 selects the default page, so both values share one table.
    if (code_page == 0 || code_page == kDefaultAnsiCodePage) return windows;
    static std::mutex lock;
    static std::vector<std::unique_ptr<AnsiTable>> others;
    // The lock covers both the search and the append, so two threads asking for the same new page
    // build only one table.
    std::lock_guard<std::mutex> guard(lock);
    for (const auto& t : others)
        if (t->code_page == code_page) return *t;
    others.push_back(std::make_unique<AnsiTable>(code_page));
    return *others.back();
}
}  // namespace

char16_t AnsiCharToUtf16(uint8_t byte, int code_page) {
    return TableFor(code_page).chars[byte];
}

std::u16string AnsiToUtf16(std::string_view bytes, int code_page) {
    const AnsiTable& table = TableFor(code_page);
    std::u16string out(bytes.size(), u'\0');
    for (size_t i = 0; i < bytes.size(); ++i) out[i] = table.chars[uint8_t(bytes[i])];
    return out;
}

TTextEncoding DecodeText(std::string_view bytes, std::string& utf8, int code_page) {
    // Only these two marks are recognised. Anything else, including UTF-8 without a mark, goes
    // through the code page.
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        utf8.assign(bytes.substr(3));
        return TTextEncoding::Utf8;
    }
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") {
        utf8 = Utf16LeToUtf8(bytes.substr(2));
        return TTextEncoding::Utf16;
    }
    utf8 = CodePageToUtf8(bytes, code_page ? code_page : kDefaultAnsiCodePage);
    return TTextEncoding::CodePage;
}

}  // namespace kv
