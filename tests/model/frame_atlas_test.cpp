#include "model/frame_atlas.h"

#include <gtest/gtest.h>

#include <limits>

namespace kv {
namespace {

// The frame by walking the intervals one by one, as a reference for the cycle arithmetic.
int64_t StepFrame(int64_t n, int32_t repeats, const std::vector<double>& iv, double t) {
    auto interval = [&](int64_t i) { return iv.empty() ? 100.0 : iv[size_t(std::min<int64_t>(i, int64_t(iv.size()) - 1))]; };
    int64_t i = 0, p = 1;
    double b = interval(0);
    while (b < t) {
        if (i == n - 1) {
            if (repeats > 0 && p >= repeats) return i;
            i = 0;
            ++p;
        } else {
            ++i;
        }
        b += interval(i);
    }
    return i;
}

TEST(FrameAtlas, MatchesStepping) {
    const struct {
        int cols, rows, count, repeats;
        const char* intervals;
        std::vector<double> iv;
    } cases[] = {
        {4, 2, 8, 0, "", {}},
        {4, 2, 6, 0, "50,150", {50, 150}},
        {3, 3, 9, 2, "10,20,30", {10, 20, 30}},
        {2, 2, 20, 1, "40", {40}},  // count larger than the grid: the grid wins
        {5, 1, 5, 3, "100,100,100,100,100,100,100", {100, 100, 100, 100, 100}},
    };
    for (const auto& c : cases) {
        TFrameAtlas atlas(c.cols, c.rows, c.count, c.repeats, 0, c.intervals);
        ASSERT_TRUE(atlas.IsAnimated());
        const int64_t n = std::min(c.count, c.cols * c.rows);
        for (double t = -5; t < 5000; t += 7.5) {
            SCOPED_TRACE(testing::Message() << c.intervals << " at " << t);
            ASSERT_EQ(atlas.FrameAt(t), StepFrame(n, c.repeats, c.iv, t));
        }
        // Exactly on frame boundaries too.
        double b = 0;
        for (int k = 0; k < 3 * n; ++k) {
            b += c.iv.empty() ? 100 : c.iv[size_t(std::min<int64_t>(k % n, int64_t(c.iv.size()) - 1))];
            ASSERT_EQ(atlas.FrameAt(b), StepFrame(n, c.repeats, c.iv, b)) << b;
        }
    }
}

TEST(FrameAtlas, OffsetAndCells) {
    TFrameAtlas atlas(3, 2, 6, 0, 1000, "100");
    EXPECT_EQ(atlas.FrameAt(500), 0);
    EXPECT_EQ(atlas.FrameAt(1100), 0);
    EXPECT_EQ(atlas.FrameAt(1150), 1);
    EXPECT_EQ(atlas.FrameAt(1450), 4);
    EXPECT_EQ(atlas.CellColumn(4), 1);
    EXPECT_EQ(atlas.CellRow(4), 1);
}

// Broken grids and intervals neither hang nor run past the grid.
TEST(FrameAtlas, HostileValues) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Intervals of 0 or less last 1 ms each.
    TFrameAtlas zero(4, 1, 4, 0, 0, "0,-5,0,0");
    EXPECT_EQ(zero.CycleLength(), 4);
    EXPECT_EQ(zero.FrameAt(1e12), 3);
    EXPECT_EQ(zero.FrameAt(1e12 + 1), 0);
    EXPECT_EQ(zero.FrameAt(2.5), 2);
    for (double t : {0.0, 1e15, kInf, -kInf, std::numeric_limits<double>::quiet_NaN()}) {
        int64_t f = zero.FrameAt(t);
        EXPECT_GE(f, 0);
        EXPECT_LT(f, 4);
    }
    // A count of 0 is not animated; nor is a grid without columns or rows.
    EXPECT_FALSE(TFrameAtlas(4, 4, 0, 0, 0, "").IsAnimated());
    EXPECT_EQ(TFrameAtlas(4, 4, 0, 0, 0, "").FrameAt(12345), 0);
    EXPECT_FALSE(TFrameAtlas(0, 4, 8, 0, 0, "").IsAnimated());
    EXPECT_FALSE(TFrameAtlas(4, -1, 8, 0, 0, "").IsAnimated());
    EXPECT_FALSE(TFrameAtlas(1, 1, 8, 0, 0, "").IsAnimated());
    // Huge grids and counts cost nothing per frame.
    TFrameAtlas huge(1 << 30, 1 << 30, 2147483647, 0, 0, "10");
    EXPECT_EQ(huge.FrameAt(1e9), 99999999);
    TFrameAtlas bad(2, 2, 4, 0, kInf, "nan,inf,1e400");
    EXPECT_GE(bad.FrameAt(50), 0);
}

}  // namespace
}  // namespace kv
