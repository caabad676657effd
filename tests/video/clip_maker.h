#pragma once
// Video clips made at test time through libavcodec's encoders and libavformat's muxers:
// frame n carries n in 16 bars across the picture (bar i white when bit i of n is set), so
// a decoded frame tells which one it is.

#include <cstdint>
#include <string>

#include "foundation/ref_ptr.h"
#include "foundation/stream.h"

namespace kvtest {

struct ClipRecipe {
    std::string codec = "mpeg4";        // encoder name: "libx264", "mpeg4", "mpeg2video", "png", ...
    std::string container = "mp4";      // muxer name: "mp4", "matroska", "avi", "mpegts", "mpeg", "mov"
    int width = 160, height = 96;
    int fps_num = 25, fps_den = 1;      // the encoder's rate
    int mux_num = 0, mux_den = 0;       // a different spacing of the timestamps in the file (0: the same)
    int frames = 50;
    int gop = 12;                       // frames between key frames
    std::string pix_fmt;                // empty: the encoder's first
    int interlaced = 0;                 // 1 top field first, 2 bottom field first
    std::string meta_key, meta_value;   // a file metadata entry
    bool b_frames = false;
    bool grain = false;                 // moving grain over the bars: work like a filmed picture
};

// The clip as a file's bytes; empty with the reason in error.
std::string MakeClip(const ClipRecipe& recipe, std::string& error);
kv::TRef<kv::TStream> ClipStream(const std::string& bytes);

// The number a frame carries, read from its luma (studio range) or its B, G, R, A pixels.
int ReadNumberFromLuma(const uint8_t* row, int width);
int ReadNumberFromBgra(const uint8_t* row, int width);

}  // namespace kvtest
