/*
 * Converts TShadowParams to and from the "Shadow: " picture name, compares parameters and shrinks
 * plain shapes. ShadowPictureName writes thirteen numeric fields in a fixed order and then the
 * source. ParseShadowPictureName walks the same order with NextField and converts each field
 * through Float, Int32 or Byte, so a bad or missing field takes a fallback value instead of
 * failing the parse.
 */
#include "model/shadow_params.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "model/text_name.h"

namespace kv {

namespace {

constexpr std::string_view kPrefix = "Shadow: ";

// Returns the text before the first colon. Without a colon the rest empties, so any later fields
// read as empty and take their fallbacks. For example, "1:2" yields "1" and leaves "2".
std::string_view NextField(std::string_view& rest) {
    const size_t colon = rest.find(':');
    std::string_view field = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    return field;
}

std::optional<double> Number(std::string_view text) {
    if (text.empty() || text.size() > 64) return std::nullopt;
    // Copied so that strtod gets a terminating NUL.
    const std::string s(text);
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // Trailing text such as "12px" rejects the field.
    if (*end != 0 || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<int64_t> Whole(std::string_view text) {
    if (text.empty() || text.size() > 19) return std::nullopt;
    const std::string s(text);
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    if (*end != 0) return std::nullopt;
    return int64_t(v);
}

float Float(std::string_view text) {
    const double v = Number(text).value_or(0);
    // Magnitudes beyond about the float range give 0 rather than infinity.
    return std::fabs(v) < 3e38 ? float(v) : 0.0f;
}

int32_t Int32(std::string_view text, int32_t fallback) {
    const auto v = Whole(text);
    // Values outside the int32 range take the fallback instead of wrapping.
    if (!v || *v < INT32_MIN || *v > INT32_MAX) return fallback;
    return int32_t(*v);
}

uint8_t Byte(std::string_view text, uint8_t fallback) {
    const auto v = Whole(text);
    if (!v) return fallback;
    // Wraps modulo 256: "300" gives 44 and "-1" gives 255.
    return uint8_t(*v);  // as the stored 8-bit field
}

}  // namespace

bool SameShadow(const TShadowParams& a, const TShadowParams& b) {
    return a.source == b.source && a.left == b.left && a.top == b.top && a.right == b.right &&
           a.bottom == b.bottom && a.margin_x == b.margin_x && a.margin_y == b.margin_y &&
           a.background_alpha == b.background_alpha && std::fabs(double(a.blur) - b.blur) <= 0.001 &&
           a.spread == b.spread && a.alpha1 == b.alpha1 && a.alpha2 == b.alpha2 && a.fill_mode == b.fill_mode &&
           a.level == b.level && a.follow_3d == b.follow_3d && a.atlas == b.atlas;
}

std::string ShadowPictureName(const TShadowParams& p) {
    std::string name(kPrefix);
    // The field order must match ParseShadowPictureName.
    for (float v : {p.left, p.top, p.right, p.bottom, p.margin_x, p.margin_y}) name += FormatTrimmed(v, 2) + ':';
    name += std::to_string(p.background_alpha) + ':';
    name += FormatTrimmed(p.blur, 16) + ':';
    name += std::to_string(p.spread) + ':';
    name += std::to_string(int(p.fill_mode)) + ':';
    name += std::to_string(int(p.alpha1)) + ':';
    name += std::to_string(int(p.alpha2)) + ':';
    name += std::to_string(p.level) + ':';
    // The source goes last, so colons inside it survive parsing as part of the rest.
    name += p.source;
    return name;
}

std::optional<TShadowParams> ParseShadowPictureName(std::string_view name) {
    if (name.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
    std::string_view rest = name.substr(kPrefix.size());
    TShadowParams p;
    p.left = Float(NextField(rest));
    p.top = Float(NextField(rest));
    p.right = Float(NextField(rest));
    p.bottom = Float(NextField(rest));
    p.margin_x = Float(NextField(rest));
    p.margin_y = Float(NextField(rest));
    p.background_alpha = Int32(NextField(rest), 255);
    p.blur = Float(NextField(rest));
    p.spread = Int32(NextField(rest), 0);
    p.fill_mode = Byte(NextField(rest), kShadowFillSolid);
    p.alpha1 = Byte(NextField(rest), 0);
    p.alpha2 = Byte(NextField(rest), 0);
    p.level = Int32(NextField(rest), 0);
    p.source = std::string(rest);
    return p;
}

void ReducePlainShape(TShadowParams& p, double shadow_size) {
    const double area = p.FullWidth() * p.FullHeight();
    if (!(area > 0) || !std::isfinite(area)) return;
    // Example: a full 400x400 shape gives k 0.5, and a 0..400 rectangle becomes 0..200.
    const double k = std::sqrt(40000 / area);
    auto scale = [k](float& v) { v = float(std::nearbyint(v * k)); };
    scale(p.left);
    scale(p.top);
    scale(p.right);
    scale(p.bottom);
    scale(p.margin_x);
    scale(p.margin_y);
    // Only the rectangle counts here, not the margins; 200x200 gives blur = size × 200 / 400.
    const double reduced = (double(p.right) - p.left) * (double(p.bottom) - p.top);
    p.blur = float(std::max(shadow_size, 0.0) * std::sqrt(std::max(reduced, 0.0)) / 400);
}

}  // namespace kv
