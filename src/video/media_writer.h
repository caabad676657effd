#pragma once
// TMediaWriter: writes a video file through FFmpeg: one video stream encoded from BGRA
// frames of a fixed size and rate (H.264 through libx264 or VP9 through libvpx, yuv420p,
// BT.709 colours in the limited range), and optionally one audio stream encoded from the
// common audio format (AAC or Opus, resampled to a rate the encoder takes). Frames are
// numbered from 0 at the rate given: frame n starts at n / rate seconds; audio sample 0
// starts at the same moment as frame 0.
//
// One thread at a time. Every call that fails says why in error and leaves the writer
// unusable: the caller removes the file.

#include <cstdint>
#include <memory>
#include <string>

namespace kv {

struct TMediaWriterSettings {
    std::string path;                     // the file written
    std::string format;                   // FFmpeg's muxer: "mp4", "mov", "matroska", "webm"
    std::string video_codec;              // "libx264" or "libvpx-vp9"
    int32_t width = 0, height = 0;        // even
    int32_t rate_num = 30, rate_den = 1;  // frames per second as a fraction
    int32_t quality = 20;                 // the encoder's constant-quality value (CRF)
    std::string audio_codec;              // "aac", "libopus"; empty: no audio stream
};

class TMediaWriter {
public:
    // Opens the file and the encoders; null with the reason in error.
    static std::unique_ptr<TMediaWriter> Open(const TMediaWriterSettings& settings, std::string& error);
    ~TMediaWriter();
    TMediaWriter(const TMediaWriter&) = delete;
    TMediaWriter& operator=(const TMediaWriter&) = delete;

    // The next frame: width x height BGRA pixels, rows stride bytes apart, top first.
    bool WriteVideo(const uint8_t* bgra, int32_t stride, std::string& error);
    // The next sound: frames of 44 100 Hz interleaved stereo 16-bit samples (ignored
    // without an audio stream).
    bool WriteAudio(const int16_t* samples, size_t frames, std::string& error);
    // Flushes the encoders and completes the file; nothing may be written after.
    bool Finish(std::string& error);

    bool HasAudio() const;
    int64_t VideoFrames() const;
    int64_t AudioFrames() const;  // of the common format taken so far

private:
    struct TState;
    explicit TMediaWriter(std::unique_ptr<TState> state);
    std::unique_ptr<TState> s_;
};

// FFmpeg's text for one of its error codes.
std::string MediaErrorText(int code);

}  // namespace kv
