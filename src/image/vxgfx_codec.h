#pragma once
// The compressed picture format ".vxgfx": "VXGF", a 16-bit count of key/value pairs (each
// string a 16-bit length and UTF-8 bytes), then a BMP file compressed with zlib. The keys
// "File", "Width", "Height" and "OriginalSize" are required; a file without them is not of
// this kind. The BMP is inflated when level 0 is first needed; when it cannot be inflated or
// read, or is not Width x Height, the picture is Width x Height of opaque green.
//
// Width and Height come from header text, so they are checked against the limits before the
// store exists, and inflating stops at the size such a BMP can have.

#include <string>
#include <vector>

#include "image/image_loader.h"

namespace kv {

class TGfxBitmapStore : public TBitmapStore {
public:
    // nullptr when the data is not of this kind; EInvalidImage for a bad Width or Height.
    static TRef<TGfxBitmapStore> Open(const TImageBytes& bytes, const TImageLimits& limits = {});

    const std::string& FileName() const { return file_; }
    int64_t OriginalSize() const { return original_size_; }
    // True once level 0 was made and the stored picture could not be read.
    bool UsedFallback() const { return fallback_; }

protected:
    TProduced ProduceLevel(int level, const TCommonPixelFormat* format) override;
    void Dispose() override;

private:
    TGfxBitmapStore(const TImageBytes& bytes, size_t data_offset, const TImageLimits& limits, int width, int height);

    TImageBytes bytes_;
    size_t data_offset_;
    TImageLimits limits_;
    std::string file_;
    int64_t original_size_ = 0;
    bool fallback_ = false;
};

TRef<TBitmapStore> DecodeVxgfx(const TImageBytes& bytes, const TImageLoadParams& params);

// Writes a ".vxgfx" file holding the bitmap (as a BMP).
std::vector<uint8_t> EncodeVxgfx(const TBitmap& bitmap, const std::string& file_name, int64_t original_size);

}  // namespace kv
