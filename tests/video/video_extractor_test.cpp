// The extractor's pool: the frame wanted arrives, the frames after it are decoded ahead,
// buffers are reused farthest first, looping sources wrap, failures keep the last frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "video/clip_maker.h"
#include "video/video_extractor.h"

using namespace kv;
using namespace kvtest;

namespace {

// A source whose frame n is n in every luma byte; frames listed in `bad` fail.
class TCountingSource : public TVideoSource {
public:
    // Frames are 8 by 4 at 25 fps, 40 ms each, so 100 frames last 4000 ms.
    TCountingSource(int64_t frames, bool loops, std::vector<int64_t> bad = {}) : bad_(std::move(bad)) {
        props_.width = 8;
        props_.height = 4;
        props_.fps = 25;
        props_.fps_num = 25;
        props_.frame_count = frames;
        props_.duration_ms = double(frames) * 40;
        loops_ = loops;
    }
    // Counts every call, failing ones too, so a test can tell fresh decodes from reused buffers. A
    // listed bad frame returns false before the target is touched.
    bool GetFrame(int64_t n, TVideoFrame& target) override {
        ++calls;
        if (std::find(bad_.begin(), bad_.end(), n) != bad_.end()) return false;
        int pitch = 0;
        for (int p = 0; p < 3; ++p) {
            uint8_t* d = target.LockPlane(p, pitch);
            if (!d) return false;
            // Luma has 4 rows and each 4:2:0 chroma plane 2, filled pitch bytes per row.
            std::fill(d, d + pitch * (p ? 2 : 4), uint8_t(n));
            target.UnlockPlane(p);
        }
        return true;
    }
    std::atomic<int> calls{0};

private:
    std::vector<int64_t> bad_;
};

// Reads the first luma byte, so the frame number comes back modulo 256.
int FrameIn(TMemoryVideoFrame& f) {
    int pitch = 0;
    return f.LockPlane(0, pitch)[0];
}

// Waits until the pool holds all the tags (or a second passes).
bool PoolHolds(TKvlVideoExtractor& e, std::vector<int64_t> want) {
    // Polls 200 times at 5 ms. std::includes needs both lists sorted and also passes when the pool
    // holds extra tags.
    for (int i = 0; i < 200; ++i) {
        auto tags = e.PoolTags();
        std::sort(tags.begin(), tags.end());
        std::sort(want.begin(), want.end());
        if (std::includes(tags.begin(), tags.end(), want.begin(), want.end())) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace

TEST(VideoExtractor, TheWantedFrameArrivesAndTheNextOnesAreDecodedAhead) {
    auto source = MakeRef<TCountingSource>(100, false);
    // With four buffers the pool ends up holding the wanted frame and the three after it.
    auto e = MakeRef<TKvlVideoExtractor>(source, false, 4);
    auto target = MakeRef<TMemoryVideoFrame>(8, 4, TVideoFrame::Kind::Yuv);
    e->Want(10);
    ASSERT_TRUE(e->Fetch(10, *target, 2000));
    EXPECT_EQ(FrameIn(*target), 10);
    EXPECT_TRUE(PoolHolds(*e, {10, 11, 12, 13}));
    // Moving on one frame reuses the buffer of the frame passed.
    e->Want(11);
    EXPECT_TRUE(PoolHolds(*e, {11, 12, 13, 14}));
    // A wait of 0 suffices because 12 is already in the pool.
    ASSERT_TRUE(e->Fetch(12, *target, 0));
    EXPECT_EQ(FrameIn(*target), 12);
    // A frame held already is not decoded again.
    const int calls = source->calls;
    e->Want(13);
    EXPECT_TRUE(PoolHolds(*e, {13, 14, 15, 16}));
    // After Want(11) the pool held 11 to 14, so Want(13) decodes only 15 and 16.
    EXPECT_EQ(source->calls, calls + 2);
}

TEST(VideoExtractor, FrameNumbersWrapWhenLoopingAndStopAtTheEndOtherwise) {
    auto looping = MakeRef<TKvlVideoExtractor>(MakeRef<TCountingSource>(10, true), false, 4);
    // 23 wraps to 3 in a looping 10-frame source, and decoding ahead of 8 continues across the end
    // with 9, 0 and 1.
    EXPECT_EQ(looping->Normalise(23), 3);
    looping->Want(8);
    EXPECT_TRUE(PoolHolds(*looping, {8, 9, 0, 1}));
    auto once = MakeRef<TKvlVideoExtractor>(MakeRef<TCountingSource>(10, false), false, 4);
    // Without looping, numbers clamp into 0 to 9.
    EXPECT_EQ(once->Normalise(23), 9);
    EXPECT_EQ(once->Normalise(-4), 0);
    auto target = MakeRef<TMemoryVideoFrame>(8, 4, TVideoFrame::Kind::Yuv);
    once->Want(40);
    ASSERT_TRUE(once->Fetch(40, *target, 2000));
    // Frame 40 clamps to the last frame, 9.
    EXPECT_EQ(FrameIn(*target), 9);
}

TEST(VideoExtractor, AFrameThatFailsLeavesTheTargetAsItWas) {
    // Two buffers; frame 5 of the source always fails.
    auto e = MakeRef<TKvlVideoExtractor>(MakeRef<TCountingSource>(10, false, std::vector<int64_t>{5}), false, 2);
    auto target = MakeRef<TMemoryVideoFrame>(8, 4, TVideoFrame::Kind::Yuv);
    ASSERT_TRUE(e->Fetch(4, *target, 2000));
    // The fetch gives up after its 300 ms wait; frame 6 afterwards decodes normally.
    EXPECT_FALSE(e->Fetch(5, *target, 300));
    EXPECT_EQ(FrameIn(*target), 4);
    ASSERT_TRUE(e->Fetch(6, *target, 2000));
    EXPECT_EQ(FrameIn(*target), 6);
}

TEST(VideoExtractor, ExactFeedsWaitForEveryFrameOfARealClip) {
    ClipRecipe recipe;
    recipe.codec = "libx264";
    recipe.frames = 50;
    std::string error;
    auto source = OpenVideoSource(ClipStream(MakeClip(recipe, error)), "x.mp4", error);
    ASSERT_TRUE(source) << error;
    auto e = MakeRef<TKvlVideoExtractor>(source, true);
    auto target = MakeRef<TMemoryVideoFrame>(160, 96, TVideoFrame::Kind::Yuv);
    // The order jumps back (17 to 3, 49 to 48), so backward seeks must also deliver the exact
    // frame with no wait.
    for (int64_t n : {0, 17, 3, 49, 48}) {
        e->Want(n);
        ASSERT_TRUE(e->Fetch(n, *target, 0));
        int pitch = 0;
        // Row 48 is the middle of the 96 rows.
        EXPECT_EQ(ReadNumberFromLuma(target->LockPlane(0, pitch) + 48 * pitch, 160), n);
    }
}
