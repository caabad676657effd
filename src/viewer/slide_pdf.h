#pragma once
// A printed slide as a one-page PDF: the picture as one JPEG image (quality 92) placed
// where the page layout puts it. This is the document every print job carries, and what
// the file printer writes.

#include <string>

#include "image/bitmap.h"
#include "viewer/page_layout.h"

namespace kv {

inline constexpr int kPrintJpegQuality = 92;

// The PDF's bytes. Raises when the picture cannot be encoded.
std::string MakeSlidePdf(const TBitmap& picture, const TPageLayout& page, int dpi = kPrintDpi);

}  // namespace kv
