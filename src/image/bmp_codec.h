#pragma once
// The BMP reader and a small writer.
//
// Reads BITMAPFILEHEADER files with the core (12-byte) and the 40- to 124-byte info headers:
// 1, 4 and 8 bits with a palette (and RLE8 / RLE4) expand to "R8G8B8"; 16 bits give
// "B5G5R5X1", or with bit fields "B5G6R5" when the green mask is 0x7E0; 24 bits give
// "R8G8B8"; 32 bits give "A8R8G8B8". Rows are stored bottom-up for a positive height and
// top-down for a negative one; the result is always top-down.
//
// Hostile files: sizes are checked against the limits before anything is allocated, row
// strides are computed in 64 bits, palette indices beyond the palette read as black, and
// RLE runs and deltas that leave the bitmap are clipped.

#include <span>
#include <vector>

#include "image/image_loader.h"

namespace kv {

// nullptr when the data does not start with "BM"; EInvalidImage when it does but cannot be read.
TRef<TDirectBitmap> ReadBmp(std::span<const uint8_t> data, const TImageLimits& limits = {});

struct TBmpLevel {
    int level = 0;
    int width = 0, height = 0;  // of the picture
};

// The picture at a mip level (each pixel the rounded average of its 2^level square; level
// below 0: the level a picture of its size is opened at, see OpeningLevel). The rows are
// averaged as they are read, so the picture never exists at its full size; a reduced
// level of a 16-bit picture is "R8G8B8". EImageTooLarge when the picture is above `limits`
// or the level above max_decoded_pixels. *read gets the level read and the picture's size.
TRef<TDirectBitmap> ReadBmpLevel(std::span<const uint8_t> data, int level, const TImageLimits& limits = {},
                                 int64_t max_decoded_pixels = kMaxImagePixels, TBmpLevel* read = nullptr);

// Registry decoder: a TSysBitmapStore over the picture, or a TReducedBitmapStore over the
// level a very large picture is opened at (levels finer than that one are not offered:
// the file is not kept).
TRef<TBitmapStore> DecodeBmp(const TImageBytes& bytes, const TImageLoadParams& params);

// A bottom-up BMP with a 40-byte header: 32 bits for formats with alpha, else 24 bits.
std::vector<uint8_t> EncodeBmp(const TBitmap& bitmap);

}  // namespace kv
