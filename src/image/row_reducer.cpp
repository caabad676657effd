/*
 * Picks the level a large picture is opened at and averages a decoder's rows into that level. Each
 * AddRow adds one picture row into per-output-pixel sums. When that row completes a block of
 * 2^level rows, or the shorter last block, one output row is written as rounded averages and its
 * sums are cleared.
 */
#include "image/row_reducer.h"

#include <algorithm>

#include "image/bitmap_store.h"

namespace kv {

int OpeningLevel(int width, int height) {
    int level = 0;
    // Stops at kMaxMipLevel even when that level is still above kOpeningPixels.
    while (level < kMaxMipLevel &&
           int64_t(MipLevelSize(width, level)) * MipLevelSize(height, level) > kOpeningPixels)
        ++level;
    return level;
}

TRowReducer::TRowReducer(int width, int height, int level, int channels, TBitmap& out, bool bottom_up)
    : width_(width), height_(height), level_(level), channels_(channels), out_(out), bottom_up_(bottom_up) {
    if (out.Width() != MipLevelSize(width, level) || out.Height() != MipLevelSize(height, level) ||
        out.Format().BytesPerPixel() != channels)
        throw EBitmapError("Incorrect MipLevel size");
    sums_.assign(size_t(out.Width()) * size_t(channels), 0);
    row_.resize(size_t(width) * size_t(channels));
}

void TRowReducer::AddRow(const uint8_t* row) {
    if (y_ >= height_) return;
    const int level = level_, channels = channels_;
    const uint64_t block = uint64_t(1) << level;
    const uint8_t* in = row;
    for (int x = 0; x < width_; ++x) {
        uint64_t* sum = sums_.data() + size_t(x >> level) * size_t(channels);
        for (int c = 0; c < channels; ++c) sum[c] += *in++;
    }
    // Bottom-up rows are mirrored, so a block completes at its start row, which is the last of its
    // rows to arrive.
    const int y = bottom_up_ ? height_ - 1 - y_ : y_;
    ++y_;
    // The block of rows this one belongs to is complete with its last row to come.
    const uint64_t start = uint64_t(y) & ~(block - 1);
    // Example: level 2, height 10, y 9 gives start 8 and rows min(4, 2) = 2, so the bottom output
    // row averages two rows.
    const uint64_t rows = std::min<uint64_t>(block, uint64_t(height_) - start);
    if (bottom_up_ ? uint64_t(y) != start : uint64_t(y) != start + rows - 1) return;
    uint8_t* dest = out_.Row(int(uint64_t(y) >> level));
    for (int ox = 0; ox < out_.Width(); ++ox) {
        // Example: width 10, level 2, ox 2 gives cols min(4, 10 - 8) = 2; adding n / 2 before
        // dividing rounds to nearest.
        const uint64_t cols = std::min<uint64_t>(block, uint64_t(width_) - uint64_t(ox) * block);
        const uint64_t n = rows * cols;
        uint64_t* sum = sums_.data() + size_t(ox) * size_t(channels);
        for (int c = 0; c < channels; ++c) {
            dest[size_t(ox) * size_t(channels) + size_t(c)] = uint8_t((sum[c] + n / 2) / n);
            sum[c] = 0;
        }
    }
}

}  // namespace kv
