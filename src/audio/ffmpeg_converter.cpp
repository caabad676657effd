/*
 * Decodes any format the media layer can open and converts it to the output format.
 * DetectMediaAudio probes a stream and fills the info block. TFFMpegConverter runs inside the
 * TWavConverter cycle: Open opens the chosen audio stream, ReadRaw takes one decoded frame,
 * Convert resamples that frame through libswresample into output_, and Finish drains the
 * resampler. The resampler context is rebuilt only when the input or output parameters change.
 * Seek moves the media layer and sets drop_until_ms_, so that Convert discards the samples before
 * the requested place.
 */
#include "audio/ffmpeg_converter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/audio_stream_gate.h"
#include "audio/media_info.h"
#include "foundation/log.h"
#include "video/ffmpeg_media.h"

namespace kv {

namespace {

// FFmpeg is told the extension under a neutral name.
std::string HintName(std::string_view name) {
    return "qwe" + AudioExtension(name);
}

}  // namespace

bool DetectMediaAudio(TStream& stream, std::string_view name, TMediaInfo& info) {
    std::string error;
    std::unique_ptr<TFFmpegMedia> media =
        TFFmpegMedia::Open(TStreamWrapperClass::Wrap(TRef<TStream>::Share(&stream)), HintName(name), error);
    if (!media) return false;
    TMediaAudioInfo audio;
    if (!media->GetAudioInfo(StreamNumber(name), audio)) return false;
    info.type = TAudioFormatType::Media;
    // The value is divided by 1000 before it becomes a double, so if duration_us is an integer the
    // milliseconds are truncated, e.g. 2500999 gives 2500.
    info.duration = double(audio.duration_us / 1000);
    // The source is reported as the common format, the same one DecodedFormat returns, not as the
    // file's own coding.
    info.source = kCommonAudioFormat;
    info.block_align = kCommonAudioFormat.BytesPerFrame();
    return true;
}

TFFMpegConverter::TFFMpegConverter(TRef<TStream> stream, std::string_view name)
    : TWavConverter(std::move(stream)), name_(name) {}

TFFMpegConverter::~TFFMpegConverter() {
    swr_free(&swr_);
}

bool TFFMpegConverter::Open(const TMediaInfo& info) {
    if (!stream_) return false;
    std::string error;
    media_ = TFFmpegMedia::Open(stream_, HintName(name_), error);
    if (media_ && media_->AudioStreamCount() < 1) error = "no audio stream";
    // The order of the checks matters: OpenAudioStream runs only when there is at least one audio
    // stream. Any failure logs the error, drops media_ and leaves the converter unopened.
    if (!media_ || media_->AudioStreamCount() < 1 || !media_->OpenAudioStream(StreamNumber(name_), error)) {
        LogMessage("+++++++++++++++++++ TFFMpegConverter.Open: " + name_ + ": " + error);
        media_.reset();
        return false;
    }
    // The base open gets a copy of info whose source, block_align and audio_start describe the
    // common format at offset 0, not the file's own layout.
    TMediaInfo media_info = info;
    media_info.source = kCommonAudioFormat;
    media_info.block_align = kCommonAudioFormat.BytesPerFrame();
    media_info.audio_start = 0;
    return TWavConverter::Open(media_info);
}

bool TFFMpegConverter::SetupSwr(const AVFrame* frame) {
    const TAudioFormat out = output_.format;
    const int channels = frame->ch_layout.nb_channels;
    // Reuse needs the input rate, format and channel count and the output format to match.
    // Otherwise the old context is freed and a new one is built, e.g. when a stream moves from
    // 44100 to 48000 Hz partway through.
    if (swr_ && swr_in_rate_ == frame->sample_rate && swr_in_format_ == frame->format && swr_in_channels_ == channels &&
        swr_out_ == out)
        return true;
    swr_free(&swr_);
    if (channels < 1 || frame->sample_rate < 1) return false;
    AVChannelLayout in_layout;
    // A frame with an unspecified channel order gives only a count, so the default layout for that
    // count is used.
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&in_layout, channels);
    else if (av_channel_layout_copy(&in_layout, &frame->ch_layout) < 0) return false;
    AVChannelLayout out_layout;
    av_channel_layout_default(&out_layout, out.channels);
    int rc = swr_alloc_set_opts2(&swr_, &out_layout, AV_SAMPLE_FMT_S16, out.rate, &in_layout,
                                 AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
    // The matrix is set after allocation and before swr_init. A stride of 1 gives each of the two
    // output channels a gain of 1.0 from the single input.
    if (rc >= 0 && channels == 1 && out.channels == 2) {
        // Mono plays on both channels at full level.
        const double matrix[2] = {1.0, 1.0};
        rc = swr_set_matrix(swr_, matrix, 1);
    }
    if (rc >= 0) rc = swr_init(swr_);
    // Both layouts are released whether the setup succeeded or failed.
    av_channel_layout_uninit(&in_layout);
    av_channel_layout_uninit(&out_layout);
    if (rc < 0) {
        swr_free(&swr_);
        return false;
    }
    // The cache keys are stored only after a successful init, so a failed setup is tried again on
    // the next frame.
    swr_in_rate_ = frame->sample_rate;
    swr_in_format_ = frame->format;
    swr_in_channels_ = channels;
    swr_out_ = out;
    return true;
}

bool TFFMpegConverter::ReadRaw() {
    frame_ = media_ ? media_->NextAudioFrame() : nullptr;
    return frame_ != nullptr;
}

bool TFFMpegConverter::Convert() {
    const AVFrame* frame = frame_;
    frame_ = nullptr;
    // frame_ is consumed once. A missing or empty frame changes nothing and still reports success.
    if (!frame || frame->nb_samples <= 0) return true;
    if (!SetupSwr(frame)) return false;
    // After a seek, the samples before the place asked for are dropped.
    int skip = 0;
    // A frame without a time follows the one before.
    double at = media_->FrameTimeMs(frame);
    if (at < 0) at = next_frame_ms_;
    // end is where the frame stops in ms, e.g. 1024 samples at 48000 Hz starting at 1000 ms end at
    // about 1021.33. An unknown start leaves both at -1.
    const double end = at < 0 ? -1 : at + frame->nb_samples * 1000.0 / frame->sample_rate;
    next_frame_ms_ = end;
    if (drop_until_ms_ >= 0) {
        if (at >= 0 && end <= drop_until_ms_) return true;  // wholly before it
        // A frame that straddles the place skips that many samples, e.g. a frame at 1000 ms with
        // the place at 1010 ms and 48000 Hz skips 480. The clamp keeps at least one sample, and
        // dropping ends after this frame in every case.
        if (at >= 0 && at < drop_until_ms_)
            skip = int(std::clamp<long long>(std::llround((drop_until_ms_ - at) * frame->sample_rate / 1000.0), 0,
                                             frame->nb_samples - 1));
        drop_until_ms_ = -1;
    }
    const int channels = frame->ch_layout.nb_channels;
    const int sample_bytes = av_get_bytes_per_sample(AVSampleFormat(frame->format));
    const bool planar = av_sample_fmt_is_planar(AVSampleFormat(frame->format));
    std::vector<const uint8_t*> in(size_t(planar ? channels : 1));
    // Planar input has one pointer per channel, each advanced by skip samples. Interleaved input
    // has one pointer, advanced by skip times the channel count.
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = frame->extended_data[i] + size_t(skip) * size_t(sample_bytes) * (planar ? 1u : size_t(channels));
    const int in_samples = frame->nb_samples - skip;
    // The count includes samples the resampler still holds, so the reserved space fits what
    // swr_convert may write.
    const int out_samples = swr_get_out_samples(swr_, in_samples);
    if (out_samples < 0) return false;
    const size_t frame_bytes = size_t(output_.format.BytesPerFrame());
    output_.Reserve(size_t(out_samples) * frame_bytes);
    uint8_t* out = output_.End();
    const int made = swr_convert(swr_, &out, out_samples, in.data(), in_samples);
    if (made < 0) return false;
    output_.Commit(size_t(made) * frame_bytes);
    // time_ advances by the frames produced, e.g. 441 frames at 44100 Hz add 10 ms.
    time_ += made * 1000.0 / output_.format.rate;
    return true;
}

void TFFMpegConverter::Finish() {
    if (!swr_) return;
    const size_t frame_bytes = size_t(output_.format.BytesPerFrame());
    const int pending = swr_get_out_samples(swr_, 0);
    if (pending <= 0) return;
    output_.Reserve(size_t(pending) * frame_bytes);
    uint8_t* out = output_.End();
    // Null input with a count of 0 flushes the samples the resampler still holds.
    const int made = swr_convert(swr_, &out, pending, nullptr, 0);
    if (made > 0) {
        output_.Commit(size_t(made) * frame_bytes);
        time_ += made * 1000.0 / output_.format.rate;
    }
}

void TFFMpegConverter::Seek(double ms) {
    ResetBuffers();
    ms = std::max(0.0, ms);
    // Re-initialising the resampler drops samples buffered before the seek.
    if (swr_) swr_init(swr_);
    time_ = ms;
    drop_until_ms_ = -1;
    next_frame_ms_ = -1;
    if (!media_) return;
    if (ms <= 0 && !media_->SeekAudio(0)) return;
    if (ms > 0) {
        // The result of the seek is not checked. drop_until_ms_ makes Convert discard any decoded
        // audio that lies before ms.
        media_->SeekAudio(ms);
        drop_until_ms_ = ms;
    }
}

}  // namespace kv
