// End-to-end: kvtool export writes a show as a video file. The files are decoded back with
// FFmpeg's libraries: streams, codecs, frame count and timestamps, frames against kvtool
// render at the same show time, the sound against kvtool mix of the same span, repeatable
// frames, holds at barriers, and the clean stops (bad options, unwritable folders, an
// interrupt) that leave no file behind.

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "image/bitmap.h"
#include "image/png_codec.h"
#include "render/backends/back_ends.h"
#include "support/tool_run.h"
#include "support/stereo_wav.h"

namespace {

// What a file holds, decoded.
struct Decoded {
    std::string video_codec, audio_codec;
    int width = 0, height = 0;
    AVRational rate{0, 1};
    std::vector<double> frame_ms;              // timestamps of the frames, in order
    std::vector<std::vector<uint8_t>> frames;  // RGB24 of each
    std::vector<float> left;                   // the sound's left channel, 44.1 kHz
    double duration_ms = 0;                    // of the container
};

// Demuxes the whole file and sends each packet to its stream's decoder. After the last packet, a
// null packet drains the frames still buffered. Every video frame becomes packed RGB24, and every
// audio frame is resampled to interleaved float stereo at 44.1 kHz, of which only the left channel
// is kept. A file that cannot be opened returns an empty Decoded, so the tests then fail on codec
// names and counts.
Decoded Decode(const std::string& path) {
    Decoded d;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return d;
    // Fills in codec parameters, durations and frame rates that some formats do not carry in their
    // headers alone.
    avformat_find_stream_info(fmt, nullptr);
    // The container's duration is in AV_TIME_BASE units (microseconds), so dividing by 1000 gives
    // ms: 2000000 becomes 2000; an unknown or zero duration stays 0.
    d.duration_ms = fmt->duration > 0 ? double(fmt->duration) / 1000.0 : 0;
    // Either index is negative when the file has no stream of that kind; no packet's stream_index
    // can match a negative index, so that decoder is never opened or fed, and its codec name stays
    // empty, as the .mov case expects for sound.
    const int vs = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int as = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    AVCodecContext* vc = nullptr;
    AVCodecContext* ac = nullptr;
    // Setting pkt_timebase gives the decoder the stream's time base, in which take later reads
    // best_effort_timestamp and scales it to ms.
    auto open = [&](int index) -> AVCodecContext* {
        const AVCodec* codec = avcodec_find_decoder(fmt->streams[index]->codecpar->codec_id);
        AVCodecContext* c = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(c, fmt->streams[index]->codecpar);
        c->pkt_timebase = fmt->streams[index]->time_base;
        avcodec_open2(c, codec, nullptr);
        return c;
    };
    if (vs >= 0) {
        vc = open(vs);
        d.video_codec = avcodec_get_name(vc->codec_id);
        d.width = vc->width, d.height = vc->height;
        d.rate = fmt->streams[vs]->avg_frame_rate;
    }
    SwrContext* swr = nullptr;
    if (as >= 0) {
        ac = open(as);
        d.audio_codec = avcodec_get_name(ac->codec_id);
        // Whatever rate and layout the codec decodes to (Opus decodes at 48 kHz), the sound comes
        // out as 44.1 kHz stereo float, so its length and samples line up with the WAV that kvtool
        // mix writes.
        AVChannelLayout stereo;
        av_channel_layout_default(&stereo, 2);
        swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_FLT, 44100, &ac->ch_layout, ac->sample_fmt,
                            ac->sample_rate, 0, nullptr);
        swr_init(swr);
    }
    SwsContext* sws = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // Pulls every frame the decoder has ready. It is called after each packet and again after the
    // draining null packet, so frames the decoder held back are still collected.
    auto take = [&](AVCodecContext* c, int index) {
        while (avcodec_receive_frame(c, frame) >= 0) {
            if (c == vc) {
                // Timestamp in stream time-base units, times the base in seconds, times 1000: pts
                // 512 at a base of 1/15360 is 33.3 ms.
                const int64_t pts = frame->best_effort_timestamp;
                d.frame_ms.push_back(double(pts) * av_q2d(fmt->streams[index]->time_base) * 1000.0);
                // The scaler is made from the first frame's size and pixel format and reused for
                // every later frame of the stream.
                if (!sws) {
                    sws = sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format),
                                         frame->width, frame->height, AV_PIX_FMT_RGB24,
                                         SWS_BILINEAR | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
                    // Reads the YUV as BT.709 limited range (the 0 flag) and writes full-range RGB
                    // (the 1 flag), with neutral brightness, contrast and saturation, for the PSNR
                    // comparisons against kvtool render's PNGs.
                    sws_setColorspaceDetails(sws, sws_getCoefficients(SWS_CS_ITU709), 0,
                                             sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
                }
                // Three bytes per pixel and no row padding, the same layout Render builds, so the
                // two vectors compare index for index.
                std::vector<uint8_t> rgb(size_t(frame->width) * frame->height * 3);
                uint8_t* dst[1] = {rgb.data()};
                const int stride[1] = {frame->width * 3};
                sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
                d.frames.push_back(std::move(rgb));
            } else {
                // Holds twice nb_samples stereo frames plus slack, since resampling up can emit
                // more frames than it took. swr_convert's capacity counts stereo frames of two
                // floats each, hence out.size() / 2.
                std::vector<float> out(size_t(frame->nb_samples) * 4 + 256);
                uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(out.data())};
                const int got = swr_convert(swr, dst, int(out.size() / 2),
                                            const_cast<const uint8_t**>(frame->data), frame->nb_samples);
                // The output is interleaved, so even indices hold the left channel.
                for (int i = 0; i < got; ++i) d.left.push_back(out[size_t(i) * 2]);
            }
        }
    };
    // Packets of any other stream are only unreferenced.
    while (av_read_frame(fmt, packet) >= 0) {
        if (packet->stream_index == vs) {
            avcodec_send_packet(vc, packet);
            take(vc, vs);
        } else if (packet->stream_index == as) {
            avcodec_send_packet(ac, packet);
            take(ac, as);
        }
        av_packet_unref(packet);
    }
    // The null packet switches the decoder to draining, and take then collects what remains.
    if (vc) avcodec_send_packet(vc, nullptr), take(vc, vs);
    if (ac) avcodec_send_packet(ac, nullptr), take(ac, as);
    av_packet_free(&packet);
    av_frame_free(&frame);
    if (sws) sws_freeContext(sws);
    if (swr) swr_free(&swr);
    avcodec_free_context(&vc);
    avcodec_free_context(&ac);
    avformat_close_input(&fmt);
    return d;
}

// Peak signal-to-noise ratio of two RGB24 pictures, dB.
double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Different sizes or an empty picture give 0 dB, so a failed render or decode fails every
    // "greater than" comparison.
    if (a.size() != b.size() || a.empty()) return 0;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    const double mse = sum / double(a.size());
    // Identical pictures give 99 instead of infinity; otherwise an MSE of 6.5 gives 10 *
    // log10(65025 / 6.5), about 40 dB.
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// A rising sweep from 200 to 2000 Hz, so that any shift of the sound shows in its
// correlation.
std::string SweepWav(int ms) {
    const double seconds = ms / 1000.0;
    return kvtest::StereoWav(kvtest::FramesOfMs(ms), [seconds](uint32_t i) {
        const double t = i / 44100.0;
        // The phase is the integral of a frequency rising linearly over the clip: the derivative
        // of 200t + 1800t^2 / (2 * seconds) is 200 + 1800t / seconds, which is 200 Hz at the start
        // and 2000 Hz at the end.
        const double phase = 2 * M_PI * (200 * t + (2000 - 200) * t * t / (2 * seconds));
        return std::lround(9000 * std::sin(phase));
    });
}


// The left channel of a WAV of the common format.
std::vector<float> WavLeft(const std::string& bytes) {
    std::vector<float> left;
    // Skips the four-byte "data" tag and the four-byte chunk size after it. Each 16-bit stereo
    // frame is 4 bytes, whose first two are the left sample, read in host byte order.
    const size_t data = bytes.find("data");
    if (data == std::string::npos) return left;
    for (size_t at = data + 8; at + 4 <= bytes.size(); at += 4) {
        int16_t v;
        std::memcpy(&v, bytes.data() + at, 2);
        // Dividing by 32768 puts the samples in the same -1..1 range as the decoded float sound.
        left.push_back(float(v) / 32768.0f);
    }
    return left;
}

// Normalised correlation at zero lag over [from, from + count), cut to the shorter vector. The
// same waveform at any gain gives 1. Because the sweep's frequency keeps changing, a shifted copy
// scores far lower. A silent side or an empty range gives 0.
double Correlation(const std::vector<float>& a, const std::vector<float>& b, size_t from, size_t count) {
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = from; i < from + count && i < a.size() && i < b.size(); ++i) {
        ab += double(a[i]) * b[i];
        aa += double(a[i]) * a[i];
        bb += double(b[i]) * b[i];
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// Each test gets its own TempDir holding the two-slide show and its sweep. Tests are skipped
// wherever the "gl" back end is absent or its probe fails.
class KvtoolExport : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kv::FindRenderBackEnd("gl") || !kv::FindRenderBackEnd("gl")->probe())
            GTEST_SKIP() << "no OpenGL 3.3 context can be made here";
        // 320 x 180, two slides of 1000 ms, a dissolve of 400 ms into the second; a red box
        // moving across the first; the sweep as music. end_action: the first slide's.
        Write("");
        dir_.Write("show/sweep.wav", SweepWav(3000));
    }
    // Writes the project text with the given end action for slide 1. A second call rewrites the
    // same file, which is how HoldsAtABarrierAndGoesOn makes slide 1 pause. The sweep lasts 3000
    // ms against a 2000 ms show, so every exported span has sound under it.
    void Write(const std::string& end_action) {
        show_ = dir_.Write(
            "show/Project.kvl",
            "[Main]\r\nopt_repeat=stop\r\nopt_scr_width=320\r\nopt_scr_height=180\r\n"
            "object Music\r\nobject TMusicTrack\r\nobject "
            "TMusicItem\r\nFileName=sweep.wav\r\nDuration=3000\r\n"
            "end\r\nend\r\nend\r\n"
            "[Times]\r\nopt_slidescount=2\r\nopt_synchpos1=1000\r\nopt_synchpos2=2000\r\n"
            "[Slide1]\r\nPers_EndAction=" +
                end_action +
                "\r\n"
                "object Box\r\n  GUID={bg}\r\n  Size=320,180\r\n  FitMode=None\r\n  Color1=#204060\r\n"
                "  Antialiased=0\r\nend\r\n"
                "object Box\r\n  GUID={moving}\r\n  Size=40,40\r\n  FitMode=None\r\n  Color1=#FF0000\r\n"
                "  object KeyPoint\r\n    Origin=SlideBegin\r\n    Time=0\r\n    Position=-50,0\r\n  end\r\n"
                "  object KeyPoint\r\n    Origin=SlideEnd\r\n    Time=0\r\n    Position=50,0\r\n  end\r\n"
                "end\r\n"
                "[Slide2]\r\n"
                "object TheEffect: AnEffect\r\n  time=400\r\n  object fade: dissolve\r\n  end\r\nend\r\n"
                "object Box\r\n  GUID={bg2}\r\n  Size=320,180\r\n  FitMode=None\r\n  Color1=#E0C020\r\n"
                "  Antialiased=0\r\nend\r\n");
    }
    kvtest::ToolRun Tool(const std::vector<std::string>& args) {
        return kvtest::RunTool(KV_KVTOOL_PATH, args, dir_);
    }
    kvtest::ToolRun Export(const std::string& out, const std::vector<std::string>& more = {}) {
        // --json makes kvtool print progress and final lines in a form the tests search for
        // "done", "duration_ms" and "frame".
        std::vector<std::string> args = {"export", show_, "-o", dir_ / out, "--json"};
        args.insert(args.end(), more.begin(), more.end());
        return Tool(args);
    }
    // kvtool render at a show time, as RGB24.
    std::vector<uint8_t> Render(double time) {
        const kvtest::ToolRun r =
            Tool({"render", show_, "--time", std::to_string(time), "-o", dir_ / "r.png"});
        EXPECT_EQ(r.code, 0) << r.err;
        const std::string png = kvtest::ReadFileBytes(dir_ / "r.png");
        auto b = kv::ReadPng(std::vector<uint8_t>(png.begin(), png.end()));
        std::vector<uint8_t> rgb;
        if (!b) return rgb;
        // The PNG's pixels are repacked row by row as r, g, b without alpha, matching Decode's
        // RGB24 layout.
        for (int y = 0; y < b->Height(); ++y)
            for (int x = 0; x < b->Width(); ++x) {
                const kv::TBgra8 p = b->PixelAt(x, y);
                rgb.insert(rgb.end(), {p.r, p.g, p.b});
            }
        return rgb;
    }
    // Nothing but the files the test made in the folder (no temporary file left behind).
    std::vector<std::string> Leftovers() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
            const std::string name = e.path().filename().string();
            // Skips the show folder and any stdout or stderr entries. Everything else, such as an
            // exported video, is listed and sorted, so a comparison with an expected list does not
            // depend on directory order.
            if (name != "show" && name != "stdout" && name != "stderr") names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    kvtest::TempDir dir_;
    std::string show_;
};

TEST_F(KvtoolExport, ContainersHoldTheirStreamsWithEveryFrameOnTime) {
    struct Case {
        const char* out;
        std::vector<std::string> more;
        const char* video;
        const char* audio;
    } cases[] = {
        {"a.mp4", {}, "h264", "aac"},
        {"a.webm", {}, "vp9", "opus"},
        {"a.mkv", {"--codec", "h264", "--fps", "25"}, "h264", "opus"},
        {"a.mov", {"--no-audio"}, "h264", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        const kvtest::ToolRun r = Export(c.out, c.more);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_NE(r.out.find("{\"done\": true"), std::string::npos) << r.out;
        const Decoded d = Decode(dir_ / c.out);
        EXPECT_EQ(d.video_codec, c.video);
        EXPECT_EQ(d.audio_codec, c.audio);
        EXPECT_EQ(d.width, 320);
        EXPECT_EQ(d.height, 180);
        // Only the mkv case passes four extra options, so more than two means --fps 25. Every
        // other case uses the default 30.
        const int fps = c.more.size() > 2 ? 25 : 30;
        // The show runs 2000 ms: 60 frames at 30 fps, 50 at 25.
        ASSERT_EQ(d.frames.size(), size_t(2 * fps)) << "2000 ms at " << fps << " fps";
        for (size_t n = 0; n < d.frame_ms.size(); ++n)
            ASSERT_NEAR(d.frame_ms[n] - d.frame_ms[0], n * 1000.0 / fps, 1.0) << "frame " << n;
        // A container may round its duration to a whole frame, so one frame plus 1 ms of slack is
        // allowed.
        EXPECT_NEAR(d.duration_ms, 2000, 1000.0 / fps + 1);
        if (*c.audio) {
            // Dividing by 44.1 turns samples into ms: 88200 samples are 2000 ms.
            EXPECT_NEAR(d.left.size() / 44.1, 2000, 1000.0 / fps) << "the sound lasts as long";
        }
    }
    // One file per case and nothing else, so no temporary file may survive any of the four
    // exports.
    EXPECT_EQ(Leftovers(), (std::vector<std::string>{"a.mkv", "a.mov", "a.mp4", "a.webm"}));
}

TEST_F(KvtoolExport, FramesMatchRenderAndTwoExportsGiveTheSameFrames) {
    ASSERT_EQ(Export("a.mp4", {"--no-audio"}).code, 0);
    ASSERT_EQ(Export("b.mp4", {"--no-audio"}).code, 0);
    const Decoded a = Decode(dir_ / "a.mp4"), b = Decode(dir_ / "b.mp4");
    ASSERT_EQ(a.frames.size(), 60u);
    // Whole decoded buffers are compared, so one differing byte in any of the 60 frames fails.
    EXPECT_TRUE(a.frames == b.frames) << "the same frames every run";
    // A cut-free frame of the moving box, two of it moving, the middle of the dissolve and
    // the second slide alone.
    for (int n : {0, 10, 20, 36, 50}) {
        SCOPED_TRACE(n);
        // Frame n starts at n * 1000 / 30 ms of show, so frame 36 is at 1200 ms, the middle of the
        // 400 ms dissolve that starts at 1000. Above 35 dB the two pictures differ only by
        // encoding loss.
        EXPECT_GT(Psnr(a.frames[size_t(n)], Render(n * 1000.0 / 30)), 35.0);
    }
    // The box moves between frames: they differ.
    EXPECT_LT(Psnr(a.frames[0], a.frames[20]), 35.0);
}

TEST_F(KvtoolExport, SoundMatchesTheMixOfTheSameSpan) {
    ASSERT_EQ(Export("a.mp4", {"--from", "250", "--to", "1750"}).code, 0);
    const kvtest::ToolRun m = Tool({"mix", show_, "-o", dir_ / "m.wav", "--from", "250", "--to", "1750"});
    ASSERT_EQ(m.code, 0) << m.err;
    const Decoded d = Decode(dir_ / "a.mp4");
    const std::vector<float> mix = WavLeft(kvtest::ReadFileBytes(dir_ / "m.wav"));
    // A 1500 ms span at 30 fps is 45 frames. The sound should be 1500 * 44.1 = 66150 samples,
    // within one frame's worth, 1470.
    EXPECT_EQ(d.frames.size(), 45u);
    EXPECT_NEAR(double(d.left.size()), 1500 * 44.1, 1000 * 44.1 / 30);
    // Both sides start at the span's first sample and only the first 1400 ms are compared. Any
    // shift in time would pull the sweep's correlation far below 0.99.
    EXPECT_GT(Correlation(d.left, mix, 0, size_t(1400 * 44.1)), 0.99);
}

TEST_F(KvtoolExport, TransitionsDrawnAtRandomAreTheSameInEveryExport) {
    // Four slides whose transitions the show draws from its pool of three, with variants.
    std::string project =
        "[Main]\r\nopt_repeat=stop\r\nopt_scr_width=320\r\nopt_scr_height=180\r\n"
        "object TheEffect: AnEffect\r\n  time=500\r\n  object fade: dissolve\r\n  end\r\n"
        "  object sweep: hourhand\r\n    action=10\r\n    direction=111000000\r\n  end\r\n"
        "  object push: push\r\n    direction=1100\r\n  end\r\nend\r\n"
        "[Times]\r\nopt_slidescount=4\r\nopt_synchpos1=600\r\nopt_synchpos2=1200\r\n"
        "opt_synchpos3=1800\r\nopt_synchpos4=2400\r\n";
    const char* colours[] = {"#204060", "#E0C020", "#20A040", "#C02060"};
    // Every slide names the default effect, whose pool of three transitions is declared in [Main].
    for (int k = 0; k < 4; ++k)
        project += "[Slide" + std::to_string(k + 1) +
                   "]\r\nobject TheEffect: AnEffect\r\n  ref=default\r\nend\r\n"
                   "object Box\r\n  GUID={bg}\r\n  Size=320,180\r\n  FitMode=None\r\n  Color1=" +
                   colours[k] + "\r\n  Antialiased=0\r\nend\r\n";
    show_ = dir_.Write("pool/Project.kvl", project);
    std::vector<Decoded> runs;
    for (const char* out : {"a.mp4", "b.mp4", "c.mp4"}) {
        ASSERT_EQ(Export(out, {"--no-audio", "--fps", "20"}).code, 0);
        runs.push_back(Decode(dir_ / out));
    }
    // Four slides end at 2400 ms, which is 48 frames at 20 fps.
    ASSERT_EQ(runs[0].frames.size(), 48u);
    EXPECT_TRUE(runs[0].frames == runs[1].frames);
    EXPECT_TRUE(runs[0].frames == runs[2].frames);
}

TEST_F(KvtoolExport, HoldsAtABarrierAndGoesOn) {
    Write("pause");
    const kvtest::ToolRun r = Export("a.mp4", {"--barrier-hold", "500", "--no-audio"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\"duration_ms\": 2500"), std::string::npos) << r.out;
    // The last progress line: frame 74 starts at 2466.7 ms of the file, 1966.7 ms of show.
    EXPECT_NE(r.out.find("{\"frame\": 75, \"frames\": 75, \"show_ms\": 1967, \"fps\": "), std::string::npos)
        << r.out;
    const Decoded d = Decode(dir_ / "a.mp4");
    // 2000 ms of show plus the 500 ms hold is 2500 ms of file: 75 frames at the default 30 fps.
    ASSERT_EQ(d.frames.size(), 75u);
    // From the barrier (1000 ms) the picture stands for 500 ms, then the dissolve begins.
    EXPECT_GT(Psnr(d.frames[30], d.frames[44]), 40.0);
    EXPECT_GT(Psnr(d.frames[44], Render(1000)), 35.0);
    // Frame 51 is at 1700 ms of file. Take off the 500 ms hold and it is 1200 ms of show, halfway
    // through the dissolve.
    EXPECT_GT(Psnr(d.frames[51], Render(1200)), 35.0);
}

TEST_F(KvtoolExport, BadInputStopsWithItsExitCodeAndLeavesNoFile) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* says;
    } cases[] = {
        {{"-o", "a.avi"}, 2, ".mp4, .mov, .mkv or .webm"},
        {{"-o", "a.webm", "--codec", "h264"}, 2, "does not hold h264"},
        {{"-o", "a.mp4", "--size", "0x100"}, 2, "--size"},
        {{"-o", "a.mp4", "--size", "8194x100"}, 2, "--size"},
        {{"-o", "a.mp4", "--fps", "0"}, 2, "--fps"},
        {{"-o", "a.mp4", "--fps", "241"}, 2, "--fps"},
        {{"-o", "a.mp4", "--from", "1500", "--to", "1000"}, 2, "--from"},
        {{"-o", "a.mp4", "--from", "5000"}, 2, "--from"},
        {{"-o", "no/such/folder/a.mp4"}, 1, "no/such/folder/a.mp4: No such file or directory"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"export", show_};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Every case lists "-o" first, so args[3] is always the output name, and it is placed
        // inside dir_ for the Leftovers check.
        args[3] = dir_ / args[3];
        const kvtest::ToolRun r = Tool(args);
        SCOPED_TRACE(args[3]);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Checked after each case, so a file left by any single rejected export fails at that
        // case.
        EXPECT_TRUE(Leftovers().empty());
    }
    // A show that does not exist exits with 1, like the unwritable folder, while bad options exit
    // with 2.
    const kvtest::ToolRun missing = Tool({"export", dir_ / "none.kvshow", "-o", dir_ / "a.mp4"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("Slideshow File not Found"), std::string::npos) << missing.err;

    // Odd sizes are rounded down, and said so once.
    const kvtest::ToolRun odd = Export("a.mp4", {"--size", "161x91", "--to", "200", "--no-audio"});
    ASSERT_EQ(odd.code, 0) << odd.err;
    EXPECT_NE(odd.out.find("rounded down to 160x90"), std::string::npos) << odd.out;
    const Decoded d = Decode(dir_ / "a.mp4");
    EXPECT_EQ(d.width, 160);
    EXPECT_EQ(d.height, 90);
}

TEST_F(KvtoolExport, AnInterruptLeavesNeitherTheFileNorATemporaryOne) {
    // A long export (a minute of show at 60 fps) stopped once it is under way.
    dir_.Write("long/Project.kvl",
               "[Main]\r\nopt_repeat=stop\r\nopt_scr_width=320\r\nopt_scr_height=180\r\n"
               "[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=60000\r\n[Slide1]\r\n"
               "object Box\r\n  GUID={moving}\r\n  Size=40,40\r\n  FitMode=None\r\n  Color1=#FF0000\r\n"
               "  object KeyPoint\r\n    Origin=SlideBegin\r\n    Time=0\r\n    Position=-50,0\r\n  end\r\n"
               "  object KeyPoint\r\n    Origin=SlideEnd\r\n    Time=0\r\n    Position=50,0\r\n  end\r\n"
               "end\r\n");
    const std::string out = dir_ / "out";
    // In the child, stdout goes to a file the parent can watch. If execl returns, the child leaves
    // at once with 127 instead of running on as a copy of the test.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::freopen(out.c_str(), "w", stdout);
        ::execl(KV_KVTOOL_PATH, KV_KVTOOL_PATH, "export", (dir_ / "long/Project.kvl").c_str(), "-o",
                (dir_ / "a.mp4").c_str(), "--json", "--fps", "60", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Under way: a progress line after the first frames.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls every 20 ms, for at most 60 s, until a progress line with "frame" shows the export is
    // under way. Only then is SIGINT sent.
    while (kvtest::ReadFileBytes(out).find("\"frame\"") == std::string::npos &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(child, SIGINT);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // WIFEXITED means kvtool caught the signal and exited by itself. 130 is 128 plus SIGINT's
    // number 2, the shell's usual status for an interrupt.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    std::vector<std::string> left = Leftovers();
    // "long" holds the show and "out" the child's stdout. With those two dropped, neither a.mp4
    // nor any temporary file may remain.
    std::erase(left, "long");
    std::erase(left, "out");
    EXPECT_TRUE(left.empty()) << left.front();
}

}  // namespace
