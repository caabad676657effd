/*
 * Turns UTF-16 code units, UTF-16LE bytes and Windows-1252 bytes into UTF-8, each path ending in
 * AppendUtf8, which encodes one code point. CodePageToUtf8 runs the decoder installed by
 * SetCodePageDecoder, shared process-wide under a mutex, and falls back to Windows-1252.
 * LowerCaseUtf8 decodes only one- and two-byte sequences and maps capitals through LowerCodePoint.
 */
#include "foundation/text_decode.h"

#include <mutex>

namespace kv {

void AppendUtf8(std::string& out, uint32_t cp) {
    // Replacing these first means the four-byte branch only sees 0x10000..0x10FFFF. Example: 0xE9
    // takes the two-byte branch and gives 0xC3 0xA9.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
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

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        // A high surrogate pairs only with a low one right after it: 0xD83D 0xDE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600, and both units are consumed.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
            ++i;
        }
        AppendUtf8(out, c);  // a lone surrogate becomes U+FFFD there
    }
    return out;
}

std::string Utf16LeToUtf8(std::string_view bytes) {
    // Units are built low byte first, so bytes 0x41 0x00 give U+0041; an odd trailing byte is left
    // out by the division and added as U+FFFD afterwards.
    std::u16string wide(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < wide.size(); ++i)
        wide[i] = char16_t(uint8_t(bytes[2 * i]) | (uint8_t(bytes[2 * i + 1]) << 8));
    std::string out = Utf16ToUtf8(wide);
    if (bytes.size() % 2) AppendUtf8(out, 0xFFFD);
    return out;
}

namespace {
// 0x80..0x9F of Windows-1252; the rest of the upper half equals Latin-1.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

std::mutex g_decoder_lock;
CodePageDecoder g_decoder;
}  // namespace

std::string Windows1252ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        uint8_t b = uint8_t(ch);
        if (b < 0x80)
            out += ch;
        else
            AppendUtf8(out, b < 0xA0 ? kCp1252High[b - 0x80] : b);
    }
    return out;
}

void SetCodePageDecoder(CodePageDecoder decoder) {
    std::lock_guard<std::mutex> guard(g_decoder_lock);
    g_decoder = std::move(decoder);
}

std::string CodePageToUtf8(std::string_view bytes, int code_page) {
    CodePageDecoder decoder;
    {
        std::lock_guard<std::mutex> guard(g_decoder_lock);
        // The copy lets the decoder run without the lock held, so a slow decode does not block
        // SetCodePageDecoder, and a decoder that calls back in does not deadlock.
        decoder = g_decoder;
    }
    std::string out;
    // Whatever a declining decoder wrote to out is discarded.
    if (decoder && decoder(bytes, code_page, out)) return out;
    return Windows1252ToUtf8(bytes);
}

namespace {
// For example, 0xC9 becomes 0xE9, 0x100 becomes 0x101, 0x139 becomes 0x13A and 0x400 becomes
// 0x450, while 0xD7 and lower-case letters are returned as they are.
uint32_t LowerCodePoint(uint32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c < 0xC0) return c;
    if ((c <= 0xDE && c != 0xD7)) return c + 32;
    if (c >= 0x100 && c <= 0x137 && c != 0x130) return c | 1;  // pairs: capital even
    if (c == 0x130) return 'i';
    if (c >= 0x139 && c <= 0x148) return (c & 1) ? c + 1 : c;  // capital odd
    if (c >= 0x14A && c <= 0x177) return c | 1;
    if (c == 0x178) return 0xFF;
    if (c >= 0x179 && c <= 0x17E) return (c & 1) ? c + 1 : c;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}
}  // namespace

std::string LowerCaseUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        uint8_t b = uint8_t(text[i]);
        if (b < 0x80) {
            out += char(b >= 'A' && b <= 'Z' ? b + 32 : b);
            ++i;
            continue;
        }
        // Two-byte sequences cover every letter changed here.
        if ((b & 0xE0) == 0xC0 && b >= 0xC2 && i + 1 < text.size() && (uint8_t(text[i + 1]) & 0xC0) == 0x80) {
            uint32_t cp = (uint32_t(b & 0x1F) << 6) | (uint8_t(text[i + 1]) & 0x3F);
            AppendUtf8(out, LowerCodePoint(cp));
            i += 2;
            continue;
        }
        // Bytes of longer sequences, the overlong leads 0xC0/0xC1 and stray continuation bytes are
        // copied one by one, unchanged.
        out += char(b);
        ++i;
    }
    return out;
}

}  // namespace kv
