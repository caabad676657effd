#pragma once
// A captured frame as a 24-bit bitmap, and written as an RGB PNG (the subcommands that draw).

#include <string>

#include "image/bitmap.h"
#include "render/pixel_buffer.h"

namespace kvtool {

kv::TRef<kv::TDirectBitmap> RgbBitmap(const kv::TPixelBuffer& px);
void WritePng(const kv::TPixelBuffer& px, const std::string& path);

}  // namespace kvtool
