// The property rules on their own, then on clips made through the encoders.
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "video/clip_maker.h"
#include "video/video_props.h"
#include "video/video_source.h"
#include "video/win_video_source.h"

using namespace kv;
using namespace kvtest;

TEST(VideoProps, FrameRateRules) {
    struct Case {
        const char* what;
        TRateInputs in;
        int num, den;
    };
    // Each input holds the stream's rate, the container's own rate, the container kind as
    // ContainerKind numbers it, and the unreliable flag. Kinds 4 and 6 take the container's rate
    // when it is above 0 and not above 130. A 1001-based container rate close to the stream's
    // replaces it in kinds 3 and 2. A stream rate of 2997003/125000 (about 23.976) snaps to
    // 24000/1001. Unreliable timing keeps the stream's rate.
    const Case cases[] = {
        {"25 stays 25", {25, 1, 25, 1, 3, false}, 25, 1},
        {"a 23.976 stream stands", {2997003, 125000, 25, 1, 3, false}, 24000, 1001},
        {"29.97 container over a 30 stream", {30, 1, 30000, 1001, 3, false}, 30000, 1001},
        {"23.976 container over a 24 stream", {24, 1, 24000, 1001, 2, false}, 24000, 1001},
        {"MPEG-TS uses its own rate", {25, 1, 50, 1, 6, false}, 50, 1},
        {"program stream uses its own rate", {30, 1, 25, 1, 4, false}, 25, 1},
        {"its own rate above 130 is not used", {25, 1, 240, 1, 5, false}, 25, 1},
        {"its own rate 0 is not used", {25, 1, 0, 1, 6, false}, 25, 1},
        {"other containers keep the stream", {30, 1, 25, 1, 3, false}, 30, 1},
        {"unreliable timing keeps the stream", {30, 1, 30000, 1001, 6, true}, 30, 1},
        {"a denominator of 0 is unknown", {25, 0, 50, 0, 3, false}, 0, 1},
    };
    for (const Case& c : cases) {
        // Starting at -1 makes a case fail if either output is left unwritten.
        int32_t num = -1, den = -1;
        ChooseFrameRate(c.in, num, den);
        EXPECT_EQ(num, c.num) << c.what;
        EXPECT_EQ(den, c.den) << c.what;
    }
}

TEST(VideoProps, NamesKindsAndClasses) {
    // Takes libavformat's demuxer names, including comma-separated lists; unlisted names give 0.
    EXPECT_EQ(ContainerKind("avi"), 1);
    EXPECT_EQ(ContainerKind("matroska,webm"), 2);
    EXPECT_EQ(ContainerKind("mov,mp4,m4a,3gp,3g2,mj2"), 3);
    EXPECT_EQ(ContainerKind("mpeg"), 4);
    EXPECT_EQ(ContainerKind("mpegvideo"), 4);
    EXPECT_EQ(ContainerKind("flv"), 5);
    EXPECT_EQ(ContainerKind("mpegts"), 6);
    EXPECT_EQ(ContainerKind("asf"), 7);
    EXPECT_EQ(ContainerKind("gif"), 0);

    EXPECT_EQ(CodecName(AV_CODEC_ID_MPEG2VIDEO, 0), "MPEG2");
    // MPEG-4 is told apart by its codec tag: FMP4 names it MPEG4 and XVID names it XVID.
    EXPECT_EQ(CodecName(AV_CODEC_ID_MPEG4, MKTAG('F', 'M', 'P', '4')), "MPEG4");
    EXPECT_EQ(CodecName(AV_CODEC_ID_MPEG4, MKTAG('X', 'V', 'I', 'D')), "XVID");
    EXPECT_EQ(CodecName(AV_CODEC_ID_H264, 0), "H264");
    EXPECT_EQ(CodecName(AV_CODEC_ID_VP8, 0), "OTHER");

    // Unreliable: 120 fps H.264 in kind 3, MSMPEG4V3, MPEG-4 in AVI, and 50 fps H.264 in kind 6.
    // Not unreliable: 25 fps MPEG-4 in kind 3 or H.264 in kind 6.
    EXPECT_TRUE(IsTimingUnreliable(120, AV_CODEC_ID_H264, 3));
    EXPECT_TRUE(IsTimingUnreliable(25, AV_CODEC_ID_MSMPEG4V3, 3));
    EXPECT_TRUE(IsTimingUnreliable(25, AV_CODEC_ID_MPEG4, 1));
    EXPECT_FALSE(IsTimingUnreliable(25, AV_CODEC_ID_MPEG4, 3));
    EXPECT_TRUE(IsTimingUnreliable(50, AV_CODEC_ID_H264, 6));
    EXPECT_FALSE(IsTimingUnreliable(25, AV_CODEC_ID_H264, 6));

    // 16:9 gives 1, 4:3 gives 2, anything else 0; MJPEG with no size yet gives 2.
    EXPECT_EQ(AspectClass(1920, 1080, 0), 1);
    EXPECT_EQ(AspectClass(640, 480, 0), 2);
    EXPECT_EQ(AspectClass(500, 500, 0), 0);
    EXPECT_EQ(AspectClass(0, 0, AV_CODEC_ID_MJPEG), 2);

    // Only 1088 is reduced; 1087 stays.
    EXPECT_EQ(ReportedHeight(1088), 1080);
    EXPECT_EQ(ReportedHeight(1087), 1087);
}

TEST(VideoProps, FrameCountAndFrameTimesGuardZero) {
    // The duration is in microseconds: 4 s at 25 fps is 100 frames, and 1.001 s at 30000/1001 is
    // 30. A zero duration or zero rate part gives 0.
    EXPECT_EQ(FrameCount(4'000'000, 25, 1), 100);
    EXPECT_EQ(FrameCount(1'001'000, 30000, 1001), 30);
    EXPECT_EQ(FrameCount(4'000'000, 25, 0), 0);
    EXPECT_EQ(FrameCount(4'000'000, 0, 1), 0);
    EXPECT_EQ(FrameCount(0, 25, 1), 0);
    // Milliseconds times fps over 1000, rounded half to even; negative times and a zero rate give
    // frame 0.
    EXPECT_EQ(FrameAtTime(1000, 25), 25);
    EXPECT_EQ(FrameAtTime(-5, 25), 0);
    EXPECT_EQ(FrameAtTime(1000, 0), 0);
    EXPECT_EQ(FrameAtTime(20, 25), 0);   // 0.5 rounds to even
    EXPECT_EQ(FrameAtTime(60, 25), 2);   // 1.5 rounds to even
}

namespace {

struct Made {
    TRef<TVideoSource> source;
    std::string error;
};

// m.error carries the reason from whichever step failed, making the clip or opening it; source
// stays null in both cases.
Made Open(const ClipRecipe& recipe, const std::string& name = "clip.mp4") {
    Made m;
    const std::string bytes = MakeClip(recipe, m.error);
    if (bytes.empty()) return m;
    m.source = OpenVideoSource(ClipStream(bytes), name, m.error);
    return m;
}

}  // namespace

TEST(VideoProps, ClipsReportTheirProperties) {
    struct Case {
        const char* what;
        ClipRecipe recipe;
        std::string name;
        int width, height, num, den;
        int64_t frames;
        const char* codec;
        int container;
        TFieldOrder order;
        int aspect;
        bool unreliable;
    };
    // The variants: 320 by 1088 rows; frames encoded at 30/1 but stamped with 30000/1001 spacing
    // in the file; MPEG-2 interlaced top first in Matroska; bottom first at 176 by 144 in MPEG-TS;
    // the same top first in a program stream; H.264 in Matroska with a comment metadata entry.
    ClipRecipe h264;
    h264.codec = "libx264";
    ClipRecipe tall = h264;
    tall.width = 320;
    tall.height = 1088;
    tall.frames = 5;
    ClipRecipe ntsc = h264;
    ntsc.fps_num = 30;
    ntsc.mux_num = 30000;
    ntsc.mux_den = 1001;
    ntsc.frames = 30;
    ClipRecipe avi;
    avi.container = "avi";
    ClipRecipe mkv;
    mkv.container = "matroska";
    mkv.codec = "mpeg2video";
    mkv.interlaced = 1;
    ClipRecipe ts;
    ts.container = "mpegts";
    ts.codec = "mpeg2video";
    ts.interlaced = 2;
    ts.width = 176;
    ts.height = 144;
    ClipRecipe ps = ts;
    ps.container = "mpeg";
    ps.interlaced = 1;
    ClipRecipe marked = h264;
    marked.container = "matroska";
    marked.meta_key = "comment";
    marked.meta_value = "Vexlon_ITFB";
    // Expected: the re-stamped clip reports the container's 30000/1001, the interlaced Matroska
    // clip reports progressive, and the commented clip reports bottom first though it was encoded
    // progressive.
    const Case cases[] = {
        {"H.264 25 fps in MP4", h264, "a.mp4", 160, 96, 25, 1, 50, "H264", 3, TFieldOrder::Progressive, 0, false},
        {"1088 rows count as 1080", tall, "b.mp4", 320, 1080, 25, 1, 5, "H264", 3, TFieldOrder::Progressive, 0, false},
        {"29.97 container over a 30 stream", ntsc, "c.mp4", 160, 96, 30000, 1001, 30, "H264", 3,
         TFieldOrder::Progressive, 0, false},
        {"MPEG-4 in AVI is unreliable", avi, "d.avi", 160, 96, 25, 1, 50, "MPEG4", 1, TFieldOrder::Progressive, 0, true},
        {"Matroska counts as progressive", mkv, "e.mkv", 160, 96, 25, 1, 50, "MPEG2", 2, TFieldOrder::Progressive, 0,
         false},
        {"interlaced bottom first in MPEG-TS", ts, "f.ts", 176, 144, 25, 1, 50, "MPEG2", 6, TFieldOrder::BottomFirst, 0,
         false},
        {"interlaced top first in a program stream", ps, "g.mpg", 176, 144, 25, 1, 50, "MPEG2", 4,
         TFieldOrder::TopFirst, 0, false},
        {"the marker decides without decoding", marked, "h.mkv", 160, 96, 25, 1, 50, "H264", 2,
         TFieldOrder::BottomFirst, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Made m = Open(c.recipe, c.name);
        ASSERT_TRUE(m.source) << m.error;
        const TVideoProps& p = m.source->Props();
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        EXPECT_EQ(p.fps_num, c.num);
        EXPECT_EQ(p.fps_den, c.den);
        // The frame count may be off by one either way.
        EXPECT_NEAR(double(p.frame_count), double(c.frames), 1.0);
        EXPECT_EQ(p.codec_name, c.codec);
        EXPECT_EQ(p.container, c.container);
        EXPECT_EQ(p.field_order, c.order);
        EXPECT_EQ(p.aspect, c.aspect);
        EXPECT_EQ(p.unreliable, c.unreliable);
        // Every clip in the table decodes as 4:2:0.
        EXPECT_EQ(p.format, TDecodeFormat::Yuv420);
    }
}

TEST(VideoProps, SixteenByNineAndFourByteFormats) {
    ClipRecipe wide;
    wide.width = 160;
    wide.height = 90;
    Made m = Open(wide);
    ASSERT_TRUE(m.source) << m.error;
    // 160 by 90 is 16:9, class 1.
    EXPECT_EQ(m.source->Props().aspect, 1);

    ClipRecipe rgba;
    rgba.codec = "png";
    rgba.container = "matroska";
    rgba.pix_fmt = "rgba";
    rgba.frames = 5;
    m = Open(rgba, "r.mkv");
    ASSERT_TRUE(m.source) << m.error;
    EXPECT_EQ(m.source->Props().format, TDecodeFormat::Rgba);

    ClipRecipe yuv422;
    yuv422.codec = "mpeg2video";
    yuv422.container = "matroska";
    yuv422.pix_fmt = "yuv422p";
    yuv422.frames = 5;
    m = Open(yuv422, "s.mkv");
    ASSERT_TRUE(m.source) << m.error;
    // A 4:2:2 source is still reported as 4:2:0.
    EXPECT_EQ(m.source->Props().format, TDecodeFormat::Yuv420);
}

TEST(VideoProps, WhatIsNotAVideoIsRefusedWithAReason) {
    std::string error;
    EXPECT_FALSE(OpenVideoSource(ClipStream("not a video at all, just some text"), "x.mp4", error));
    EXPECT_FALSE(error.empty());
    // Audio only: no video stream.
    error.clear();
    // The length 44 is passed explicitly because the embedded zero bytes would otherwise end the
    // string early.
    EXPECT_FALSE(OpenVideoSource(ClipStream(std::string("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\1\0\1\0\x44\xac\0\0\x88\x58\1\0\2\0\x10\0data\0\0\0\0", 44)),
                                 "x.wav", error));
    EXPECT_FALSE(error.empty());
}
