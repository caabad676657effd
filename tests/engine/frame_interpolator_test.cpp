#include "engine/frame_interpolator.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// Feeds n samples 10 ms apart from x, checking each passes through; returns the next x.
double FeedSteady(TFrameInterpolator& f, double x, int n) {
    for (int i = 0; i < n; ++i, x += 10) EXPECT_DOUBLE_EQ(f.Sample(x), x) << i;
    return x;
}

TEST(FrameInterpolator, PassesThroughTheWarmUpAndTheFirstRingThenSmooths) {
    TFrameInterpolator f;
    // 16 warm-up samples and 32 that fill the ring all pass through unchanged.
    double x = FeedSteady(f, 1000, TFrameInterpolator::kWarmUp + TFrameInterpolator::kRing);
    // Steady steps: the prediction is exact, so the output is the input.
    x = FeedSteady(f, x, 5);
    // A late step of 16 ms: the ring's mean becomes (31 * 10 + 16) / 32 = 10.1875 and the
    // output moves a sixth of the way from the prediction to the raw time.
    const double prev = x - 10;
    const double raw = prev + 16;
    const double predicted = prev + 10.1875;
    EXPECT_DOUBLE_EQ(f.Sample(raw), predicted + (raw - predicted) / 6);
}

TEST(FrameInterpolator, BypassPassesThroughAndReleasesOnlyAfterTheNextSample) {
    struct Case {
        const char* name;
        bool bypass_before_warm_up;
    };
    for (Case c : {Case{"bypassed from the start", true}, Case{"bypassed after warm-up", false}}) {
        SCOPED_TRACE(c.name);
        TFrameInterpolator f;
        double x = 0;
        if (c.bypass_before_warm_up) {
            f.SetBypass(true);
            // Bypassed samples do not count down the warm-up.
            x = FeedSteady(f, x, 100);
            EXPECT_TRUE(f.Bypassed());
            f.SetBypass(false);
            x = FeedSteady(f, x, 1);  // the release sample itself passes through
            EXPECT_FALSE(f.Bypassed());
        }
        x = FeedSteady(f, x, TFrameInterpolator::kWarmUp + TFrameInterpolator::kRing);
        // A jump while bypassed (a seek) comes out exactly.
        f.SetBypass(true);
        EXPECT_DOUBLE_EQ(f.Sample(x + 5000), x + 5000);
        EXPECT_DOUBLE_EQ(f.Sample(x + 5007), x + 5007);
        f.SetBypass(false);
        EXPECT_TRUE(f.Bypassed());
        EXPECT_DOUBLE_EQ(f.Sample(x + 5017), x + 5017);
        EXPECT_FALSE(f.Bypassed());
        // Smoothing again: the ring kept its deltas, plus the bypassed ones are not in it;
        // an irregular step is no longer passed through unchanged.
        EXPECT_NE(f.Sample(x + 5040), x + 5040);
    }
}

TEST(FrameInterpolator, BypassOnCancelsAPendingRelease) {
    TFrameInterpolator f;
    f.SetBypass(true);
    f.SetBypass(false);
    f.SetBypass(true);
    FeedSteady(f, 0, 3);
    EXPECT_TRUE(f.Bypassed());
}

}  // namespace
}  // namespace kv
