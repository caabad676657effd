/*
 * Builds a test clip by painting each frame's number as bars, converting the picture to the
 * encoder's pixel format when that is not YUV 4:2:0, encoding it and muxing the packets into a
 * temporary file whose bytes are returned. MakeClip opens the muxer and encoder and writes the
 * header, then hands each painted frame to Drain, which sends it and writes every packet the
 * encoder gives back. A final Drain with no frame flushes the encoder before the trailer. Cleanup
 * owns the libav objects and the temporary file, so every return frees them and deletes the file.
 * The readers recover a frame's number by sampling the middle of each bar.
 */
#include "video/clip_maker.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "foundation/memory_stream.h"

namespace kvtest {

namespace {

// Sixteen bars hold only the low 16 bits of a frame number, so frame 65536 reads as 0.
constexpr int kBars = 16;

struct Cleanup {
    AVFormatContext* out = nullptr;
    AVCodecContext* enc = nullptr;
    AVFrame* frame = nullptr;
    AVFrame* yuv = nullptr;
    AVPacket* pkt = nullptr;
    SwsContext* sws = nullptr;
    std::string path;
    ~Cleanup() {
        sws_freeContext(sws);
        av_packet_free(&pkt);
        av_frame_free(&yuv);
        av_frame_free(&frame);
        avcodec_free_context(&enc);
        if (out) {
            if (out->pb) avio_closep(&out->pb);
            avformat_free_context(out);
        }
        // Runs after MakeClip has copied the file into its result, so the file lasts only for one
        // call.
        if (!path.empty()) std::remove(path.c_str());
    }
};

// Frame n painted in YUV 4:2:0: bars of Y 235 or 16, grey chroma; with grain, a noise
// that changes from frame to frame on top.
void Paint(AVFrame* f, int n, bool grain) {
    // The seed comes from n alone, so a given frame gets the same grain on every run but
    // neighbouring frames differ.
    uint32_t seed = uint32_t(n) * 2654435761u + 1;
    for (int y = 0; y < f->height; ++y)
        for (int x = 0; x < f->width; ++x) {
            // With width 160 each bar is 10 pixels wide, so x = 37 falls in bar 3.
            const int bar = x * kBars / f->width;
            // The grain bases leave room for noise of -16 to 15: 220 + 15 = 235 and 30 - 16 = 14,
            // both inside a byte.
            int v = (n >> bar & 1) ? 220 : 30;
            if (grain) {
                seed = seed * 1664525u + 1013904223u;
                v += int(seed >> 27) - 16;
            } else {
                v = (n >> bar & 1) ? 235 : 16;
            }
            f->data[0][y * f->linesize[0] + x] = uint8_t(v);
        }
    // Chroma planes are half size rounded up: a width of 161 gives 81 chroma columns.
    for (int p = 1; p < 3; ++p)
        for (int y = 0; y < (f->height + 1) / 2; ++y)
            for (int x = 0; x < (f->width + 1) / 2; ++x) f->data[p][y * f->linesize[p] + x] = 128;
}

// Returns true once the encoder asks for more input or has emitted everything after a flush; on
// failure error names the libav step that failed.
bool Drain(Cleanup& c, AVStream* st, const ClipRecipe& recipe, AVFrame* frame, std::string& error) {
    if (avcodec_send_frame(c.enc, frame) < 0) {
        error = "send_frame";
        return false;
    }
    for (;;) {
        const int rc = avcodec_receive_packet(c.enc, c.pkt);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
        if (rc < 0) {
            error = "receive_packet";
            return false;
        }
        if (recipe.mux_num > 0) {
            // The file's own timestamps run at another rate than the codec's.
            const AVRational mux{recipe.mux_den, recipe.mux_num};
            // Encoder timestamps are frame indices; here they are read as counts of the mux
            // spacing, then rescaled to the stream's time base. With mux 30000/1001, pts 3 means
            // 3003/30000 s.
            c.pkt->pts = c.pkt->pts == AV_NOPTS_VALUE ? c.pkt->pts : av_rescale_q(c.pkt->pts, mux, st->time_base);
            c.pkt->dts = c.pkt->dts == AV_NOPTS_VALUE ? c.pkt->dts : av_rescale_q(c.pkt->dts, mux, st->time_base);
            c.pkt->duration = av_rescale_q(1, mux, st->time_base);
        } else {
            // A zero or missing duration becomes one encoder tick before rescaling, so every
            // packet has a length.
            if (c.pkt->duration <= 0) c.pkt->duration = 1;
            av_packet_rescale_ts(c.pkt, c.enc->time_base, st->time_base);
        }
        c.pkt->stream_index = st->index;
        if (av_interleaved_write_frame(c.out, c.pkt) < 0) {
            error = "write_frame";
            return false;
        }
    }
}

}  // namespace

std::string MakeClip(const ClipRecipe& recipe, std::string& error) {
    av_log_set_level(AV_LOG_QUIET);
    Cleanup c;
    // The process id and the address of c keep the name distinct between processes and between
    // calls that run at once in one process.
    c.path = (std::filesystem::temp_directory_path() /
              ("kvclip_" + std::to_string(::getpid()) + "_" + std::to_string(reinterpret_cast<uintptr_t>(&c)) + ".bin"))
                 .string();
    const AVCodec* codec = avcodec_find_encoder_by_name(recipe.codec.c_str());
    if (!codec) {
        error = "no encoder " + recipe.codec;
        return {};
    }
    if (avformat_alloc_output_context2(&c.out, nullptr, recipe.container.c_str(), c.path.c_str()) < 0 || !c.out) {
        error = "no muxer " + recipe.container;
        return {};
    }
    AVStream* st = avformat_new_stream(c.out, nullptr);
    c.enc = avcodec_alloc_context3(codec);
    c.enc->width = recipe.width;
    c.enc->height = recipe.height;
    // A time base inverse to the frame rate makes frame n's timestamp simply n.
    c.enc->time_base = AVRational{recipe.fps_den, recipe.fps_num};
    c.enc->framerate = AVRational{recipe.fps_num, recipe.fps_den};
    c.enc->gop_size = recipe.gop;
    c.enc->max_b_frames = recipe.b_frames ? 2 : 0;
    // An empty name takes the encoder's first listed format, or YUV 4:2:0 when it lists none.
    AVPixelFormat pix = recipe.pix_fmt.empty() ? (codec->pix_fmts ? codec->pix_fmts[0] : AV_PIX_FMT_YUV420P)
                                             : av_get_pix_fmt(recipe.pix_fmt.c_str());
    c.enc->pix_fmt = pix;
    if (recipe.interlaced) {
        c.enc->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
        // 1 gives top field first; any other non-zero value gives bottom field first.
        c.enc->field_order = recipe.interlaced == 1 ? AV_FIELD_TT : AV_FIELD_BB;
    }
    if (recipe.codec == "libx264") {
        av_opt_set(c.enc->priv_data, "preset", "ultrafast", 0);
        av_opt_set(c.enc->priv_data, "tune", "zerolatency", 0);
    }
    if (recipe.codec == "mpeg4" || recipe.codec == "mpeg2video") {
        c.enc->flags |= AV_CODEC_FLAG_QSCALE;
        // These two encoders run at a fixed quantiser of 3 instead of a bit rate.
        c.enc->global_quality = FF_QP2LAMBDA * 3;
    }
    // Must be set before avcodec_open2 so the encoder produces the extradata that such muxers
    // need.
    if (c.out->oformat->flags & AVFMT_GLOBALHEADER) c.enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(c.enc, codec, nullptr) < 0) {
        error = "cannot open encoder " + recipe.codec;
        return {};
    }
    avcodec_parameters_from_context(st->codecpar, c.enc);
    // Set before avformat_write_header, which may replace it; Drain therefore rescales to whatever
    // st->time_base holds afterwards.
    st->time_base = recipe.mux_num > 0 ? AVRational{recipe.mux_den, recipe.mux_num} : c.enc->time_base;
    if (!recipe.meta_key.empty()) av_dict_set(&c.out->metadata, recipe.meta_key.c_str(), recipe.meta_value.c_str(), 0);
    if (avio_open(&c.out->pb, c.path.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(c.out, nullptr) < 0) {
        error = "cannot write the header";
        return {};
    }
    // Paint always draws into this 4:2:0 frame; c.frame holds the encoder's format.
    c.yuv = av_frame_alloc();
    c.yuv->width = recipe.width;
    c.yuv->height = recipe.height;
    c.yuv->format = AV_PIX_FMT_YUV420P;
    av_frame_get_buffer(c.yuv, 0);
    c.frame = av_frame_alloc();
    c.frame->width = recipe.width;
    c.frame->height = recipe.height;
    c.frame->format = pix;
    av_frame_get_buffer(c.frame, 0);
    c.pkt = av_packet_alloc();
    // Source and destination sizes match, so the context only converts pixel format.
    c.sws = sws_getContext(recipe.width, recipe.height, AV_PIX_FMT_YUV420P, recipe.width, recipe.height, pix, SWS_POINT,
                           nullptr, nullptr, nullptr);
    for (int n = 0; n < recipe.frames; ++n) {
        // The encoder may still reference the previous frame's buffer; this gives the loop a
        // buffer it can overwrite.
        av_frame_make_writable(c.frame);
        Paint(c.yuv, n, recipe.grain);
        if (pix == AV_PIX_FMT_YUV420P) {
            av_frame_copy(c.frame, c.yuv);
        } else {
            sws_scale(c.sws, c.yuv->data, c.yuv->linesize, 0, recipe.height, c.frame->data, c.frame->linesize);
        }
        c.frame->pts = n;
        if (recipe.interlaced) {
            c.frame->interlaced_frame = 1;
            c.frame->top_field_first = recipe.interlaced == 1;
        }
        if (!Drain(c, st, recipe, c.frame, error)) return {};
    }
    if (!Drain(c, st, recipe, nullptr, error)) return {};
    av_write_trailer(c.out);
    // Closing flushes the file so the read below sees every byte.
    avio_closep(&c.out->pb);
    std::ifstream in(c.path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

kv::TRef<kv::TStream> ClipStream(const std::string& bytes) {
    auto s = kv::MakeRef<kv::TMemoryStream>();
    // Rewinding makes readers start at the first byte rather than after the written data.
    s->Write(bytes.data(), int32_t(bytes.size()));
    s->SetPosition(0);
    return s;
}

int ReadNumberFromLuma(const uint8_t* row, int width) {
    int n = 0;
    for (int bar = 0; bar < kBars; ++bar) {
        // Samples each bar's centre: with width 160, bar 0 is read at x = 5 and bar 15 at x = 155.
        // Frame 37 (binary 100101) has bars 0, 2 and 5 above 128.
        const int x = (2 * bar + 1) * width / (2 * kBars);
        if (row[x] > 128) n |= 1 << bar;
    }
    return n;
}

int ReadNumberFromBgra(const uint8_t* row, int width) {
    int n = 0;
    for (int bar = 0; bar < kBars; ++bar) {
        const int x = (2 * bar + 1) * width / (2 * kBars);
        // Offset 1 is the green byte of a B, G, R, A pixel; grey bars have equal channels, so
        // green alone tells white from black.
        if (row[4 * x + 1] > 128) n |= 1 << bar;
    }
    return n;
}

}  // namespace kvtest
