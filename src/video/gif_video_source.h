#pragma once
// TGifVideoSource: an animated GIF played as a video. Its frames lie on a grid of the
// greatest common divisor of their delays (a delay of 0 counts as 100 ms), so frame n of
// the video is the GIF frame showing at n units; the video loops.
//
// Frame n is rebuilt from the nearest key frame at or before it: the key's picture is
// copied and the frames after it are composed over it from their places in the file
// (disposal 3 restores the picture before the frame). Key frames are kept every few
// frames, so that all of them stay within a memory bound per source.

#include <vector>

#include "image/bitmap.h"
#include "image/gif_reader.h"
#include "video/video_source.h"

namespace kv {

class TGifVideoSource : public TVideoSource {
public:
    // Memory kept for key frames of one source.
    static constexpr int64_t kKeyBudgetBytes = 64ll << 20;
    // Largest GIF file read.
    static constexpr int64_t kMaxFileBytes = 256ll << 20;

    static TRef<TGifVideoSource> Open(TRef<TStream> stream, const std::string& name, std::string& error,
                                      const TImageLimits& limits = {});

    bool GetFrame(int64_t n, TVideoFrame& target) override;

    int GifFrameCount() const { return int(reader_.Frames().size()); }
    // The GIF frame shown at video frame n.
    int GifFrameAt(int64_t n) const;
    // GIF frames between two key frames.
    int KeySpacing() const { return spacing_; }
    int64_t KeyBytes() const;

private:
    TGifVideoSource() = default;
    bool Init(TRef<TStream> stream, const std::string& name, std::string& error, const TImageLimits& limits);
    // Makes current_ show GIF frame g.
    void ComposeTo(int g);
    // From the state of frame current_ to the one of the next frame.
    void Step();
    void KeepKey(int g);

    std::vector<uint8_t> data_;
    TFPReaderGif reader_;
    std::vector<int64_t> starts_;  // first video frame of each GIF frame
    int64_t units_ = 0;            // video frames of one pass through the GIF
    int spacing_ = 1;
    std::vector<TRef<TDirectBitmap>> keys_;  // the picture GIF frame i is drawn onto
    TRef<TDirectBitmap> below_;              // what frame current_ was drawn onto
    TRef<TDirectBitmap> shown_;              // frame current_ composed
    int current_ = -1;
};

}  // namespace kv
