/*
 * Reads audio from a TStream through FFmpeg. Open wraps the stream in a custom I/O context with
 * read and seek callbacks, probes the container and lists its audio streams. OpenAudioStream sets
 * up a decoder for one of them. NextAudioFrame, FrameTimeMs and SeekAudio then work on that
 * decoder. All FFmpeg objects sit in TState, which frees them in its destructor. Container opening
 * and decoder opening are serialised process-wide by OpenLock.
 */
#include "video/ffmpeg_media.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <algorithm>
#include <mutex>
#include <vector>

namespace kv {

namespace {

// Handed to avio_alloc_context, which owns it from then on; it is freed through io->buffer because
// FFmpeg may replace the buffer.
constexpr int kIoBufferSize = 32768;
// Consecutive packets that fail to decode before the stream counts as ended.
constexpr int kMaxBadPackets = 1000;

void InitFFmpeg() {
    static std::once_flag once;
    // Runs once per process, no matter how many media are opened or from which threads.
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

std::string ErrorText(int code) {
    // Zero-filled so the text is terminated even if nothing is written.
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

int ReadPacket(void* opaque, uint8_t* buffer, int size) {
    auto* stream = static_cast<TStream*>(opaque);
    try {
        const int32_t got = stream->Read(buffer, size);
        // A read of 0 or less is reported as end of file. Exceptions are turned into error codes
        // so they never unwind through the C library.
        return got > 0 ? got : AVERROR_EOF;
    } catch (const std::exception&) {
        return AVERROR(EIO);
    }
}

int64_t SeekStream(void* opaque, int64_t offset, int whence) {
    auto* stream = static_cast<TStream*>(opaque);
    try {
        // AVSEEK_FORCE is masked off so it does not hide the mode; AVSEEK_SIZE asks only for the
        // length and moves nothing.
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE: return stream->GetSize();
        case SEEK_SET: break;
        case SEEK_CUR: offset += stream->GetPosition(); break;
        case SEEK_END: offset += stream->GetSize(); break;
        default: return -1;
        }
        if (offset < 0) return -1;
        stream->SetPosition(offset);
        // The position is read back, and a stream that lands elsewhere (for example, past its end)
        // reports failure.
        return stream->GetPosition() == offset ? offset : -1;
    } catch (const std::exception&) {
        return -1;
    }
}

}  // namespace

// Owns every FFmpeg object of one opened medium; codec, packet and frame exist only while an audio
// stream is open.
struct TFFmpegMedia::TState {
    TRef<TStream> stream;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    std::vector<int> audio_streams;  // stream indices
    AVCodecContext* codec = nullptr;
    int stream_index = -1;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    bool draining = false;

    // avformat_close_input does not free a custom I/O context, so the context and its buffer are
    // freed here.
    ~TState() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        if (format) avformat_close_input(&format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
};

std::mutex& TFFmpegMedia::OpenLock() {
    static std::mutex lock;
    return lock;
}

TFFmpegMedia::TFFmpegMedia(std::unique_ptr<TState> state) : s_(std::move(state)) {}
TFFmpegMedia::~TFFmpegMedia() = default;

std::unique_ptr<TFFmpegMedia> TFFmpegMedia::Open(TRef<TStream> stream, std::string_view name, std::string& error) {
    InitFFmpeg();
    if (!stream) {
        error = "no stream";
        return nullptr;
    }
    auto s = std::make_unique<TState>();
    s->stream = std::move(stream);
    // Rewound so probing starts at the first byte.
    s->stream->SetPosition(0);
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (!buffer) {
        error = "out of memory";
        return nullptr;
    }
    // Write flag 0 and no write callback make the context read-only.
    s->io = avio_alloc_context(buffer, kIoBufferSize, 0, s->stream.get(), &ReadPacket, nullptr, &SeekStream);
    if (!s->io) {
        // The buffer is not yet owned by the context, so it is freed here; later failures leave
        // cleanup to ~TState.
        av_free(buffer);
        error = "out of memory";
        return nullptr;
    }
    s->format = avformat_alloc_context();
    if (!s->format) {
        error = "out of memory";
        return nullptr;
    }
    s->format->pb = s->io;
    // Marks the I/O as the caller's, so FFmpeg does not close it itself.
    s->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The name tells FFmpeg the extension; the bytes decide.
    const std::string hint(name);
    // The guard lasts to the end of the function and so also covers avformat_find_stream_info.
    std::lock_guard guard(OpenLock());
    int rc = avformat_open_input(&s->format, hint.c_str(), nullptr, nullptr);
    if (rc < 0) {
        s->format = nullptr;  // freed by avformat_open_input
        error = ErrorText(rc);
        return nullptr;
    }
    rc = avformat_find_stream_info(s->format, nullptr);
    if (rc < 0) {
        // format stays set, so ~TState closes it.
        error = ErrorText(rc);
        return nullptr;
    }
    // Audio streams are numbered in order, and n in later calls indexes this list: with video at 0
    // and audio at 1 and 2, audio 0 is stream 1.
    for (unsigned i = 0; i < s->format->nb_streams; ++i)
        if (s->format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) s->audio_streams.push_back(int(i));
    return std::unique_ptr<TFFmpegMedia>(new TFFmpegMedia(std::move(s)));
}

int32_t TFFmpegMedia::AudioStreamCount() const {
    return int32_t(s_->audio_streams.size());
}

bool TFFmpegMedia::GetAudioInfo(int32_t n, TMediaAudioInfo& info) const {
    if (n < 0 || n >= AudioStreamCount()) return false;
    const AVStream* st = s_->format->streams[s_->audio_streams[size_t(n)]];
    const AVCodecParameters* par = st->codecpar;
    info.rate = par->sample_rate;
    info.channels = par->ch_layout.nb_channels;
    info.bits = av_get_bytes_per_sample(AVSampleFormat(par->format)) * 8;
    // Formats with no byte size report 16 bits.
    if (info.bits < 8) info.bits = 16;
    // A stream duration is in its own time base: 441000 ticks at 1/44100 gives 10000000 µs. The
    // container's duration is already in µs.
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        info.duration_us = av_rescale_q(st->duration, st->time_base, AVRational{1, 1000000});
    else if (s_->format->duration != AV_NOPTS_VALUE && s_->format->duration > 0)
        info.duration_us = s_->format->duration;
    else
        info.duration_us = 0;
    return true;
}

bool TFFmpegMedia::OpenAudioStream(int32_t n, std::string& error) {
    // Any previous decoder is closed first, so a failure leaves none open.
    CloseAudioStream();
    if (n < 0 || n >= AudioStreamCount()) {
        error = "no audio stream " + std::to_string(n);
        return false;
    }
    const int index = s_->audio_streams[size_t(n)];
    const AVCodecParameters* par = s_->format->streams[index]->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
    if (!decoder) {
        error = "no decoder for the audio stream";
        return false;
    }
    s_->codec = avcodec_alloc_context3(decoder);
    s_->packet = av_packet_alloc();
    s_->frame = av_frame_alloc();
    if (!s_->codec || !s_->packet || !s_->frame) {
        error = "out of memory";
        CloseAudioStream();
        return false;
    }
    int rc = avcodec_parameters_to_context(s_->codec, par);
    if (rc >= 0) {
        std::lock_guard guard(OpenLock());
        rc = avcodec_open2(s_->codec, decoder, nullptr);
    }
    if (rc < 0) {
        error = ErrorText(rc);
        CloseAudioStream();
        return false;
    }
    // Only the chosen stream is read.
    for (unsigned i = 0; i < s_->format->nb_streams; ++i)
        s_->format->streams[i]->discard = int(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    s_->stream_index = index;
    s_->draining = false;
    return true;
}

// Alternates receiving decoded frames and feeding packets of the chosen stream, skipping the
// others. At the end of input, a null packet drains the decoder, and after that EAGAIN or EOF ends
// the stream. Errors are counted per call. The returned frame is reused by the next call.
const AVFrame* TFFmpegMedia::NextAudioFrame() {
    if (!s_->codec) return nullptr;
    int bad = 0;
    for (;;) {
        int rc = avcodec_receive_frame(s_->codec, s_->frame);
        if (rc >= 0) return s_->frame;
        if (rc == AVERROR_EOF) return nullptr;
        if (rc != AVERROR(EAGAIN)) {
            if (++bad > kMaxBadPackets) return nullptr;
        }
        if (s_->draining) return nullptr;
        rc = av_read_frame(s_->format, s_->packet);
        if (rc < 0) {
            // The end (or a read error): drain what the decoder still holds.
            s_->draining = true;
            avcodec_send_packet(s_->codec, nullptr);
            continue;
        }
        if (s_->packet->stream_index == s_->stream_index) {
            // A rejected packet counts toward the limit and is dropped, and reading goes on.
            if (avcodec_send_packet(s_->codec, s_->packet) < 0 && ++bad > kMaxBadPackets) {
                av_packet_unref(s_->packet);
                return nullptr;
            }
        }
        av_packet_unref(s_->packet);
    }
}

double TFFmpegMedia::FrameTimeMs(const AVFrame* frame) const {
    // Example: timestamp 90000 with start time 0 at time base 1/90000 gives 1000 ms. The result is
    // -1 when the time is unknown or no stream is open.
    if (!frame || s_->stream_index < 0 || frame->best_effort_timestamp == AV_NOPTS_VALUE) return -1;
    const AVStream* st = s_->format->streams[s_->stream_index];
    int64_t ts = frame->best_effort_timestamp;
    if (st->start_time != AV_NOPTS_VALUE) ts -= st->start_time;
    return double(ts) * av_q2d(st->time_base) * 1000.0;
}

bool TFFmpegMedia::SeekAudio(double ms) {
    if (!s_->codec) return false;
    const AVStream* st = s_->format->streams[s_->stream_index];
    // Milliseconds go to µs and then to stream ticks: 1500 ms at 1/44100 gives 66150 ticks, plus
    // the start time. Negative targets are clamped to 0.
    int64_t ts = av_rescale_q(int64_t(std::max(0.0, ms) * 1000.0), AVRational{1, 1000000}, st->time_base);
    if (st->start_time != AV_NOPTS_VALUE) ts += st->start_time;
    // The backward flag lands on a point at or before the target, so frames may start slightly
    // early.
    const int rc = av_seek_frame(s_->format, s_->stream_index, ts, AVSEEK_FLAG_BACKWARD);
    // The decoder is flushed whatever the seek returned, and draining is cleared so reading
    // resumes even after the end.
    avcodec_flush_buffers(s_->codec);
    s_->draining = false;
    return rc >= 0;
}

AVFormatContext* TFFmpegMedia::Format() const {
    // Owned by this object and valid only while it lives.
    return s_->format;
}

void TFFmpegMedia::CloseAudioStream() {
    // These calls leave the pointers null, so a second close and the destructor have nothing left
    // to free.
    av_frame_free(&s_->frame);
    av_packet_free(&s_->packet);
    avcodec_free_context(&s_->codec);
    s_->stream_index = -1;
    s_->draining = false;
}

}  // namespace kv
