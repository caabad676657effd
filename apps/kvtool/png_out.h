#pragma once
// A captured frame written as an RGB PNG (the subcommands that draw).

#include <string>

#include "render/pixel_buffer.h"

namespace kvtool {

void WritePng(const kv::TPixelBuffer& px, const std::string& path);

}  // namespace kvtool
