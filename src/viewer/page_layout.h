#pragma once
// Where a printed slide lies on its page: the page turned to landscape when the picture
// is wider than high, the printable area inside the paper's margins in printer dots, and
// the picture fitted into that area keeping its aspect ratio and centred.

#include <cstdint>

#include "foundation/geometry.h"
#include "platform/printers.h"

namespace kv {

// Printer dots per inch of the page layout.
inline constexpr int kPrintDpi = 600;

// The picture (w × h, both above 0) fitted into a page area of pw × ph dots: the width
// first becomes w × ph / h; when that is not narrower than the area, the width is the
// area's and the height h × pw / w; centred, halving towards zero. Whole-number steps.
TRect FitOnPage(int64_t w, int64_t h, int64_t pw, int64_t ph);

struct TPageLayout {
    bool landscape = false;
    double paper_width = 0, paper_height = 0;  // points, as the page is turned
    TRect printable;                            // dots from the paper's top left
    TRect picture;                              // dots from the paper's top left
};

// The paper turned for the picture, and the picture placed on it.
TPageLayout LayOutPage(int width, int height, const TPaper& paper, int dpi = kPrintDpi);

}  // namespace kv
