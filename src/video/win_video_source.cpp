/*
 * Decodes the frames of one video stream through FFmpeg and delivers frame n by number into a
 * frame buffer. Init opens the demuxer and decoder, probes the first frames for field order and
 * rate, fills props_ and rewinds. GetFrame asks ShouldSeek whether to seek (Seek, with Rewind as
 * fallback) or decode on with DecodeNext, and Deliver copies or converts the frame in frame_.
 * DecodeNext records that frame's number and timestamp in last_ and last_ts_. Numbers come from
 * timestamps, or are counted from a rewind when timing is unreliable, so Rewind and Seek must
 * reset that state.
 */
#include "video/win_video_source.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/log.h"
#include "video/video_planes.h"

namespace kv {

namespace {

// Consecutive packets or frames that fail before decoding gives up.
constexpr int kMaxBadPackets = 1000;
// Frames decoded at opening to find the field order.
constexpr int kFieldProbeFrames = 3;
// Forward by at most this many seconds without an index is decoded, not sought.
constexpr double kForwardSeconds = 2;

// Packed formats with four bytes a pixel; a decoder producing one of them makes the source keep
// BGRA frames.
bool IsFourByteFormat(AVPixelFormat f) {
    switch (f) {
        case AV_PIX_FMT_RGBA: case AV_PIX_FMT_BGRA: case AV_PIX_FMT_ARGB: case AV_PIX_FMT_ABGR:
        case AV_PIX_FMT_RGB0: case AV_PIX_FMT_BGR0: case AV_PIX_FMT_0RGB: case AV_PIX_FMT_0BGR:
            return true;
        default:
            return false;
    }
}

bool FrameInterlaced(const AVFrame* f) {
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 7, 100)
    return (f->flags & AV_FRAME_FLAG_INTERLACED) != 0;
#else
    return f->interlaced_frame != 0;
#endif
}

bool FrameTopFirst(const AVFrame* f) {
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 7, 100)
    return (f->flags & AV_FRAME_FLAG_TOP_FIELD_FIRST) != 0;
#else
    return f->top_field_first != 0;
#endif
}

// A metadata value that is the interlacing marker: 1 top field first, 2 bottom, else 0.
int MarkerIn(const AVDictionary* dict) {
    const AVDictionaryEntry* e = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX visits every entry; each value is compared with the
    // two fixed marker strings.
    while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX))) {
        if (!e->value) continue;
        if (std::strcmp(e->value, "Vexlon_ITFA") == 0) return 1;
        if (std::strcmp(e->value, "Vexlon_ITFB") == 0) return 2;
    }
    return 0;
}

bool ValidRate(AVRational r) {
    return r.num > 0 && r.den > 0;
}

}  // namespace

TRef<TWinVideoSource> TWinVideoSource::Open(TRef<TStream> stream, const std::string& name, std::string& error) {
    auto source = TRef<TWinVideoSource>::Adopt(new TWinVideoSource());
    if (!source->Init(std::move(stream), name, error)) return nullptr;
    return source;
}

void TWinVideoSource::Dispose() {
    // The FFmpeg free functions accept null and clear the pointer, so this also works on a source
    // whose Init stopped early.
    sws_freeContext(sws_);
    sws_ = nullptr;
    av_frame_free(&converted_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    media_.reset();
    TVideoSource::Dispose();
}

bool TWinVideoSource::Init(TRef<TStream> stream, const std::string& name, std::string& error) {
    name_ = name;
    media_ = TFFmpegMedia::Open(std::move(stream), name, error);
    if (!media_) return false;
    AVFormatContext* fmt = media_->Format();
    index_ = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index_ < 0) {
        error = "no video stream";
        return false;
    }
    stream_ = fmt->streams[index_];
    // All other streams are discarded, so the demuxer drops their packets before DecodeNext sees
    // them.
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        fmt->streams[i]->discard = int(i) == index_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    const AVCodecParameters* par = stream_->codecpar;
    // Sizes are bounded per side and in total before anything is allocated.
    if (par->width <= 0 || par->height <= 0 || par->width > kMaxVideoSide || par->height > kMaxVideoSide ||
        int64_t(par->width) * par->height > kMaxVideoPixels) {
        error = "unsupported frame size " + std::to_string(par->width) + " x " + std::to_string(par->height);
        return false;
    }
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    if (!decoder) {
        error = "no decoder for the video stream";
        return false;
    }
    codec_ = avcodec_alloc_context3(decoder);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!codec_ || !packet_ || !frame_) {
        error = "out of memory";
        return false;
    }
    // The decoder runs without extra threads of its own.
    codec_->thread_count = 1;
    int rc = avcodec_parameters_to_context(codec_, par);
    if (rc >= 0) {
        // OpenLock serialises avcodec_open2 across all sources.
        std::lock_guard guard(TFFmpegMedia::OpenLock());
        rc = avcodec_open2(codec_, decoder, nullptr);
    }
    if (rc < 0) {
        error = "cannot open the video decoder";
        return false;
    }

    props_.width = par->width;
    props_.height = ReportedHeight(par->height);
    props_.codec_name = CodecName(par->codec_id, par->codec_tag);
    props_.container = ContainerKind(fmt->iformat && fmt->iformat->name ? fmt->iformat->name : "");
    if (stream_->start_time != AV_NOPTS_VALUE)
        props_.start_ms = std::max(0.0, double(stream_->start_time) * av_q2d(stream_->time_base) * 1000);
    int64_t duration_us = 0;
    // The stream's own duration, rescaled to microseconds, is preferred; the container's duration
    // is already in microseconds.
    if (stream_->duration != AV_NOPTS_VALUE && stream_->duration > 0)
        duration_us = av_rescale_q(stream_->duration, stream_->time_base, AVRational{1, 1000000});
    else if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0)
        duration_us = fmt->duration;
    props_.duration_ms = double(duration_us) / 1000;

    // The first frames: the stream must decode, and they tell the field order and the rate
    // the codec itself carries.
    int decoded = 0;
    bool interlaced = false, top_first = false;
    while (decoded < kFieldProbeFrames && DecodeNext()) {
        // The first frame sets the flags. A later frame replaces them only if none so far was
        // interlaced and it is, so one interlaced frame among the first three decides.
        if (decoded++ == 0 || (!interlaced && FrameInterlaced(frame_))) {
            interlaced = FrameInterlaced(frame_);
            top_first = FrameTopFirst(frame_);
        }
    }
    if (decoded == 0) {
        error = "the video stream cannot be decoded";
        return false;
    }
    // Stream rate: the codec's, else the stream's real base rate, else its average; the container
    // rate takes the average first.
    AVRational stream_rate = ValidRate(codec_->framerate) ? codec_->framerate : stream_->r_frame_rate;
    if (!ValidRate(stream_rate)) stream_rate = stream_->avg_frame_rate;
    const AVRational container_rate = ValidRate(stream_->avg_frame_rate) ? stream_->avg_frame_rate : stream_->r_frame_rate;
    const double first_fps = ValidRate(stream_rate) ? av_q2d(stream_rate) : 0;
    // Judged on the stream rate before any rounding to 24000/1001 or 30000/1001.
    props_.unreliable = IsTimingUnreliable(first_fps, par->codec_id, props_.container);
    TRateInputs in;
    in.stream_num = stream_rate.num;
    in.stream_den = stream_rate.den;
    in.container_num = container_rate.num;
    in.container_den = container_rate.den;
    in.container = props_.container;
    in.unreliable = props_.unreliable;
    ChooseFrameRate(in, props_.fps_num, props_.fps_den);
    props_.fps = props_.fps_num > 0 && props_.fps_den > 0 ? double(props_.fps_num) / props_.fps_den : 0;
    if (!(props_.fps > 0)) {
        // Without any rate the frames are numbered one by one at 25 a second.
        props_.fps_num = 25;
        props_.fps_den = 1;
        props_.fps = 25;
        props_.unreliable = true;
    }
    // The frame count comes from the duration and the chosen rate, and is 0 when the duration is
    // unknown.
    props_.frame_count = FrameCount(duration_us, props_.fps_num, props_.fps_den);
    props_.aspect = AspectClass(props_.width, props_.height, par->codec_id);

    // A marker in file or stream metadata overrides the decoder; with both, the larger value
    // (bottom first) wins.
    const int marker = std::max(MarkerIn(fmt->metadata), MarkerIn(stream_->metadata));
    if (marker == 1)
        props_.field_order = TFieldOrder::TopFirst;
    else if (marker == 2)
        props_.field_order = TFieldOrder::BottomFirst;
    else if (props_.container == 1 || props_.container == 2 || !interlaced)
        props_.field_order = TFieldOrder::Progressive;
    else
        props_.field_order = top_first ? TFieldOrder::TopFirst : TFieldOrder::BottomFirst;

    const auto pix = AVPixelFormat(codec_->pix_fmt);
    props_.format = IsFourByteFormat(pix) ? TDecodeFormat::Rgba : TDecodeFormat::Yuv420;
    // Probing used up the first frames; the result of this rewind is not checked.
    Rewind();
    return true;
}

int64_t TWinVideoSource::NumberOf(const AVFrame* f) const {
    const int64_t ts = f->best_effort_timestamp;
    // Without usable timestamps frames are counted, the first after a rewind being 0.
    if (props_.unreliable || ts == AV_NOPTS_VALUE || !(props_.fps > 0)) return last_ + 1;
    const int64_t start = stream_->start_time != AV_NOPTS_VALUE ? stream_->start_time : 0;
    // Example: at 30000/1001 fps with time base 1/30000, a timestamp 2002 after the start gives
    // 2002 / 30000 * 29.97 = 2.0, frame 2.
    const double n = std::nearbyint(double(ts - start) * av_q2d(stream_->time_base) * props_.fps);
    return int64_t(std::clamp(n, -1.0, 9e15));
}

int64_t TWinVideoSource::TimestampOf(int64_t n) const {
    const int64_t start = stream_->start_time != AV_NOPTS_VALUE ? stream_->start_time : 0;
    const double tb = av_q2d(stream_->time_base);
    if (!(props_.fps > 0) || !(tb > 0)) return start;
    // Inverse of NumberOf: n / fps seconds expressed in time-base ticks, rounded down, plus the
    // start.
    return start + int64_t(std::floor(double(n) / props_.fps / tb));
}

bool TWinVideoSource::DecodeNext() {
    // Failures are counted per call; EAGAIN from the decoder means it needs more packets and is
    // not a failure.
    int bad = 0;
    for (;;) {
        int rc = avcodec_receive_frame(codec_, frame_);
        if (rc >= 0) {
            last_ = NumberOf(frame_);
            last_ts_ = frame_->best_effort_timestamp;
            return true;
        }
        if (rc == AVERROR_EOF) {
            err_ = rc;
            return false;
        }
        if (rc != AVERROR(EAGAIN) && ++bad > kMaxBadPackets) {
            err_ = rc;
            return false;
        }
        // Once drained, the decoder has nothing more to give.
        if (draining_) {
            err_ = AVERROR_EOF;
            return false;
        }
        rc = av_read_frame(media_->Format(), packet_);
        if (rc < 0) {
            // End of input or a read error: a null packet asks the decoder for the frames it still
            // buffers.
            draining_ = true;
            avcodec_send_packet(codec_, nullptr);
            continue;
        }
        // Packets of other streams are only released.
        if (packet_->stream_index == index_) {
            rc = avcodec_send_packet(codec_, packet_);
            if (rc < 0 && rc != AVERROR(EAGAIN) && ++bad > kMaxBadPackets) {
                av_packet_unref(packet_);
                err_ = rc;
                return false;
            }
        }
        av_packet_unref(packet_);
    }
}

bool TWinVideoSource::Rewind() {
    AVFormatContext* fmt = media_->Format();
    const int64_t start = stream_->start_time != AV_NOPTS_VALUE ? stream_->start_time : 0;
    // Back to the first byte where the demuxer allows it: a timestamp seek to the start
    // of a stream without an index can land on a later key frame.
    int rc = -1;
    // Stream -1 with AVSEEK_FLAG_BYTE and position 0 goes to the first byte; demuxers flagged
    // AVFMT_NO_BYTE_SEEK go straight to the timestamp seek.
    if (fmt->iformat && !(fmt->iformat->flags & AVFMT_NO_BYTE_SEEK)) rc = av_seek_frame(fmt, -1, 0, AVSEEK_FLAG_BYTE);
    if (rc < 0) rc = av_seek_frame(fmt, index_, start, AVSEEK_FLAG_BACKWARD);
    // Frames held in the decoder from before the seek are dropped.
    avcodec_flush_buffers(codec_);
    // last_ at -1 restarts counting at 0 when frames are numbered by count.
    last_ = -1;
    last_ts_ = AV_NOPTS_VALUE;
    draining_ = false;
    err_ = rc < 0 ? rc : 0;
    return rc >= 0;
}

bool TWinVideoSource::Seek(int64_t n, double back_seconds) {
    // Frames numbered by count cannot be found by timestamp, so only decoding from the start
    // reaches them.
    if (props_.unreliable) return Rewind();
    const double tb = av_q2d(stream_->time_base);
    int64_t ts = TimestampOf(n);
    // Moves the target back_seconds / time base ticks earlier, about 180000 for 2 s at 1/90000.
    if (back_seconds > 0 && tb > 0) ts -= int64_t(back_seconds / tb);
    const int64_t start = stream_->start_time != AV_NOPTS_VALUE ? stream_->start_time : 0;
    // A target at or before the stream start rewinds instead.
    if (ts <= start) return Rewind();
    const int rc = av_seek_frame(media_->Format(), index_, ts, AVSEEK_FLAG_BACKWARD);
    if (rc < 0) return Rewind();
    avcodec_flush_buffers(codec_);
    last_ = -1;
    last_ts_ = AV_NOPTS_VALUE;
    draining_ = false;
    return true;
}

bool TWinVideoSource::ShouldSeek(int64_t n) const {
    // Going back always needs a seek.
    if (n < last_) return true;
    if (n == last_ || (last_ < 0 && n == 0)) return false;
    // Counted frames are reached only by decoding on.
    if (props_.unreliable) return false;
    const int64_t target = TimestampOf(n);
    // Before any frame is decoded, the key frame is compared with frame 0's timestamp instead of
    // last_ts_.
    if (const AVIndexEntry* e = avformat_index_get_entry_from_timestamp(stream_, target, AVSEEK_FLAG_BACKWARD)) {
        // Decoding on reaches n sooner than a key frame at or before where we are.
        return last_ts_ == AV_NOPTS_VALUE ? e->timestamp > TimestampOf(0) : e->timestamp > last_ts_;
    }
    // Without an index entry, seeks when n is more than kForwardSeconds ahead, e.g. over 50 frames
    // at 25 fps.
    return double(n - std::max<int64_t>(last_, 0)) > kForwardSeconds * props_.fps;
}

bool TWinVideoSource::GetFrame(int64_t n, TVideoFrame& target) {
    if (n < 0) n = 0;
    // Frames past the known end ask for the last one.
    if (props_.frame_count > 0 && n >= props_.frame_count) n = props_.frame_count - 1;
    err_ = 0;
    bool ok = true;
    if (n != last_ && ShouldSeek(n)) {
        // A seek can land after n, or where no frame follows (key frames late against
        // the index, streams without one): go further back, at last to the start.
        for (int tries = 0;; ++tries) {
            // Try 0 seeks to n itself; tries 1 to 4 start 1, 2, 4 and 8 seconds earlier; try 5
            // rewinds.
            ok = tries < 5 ? Seek(n, tries == 0 ? 0 : double(1 << (tries - 1))) : Rewind();
            if (ok) ok = DecodeNext();
            // Stops at the first decoded frame at or before n, or after the rewind whatever it
            // gave.
            if ((ok && last_ <= n) || tries >= 5) break;
        }
    }
    // Decodes forward until last_ reaches or passes n, delivering whichever frame that is.
    while (ok && last_ < n && DecodeNext()) {
    }
    // At the end of the stream the last frame decoded stands for the frames after it.
    if (!ok || last_ < 0) {
        // err_ holds the FFmpeg code of the step that failed, or 0.
        LogMessage("GetFrame " + std::to_string(n) + " of file " + name_ + " Error= " + std::to_string(err_));
        return false;
    }
    return Deliver(target);
}

bool TWinVideoSource::Deliver(TVideoFrame& target) {
    TPlanesView view;
    view.width = frame_->width;
    view.height = frame_->height;
    const auto pix = AVPixelFormat(frame_->format);
    // Planar YUV 4:2:0 is copied straight from the decoder's planes.
    if (pix == AV_PIX_FMT_YUV420P) {
        view.kind = TVideoFrame::Kind::Yuv;
        for (int i = 0; i < 3; ++i) {
            view.data[i] = frame_->data[i];
            view.stride[i] = frame_->linesize[i];
        }
        return CopyToFrame(view, target);
    }
    // Anything else is converted: 4-byte formats to B, G, R, A, the others to YUV 4:2:0.
    const AVPixelFormat want = props_.format == TDecodeFormat::Rgba ? AV_PIX_FMT_BGRA : AV_PIX_FMT_YUV420P;
    // sws_getCachedContext reuses the context while its parameters are unchanged; source and
    // destination sizes are equal, so only the pixel format changes.
    sws_ = sws_getCachedContext(sws_, frame_->width, frame_->height, pix, frame_->width, frame_->height, want,
                                SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws_) {
        LogMessage("GetFrame " + std::to_string(last_) + " of file " + name_ + " Error= conversion");
        return false;
    }
    // The conversion frame is reallocated only when the size or target format changes.
    if (!converted_ || converted_->width != frame_->width || converted_->height != frame_->height ||
        converted_->format != want) {
        av_frame_free(&converted_);
        converted_ = av_frame_alloc();
        if (!converted_) return false;
        converted_->width = frame_->width;
        converted_->height = frame_->height;
        converted_->format = want;
        // Alignment 0 lets FFmpeg choose the buffer alignment.
        if (av_frame_get_buffer(converted_, 0) < 0) {
            av_frame_free(&converted_);
            return false;
        }
    }
    sws_scale(sws_, frame_->data, frame_->linesize, 0, frame_->height, converted_->data, converted_->linesize);
    // For BGRA only data[0] is filled, and CopyToFrame reads only that plane for RGBA.
    view.kind = want == AV_PIX_FMT_BGRA ? TVideoFrame::Kind::Rgba : TVideoFrame::Kind::Yuv;
    for (int i = 0; i < 3; ++i) {
        view.data[i] = converted_->data[i];
        view.stride[i] = converted_->linesize[i];
    }
    return CopyToFrame(view, target);
}

}  // namespace kv
