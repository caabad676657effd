#pragma once
// PNG pictures through libpng, and PNG writing.
//
// Reading decodes the whole picture when it is opened (a PNG has no reduced decode, and a
// file that breaks half way then shows its load-error placeholder instead of failing later
// on the drawing thread). Palette, grey, 16-bit and transparency-chunk pictures are expanded:
// the result is "A8R8G8B8" when the picture has alpha, else "R8G8B8".

#include <span>
#include <string>
#include <vector>

#include "image/image_loader.h"

namespace kv {

// The eight bytes every PNG file starts with.
bool HasPngSignature(std::span<const uint8_t> data);

// nullptr without the PNG signature; EInvalidImage "PNG: <reason>" when the file cannot be read.
TRef<TDirectBitmap> ReadPng(std::span<const uint8_t> data, const TImageLimits& limits = {},
                            std::vector<uint8_t>* icc_profile = nullptr, const TProgressCallback& progress = {});

TRef<TBitmapStore> DecodePng(const TImageBytes& bytes, const TImageLoadParams& params);

// Encodes a bitmap as an 8-bit RGB or RGBA PNG (RGBA when its format has alpha; alpha is
// written straight, premultiplied formats are converted first).
std::vector<uint8_t> EncodePng(const TBitmap& bitmap, int compression_level = 6);
// EncodePng into a file; raises EFileError on failure.
void SavePng(const TBitmap& bitmap, const std::string& path);

}  // namespace kv
