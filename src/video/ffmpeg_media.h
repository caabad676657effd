#pragma once
// TFFmpegMedia: one media file of the show opened through FFmpeg, read from our own
// stream (never from a path), and its audio streams decoded frame by frame.
//
// Threads: one object is used by one thread at a time. The stream may be shared with
// other readers only when it serialises its own operations. Opening a container and
// opening a decoder are serialised across the process (OpenLock): clips and sounds are
// opened from several threads at once (video extractors, the soundtrack's loader, the
// output's pipelines), and FFmpeg's probing and codec set-up are not all safe to run side
// by side.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "foundation/ref_ptr.h"
#include "foundation/stream.h"

struct AVFrame;
struct AVFormatContext;

namespace kv {

struct TMediaAudioInfo {
    int32_t rate = 0;
    int32_t channels = 0;
    int32_t bits = 0;          // of the decoded samples; below 8 counts as 16
    int64_t duration_us = 0;   // 0 when unknown
};

class TFFmpegMedia {
public:
    // Held while a container or a decoder is opened. Whoever opens a decoder of its own on
    // a container of this layer (video sources) takes it too.
    static std::mutex& OpenLock();

    // Opens stream as a media file; name only hints at the container by its extension.
    // Null, with FFmpeg's reason in error, when it is not a media file FFmpeg reads. Takes
    // OpenLock while it probes.
    static std::unique_ptr<TFFmpegMedia> Open(TRef<TStream> stream, std::string_view name, std::string& error);
    ~TFFmpegMedia();
    TFFmpegMedia(const TFFmpegMedia&) = delete;
    TFFmpegMedia& operator=(const TFFmpegMedia&) = delete;

    int32_t AudioStreamCount() const;
    // The information of audio stream n (0 is the first audio stream); false when there is
    // no such stream.
    bool GetAudioInfo(int32_t n, TMediaAudioInfo& info) const;
    // Prepares decoding of audio stream n; false with the reason in error.
    bool OpenAudioStream(int32_t n, std::string& error);
    // The next decoded frame of the open audio stream (valid until the next call), or null
    // at the end. Damaged packets are skipped.
    const AVFrame* NextAudioFrame();
    // Time of a frame of the open audio stream, ms; negative when it carries none.
    double FrameTimeMs(const AVFrame* frame) const;
    // Moves the open audio stream to the key frame at or before ms; false when FFmpeg
    // cannot seek there.
    bool SeekAudio(double ms);
    void CloseAudioStream();

    // The opened container, for readers of its other streams (video_media.h). Owned here.
    AVFormatContext* Format() const;

private:
    struct TState;
    explicit TFFmpegMedia(std::unique_ptr<TState> state);
    std::unique_ptr<TState> s_;
};

}  // namespace kv
