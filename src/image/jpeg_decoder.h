#pragma once
// JPEG pictures through libjpeg-turbo. Opening reads only the header (size, colour
// space, embedded ICC profile); levels 0 to 3 are decoded when first asked, each straight
// at scale 1/1, 1/2, 1/4 or 1/8 with the library's DCT scaling, and in the asked pixel
// format when the library can write it (the 24- and 32-bit formats, grey). Higher levels
// are halved from level 3. Library errors raise EJPEG "JPEG error #<message number>".

#include <array>
#include <atomic>
#include <vector>

#include "image/image_loader.h"

namespace kv {

class TJpegBitmapStore : public TBitmapStore {
public:
    // nullptr when the data does not start with a JPEG marker; raises EJPEG / EInvalidImage
    // when the header cannot be read, has a zero side or exceeds the limits.
    static TRef<TJpegBitmapStore> Open(const TImageBytes& bytes, const TImageLimits& limits = {});

    // How many times the picture was decoded at level 0..3 (scale 1/2^level).
    int DecodeCount(int level) const { return level >= 0 && level < 4 ? decodes_[size_t(level)].load() : 0; }
    // Components in the file: 1 grey, 3 colour, 4 CMYK.
    int Components() const { return components_; }
    // A picture above kOpeningPixels is opened (and charged) at the first level within it
    // that the library decodes directly; finer levels are decoded when asked for.
    int OpenedLevel() const override;
    bool Reproducible() const override { return true; }

protected:
    TProduced ProduceLevel(int level, const TCommonPixelFormat* format) override;
    void Dispose() override;

private:
    TJpegBitmapStore(const TImageBytes& bytes, const TImageLimits& limits, int width, int height, int components);

    TImageBytes bytes_;
    TImageLimits limits_;
    int components_;
    std::array<std::atomic<int>, 4> decodes_{};
};

TRef<TBitmapStore> DecodeJpeg(const TImageBytes& bytes, const TImageLoadParams& params);

// Encodes a bitmap as a baseline JPEG ("Y8" as grey, anything else as colour; alpha is
// dropped). Quality 1 to 100.
std::vector<uint8_t> EncodeJpeg(const TBitmap& bitmap, int quality = 90);

}  // namespace kv
