#include "config/encoding.h"

namespace kv {

namespace {

// Windows-1252 for 0x80..0x9F; the five unassigned bytes map to the C1 controls of the same
// value, as Windows converts them. 0x00..0x7F and 0xA0..0xFF are Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool IsSurrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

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
    int have = n < size_t(length) ? int(n) : length;
    for (int i = 1; i < have; ++i) {
        if ((p[i] & 0xC0) != 0x80) return {kReplacementChar, i, TUtf8Status::kBadContinuation};
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (have < length) return {kReplacementChar, have, TUtf8Status::kTruncated};
    static constexpr char32_t kMinimum[7] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
    if (length > 4 || cp > kMaxCodePoint || cp < kMinimum[length] || IsSurrogate(cp))
        return {kReplacementChar, length, TUtf8Status::kInvalid};
    return {cp, length, TUtf8Status::kOk};
}

char32_t DecodeUtf8(std::string_view text, size_t& pos) {
    TUtf8Step step = DecodeUtf8Step(reinterpret_cast<const uint8_t*>(text.data()) + pos, text.size() - pos);
    pos += size_t(step.length > 0 ? step.length : 1);
    return step.code_point;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (IsSurrogate(cp) || cp > kMaxCodePoint) cp = kReplacementChar;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
    if (IsSurrogate(cp) || cp > kMaxCodePoint) cp = kReplacementChar;
    if (cp < 0x10000) {
        out += char16_t(cp);
    } else {
        cp -= 0x10000;
        out += char16_t(0xD800 + (cp >> 10));
        out += char16_t(0xDC00 + (cp & 0x3FF));
    }
}

bool IsValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    size_t i = 0, n = text.size();
    while (i < n) {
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
    if (IsValidUtf8(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    size_t pos = 0;
    while (pos < text.size()) AppendUtf8(out, DecodeUtf8(text, pos));
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(out, c);  // a lone surrogate becomes U+FFFD
    }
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

std::string Utf16LEBytesToUtf8(std::string_view bytes) {
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = char16_t(uint8_t(bytes[2 * i]) | (uint8_t(bytes[2 * i + 1]) << 8));
    return Utf16ToUtf8(units);
}

char16_t AnsiCharToUtf16(uint8_t byte, int /*code_page*/) {
    return byte >= 0x80 && byte <= 0x9F ? kCp1252High[byte - 0x80] : char16_t(byte);
}

std::u16string AnsiToUtf16(std::string_view bytes, int code_page) {
    std::u16string out(bytes.size(), u'\0');
    for (size_t i = 0; i < bytes.size(); ++i) out[i] = AnsiCharToUtf16(uint8_t(bytes[i]), code_page);
    return out;
}

std::string AnsiToUtf8(std::string_view bytes, int code_page) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char ch : bytes) {
        auto b = uint8_t(ch);
        if (b < 0x80)
            out += ch;
        else
            AppendUtf8(out, AnsiCharToUtf16(b, code_page));
    }
    return out;
}

TTextEncoding DecodeText(std::string_view bytes, std::string& utf8, int code_page) {
    if (bytes.size() >= 3 && uint8_t(bytes[0]) == 0xEF && uint8_t(bytes[1]) == 0xBB && uint8_t(bytes[2]) == 0xBF) {
        utf8.assign(bytes.substr(3));
        return TTextEncoding::kUtf8;
    }
    if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE) {
        utf8 = Utf16LEBytesToUtf8(bytes.substr(2));
        return TTextEncoding::kUtf16;
    }
    utf8 = AnsiToUtf8(bytes, code_page);
    return TTextEncoding::kAnsi;
}

}  // namespace kv
