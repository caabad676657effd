/*
 * Makes sound for the audio tests and checks it with libavcodec. Tone writes interleaved 16-bit
 * sine samples. EncodeFile converts them with libswresample into each encoder's sample format,
 * muxes the packets into a file in a temporary directory and returns its bytes. ReferenceDecode
 * writes such bytes back to a file and decodes its best audio stream to interleaved 16-bit
 * samples, which Rms and Crossings measure over a frame range.
 */
#include "audio/audio_fixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "support/temp_dir.h"

namespace kvtest {

std::vector<int16_t> Tone(int rate, int channels, int ms, double hz, double amplitude, double hz2) {
    // Multiplies in 64 bits before dividing, e.g. 22050 Hz for 700 ms gives 15435 frames.
    const size_t frames = size_t(int64_t(rate) * ms / 1000);
    std::vector<int16_t> out(frames * size_t(channels));
    double phase = 0;
    for (size_t i = 0; i < frames; ++i) {
        // The frequency changes at frames/2, but the phase keeps accumulating, so the wave
        // continues without a jump.
        const double f = (hz2 > 0 && i >= frames / 2) ? hz2 : hz;
        const int16_t v = int16_t(std::lround(std::sin(phase) * amplitude * 32767));
        phase += 2 * M_PI * f / rate;
        for (int c = 0; c < channels; ++c) out[i * size_t(channels) + size_t(c)] = v;
    }
    return out;
}

namespace {

// Holds one output stream's encoder and converter; the AVStream belongs to the format context, so
// only the codec context and converter are freed here.
struct Encoder {
    AVCodecContext* ctx = nullptr;
    AVStream* stream = nullptr;
    SwrContext* swr = nullptr;
    ~Encoder() {
        avcodec_free_context(&ctx);
        swr_free(&swr);
    }
};

// Moves each packet the encoder has ready into the muxer; EAGAIN (needs more input) and EOF
// (flushed) end the loop as success, any other error or a failed write as failure. Timestamps go
// from the codec's 1/rate time base to the stream's, which the muxer may change when writing the
// header.
bool Drain(AVFormatContext* oc, Encoder& e, AVPacket* pkt) {
    for (;;) {
        const int rc = avcodec_receive_packet(e.ctx, pkt);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) return false;
        av_packet_rescale_ts(pkt, e.ctx->time_base, e.stream->time_base);
        pkt->stream_index = e.stream->index;
        if (av_interleaved_write_frame(oc, pkt) < 0) return false;
    }
}

std::string Fail(const std::string& why) {
    std::fprintf(stderr, "EncodeFile: %s\n", why.c_str());
    return {};
}

}  // namespace

std::string EncodeFile(const std::string& muxer, const std::vector<EncodedStream>& streams,
                       const std::string& options) {
    av_log_set_level(AV_LOG_ERROR);
    TempDir dir;
    const std::string path = dir / "encoded.bin";
    AVFormatContext* oc = nullptr;
    if (avformat_alloc_output_context2(&oc, nullptr, muxer.c_str(), path.c_str()) < 0 || !oc)
        return Fail("no muxer " + muxer);
    // Closes the output file if opened and frees the context on every return from here on, each
    // Fail included.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> oc_guard(oc, [](AVFormatContext* c) {
        if (c->pb) avio_closep(&c->pb);
        avformat_free_context(c);
    });
    std::vector<std::unique_ptr<Encoder>> encoders;
    for (const EncodedStream& s : streams) {
        const AVCodec* codec = avcodec_find_encoder_by_name(s.codec.c_str());
        if (!codec) return Fail("no encoder " + s.codec);
        auto e = std::make_unique<Encoder>();
        e->stream = avformat_new_stream(oc, nullptr);
        e->ctx = avcodec_alloc_context3(codec);
        e->ctx->sample_rate = s.rate;
        av_channel_layout_default(&e->ctx->ch_layout, s.channels);
        // Takes the first sample format the encoder lists, or 16-bit when it lists none.
        e->ctx->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        e->ctx->time_base = AVRational{1, s.rate};
        e->ctx->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
        if (s.bit_rate > 0) e->ctx->bit_rate = s.bit_rate;
        // A negative bit rate asks for constant-quality encoding at quality 4 instead of a target
        // rate.
        if (s.bit_rate < 0) {
            e->ctx->flags |= AV_CODEC_FLAG_QSCALE;
            e->ctx->global_quality = FF_QP2LAMBDA * 4;
        }
        if (oc->oformat->flags & AVFMT_GLOBALHEADER) e->ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(e->ctx, codec, nullptr) < 0) return Fail("cannot open " + s.codec);
        // Parameters are copied after open, when the encoder has set values such as its frame
        // size.
        avcodec_parameters_from_context(e->stream->codecpar, e->ctx);
        e->stream->time_base = e->ctx->time_base;
        AVChannelLayout layout;
        av_channel_layout_default(&layout, s.channels);
        // The converter changes only sample format and layout, from 16-bit interleaved in the
        // default layout; both rates are s.rate, so nothing is resampled.
        if (swr_alloc_set_opts2(&e->swr, &e->ctx->ch_layout, e->ctx->sample_fmt, s.rate, &layout, AV_SAMPLE_FMT_S16,
                                s.rate, 0, nullptr) < 0 ||
            swr_init(e->swr) < 0)
            return Fail("no converter");
        encoders.push_back(std::move(e));
    }
    // The file is opened once every stream exists, since the header written next describes them
    // all.
    if (avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return Fail("cannot write " + path);
    AVDictionary* opts = nullptr;
    if (!options.empty()) av_dict_parse_string(&opts, options.c_str(), "=", ",", 0);
    const int header = avformat_write_header(oc, &opts);
    av_dict_free(&opts);
    if (header < 0) return Fail("header");
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool ok = true;
    // Streams are encoded one after another, each flushed before the next;
    // av_interleaved_write_frame buffers packets to order them by time.
    for (size_t i = 0; i < streams.size() && ok; ++i) {
        Encoder& e = *encoders[i];
        const EncodedStream& s = streams[i];
        // A frame size of 0 means the encoder takes any count, so 1024 frames are fed at a time.
        const int frame_size = e.ctx->frame_size > 0 ? e.ctx->frame_size : 1024;
        const size_t total = s.samples.size() / size_t(s.channels);
        int64_t pts = 0;
        for (size_t at = 0; at < total && ok; at += size_t(frame_size)) {
            const int n = int(std::min<size_t>(size_t(frame_size), total - at));
            // Encoders of fixed frames take a short last frame padded with silence.
            const bool fixed = !(e.ctx->codec->capabilities &
                                 (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE));
            av_frame_unref(frame);
            // A fixed-frame encoder always gets full frames: 15435 frames in steps of 1024 leave a
            // last chunk of 75, padded with 949 silent frames.
            frame->nb_samples = fixed && e.ctx->frame_size > 0 ? frame_size : n;
            frame->format = e.ctx->sample_fmt;
            frame->sample_rate = s.rate;
            av_channel_layout_copy(&frame->ch_layout, &e.ctx->ch_layout);
            if (av_frame_get_buffer(frame, 0) < 0) ok = false;
            const uint8_t* in = reinterpret_cast<const uint8_t*>(s.samples.data() + at * size_t(s.channels));
            // Silence goes in first so the padding past the n converted frames is zero.
            if (ok) av_samples_set_silence(frame->data, 0, frame->nb_samples, s.channels, e.ctx->sample_fmt);
            if (ok && swr_convert(e.swr, frame->data, n, &in, n) != n) ok = false;
            // Timestamps count frames, matching the 1/rate time base.
            frame->pts = pts;
            pts += n;
            if (ok && avcodec_send_frame(e.ctx, frame) < 0) ok = false;
            if (ok) ok = Drain(oc, e, pkt);
        }
        // Sending null flushes the samples the encoder still holds before the next stream starts.
        if (ok && avcodec_send_frame(e.ctx, nullptr) >= 0) ok = Drain(oc, e, pkt);
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    if (!ok) return Fail("encoding");
    av_write_trailer(oc);
    avio_closep(&oc->pb);
    return ReadFileBytes(path);
}

std::vector<int16_t> ReferenceDecode(const std::string& bytes, const std::string& name) {
    av_log_set_level(AV_LOG_ERROR);
    TempDir dir;
    // Written under the caller's name so libavformat can use its extension when probing.
    const std::string path = dir.Write(name, bytes);
    std::vector<int16_t> out;
    AVFormatContext* fc = nullptr;
    if (avformat_open_input(&fc, path.c_str(), nullptr, nullptr) < 0) return out;
    avformat_find_stream_info(fc, nullptr);
    const int index = av_find_best_stream(fc, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) {
        avformat_close_input(&fc);
        return out;
    }
    const AVCodec* codec = avcodec_find_decoder(fc->streams[index]->codecpar->codec_id);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, fc->streams[index]->codecpar);
    avcodec_open2(ctx, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwrContext* swr = nullptr;
    auto take = [&] {
        while (avcodec_receive_frame(ctx, frame) >= 0) {
            if (!swr) {
                // Set up from the first frame, keeping its rate and layout and turning only the
                // decoder's sample format into interleaved 16-bit.
                swr_alloc_set_opts2(&swr, &frame->ch_layout, AV_SAMPLE_FMT_S16, frame->sample_rate, &frame->ch_layout,
                                    AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
                swr_init(swr);
            }
            std::vector<int16_t> buf(size_t(frame->nb_samples) * size_t(frame->ch_layout.nb_channels));
            uint8_t* o = reinterpret_cast<uint8_t*>(buf.data());
            const int n = swr_convert(swr, &o, frame->nb_samples, const_cast<const uint8_t**>(frame->extended_data),
                                      frame->nb_samples);
            // Keeps only the n frames converted, times the channel count.
            if (n > 0) out.insert(out.end(), buf.begin(), buf.begin() + n * frame->ch_layout.nb_channels);
        }
    };
    while (av_read_frame(fc, pkt) >= 0) {
        if (pkt->stream_index == index) avcodec_send_packet(ctx, pkt);
        av_packet_unref(pkt);
        // Frames are taken after every packet read, including packets of other streams, which send
        // nothing.
        take();
    }
    // A null packet flushes the decoder so its last frames are taken too.
    avcodec_send_packet(ctx, nullptr);
    take();
    swr_free(&swr);
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&fc);
    return out;
}

double Rms(const std::vector<int16_t>& samples, int channels, int channel, size_t from, size_t to) {
    const size_t frames = samples.size() / size_t(channels);
    // The range is clamped to whole frames; an empty range gives 0.
    to = std::min(to, frames);
    if (from >= to) return 0;
    double sum = 0;
    for (size_t i = from; i < to; ++i) {
        const double v = samples[i * size_t(channels) + size_t(channel)];
        sum += v * v;
    }
    return std::sqrt(sum / double(to - from));
}

double Crossings(const std::vector<int16_t>& samples, int channels, int rate, size_t from, size_t to) {
    const size_t frames = samples.size() / size_t(channels);
    to = std::min(to, frames);
    if (from + 1 >= to) return 0;
    int count = 0;
    for (size_t i = from + 1; i < to; ++i) {
        // Only channel 0 is counted; zero counts as non-negative, so only a move between negative
        // and non-negative counts.
        const int a = samples[(i - 1) * size_t(channels)], b = samples[i * size_t(channels)];
        if ((a < 0) != (b < 0)) ++count;
    }
    // Crossings per frame times the rate: a 440 Hz tone crosses zero about 880 times a second.
    return count * double(rate) / double(to - from);
}

}  // namespace kvtest
