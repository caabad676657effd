#pragma once
// A plain block of pixels: what surfaces are locked as and read back into. The picture
// classes of the image subsystem wrap it later; until then it is the render layer's bitmap.

#include <cstdint>
#include <vector>

#include "render/types.h"

namespace kv {

struct TPixelBuffer {
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;  // bytes per row, rows top first
    TSurfaceFormat format = TSurfaceFormat::BGRA32;
    std::vector<uint8_t> data;

    TPixelBuffer() = default;
    TPixelBuffer(int32_t w, int32_t h, TSurfaceFormat f = TSurfaceFormat::BGRA32) { Allocate(w, h, f); }

    // Tightly packed rows, filled with zero bytes. Negative sizes count as 0.
    void Allocate(int32_t w, int32_t h, TSurfaceFormat f);
    bool Empty() const { return width <= 0 || height <= 0; }

    uint8_t* Row(int32_t y) { return data.data() + size_t(y) * stride; }
    const uint8_t* Row(int32_t y) const { return data.data() + size_t(y) * stride; }

    // 32-bit formats only: the pixel as an ARGB value (alpha 255 for BGRX32), whatever the
    // byte order in memory.
    uint32_t Argb(int32_t x, int32_t y) const;
    void SetArgb(int32_t x, int32_t y, uint32_t argb);
    void Fill(uint32_t argb);
};

// Copies pixels between buffers of the same size, converting between the 32-bit layouts
// (BGRA32, BGRX32, RGBA32). Same-format copies of the other layouts work too. False when
// sizes or layouts do not fit.
bool ConvertPixels(const TPixelBuffer& src, TPixelBuffer& dst);

}  // namespace kv
