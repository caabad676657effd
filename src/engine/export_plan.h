#pragma once
// TExportPlan: the clock of a show written to a video file. Nobody watches an exported
// show, so nothing can move it on at a barrier: there it holds for a fixed time and goes
// on as if the viewer had pressed "next". A loop barrier plays its loop once and goes on.
// A repeating show is written for one pass. The file's time counts from show time `from`:
// frame n shows file time n / rate exactly, whatever the machine's speed.

#include <cstdint>
#include <vector>

#include "engine/show_timeline.h"

namespace kv {

class TExportPlan {
public:
    struct THold {
        double at = 0;      // show time, ms
        double length = 0;  // ms
    };

    // from < to, both within the show; rate_num / rate_den frames per second.
    TExportPlan(const TShowTimeline& timeline, double from, double to, double barrier_hold, int32_t rate_num,
                int32_t rate_den);

    double From() const { return from_; }
    double To() const { return to_; }
    // The barriers where the show holds, in show-time order.
    const std::vector<THold>& Holds() const { return holds_; }
    // The length of the file, ms: the span of show time plus the holds in it.
    double Duration() const { return duration_; }
    // Frames of the file: every frame that starts before its end.
    int64_t FrameCount() const { return frames_; }
    // When frame n starts in the file, ms.
    double FileTime(int64_t n) const;
    // The show time a moment of the file shows.
    double ShowTimeAt(double file_ms) const;
    double FrameShowTime(int64_t n) const { return ShowTimeAt(FileTime(n)); }
    // Sound frames (44 100 a second) from the start of the file to the end of frame n
    // (the last frame ends with the file).
    int64_t SoundFramesThrough(int64_t n) const;

private:
    double from_, to_;
    int32_t rate_num_, rate_den_;
    std::vector<THold> holds_;
    double duration_ = 0;
    int64_t frames_ = 0;
};

}  // namespace kv
