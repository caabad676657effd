#pragma once
// TFFMpegConverter: every format that is not our own (Ogg Vorbis, FLAC, AAC, WMA, the sound
// of video clips...) through the media layer, converted by libswresample to the output
// format. A name ending in "?n" chooses audio stream n of the file.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "audio/wav_converter.h"

struct SwrContext;
struct AVFrame;

namespace kv {

class TFFmpegMedia;

// The detector of the media layer's formats: type Media, the duration of audio stream n of
// the name, the common format as the source format.
bool DetectMediaAudio(TStream& stream, std::string_view name, TMediaInfo& info);

class TFFMpegConverter : public TWavConverter {
public:
    TFFMpegConverter(TRef<TStream> stream, std::string_view name);
    ~TFFMpegConverter() override;

    bool Open(const TMediaInfo& info) override;
    void Seek(double ms) override;

protected:
    bool ReadRaw() override;
    bool Convert() override;
    TAudioFormat DecodedFormat() const override { return kCommonAudioFormat; }
    void Finish() override;

private:
    bool SetupSwr(const AVFrame* frame);

    std::string name_;
    std::unique_ptr<TFFmpegMedia> media_;
    const AVFrame* frame_ = nullptr;
    SwrContext* swr_ = nullptr;
    TAudioFormat swr_out_{};
    int swr_in_rate_ = 0, swr_in_format_ = -1, swr_in_channels_ = 0;
    double drop_until_ms_ = -1;  // after a seek: the place asked for
    double next_frame_ms_ = -1;  // where the frame after the last one starts
};

}  // namespace kv
