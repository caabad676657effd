/*
 * Encodes BGRA frames and optional 44.1 kHz stereo 16-bit sound into one file through FFmpeg. Open
 * checks the settings and builds the muxer, the video encoder and a BGRA-to-yuv420p scaler. When
 * an audio codec is named, it also builds the audio encoder, a resampler and a sample queue, then
 * opens the file and writes the header. WriteVideo and WriteAudio convert their input and pass it
 * to TState::Encode, which writes every packet the encoder returns; audio waits in the queue until
 * whole encoder frames are ready. Finish drains the resampler, the queue and both encoders, then
 * writes the trailer; a failure sets TState::failed and later writes and Finish are refused.
 */
#include "video/media_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <vector>

namespace kv {

std::string MediaErrorText(int code) {
    // The buffer starts zeroed, so the returned text is at worst empty.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

namespace {

// The rate of the samples WriteAudio takes, and the rate preferred for the audio encoder.
constexpr int kCommonRate = 44100;

// The FFmpeg free functions take a pointer to the pointer, so each deleter passes its own copy and
// unique_ptr keeps nothing dangling.
struct TCodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct TFrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct TPacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

}  // namespace

// Owns every FFmpeg object of one writer. Raw pointers are released in the destructor; the
// unique_ptr members are released after it.
struct TMediaWriter::TState {
    TMediaWriterSettings settings;
    AVFormatContext* format = nullptr;
    // Set only when avio_open opened pb; Finish clears it after closing, so the destructor never
    // closes the file twice.
    bool file_open = false;
    bool header_written = false;
    bool finished = false;
    // Sticky. Once set, WriteVideo, WriteAudio with sound, and Finish all fail with "The file is
    // closed".
    bool failed = false;

    std::unique_ptr<AVCodecContext, TCodecFree> video;
    AVStream* video_stream = nullptr;
    std::unique_ptr<AVFrame, TFrameFree> picture;
    SwsContext* scaler = nullptr;
    // Also the next video pts in the time base rate_den/rate_num, so frame n starts at n *
    // rate_den / rate_num seconds.
    int64_t video_frames = 0;

    std::unique_ptr<AVCodecContext, TCodecFree> audio;
    AVStream* audio_stream = nullptr;
    SwrContext* resampler = nullptr;
    AVAudioFifo* fifo = nullptr;
    std::unique_ptr<AVFrame, TFrameFree> sound;
    int64_t audio_in = 0;   // common-format frames taken
    int64_t audio_pts = 0;  // encoder samples sent
    std::unique_ptr<AVPacket, TPacketFree> packet{av_packet_alloc()};

    // pb belongs to the format context, so it is closed before avformat_free_context frees that
    // context.
    ~TState() {
        if (scaler) sws_freeContext(scaler);
        if (resampler) swr_free(&resampler);
        if (fifo) av_audio_fifo_free(fifo);
        if (format) {
            if (file_open) avio_closep(&format->pb);
            avformat_free_context(format);
        }
    }

    bool Fail(std::string& error, const std::string& what, int code = 0) {
        failed = true;
        // With a code the text is "what: FFmpeg's reason", for example "The encoder failed: ...";
        // with code 0 it is what alone.
        error = code ? what + ": " + MediaErrorText(code) : what;
        return false;
    }

    // Sends one frame (null: flush) and writes every packet that comes out.
    bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string& error) {
        // A null frame puts the encoder into draining, so the loop below then ends on AVERROR_EOF;
        // EAGAIN means it wants more input first.
        int r = avcodec_send_frame(codec, frame);
        if (r < 0) return Fail(error, "The encoder refused a frame", r);
        for (;;) {
            r = avcodec_receive_packet(codec, packet.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return Fail(error, "The encoder failed", r);
            // Encoder timestamps are in the codec time base; the muxer may have changed the
            // stream's time base in avformat_write_header, so each packet is rescaled.
            av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            r = av_interleaved_write_frame(format, packet.get());
            if (r < 0) return Fail(error, "Cannot write " + settings.path, r);
        }
    }

    // Encodes whole encoder frames from the queue; with flush also the rest.
    bool DrainAudio(bool flush, std::string& error) {
        // Encoders that take any frame size report 0 here and are fed in chunks of 1024.
        const int size = audio->frame_size > 0 ? audio->frame_size : 1024;
        // Without flush, fewer than size samples stay queued for later. With size 1024 and 2500
        // queued, two frames are sent and 452 stay; a flush then sends the 452.
        while (av_audio_fifo_size(fifo) >= size || (flush && av_audio_fifo_size(fifo) > 0)) {
            const int n = std::min(size, av_audio_fifo_size(fifo));
            AVFrame* f = sound.get();
            // Each frame gets new buffers, because the encoder may still hold a reference to the
            // previous ones.
            av_frame_unref(f);
            f->format = audio->sample_fmt;
            f->sample_rate = audio->sample_rate;
            av_channel_layout_copy(&f->ch_layout, &audio->ch_layout);
            // A short last frame is padded with silence where the encoder wants whole frames.
            const bool whole = !(audio->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) &&
                               !(audio->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
            f->nb_samples = whole ? size : n;
            int r = av_frame_get_buffer(f, 0);
            if (r < 0) return Fail(error, "Out of memory for sound", r);
            // The whole padded frame is silenced first; the queue read then overwrites its first n
            // samples.
            if (f->nb_samples > n)
                av_samples_set_silence(f->data, 0, f->nb_samples, audio->ch_layout.nb_channels,
                                       audio->sample_fmt);
            if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(f->data), n) < n)
                return Fail(error, "The sound queue failed");
            // pts counts encoder samples, padding included, in the time base 1/sample_rate.
            f->pts = audio_pts;
            audio_pts += f->nb_samples;
            if (!Encode(audio.get(), audio_stream, f, error)) return false;
        }
        return true;
    }
};

TMediaWriter::TMediaWriter(std::unique_ptr<TState> state) : s_(std::move(state)) {}

TMediaWriter::~TMediaWriter() = default;

bool TMediaWriter::HasAudio() const {
    return bool(s_->audio);
}
int64_t TMediaWriter::VideoFrames() const {
    return s_->video_frames;
}
int64_t TMediaWriter::AudioFrames() const {
    return s_->audio_in;
}

// Each early return destroys s, whose destructor releases whatever was built so far.
std::unique_ptr<TMediaWriter> TMediaWriter::Open(const TMediaWriterSettings& settings, std::string& error) {
    // Errors come back through the calls; FFmpeg's own chatter stays out of the output.
    av_log_set_level(AV_LOG_QUIET);
    auto s = std::make_unique<TState>();
    s->settings = settings;
    // yuv420p halves the colour planes in both directions, so a 1279-pixel width is refused.
    if (settings.width <= 0 || settings.height <= 0 || settings.width % 2 || settings.height % 2) {
        error = "The frame size must be even and above 0";
        return nullptr;
    }
    if (settings.rate_num <= 0 || settings.rate_den <= 0) {
        error = "The frame rate must be above 0";
        return nullptr;
    }
    if (!s->packet) {
        error = "Out of memory";
        return nullptr;
    }
    int r =
        avformat_alloc_output_context2(&s->format, nullptr, settings.format.c_str(), settings.path.c_str());
    if (r < 0 || !s->format) {
        error = "No muxer " + settings.format + ": " + MediaErrorText(r);
        return nullptr;
    }
    // With such muxers (mp4 is one), the encoders must put their setup data in the header, so they
    // are told before they open.
    const bool global_header = s->format->oformat->flags & AVFMT_GLOBALHEADER;

    // Video.
    const AVCodec* vc = avcodec_find_encoder_by_name(settings.video_codec.c_str());
    if (!vc) {
        error = "No encoder " + settings.video_codec + " in this FFmpeg";
        return nullptr;
    }
    s->video.reset(avcodec_alloc_context3(vc));
    s->video_stream = avformat_new_stream(s->format, nullptr);
    if (!s->video || !s->video_stream) {
        error = "Out of memory";
        return nullptr;
    }
    AVCodecContext* v = s->video.get();
    v->width = settings.width;
    v->height = settings.height;
    v->pix_fmt = AV_PIX_FMT_YUV420P;
    // The time base is one frame, so pts counts frames. 30000/1001 fps gives 1001/30000.
    v->time_base = AVRational{settings.rate_den, settings.rate_num};
    v->framerate = AVRational{settings.rate_num, settings.rate_den};
    // A key frame every two seconds or so: players seek quickly.
    v->gop_size = std::max(1, int(std::lround(2.0 * settings.rate_num / settings.rate_den)));
    v->color_primaries = AVCOL_PRI_BT709;
    v->color_trc = AVCOL_TRC_BT709;
    v->colorspace = AVCOL_SPC_BT709;
    v->color_range = AVCOL_RANGE_MPEG;
    // 0 lets FFmpeg pick the number of encoder threads.
    v->thread_count = 0;
    if (global_header) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    const std::string crf = std::to_string(settings.quality);
    // avcodec_open2 takes the options the encoder knows and leaves the rest in the dictionary,
    // which is freed unchecked. The else branch uses bit_rate 0 with crf for pure constant
    // quality.
    if (settings.video_codec == "libx264") {
        av_dict_set(&options, "preset", "veryfast", 0);
        av_dict_set(&options, "crf", crf.c_str(), 0);
    } else {
        v->bit_rate = 0;
        av_dict_set(&options, "crf", crf.c_str(), 0);
        av_dict_set(&options, "deadline", "realtime", 0);
        av_dict_set(&options, "cpu-used", "8", 0);
        av_dict_set(&options, "row-mt", "1", 0);
    }
    r = avcodec_open2(v, vc, &options);
    av_dict_free(&options);
    if (r < 0) {
        error = "The video encoder " + settings.video_codec + " does not open: " + MediaErrorText(r);
        return nullptr;
    }
    // Copied after the encoder opened, so the stream gets its final parameters, including header
    // data.
    avcodec_parameters_from_context(s->video_stream->codecpar, v);
    s->video_stream->time_base = v->time_base;
    s->video_stream->avg_frame_rate = v->framerate;
    // One picture is reused for every frame; WriteVideo makes it writable before each conversion.
    s->picture.reset(av_frame_alloc());
    if (!s->picture) {
        error = "Out of memory";
        return nullptr;
    }
    s->picture->format = v->pix_fmt;
    s->picture->width = v->width;
    s->picture->height = v->height;
    if ((r = av_frame_get_buffer(s->picture.get(), 0)) < 0) {
        error = "Out of memory for a frame: " + MediaErrorText(r);
        return nullptr;
    }
    s->scaler = sws_getContext(v->width, v->height, AV_PIX_FMT_BGRA, v->width, v->height, AV_PIX_FMT_YUV420P,
                               SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!s->scaler) {
        error = "No colour conversion to yuv420p";
        return nullptr;
    }
    {
        // Only the conversion tables change: source RGB in full range (1), target BT.709
        // coefficients in the limited range (0), to match the colour tags set above.
        int* inv = nullptr;
        int* table = nullptr;
        int src_range = 0, dst_range = 0, brightness = 0, contrast = 0, saturation = 0;
        sws_getColorspaceDetails(s->scaler, &inv, &src_range, &table, &dst_range, &brightness, &contrast,
                                 &saturation);
        sws_setColorspaceDetails(s->scaler, inv, 1, sws_getCoefficients(SWS_CS_ITU709), 0, brightness,
                                 contrast, saturation);
    }

    // Audio.
    if (!settings.audio_codec.empty()) {
        const AVCodec* ac = avcodec_find_encoder_by_name(settings.audio_codec.c_str());
        if (!ac) {
            error = "No encoder " + settings.audio_codec + " in this FFmpeg";
            return nullptr;
        }
        s->audio.reset(avcodec_alloc_context3(ac));
        s->audio_stream = avformat_new_stream(s->format, nullptr);
        s->sound.reset(av_frame_alloc());
        if (!s->audio || !s->audio_stream || !s->sound) {
            error = "Out of memory";
            return nullptr;
        }
        AVCodecContext* a = s->audio.get();
        // Without a list of formats, planar float is assumed.
        a->sample_fmt = ac->sample_fmts ? ac->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
        int rate = 0;
        // 44100 wins if listed, then 48000, then the first listed rate. A list of 96000, 48000
        // gives 48000; an encoder with no list gets 44100.
        for (const int* p = ac->supported_samplerates; p && *p; ++p)
            if (*p == kCommonRate || (!rate && *p == 48000)) rate = *p;
        if (!ac->supported_samplerates) rate = kCommonRate;
        if (!rate) rate = ac->supported_samplerates[0];
        a->sample_rate = rate;
        av_channel_layout_default(&a->ch_layout, 2);
        a->bit_rate = settings.audio_codec == "aac" ? 192000 : 160000;
        // Time base of one sample, so audio_pts counts samples.
        a->time_base = AVRational{1, rate};
        if (global_header) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((r = avcodec_open2(a, ac, nullptr)) < 0) {
            error = "The audio encoder " + settings.audio_codec + " does not open: " + MediaErrorText(r);
            return nullptr;
        }
        avcodec_parameters_from_context(s->audio_stream->codecpar, a);
        s->audio_stream->time_base = a->time_base;
        AVChannelLayout stereo;
        av_channel_layout_default(&stereo, 2);
        // Converts 44.1 kHz interleaved stereo 16-bit into the encoder's layout, format and rate.
        r = swr_alloc_set_opts2(&s->resampler, &a->ch_layout, a->sample_fmt, a->sample_rate, &stereo,
                                AV_SAMPLE_FMT_S16, kCommonRate, 0, nullptr);
        if (r < 0 || swr_init(s->resampler) < 0) {
            error = "No sound conversion for " + settings.audio_codec;
            return nullptr;
        }
        // 4096 samples is only the starting size; av_audio_fifo_write grows the queue as needed.
        s->fifo = av_audio_fifo_alloc(a->sample_fmt, a->ch_layout.nb_channels, 4096);
        if (!s->fifo) {
            error = "Out of memory";
            return nullptr;
        }
    }

    // Muxers with AVFMT_NOFILE do their own I/O and get no pb.
    if (!(s->format->oformat->flags & AVFMT_NOFILE)) {
        r = avio_open(&s->format->pb, settings.path.c_str(), AVIO_FLAG_WRITE);
        if (r < 0) {
            error = "Cannot write " + settings.path + ": " + MediaErrorText(r);
            return nullptr;
        }
        s->file_open = true;
    }
    r = avformat_write_header(s->format, nullptr);
    if (r < 0) {
        error = "Cannot write " + settings.path + ": " + MediaErrorText(r);
        return nullptr;
    }
    s->header_written = true;
    return std::unique_ptr<TMediaWriter>(new TMediaWriter(std::move(s)));
}

bool TMediaWriter::WriteVideo(const uint8_t* bgra, int32_t stride, std::string& error) {
    TState& s = *s_;
    // A failed or finished writer refuses more frames and reports it as a new failure.
    if (s.failed || s.finished) return s.Fail(error, "The file is closed");
    AVFrame* f = s.picture.get();
    // The encoder may still reference the picture's buffers; then FFmpeg gives the frame new ones.
    int r = av_frame_make_writable(f);
    if (r < 0) return s.Fail(error, "Out of memory for a frame", r);
    const uint8_t* src[1] = {bgra};
    const int src_stride[1] = {stride};
    // The whole height is converted at once; stride may exceed width * 4.
    sws_scale(s.scaler, src, src_stride, 0, s.settings.height, f->data, f->linesize);
    f->pts = s.video_frames++;
    return s.Encode(s.video.get(), s.video_stream, f, error);
}

bool TMediaWriter::WriteAudio(const int16_t* samples, size_t frames, std::string& error) {
    TState& s = *s_;
    // Checked before the closed state, so this call returns true without an audio stream or with
    // no frames.
    if (!s.audio || frames == 0) return true;
    if (s.failed || s.finished) return s.Fail(error, "The file is closed");
    const int in = int(frames);
    // An upper bound on output for in samples plus what the resampler holds; 441 samples at 44100
    // to 48000 give about 480.
    const int out_max = swr_get_out_samples(s.resampler, in);
    if (out_max < 0) return s.Fail(error, "The sound conversion failed", out_max);
    uint8_t** converted = nullptr;
    // At least one sample is allocated, so the allocation is valid when the bound is 0.
    int r = av_samples_alloc_array_and_samples(&converted, nullptr, s.audio->ch_layout.nb_channels,
                                               std::max(out_max, 1), s.audio->sample_fmt, 0);
    if (r < 0) return s.Fail(error, "Out of memory for sound", r);
    const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(samples)};
    const int got = swr_convert(s.resampler, converted, out_max, src, in);
    bool ok = got >= 0;
    if (ok && got > 0) ok = av_audio_fifo_write(s.fifo, reinterpret_cast<void**>(converted), got) == got;
    // Both the sample block and the pointer array come from the allocation above.
    av_freep(&converted[0]);
    av_freep(&converted);
    if (!ok) return s.Fail(error, "The sound conversion failed");
    // Input frames are counted even when the resampler holds some back.
    s.audio_in += int64_t(frames);
    return s.DrainAudio(false, error);
}

bool TMediaWriter::Finish(std::string& error) {
    TState& s = *s_;
    // Finish runs at most once; a second call fails with "The file is closed".
    if (s.failed || s.finished) return s.Fail(error, "The file is closed");
    if (s.audio) {
        // What the resampler still holds, then the last short frame.
        const int rest = swr_get_out_samples(s.resampler, 0);
        if (rest > 0) {
            uint8_t** converted = nullptr;
            int r = av_samples_alloc_array_and_samples(&converted, nullptr, s.audio->ch_layout.nb_channels,
                                                       rest, s.audio->sample_fmt, 0);
            if (r < 0) return s.Fail(error, "Out of memory for sound", r);
            // Null input makes swr_convert return its buffered samples.
            const int got = swr_convert(s.resampler, converted, rest, nullptr, 0);
            bool ok = got >= 0;
            if (ok && got > 0)
                ok = av_audio_fifo_write(s.fifo, reinterpret_cast<void**>(converted), got) == got;
            av_freep(&converted[0]);
            av_freep(&converted);
            if (!ok) return s.Fail(error, "The sound conversion failed");
        }
        // The queue goes first, then the audio encoder's flush, so no samples are left behind.
        if (!s.DrainAudio(true, error) || !s.Encode(s.audio.get(), s.audio_stream, nullptr, error))
            return false;
    }
    if (!s.Encode(s.video.get(), s.video_stream, nullptr, error)) return false;
    int r = av_write_trailer(s.format);
    if (r < 0) return s.Fail(error, "Cannot write " + s.settings.path, r);
    // The file is closed here so a write error is reported; clearing file_open keeps the
    // destructor from closing it again.
    if (s.file_open) {
        r = avio_closep(&s.format->pb);
        s.file_open = false;
        if (r < 0) return s.Fail(error, "Cannot write " + s.settings.path, r);
    }
    s.finished = true;
    return true;
}

}  // namespace kv
