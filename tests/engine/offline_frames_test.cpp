// Frames drawn headless: read back while the next ones are drawn, and with the slides built
// ahead on the loader thread, they are the very pixels of frames drawn and read back one by
// one, in the order drawn, whatever the depth of the queue.

#include <gtest/gtest.h>

#include <vector>

#include "engine/offline_frames.h"
#include "engine_fixture.h"
#include "render/backends/back_ends.h"

namespace kvtest {
namespace {

// Two slides of 500 ms, then a dissolve of 400 ms from the first into the second.
kv::TRef<kv::TKvlSource> MovingShow() {
    const std::string first =
        "object Box\n GUID=bg\n Size=640,360\n FitMode=None\n Color1=#204060\n Antialiased=0\nend";
    const std::string second =
        "object TheEffect: AnEffect\n time=400\n object fade: dissolve\n end\nend\n"
        "object Box\n GUID=bg2\n Size=640,360\n FitMode=None\n Color1=#E0C020\n Antialiased=0\nend";
    return ShowSource(ShowProject(2, 500, "opt_repeat=stop", {first, second}));
}

// Frames 10 ms apart through the dissolve.
std::vector<double> Times() {
    std::vector<double> times;
    for (int n = 0; n < 30; ++n) times.push_back(510 + n * 10.0);
    return times;
}

TEST(OfflineFrames, FramesReadBackWhileTheNextAreDrawnOrBuiltOnTheLoaderAreTheFramesDrawnOneByOne) {
    if (!kv::FindRenderBackEnd("gl")->probe()) GTEST_SKIP() << "no OpenGL context can be made here";
    const std::vector<double> times = Times();
    std::vector<std::vector<uint8_t>> direct;
    {
        kv::TOfflineFrames frames(MovingShow(), kv::TFileAccessor::ForLooseFiles("/nonexistent-show-folder/"),
                                  320, 180);
        for (double t : times) {
            frames.Draw(t);
            ASSERT_EQ(frames.Pixels().width, 320);
            direct.push_back(frames.Pixels().data);
        }
    }
    // Each frame differs from the one before: a frame out of order would show.
    for (size_t n = 1; n < direct.size(); ++n) ASSERT_NE(direct[n], direct[n - 1]) << "frame " << n;

    struct Case {
        int depth;
        bool loader;
    } cases[] = {{0, true}, {1, false}, {2, false}, {3, false}, {2, true}};
    for (const Case& c : cases) {
        const int depth = c.depth;
        SCOPED_TRACE(testing::Message() << "queue " << depth << (c.loader ? ", loader" : ""));
        kv::TOfflineFrames frames(MovingShow(), kv::TFileAccessor::ForLooseFiles("/nonexistent-show-folder/"),
                                  320, 180);
        if (c.loader) frames.BuildOnLoader();
        frames.SetReadQueue(depth);
        std::vector<std::vector<uint8_t>> queued;
        kv::TPixelBuffer out;
        for (double t : times) {
            if (depth > 0 && frames.QueuedFrames() == size_t(depth)) {
                ASSERT_TRUE(frames.TakeFrame(out));
                queued.push_back(out.data);
            }
            frames.Draw(t);
            if (depth == 0) queued.push_back(frames.Pixels().data);
        }
        while (frames.TakeFrame(out)) queued.push_back(out.data);
        EXPECT_EQ(frames.QueuedFrames(), 0u);
        ASSERT_EQ(queued.size(), direct.size());
        for (size_t n = 0; n < direct.size(); ++n) ASSERT_TRUE(queued[n] == direct[n]) << "frame " << n;
        EXPECT_EQ(frames.SlidesBuilt(), 2) << "each slide once";
    }
}

TEST(OfflineFrames, AFrameDrawnWithTheQueueFullMovesTheOldestToPixels) {
    if (!kv::FindRenderBackEnd("gl")->probe()) GTEST_SKIP() << "no OpenGL context can be made here";
    const std::vector<double> times = Times();
    std::vector<uint8_t> first;
    {
        kv::TOfflineFrames frames(MovingShow(), kv::TFileAccessor::ForLooseFiles("/nonexistent-show-folder/"),
                                  320, 180);
        frames.Draw(times[0]);
        first = frames.Pixels().data;
    }
    kv::TOfflineFrames frames(MovingShow(), kv::TFileAccessor::ForLooseFiles("/nonexistent-show-folder/"), 320,
                              180);
    frames.SetReadQueue(2);
    frames.Draw(times[0]);
    frames.Draw(times[1]);
    EXPECT_TRUE(frames.Pixels().data.empty()) << "nothing read back yet";
    frames.Draw(times[2]);
    EXPECT_TRUE(frames.Pixels().data == first);
    EXPECT_EQ(frames.QueuedFrames(), 2u);
    // Back to reading each frame at once: what waited is dropped.
    frames.SetReadQueue(0);
    kv::TPixelBuffer out;
    EXPECT_FALSE(frames.TakeFrame(out));
    frames.Draw(times[3]);
    EXPECT_EQ(frames.Pixels().width, 320);
}

}  // namespace
}  // namespace kvtest
