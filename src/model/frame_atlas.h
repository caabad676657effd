#pragma once
// Frame-atlas animation: one picture holding a grid of frames, shown in turn with a
// duration per frame, optionally a limited number of times.

#include <cstdint>
#include <string_view>
#include <vector>

namespace kv {

class TFrameAtlas {
public:
    // Frames beyond this many written intervals repeat the last one.
    static constexpr size_t kMaxIntervals = 65536;

    TFrameAtlas() = default;
    // columns x rows cells, `count` frames, `repeats` runs (0 = for ever), starting
    // `offset` ms into the slide, with the written interval list ("100,50,...").
    TFrameAtlas(int32_t columns, int32_t rows, int32_t count, int32_t repeats, double offset,
                std::string_view intervals);

    // A grid of more than one cell with at least one frame to show.
    bool IsAnimated() const { return frames_ > 0 && (columns_ > 1 || rows_ > 1); }
    int32_t Columns() const { return columns_; }
    int32_t Rows() const { return rows_; }
    int64_t FrameCount() const { return frames_; }
    // Length of one run through all frames, ms.
    double CycleLength() const { return PrefixEnd(frames_ - 1); }

    // The frame shown at slide-local time t: 0 when not animated.
    int64_t FrameAt(double t) const;
    // The cell of frame i.
    int32_t CellColumn(int64_t frame) const { return int32_t(frame % columns_); }
    int32_t CellRow(int64_t frame) const { return int32_t(frame / columns_); }

private:
    double Interval(int64_t frame) const;
    // End time of frame i within one run (the sum of the intervals 0..i).
    double PrefixEnd(int64_t frame) const;

    int32_t columns_ = 1, rows_ = 1;
    int64_t frames_ = 0;
    int32_t repeats_ = 0;
    double offset_ = 0;
    std::vector<double> prefix_;  // sums of the written intervals
};

}  // namespace kv
