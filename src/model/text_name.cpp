/*
 * Builds and parses the "Text: " picture name and the stream names derived from it.
 * TextPictureName formats each parameter with FormatTrimmed and TextStyleNames, and escapes the
 * lines with EscapeTextLines. ParseTextPictureName splits the name on its first eight colons,
 * parses numbers with fallback defaults, and undoes the escaping with UnescapeText. The raw font,
 * style and lines fields are kept so that VectorTextName can rebuild the show's stream name from
 * the exact text of the picture name.
 */
#include "model/text_name.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "config/case_fold.h"
#include "config/encoding.h"
#include "foundation/text_decode.h"

namespace kv {

namespace {

constexpr const char* kStyleNames[] = {"Bold", "Italic", "Underline", "StrikeOut"};

std::optional<double> ParseDouble(std::string_view s) {
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // Trailing characters, an empty string or a non-finite value give nullopt, so the caller's
    // default applies.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Whether lower-casing changes the character (it is written inside "<" ... ">").
bool ChangesWhenLowered(char32_t cp) {
    // A code point counts as upper case when FoldCodePoint maps it to a different one.
    return FoldCodePoint(cp) != cp;
}

}  // namespace

std::string TextStyleNames(uint8_t style) {
    std::string out;
    for (int i = 0; i < 4; ++i) {
        // Bit i selects kStyleNames[i]: style 5 (bits 0 and 2) gives "Bold,Underline".
        if (!(style & (1 << i))) continue;
        if (!out.empty()) out += ',';
        out += kStyleNames[i];
    }
    return out;
}

uint8_t ParseTextStyle(std::string_view names) {
    uint8_t style = 0;
    while (!names.empty()) {
        const size_t comma = names.find(',');
        const std::string_view item = names.substr(0, comma);
        for (int i = 0; i < 4; ++i)
            if (item == kStyleNames[i]) style |= uint8_t(1 << i);
        if (comma == std::string_view::npos) break;
        names.remove_prefix(comma + 1);
    }
    return style;
}

std::string FormatTrimmed(double value, int decimals) {
    if (!std::isfinite(value)) value = 0;
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    std::string s = buffer;
    // Zeros are trimmed only when there is a point: 2.500000 becomes 2.5 and 3.000000 becomes 3,
    // while 100 printed with 0 decimals stays 100.
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    // A tiny negative such as -0.0000001 at 6 decimals prints as -0.000000 and trims to -0.
    if (s == "-0") s = "0";
    return s;
}

std::string EscapeTextLines(const std::vector<std::string>& lines) {
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) joined += "\r\n";
        joined += lines[i];
    }
    std::string out;
    out.reserve(joined.size() + 8);
    bool run = false;
    for (size_t pos = 0; pos < joined.size();) {
        const size_t begin = pos;
        const char32_t cp = DecodeUtf8(joined, pos);
        // A run opens with '<' at the first code point that lower-casing changes and closes with
        // '>' at the first one it does not: "aBCd" becomes "a<BC>d".
        const bool upper = ChangesWhenLowered(cp);
        if (upper != run) {
            out += upper ? '<' : '>';
            run = upper;
        }
        // Literal brackets are written twice: "a<b" becomes "a<<b".
        if (cp == '<' || cp == '>') out += char(cp);
        // The original UTF-8 bytes of the code point are copied, not a re-encoding.
        out.append(joined, begin, pos - begin);
    }
    // A run still open at the end is closed.
    if (run) out += '>';
    return out;
}

std::string UnescapeText(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // A doubled bracket yields one literal bracket; a single bracket is a run marker and is
        // dropped, so "<A><<" becomes "A<".
        if ((c == '<' || c == '>') && i + 1 < s.size() && s[i + 1] == c) {
            out += c;
            ++i;
        } else if (c != '<' && c != '>') {
            out += c;
        }
    }
    return out;
}

std::string TextPictureName(const TTextParams& p, const std::vector<std::string>& lines) {
    std::string name = "Text: ";
    name += p.font_name;
    name += ':' + FormatTrimmed(p.raster_scale, 6);
    name += ':' + FormatTrimmed(p.offset_x, 6);
    name += ':' + FormatTrimmed(p.offset_y, 6);
    name += ':' + TextStyleNames(p.style);
    name += ':' + std::to_string(int(p.align));
    name += ':' + FormatTrimmed(p.size_ratio, 6);
    name += ':' + FormatTrimmed(p.line_spacing, 2);
    name += ":\"" + EscapeTextLines(lines) + '"';
    return name;
}

std::optional<TTextPictureFields> ParseTextPictureName(std::string_view name) {
    if (name.substr(0, 6) != "Text: ") return std::nullopt;
    std::string_view rest = name.substr(6);
    std::string_view f[9];
    // The first eight colons end the first eight fields; the lines field takes the rest, colons
    // included.
    for (int i = 0; i < 8; ++i) {
        const size_t colon = rest.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        f[i] = rest.substr(0, colon);
        rest.remove_prefix(colon + 1);
    }
    f[8] = rest;
    TTextPictureFields fields;
    TTextParams& p = fields.params;
    fields.font_field = std::string(f[0]);
    fields.style_field = std::string(f[4]);
    fields.lines_field = std::string(f[8]);
    p.font_name = std::string(f[0]);
    p.raster_scale = ParseDouble(f[1]).value_or(1.0);
    p.offset_x = float(ParseDouble(f[2]).value_or(0.0));
    p.offset_y = float(ParseDouble(f[3]).value_or(0.0));
    p.style = ParseTextStyle(f[4]);
    const double align = ParseDouble(f[5]).value_or(1.0);
    // Alignment outside 0..2 falls back to 1; a fraction such as 1.7 truncates to 1.
    p.align = align >= 0 && align <= 2 ? uint8_t(align) : 1;
    p.size_ratio = ParseDouble(f[6]).value_or(1.0);
    const double spacing = ParseDouble(f[7]).value_or(0.0);
    // Clamping keeps the conversion to int32_t in range.
    p.line_spacing = int32_t(std::clamp(spacing, -1e9, 1e9));
    std::string_view quoted = f[8];
    // Each quote is removed only if present, independently of the other.
    if (quoted.size() >= 1 && quoted.front() == '"') quoted.remove_prefix(1);
    if (quoted.size() >= 1 && quoted.back() == '"') quoted.remove_suffix(1);
    const std::string text = UnescapeText(quoted);
    size_t start = 0;
    while (true) {
        const size_t br = text.find("\r\n", start);
        // At least one line is always produced: empty text gives one empty line, and "a\r\n" gives
        // "a" and "".
        fields.lines.push_back(text.substr(start, br == std::string::npos ? std::string::npos : br - start));
        if (br == std::string::npos) break;
        start = br + 2;
    }
    return fields;
}

std::string VectorTextName(const TTextPictureFields& fields) {
    // Uses the fields as written, with the lines still quoted and escaped, rather than the parsed
    // values.
    return "VectTxt2: " + fields.font_field + ":" + fields.style_field + ":" + fields.lines_field;
}

std::string GlyphCacheName(const std::string& font_key) {
    return "VectTextCache: " + font_key;
}

}  // namespace kv
