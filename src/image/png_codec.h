#pragma once
// PNG pictures through libpng, and PNG writing.
//
// Reading decodes every row when the picture is opened (a file that breaks half way then
// shows its load-error placeholder instead of failing later on the drawing thread). A
// picture above kPngOpeningPixels that is not interlaced is opened at the first level that
// is not: its rows are averaged into that level as they are read, so its full size never
// exists in memory. Finer levels are read again from the file when they are asked for. Palette, grey, 16-bit and transparency-chunk pictures are expanded:
// the result is "A8R8G8B8" when the picture has alpha, else "R8G8B8".

#include <memory>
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

// The largest chunk a PNG file may declare (a colour profile, text), and how many
// ancillary chunks are kept: what a file claims beyond them is refused before it is held.
constexpr size_t kPngChunkMaxBytes = size_t(16) << 20;
constexpr uint32_t kPngChunkCacheMax = 256;

// Pictures above this many pixels are opened at a reduced level (16 Mi: 64 MiB decoded).
constexpr int64_t kPngOpeningPixels = int64_t(1) << 24;
// The level a picture of that size is opened at: the first whose size is within
// kPngOpeningPixels.
int PngOpeningLevel(int width, int height);

struct TPngReadOptions {
    TImageLimits limits;                 // for the size of the picture
    int64_t max_decoded_pixels = kMaxImagePixels;  // for the size of the level decoded
    std::vector<uint8_t>* icc_profile = nullptr;
    TProgressCallback progress;
};

// The picture at a mip level (each pixel the average of its 2^level square; level below 0:
// PngOpeningLevel). Interlaced pictures are always read at level 0. *decoded_level gets
// the level read. nullptr without the PNG signature; EImageTooLarge when the picture or
// the level is above its limit; EInvalidImage "PNG: <reason>" when it cannot be read.
TRef<TDirectBitmap> ReadPngLevel(std::span<const uint8_t> data, int level, const TPngReadOptions& options,
                                 int* decoded_level = nullptr);

// A PNG opened at a reduced level: that level is kept from the opening; coarser levels are
// halved from it, finer ones read from the file (charged to the budget while they live).
class TPngBitmapStore : public TBitmapStore {
public:
    TPngBitmapStore(TImageBytes bytes, int width, int height, int level, TRef<TBitmap> decoded,
                    const TImageLimits& limits, std::shared_ptr<TPictureBudget> budget);
    int OpenedLevel() const override { return opened_level_; }
    // How many times a finer level was read from the file.
    int DecodeCount() const { return decodes_; }

protected:
    TProduced ProduceLevel(int level, const TCommonPixelFormat* format) override;
    void Dispose() override;

private:
    TImageBytes bytes_;
    TImageLimits limits_;
    std::shared_ptr<TPictureBudget> budget_;
    int opened_level_;
    TRef<TBitmap> decoded_;  // the opened level until the store takes it
    int64_t charged_ = 0;    // under the store's lock
    int decodes_ = 0;
};

TRef<TBitmapStore> DecodePng(const TImageBytes& bytes, const TImageLoadParams& params);

// Encodes a bitmap as an 8-bit RGB or RGBA PNG (RGBA when its format has alpha; alpha is
// written straight, premultiplied formats are converted first).
std::vector<uint8_t> EncodePng(const TBitmap& bitmap, int compression_level = 6);
// EncodePng into a file; raises EFileError on failure.
void SavePng(const TBitmap& bitmap, const std::string& path);

}  // namespace kv
