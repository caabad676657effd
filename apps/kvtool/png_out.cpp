/*
 * Copies a pixel buffer pixel by pixel into a 24-bit bitmap, dropping alpha, and saves that bitmap
 * as a PNG.
 */
#include "png_out.h"

#include "image/bitmap.h"
#include "image/png_codec.h"

namespace kvtool {

kv::TRef<kv::TDirectBitmap> RgbBitmap(const kv::TPixelBuffer& px) {
    auto bitmap = kv::MakeRef<kv::TDirectBitmap>(px.width, px.height, kv::PfR8G8B8());
    for (int32_t y = 0; y < px.height; ++y) {
        uint8_t* row = bitmap->Row(y);
        for (int32_t x = 0; x < px.width; ++x) {
            const uint32_t c = px.Argb(x, y);
            // Bits 0–7 of the Argb value go to byte 0, bits 8–15 to byte 1 and bits 16–23 to byte
            // 2.
            row[3 * x] = uint8_t(c), row[3 * x + 1] = uint8_t(c >> 8), row[3 * x + 2] = uint8_t(c >> 16);
        }
    }
    return bitmap;
}

void WritePng(const kv::TPixelBuffer& px, const std::string& path) {
    kv::SavePng(*RgbBitmap(px), path);
}

}  // namespace kvtool
