/*
 * Allocates, reads, writes and converts the pixels of a TPixelBuffer. Allocate packs the rows
 * tightly from the format's bytes per pixel. Argb and SetArgb translate between one ARGB value and
 * the byte order of the three 32-bit layouts. Fill and ConvertPixels build on those two, and
 * ConvertPixels copies rows directly when the formats match.
 */
#include "render/pixel_buffer.h"

#include <algorithm>
#include <cstring>

namespace kv {

void TPixelBuffer::Allocate(int32_t w, int32_t h, TSurfaceFormat f) {
    width = std::max(w, 0);
    height = std::max(h, 0);
    format = f;
    stride = width * BytesPerPixel(f);
    // Every byte starts at zero, so a new BGRA32 or RGBA32 buffer reads as transparent black.
    data.assign(size_t(stride) * height, 0);
}

namespace {
bool Is32(TSurfaceFormat f) {
    return f == TSurfaceFormat::BGRA32 || f == TSurfaceFormat::BGRX32 || f == TSurfaceFormat::RGBA32;
}
}  // namespace

uint32_t TPixelBuffer::Argb(int32_t x, int32_t y) const {
    // Neither the coordinates nor the format are checked: callers keep x and y inside the buffer
    // and use only a 32-bit format.
    const uint8_t* p = Row(y) + size_t(x) * 4;
    switch (format) {
        case TSurfaceFormat::RGBA32:
            return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        case TSurfaceFormat::BGRX32:
            return 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        default:
            return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
}

void TPixelBuffer::SetArgb(int32_t x, int32_t y, uint32_t argb) {
    uint8_t* p = Row(y) + size_t(x) * 4;
    // Example: 0x80FF2010 gives a 0x80, r 0xFF, g 0x20, b 0x10; RGBA32 stores the bytes FF 20 10
    // 80, and BGRA32 stores 10 20 FF 80.
    uint8_t a = argb >> 24, r = argb >> 16, g = argb >> 8, b = argb;
    if (format == TSurfaceFormat::RGBA32) {
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    } else {
        p[0] = b, p[1] = g, p[2] = r, p[3] = format == TSurfaceFormat::BGRX32 ? 255 : a;
    }
}

void TPixelBuffer::Fill(uint32_t argb) {
    if (!Is32(format)) return;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) SetArgb(x, y, argb);
}

bool ConvertPixels(const TPixelBuffer& src, TPixelBuffer& dst) {
    if (src.width != dst.width || src.height != dst.height) return false;
    if (src.format == dst.format) {
        size_t row = size_t(src.width) * BytesPerPixel(src.format);
        for (int32_t y = 0; y < src.height; ++y) std::memcpy(dst.Row(y), src.Row(y), row);
        return true;
    }
    // Different formats convert only between 32-bit layouts, one pixel at a time through an ARGB
    // value.
    if (!Is32(src.format) || !Is32(dst.format)) return false;
    for (int32_t y = 0; y < src.height; ++y)
        for (int32_t x = 0; x < src.width; ++x) dst.SetArgb(x, y, src.Argb(x, y));
    return true;
}

}  // namespace kv
