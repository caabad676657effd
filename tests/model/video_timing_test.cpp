// Where a video object is in its file at a slide time, which field it keeps, its chroma
// key, and the shared clip descriptions of a show.
#include <gtest/gtest.h>

#include "config/ini.h"
#include "model/kvl_video.h"
#include "model/video_feed.h"

using namespace kv;

// The clip has 100 frames over 4000 ms, one frame per 40 ms. The timing fields read as
// StartKVLTime, StartVideoTime, FPSMultiplier and duration, as the case names show. For example, a
// StartVideoTime of 2000 at a slide time of 400 gives 2400 ms, which is frame 60. A 1000 ms part
// starting at 1000 holds frame 49, the last frame before 2000 ms.
TEST(VideoTiming, FramesOfTheFileAtSlideTimes) {
    TVideoFeedInfo clip;  // 4 s at 25 fps
    clip.fps = 25;
    clip.frames = 100;
    clip.duration_ms = 4000;
    TVideoFeedInfo gif = clip;
    gif.loops = true;
    struct Case {
        const char* what;
        TVideoTiming timing;
        const TVideoFeedInfo* info;
        double t;
        int64_t frame;
    };
    // A looping GIF at 4400 ms wraps to 400 ms, which is frame 10. A looping part starting at 1000
    // ms, at slide time 1200, plays file time 1200, which is frame 30.
    const Case cases[] = {
        {"at the start", {}, &clip, 0, 0},
        {"one second in", {}, &clip, 1000, 25},
        {"before StartKVLTime the first frame", {500, 0, 1, 0}, &clip, 200, 0},
        {"from StartKVLTime on", {500, 0, 1, 0}, &clip, 1500, 25},
        {"StartVideoTime is an offset into the file", {0, 2000, 1, 0}, &clip, 400, 60},
        {"FPSMultiplier speeds up", {0, 0, 2, 0}, &clip, 1000, 50},
        {"past the end the last frame stays", {}, &clip, 9000, 99},
        {"past the duration its last frame stays", {0, 1000, 1, 1000}, &clip, 5000, 49},
        {"a duration past the end plays to the end", {0, 1000, 1, 99999}, &clip, 99999, 99},
        {"a negative duration plays to the end", {0, 0, 1, -5}, &clip, 3960, 99},
        {"a start past the end counts as 0", {0, 99999, 1, 0}, &clip, 1000, 25},
        {"a looping GIF wraps", {}, &gif, 4000 + 400, 10},
        {"a looping part wraps within itself", {0, 1000, 1, 1000}, &gif, 1200, 30},
    };
    for (const Case& c : cases) EXPECT_EQ(VideoFrameAt(c.timing, c.t, *c.info), c.frame) << c.what;
    TVideoFeedInfo none;
    // A default feed description, with no frames or rate, always gives frame 0.
    EXPECT_EQ(VideoFrameAt({}, 1000, none), 0);
}

// Auto passes the given field mode through unchanged; Wave forces 0, BobEven 1 and BobOdd 2.
TEST(VideoTiming, FieldsAndChromaKey) {
    EXPECT_EQ(DeinterlaceMode(TDeinterlace::Auto, 0), 0);
    EXPECT_EQ(DeinterlaceMode(TDeinterlace::Auto, 1), 1);
    EXPECT_EQ(DeinterlaceMode(TDeinterlace::Auto, 2), 2);
    EXPECT_EQ(DeinterlaceMode(TDeinterlace::Wave, 1), 0);
    EXPECT_EQ(DeinterlaceMode(TDeinterlace::BobEven, 0), 1);
    EXPECT_EQ(DeinterlaceMode(TDeinterlace::BobOdd, 0), 2);

    // Each call fills four key values and four deltas, and returns false when nothing is keyed.
    float key[4], deltas[4];
    // Pure green: U and V well below the middle.
    ASSERT_TRUE(ChromaKeyParams(0x00FF00, 0.2, key, deltas));
    EXPECT_NEAR(key[0] * 255, 54, 1);
    EXPECT_NEAR(key[1] * 255, 34, 1);
    EXPECT_FLOAT_EQ(deltas[0], 0.2f);
    EXPECT_FLOAT_EQ(deltas[1], 5.0f);
    // Grey keys the middle; above 1 the tolerance is in percent; 0 keys nothing.
    ASSERT_TRUE(ChromaKeyParams(0x808080, 25, key, deltas));
    EXPECT_NEAR(key[0], 128 / 255.0, 0.005);
    EXPECT_FLOAT_EQ(deltas[0], 0.25f);
    EXPECT_FALSE(ChromaKeyParams(0x00FF00, 0, key, deltas));
    EXPECT_FALSE(ChromaKeyParams(0x00FF00, -3, key, deltas));
}

// VideoClip objects are found both inside a Track and at the top level, and the lowercase
// "videoclip" is matched too. They come back in file order, and an FPSMultiplier of nan reads as
// 1.
TEST(VideoTiming, ClipDescriptionsAreFoundInTracksAtAnyDepth) {
    auto ini = MakeRef<TIniFile>();
    ini->LoadFromUtf8(
        "[Tracks]\n"
        "object Track\n"
        "  object VideoClip\n"
        "    ClipGUID={A}\n"
        "    FileName=clip.mp4\n"
        "    Duration=1500\n"
        "    StartVideoTime=250\n"
        "    StartSlideIdx=3\n"
        "    Mute=1\n"
        "  end\n"
        "end\n"
        "object videoclip\n"
        "  ClipGUID={B}\n"
        "  LoadFromDisk=1\n"
        "  FPSMultiplier=nan\n"
        "end\n");
    const auto clips = ReadVideoClips(*ini->Section("Tracks"));
    ASSERT_EQ(clips.size(), 2u);
    EXPECT_EQ(clips[0].guid, "{A}");
    EXPECT_EQ(clips[0].file_name, "clip.mp4");
    EXPECT_EQ(clips[0].duration, 1500);
    EXPECT_EQ(clips[0].start_video_time, 250);
    EXPECT_EQ(clips[0].start_slide_idx, 3);
    EXPECT_TRUE(clips[0].mute);
    EXPECT_TRUE(clips[1].load_from_disk);
    EXPECT_EQ(clips[1].fps_multiplier, 1);
}
