#pragma once
// PNG pictures through libpng, and PNG writing.
//
// Reading decodes every row when the picture is opened (a file that breaks half way then
// shows its load-error placeholder instead of failing later on the drawing thread). A
// picture above kOpeningPixels that is not interlaced is opened at the first level that
// is not: its rows are averaged into that level as they are read, so its full size never
// exists in memory (a TReducedBitmapStore that keeps the file). Finer levels are read again
// from the file when they are asked for. Palette, grey, 16-bit and transparency-chunk
// pictures are expanded:
// the result is "A8R8G8B8" when the picture has alpha, else "R8G8B8".

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "image/image_loader.h"
#include "image/row_reducer.h"

namespace kv {

// The eight bytes every PNG file starts with.
bool HasPngSignature(std::span<const uint8_t> data);

// nullptr without the PNG signature; EInvalidImage "PNG: <reason>" when the file cannot be read.
TRef<TDirectBitmap> ReadPng(std::span<const uint8_t> data, const TImageLimits& limits = {},
                            std::vector<uint8_t>* icc_profile = nullptr, const TProgressCallback& progress = {});

// The largest chunk a PNG file may declare (a colour profile, text), and how many
// ancillary chunks are kept: what a file claims beyond them is refused before it is held.
constexpr size_t kPngChunkMaxBytes = size_t(16) << 20;
constexpr uint32_t kPngChunkCacheMax = 256;

struct TPngReadOptions {
    TImageLimits limits;                 // for the size of the picture
    int64_t max_decoded_pixels = kMaxImagePixels;  // for the size of the level decoded
    std::vector<uint8_t>* icc_profile = nullptr;
    TProgressCallback progress;
};

// The picture at a mip level (each pixel the average of its 2^level square; level below 0:
// OpeningLevel). Interlaced pictures are always read at level 0. *decoded_level gets
// the level read. nullptr without the PNG signature; EImageTooLarge when the picture or
// the level is above its limit; EInvalidImage "PNG: <reason>" when it cannot be read.
TRef<TDirectBitmap> ReadPngLevel(std::span<const uint8_t> data, int level, const TPngReadOptions& options,
                                 int* decoded_level = nullptr);

TRef<TBitmapStore> DecodePng(const TImageBytes& bytes, const TImageLoadParams& params);

// Encodes a bitmap as an 8-bit RGB or RGBA PNG (RGBA when its format has alpha; alpha is
// written straight, premultiplied formats are converted first).
std::vector<uint8_t> EncodePng(const TBitmap& bitmap, int compression_level = 6);
// EncodePng into a file; raises EFileError on failure.
void SavePng(const TBitmap& bitmap, const std::string& path);

}  // namespace kv
