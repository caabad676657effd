#pragma once
// TWinVideoSource: a video clip decoded through FFmpeg from a stream of the show.
//
// Opening reads the properties (video_props.h) and the field order: a "Vexlon_ITFA" or
// "Vexlon_ITFB" value in the file's or the stream's metadata decides it without decoding;
// AVI and Matroska count as progressive; otherwise up to three frames are decoded and the
// file is rewound. GetFrame seeks to the key frame before a frame that is not just ahead,
// decodes forward (frames numbered by their timestamps) and copies by the target's kind.

#include <memory>

#include "video/ffmpeg_media.h"
#include "video/video_source.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace kv {

class TWinVideoSource : public TVideoSource {
public:
    static TRef<TWinVideoSource> Open(TRef<TStream> stream, const std::string& name, std::string& error);

    bool GetFrame(int64_t n, TVideoFrame& target) override;
    // The frame decoded last, -1 before any.
    int64_t LastFrame() const { return last_; }

protected:
    void Dispose() override;

private:
    TWinVideoSource() = default;
    bool Init(TRef<TStream> stream, const std::string& name, std::string& error);
    void ReadFieldOrder();
    // Decodes the next frame into frame_; false at the end or on an error (code in err_).
    bool DecodeNext();
    bool Seek(int64_t n, double back_seconds);
    bool Rewind();
    int64_t NumberOf(const AVFrame* f) const;
    int64_t TimestampOf(int64_t n) const;
    bool ShouldSeek(int64_t n) const;
    bool Deliver(TVideoFrame& target);

    std::unique_ptr<TFFmpegMedia> media_;
    AVStream* stream_ = nullptr;
    int index_ = -1;
    AVCodecContext* codec_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVFrame* converted_ = nullptr;
    SwsContext* sws_ = nullptr;
    int64_t last_ = -1;
    int64_t last_ts_ = 0;
    bool draining_ = false;
    int err_ = 0;
};

}  // namespace kv
