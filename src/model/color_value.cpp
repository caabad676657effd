/*
 * Turns colour text into ARGB. The text is cut at commas into at most five items. One or two items
 * mean a colour item (hex or decimal) plus an optional alpha. Three or four items mean decimal
 * red, green, blue and alpha. A failing item or any other count returns the caller's default
 * unchanged.
 */
#include "model/color_value.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "config/ini_value.h"

namespace kv {

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Either letter case is accepted, so "#ff8000" and "#FF8000" read alike.
std::optional<uint32_t> HexDigit(char c) {
    if (c >= '0' && c <= '9') return uint32_t(c - '0');
    if (c >= 'a' && c <= 'f') return uint32_t(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return uint32_t(c - 'A' + 10);
    return std::nullopt;
}

// A channel or alpha item: a decimal integer, clamped into 0..255.
std::optional<uint32_t> Channel(std::string_view item) {
    auto v = ParseIniInt64(Trim(item));
    if (!v) return std::nullopt;
    return uint32_t(std::clamp<int64_t>(*v, 0, 255));
}

// The first item of the one- and two-item forms, as 0x00RRGGBB.
std::optional<uint32_t> ColorItem(std::string_view item, TDecimalColorOrder order) {
    item = Trim(item);
    if (!item.empty() && item.front() == '#') {
        // Only '#' followed by exactly six digits is accepted: "#FFF" and "#FF80001" give no
        // colour.
        if (item.size() != 7) return std::nullopt;
        uint32_t rgb = 0;
        for (char c : item.substr(1)) {
            auto d = HexDigit(c);
            if (!d) return std::nullopt;
            // Each digit shifts in four bits, and the first digit ends highest: "#FF8000" gives
            // 0xFF8000.
            rgb = (rgb << 4) | *d;
        }
        return rgb;
    }
    auto v = ParseIniInt64(item);
    if (!v || *v < 0 || *v > 0xFFFFFF) return std::nullopt;
    const uint32_t n = uint32_t(*v);
    if (order == TDecimalColorOrder::BlueLow) return n;
    // RedLow swaps the low and high bytes: 255 (0x0000FF) becomes 0xFF0000, which is red.
    return ((n & 0xFF) << 16) | (n & 0xFF00) | ((n >> 16) & 0xFF);
}

}  // namespace

uint32_t ParseColorValue(std::string_view text, uint32_t def, TDecimalColorOrder order) {
    std::vector<std::string_view> items;
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        items.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        // Cutting stops after a fifth item, so the vector never holds more than five views. Longer
        // lists are then rejected below.
        if (comma == std::string_view::npos || items.size() > 4) break;
        start = comma + 1;
    }
    // Text made only of spaces and tabs also gives the default.
    if (Trim(text).empty() || items.size() > 4) return def;
    if (items.size() <= 2) {
        auto rgb = ColorItem(items[0], order);
        if (!rgb) return def;
        uint32_t alpha = 255;
        if (items.size() == 2) {
            auto a = Channel(items[1]);
            if (!a) return def;
            alpha = *a;
        }
        return (alpha << 24) | *rgb;
    }
    uint32_t c[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < items.size(); ++i) {
        auto v = Channel(items[i]);
        if (!v) return def;
        c[i] = *v;
    }
    return MakeArgb(c[3], c[0], c[1], c[2]);
}

}  // namespace kv
