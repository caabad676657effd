/*
 * Places a printed picture on its page. LayOutPage turns the paper to landscape for a picture
 * wider than high, converts the paper size and margins from points to printer dots, and passes the
 * printable area to FitOnPage. It then shifts the fitted picture to the area's top left corner.
 */
#include "viewer/page_layout.h"

#include <algorithm>
#include <cmath>

namespace kv {

TRect FitOnPage(int64_t w, int64_t h, int64_t pw, int64_t ph) {
    if (w <= 0 || h <= 0 || pw <= 0 || ph <= 0) return {};
    // Example: a 600 × 800 picture in a 4000 × 3000 area gives width 2250 and height 3000, placed
    // at x (4000 − 2250) / 2 = 875 and y 0.
    int64_t out_w = w * ph / h;
    int64_t out_h = ph;
    if (out_w >= pw) {
        out_w = pw;
        out_h = h * pw / w;
    }
    const int64_t x = (pw - out_w) / 2, y = (ph - out_h) / 2;
    return {int32_t(x), int32_t(y), int32_t(x + out_w), int32_t(y + out_h)};
}

TPageLayout LayOutPage(int width, int height, const TPaper& paper, int dpi) {
    TPageLayout page;
    page.landscape = width > height;
    double left = paper.left, top = paper.top, right = paper.right, bottom = paper.bottom;
    page.paper_width = paper.width;
    page.paper_height = paper.height;
    if (page.landscape) {
        // The sheet turned a quarter to the left: its right edge is now on top.
        std::swap(page.paper_width, page.paper_height);
        const double l = left, t = top, r = right, b = bottom;
        left = t;
        top = r;
        right = b;
        bottom = l;
    }
    // The paper size rounds down and the margins round up, each with a small tolerance so that a
    // value a hair off a whole dot lands on it. For example, 612 points at 600 dpi give 5100 dots.
    const auto dots = [dpi](double points) { return int32_t(std::floor(points * dpi / 72.0 + 1e-6)); };
    const int32_t page_w = dots(page.paper_width), page_h = dots(page.paper_height);
    page.printable = {int32_t(std::ceil(left * dpi / 72.0 - 1e-6)), int32_t(std::ceil(top * dpi / 72.0 - 1e-6)),
                      page_w - int32_t(std::ceil(right * dpi / 72.0 - 1e-6)),
                      page_h - int32_t(std::ceil(bottom * dpi / 72.0 - 1e-6))};
    if (page.printable.IsEmpty()) page.printable = {0, 0, page_w, page_h};
    page.picture = FitOnPage(width, height, page.printable.Width(), page.printable.Height())
                       .Offset(page.printable.left, page.printable.top);
    return page;
}

}  // namespace kv
