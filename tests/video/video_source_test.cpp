// Frames of the sources: every frame painted with its number, reached forwards, backwards
// and across key frames; copies by target kind, clipped; animated GIFs against a plain
// composition of every frame.
#include <gtest/gtest.h>

#include <random>

#include "foundation/memory_stream.h"
#include "image/gif_reader.h"
#include "image/image_fixtures.h"
#include "video/clip_maker.h"
#include "video/gif_video_source.h"
#include "video/video_planes.h"
#include "video/win_video_source.h"

using namespace kv;
using namespace kvtest;

namespace {

TRef<TVideoSource> MakeSource(const ClipRecipe& recipe, const std::string& name) {
    std::string error;
    const std::string bytes = MakeClip(recipe, error);
    EXPECT_FALSE(bytes.empty()) << error;
    auto source = OpenVideoSource(ClipStream(bytes), name, error);
    EXPECT_TRUE(source) << error;
    return source;
}

int NumberIn(TMemoryVideoFrame& f) {
    const TPlanesView v = f.View();
    const int y = v.height / 2;
    return f.FrameKind() == TVideoFrame::Kind::Rgba ? ReadNumberFromBgra(v.data[0] + int64_t(y) * v.stride[0], v.width)
                                                   : ReadNumberFromLuma(v.data[0] + int64_t(y) * v.stride[0], v.width);
}

}  // namespace

TEST(VideoSource, FramesAreFoundForwardBackwardAndAcrossKeyFrames) {
    ClipRecipe h264;
    h264.codec = "libx264";
    h264.frames = 60;
    ClipRecipe bframes;
    bframes.codec = "mpeg4";
    bframes.b_frames = true;
    bframes.frames = 60;
    ClipRecipe ts;
    ts.codec = "mpeg2video";
    ts.container = "mpegts";
    ts.frames = 60;
    ClipRecipe avi;  // unreliable timing: frames counted from the start
    avi.container = "avi";
    avi.frames = 40;
    const std::pair<ClipRecipe, const char*> clips[] = {
        {h264, "a.mp4"}, {bframes, "b.mp4"}, {ts, "c.ts"}, {avi, "d.avi"}};
    // In order, a jump ahead within a GOP, across key frames, backwards, to the start,
    // again the same, the last frame, past the end.
    const int64_t order[] = {0, 1, 2, 3, 7, 13, 30, 29, 5, 0, 0, 35, 59, 58, 200};
    for (const auto& [recipe, name] : clips) {
        SCOPED_TRACE(name);
        auto source = MakeSource(recipe, name);
        ASSERT_TRUE(source);
        const int64_t last = source->Props().frame_count - 1;
        EXPECT_EQ(last, recipe.frames - 1);
        auto frame = MakeRef<TMemoryVideoFrame>(source->Props().width, source->Props().height, TVideoFrame::Kind::Yuv);
        for (int64_t n : order) {
            ASSERT_TRUE(source->GetFrame(n, *frame)) << n;
            EXPECT_EQ(NumberIn(*frame), std::min(n, last)) << "asked for " << n;
        }
    }
}

TEST(VideoSource, RandomSeeksAlwaysGiveTheFrameAsked) {
    ClipRecipe recipe;
    recipe.codec = "libx264";
    recipe.frames = 120;
    recipe.gop = 25;
    auto source = MakeSource(recipe, "r.mp4");
    ASSERT_TRUE(source);
    auto frame = MakeRef<TMemoryVideoFrame>(160, 96, TVideoFrame::Kind::Yuv);
    std::mt19937 rng(7);
    for (int i = 0; i < 40; ++i) {
        const int64_t n = rng() % 120;
        ASSERT_TRUE(source->GetFrame(n, *frame));
        EXPECT_EQ(NumberIn(*frame), n);
    }
}

TEST(VideoSource, CopiesFollowTheTargetKindAndAreClipped) {
    ClipRecipe tall;
    tall.codec = "libx264";
    tall.width = 96;
    tall.height = 1088;
    tall.frames = 3;
    auto source = MakeSource(tall, "t.mp4");
    ASSERT_TRUE(source);
    EXPECT_EQ(source->Props().height, 1080);
    // 1088 rows into a target of the reported 1080: nothing is written past it.
    auto yuv = MakeRef<TMemoryVideoFrame>(96, 1080, TVideoFrame::Kind::Yuv);
    ASSERT_TRUE(source->GetFrame(2, *yuv));
    EXPECT_EQ(NumberIn(*yuv), 2);
    auto rgba = MakeRef<TMemoryVideoFrame>(96, 1080, TVideoFrame::Kind::Rgba);
    ASSERT_TRUE(source->GetFrame(1, *rgba));
    EXPECT_EQ(NumberIn(*rgba), 1);
    // Grey: the luma through the grey table (white bar 235 -> 217, black 16 -> 29).
    auto grey = MakeRef<TMemoryVideoFrame>(96, 1080, TVideoFrame::Kind::Gray);
    ASSERT_TRUE(source->GetFrame(1, *grey));
    int pitch = 0;
    const uint8_t* g = grey->LockPlane(3, pitch);
    ASSERT_TRUE(g);
    EXPECT_NEAR(g[540 * pitch + 3], GreyLevel(235), 3);
    EXPECT_NEAR(g[540 * pitch + 9], GreyLevel(16), 3);
}

TEST(VideoPlanes, OddSizesCarryCeilChromaAndSmallerTargetsClip) {
    auto src = MakeRef<TMemoryVideoFrame>(5, 3, TVideoFrame::Kind::Yuv);
    int pitch = 0;
    for (int p = 0; p < 3; ++p) {
        uint8_t* d = src->LockPlane(p, pitch);
        const int w = p ? 3 : 5, h = p ? 2 : 3;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) d[y * pitch + x] = uint8_t(p * 100 + y * 10 + x);
    }
    // The last chroma column and row exist and arrive.
    auto same = MakeRef<TMemoryVideoFrame>(5, 3, TVideoFrame::Kind::Yuv);
    ASSERT_TRUE(CopyToFrame(src->View(), *same));
    const uint8_t* u = same->LockPlane(1, pitch);
    EXPECT_EQ(pitch, 3);
    EXPECT_EQ(u[1 * pitch + 2], 112);
    // A smaller target gets the top-left part.
    auto small = MakeRef<TMemoryVideoFrame>(3, 2, TVideoFrame::Kind::Yuv);
    ASSERT_TRUE(CopyToFrame(src->View(), *small));
    const uint8_t* y = small->LockPlane(0, pitch);
    EXPECT_EQ(y[1 * pitch + 2], 12);
    // A view without planes copies nothing.
    TPlanesView empty;
    EXPECT_FALSE(CopyToFrame(empty, *small));
}

TEST(VideoPlanes, GreyTableSqueezesIntoVideoRange) {
    EXPECT_EQ(GreyLevel(0), 16);
    EXPECT_EQ(GreyLevel(255), 235);
    EXPECT_EQ(GreyLevel(128), 125);
}

// ---- GIF

namespace {

// 24 frames over a 40 x 30 screen: a block moving along, disposal cycling through 0..3,
// delays of 1 and 2 hundredths alternating, one frame covering the whole screen.
Bytes AnimatedGif(int width = 40, int height = 30, int count = 24) {
    std::vector<GifFrameLayout> frames;
    for (int i = 0; i < count; ++i) {
        const int w = 8, h = 6;
        GifFrameLayout f = Frame((i * 3) % (width - w), (i * 2) % (height - h), w, h,
                                 std::vector<uint8_t>(size_t(w * h), uint8_t(1 + i % 3)));
        if (i == 10) f = Frame(0, 0, width, height, std::vector<uint8_t>(size_t(width * height), 3));
        f.disposal = i % 4;
        f.delay_cs = 1 + i % 2;
        f.transparent = i % 5 == 0 ? 0 : -1;
        frames.push_back(f);
    }
    return MakeGif(Gif(width, height, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF}, frames, 0));
}

TRef<TStream> BytesStream(const Bytes& b) {
    auto s = MakeRef<TMemoryStream>();
    s->Write(b.data(), int32_t(b.size()));
    return s;
}

// Every frame composed one after the other: what the source must rebuild.
std::vector<TRef<TDirectBitmap>> ComposeAll(const Bytes& gif) {
    TFPReaderGif reader;
    EXPECT_TRUE(reader.Open(gif));
    TGifComposer composer(reader);
    std::vector<TRef<TDirectBitmap>> all;
    while (composer.Next()) all.push_back(CopyBitmap(composer.Canvas()));
    return all;
}

bool SameAs(TMemoryVideoFrame& f, const TDirectBitmap& b) {
    int pitch = 0;
    const uint8_t* p = f.LockPlane(4, pitch);
    for (int y = 0; y < b.Height(); ++y)
        if (std::memcmp(p + int64_t(y) * pitch, b.Row(y), size_t(b.Width()) * 4) != 0) return false;
    return true;
}

}  // namespace

TEST(GifVideoSource, RebuiltFramesMatchAPlainCompositionInAnyOrder) {
    const Bytes gif = AnimatedGif();
    const auto all = ComposeAll(gif);
    std::string error;
    auto source = TGifVideoSource::Open(BytesStream(gif), "a.gif", error);
    ASSERT_TRUE(source) << error;
    const TVideoProps& p = source->Props();
    EXPECT_EQ(p.width, 40);
    EXPECT_EQ(p.fps, 100);            // delays of 10 and 20 ms: a grid of 10 ms
    EXPECT_EQ(p.frame_count, 36);     // 12 x 1 + 12 x 2 units
    EXPECT_TRUE(source->Loops());
    auto frame = MakeRef<TMemoryVideoFrame>(40, 30, TVideoFrame::Kind::Rgba);
    std::mt19937 rng(3);
    std::vector<int64_t> order;
    for (int64_t n = 0; n < p.frame_count; ++n) order.push_back(n);
    for (int i = 0; i < 60; ++i) order.push_back(int64_t(rng() % uint32_t(p.frame_count)));
    order.push_back(p.frame_count + 4);  // wraps
    for (int64_t n : order) {
        ASSERT_TRUE(source->GetFrame(n, *frame));
        const int g = source->GifFrameAt(n);
        EXPECT_TRUE(SameAs(*frame, *all[size_t(g)])) << "video frame " << n << ", GIF frame " << g;
    }
    EXPECT_EQ(source->GifFrameAt(p.frame_count + 4), source->GifFrameAt(4));
}

TEST(GifVideoSource, KeyFramesStayWithinTheirBudget) {
    // 100 frames of a 1024 x 1024 screen would need 400 MB as key frames.
    const Bytes gif = AnimatedGif(1024, 1024, 100);
    std::string error;
    LogCapture log;
    auto source = TGifVideoSource::Open(BytesStream(gif), "big.gif", error);
    ASSERT_TRUE(source) << error;
    EXPECT_GE(source->KeySpacing(), 7);
    auto frame = MakeRef<TMemoryVideoFrame>(1024, 1024, TVideoFrame::Kind::Rgba);
    for (int64_t n = source->Props().frame_count - 1; n >= 0; n -= 13) ASSERT_TRUE(source->GetFrame(n, *frame));
    for (int64_t n = 0; n < source->Props().frame_count; n += 3) ASSERT_TRUE(source->GetFrame(n, *frame));
    EXPECT_LE(source->KeyBytes(), TGifVideoSource::kKeyBudgetBytes + 4 * 1024 * 1024);
    EXPECT_FALSE(log.Contains("Twice Extracting KeyFrame#"));
}

TEST(GifVideoSource, DamagedFilesAreRefusedOrKeepGoing) {
    std::string error;
    EXPECT_FALSE(TGifVideoSource::Open(BytesStream(Bytes{'G', 'I', 'F', '8', '9', 'a', 1}), "x.gif", error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(OpenVideoSource(BytesStream(Bytes{'n', 'o'}), "x.GIF", error));
    // A frame whose data is cut short still gives a frame.
    GifLayout layout = Gif(16, 16, {0, 0xFFFFFF}, {Frame(0, 0, 16, 16, std::vector<uint8_t>(256, 1))}, 0);
    layout.frames[0].truncate_data = 10;
    auto source = TGifVideoSource::Open(BytesStream(MakeGif(layout)), "cut.gif", error);
    ASSERT_TRUE(source) << error;
    auto frame = MakeRef<TMemoryVideoFrame>(16, 16, TVideoFrame::Kind::Rgba);
    EXPECT_TRUE(source->GetFrame(0, *frame));
}
