#pragma once
// Rows of a picture averaged into one of its mip levels as a decoder reads them, so that a
// large picture opened at a reduced level never exists at its full size: only one row of
// the picture and one row of sums are held at a time.

#include <cstdint>
#include <vector>

#include "image/bitmap.h"

namespace kv {

// Pictures above this many pixels are opened at a reduced level by the decoders that can
// read them so (16 Mi pixels: 64 MiB at 32 bits per pixel).
constexpr int64_t kOpeningPixels = int64_t(1) << 24;

// The level a picture of that size is opened at: the first whose size is within
// kOpeningPixels.
int OpeningLevel(int width, int height);

class TRowReducer {
public:
    // Averages the rows of a width x height picture of `channels` bytes a pixel (8 bits each)
    // into `out`, the picture's mip level `level` (its size MipLevelSize of the picture's,
    // the same bytes a pixel): each pixel becomes the rounded average of its 2^level square,
    // the partial squares at the right and bottom edges averaging what they hold.
    // Rows come top to bottom, or bottom to top when `bottom_up` is set.
    TRowReducer(int width, int height, int level, int channels, TBitmap& out, bool bottom_up = false);

    // The next row of the picture: width x channels bytes. Rows past the last are ignored.
    void AddRow(const uint8_t* row);
    // Rows of the picture added so far.
    int RowsAdded() const { return y_; }
    // A buffer of one row of the picture (width x channels bytes) for the caller to fill.
    uint8_t* RowBuffer() { return row_.data(); }

private:
    int width_, height_, level_, channels_;
    TBitmap& out_;
    bool bottom_up_;
    int y_ = 0;
    std::vector<uint64_t> sums_;
    std::vector<uint8_t> row_;
};

}  // namespace kv
