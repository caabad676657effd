/*
 * Works out where the show's logo is drawn and how many times its picture is halved before
 * drawing. AnchorsOf turns the position code and the offset into a point of the area and an anchor
 * of the logo, both in percent. LogoRect scales both into pixels and subtracts the anchor from the
 * point, so the two fall on the same pixel. ReduceLogo does not depend on LogoRect; it uses only
 * the area height, the logo size option and the picture size.
 */
#include "model/logo_placement.h"

#include <cmath>

#include "model/show_options.h"

namespace kv {

namespace {

struct TAnchors {
    double px, py;  // point in the area
    double qx, qy;  // anchor in the logo
};

// The offset o pulls the area point inwards from the chosen edge, while the anchor stays on the
// logo's own edge. For left (0) with o = 10, px is -90, which is 10 percent of the half-width in
// from the left edge. Codes 5 to 8 combine two edges.
TAnchors AnchorsOf(int32_t position, double o) {
    switch (position) {
        case 0:
            return {o - 100, 0, -100, 0};  // left
        case 1:
            return {0, o - 100, 0, -100};  // top
        case 2:
            return {100 - o, 0, 100, 0};  // right
        case 3:
            return {0, 100 - o, 0, 100};  // bottom
        case 5:
            return {o - 100, o - 100, -100, -100};  // top left
        case 6:
            return {100 - o, o - 100, 100, -100};  // top right
        case 7:
            return {100 - o, 100 - o, 100, 100};  // bottom right
        case 8:
            return {o - 100, 100 - o, -100, 100};  // bottom left
        default:
            return {0, 0, 0, 0};  // centre (4 and anything else)
    }
}

// Nearest, halves to even; far out-of-range values are held at the 32-bit limits.
int32_t Round(double v) {
    // NaN and the infinities come out as 0.
    if (!std::isfinite(v)) return 0;
    v = std::nearbyint(v);
    if (v > 2147483647.0) return 2147483647;
    if (v < -2147483647.0) return -2147483647;
    return int32_t(v);
}

}  // namespace

TLogoReduction ReduceLogo(const TShowOptions& options, double area_height, int32_t image_width,
                          int32_t image_height) {
    TLogoReduction r;
    if (image_width <= 0 || image_height <= 0) return r;
    const double target_h = area_height * options.logo_size / 100;
    // The negated comparison also turns away NaN, because NaN >= 1 is false.
    if (!(target_h >= 1) || !std::isfinite(target_h)) return r;
    const double target_w = double(image_width) / image_height * target_h;
    r.shown = true;
    r.width = image_width, r.height = image_height;
    // Worked case: a 1000x500 picture with target_h 100 has target_w 200. The first pass gives
    // 500x250, level 1. The second gives 250x125, level 2. Then 400 > 250 stops the loop.
    while (2 * target_w <= r.width && 2 * target_h <= r.height && (r.width > 1 || r.height > 1)) {
        r.width = (r.width + 1) / 2;
        r.height = (r.height + 1) / 2;
        ++r.levels;
    }
    return r;
}

TRect LogoRect(const TShowOptions& options, const TRect& area, int32_t slide_width, int32_t slide_height,
               int32_t image_width, int32_t image_height) {
    if (image_width <= 0 || image_height <= 0) return {};
    const double area_w = area.Width(), area_h = area.Height();
    // How much wider the area is drawn than the slides' own proportions.
    double k = 1;
    if (slide_width > 0 && slide_height > 0 && area_w > 0 && area_h > 0)
        k = (area_w / slide_width) / (area_h / slide_height);
    const int32_t h = Round(area_h * options.logo_size / 100);
    const int32_t w = Round(double(image_width) * h / image_height * k);
    const TAnchors a = AnchorsOf(options.logo_position, options.logo_offset);
    // For an area with left 0 and width 1000, a logo w 200 and o 10: position left gives 50 - 0 =
    // 50, and position right gives 950 - 200 = 750, so the logo's right edge sits at 950.
    const int32_t left = Round((a.px / 100 + 1) * area_w / 2) + area.left - Round(w * (a.qx + 100) / 200);
    const int32_t top = Round((a.py / 100 + 1) * area_h / 2) + area.top - Round(h * (a.qy + 100) / 200);
    return {left, top, left + w, top + h};
}

}  // namespace kv
