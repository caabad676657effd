#include "engine/loop_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kv {
namespace {

TEST(LoopRules, WantRunningOnlyWhenNothingHoldsTheShow) {
    struct Case {
        const char* name;
        TRunInputs in;
        bool music_ready;
        bool wanted;
        bool music_asked;
    };
    TRunInputs go;
    go.slides_ready = go.has_source = true;
    auto with = [&](auto change) {
        TRunInputs in = go;
        change(in);
        return in;
    };
    const Case cases[] = {
        {"all ready", go, true, true, true},
        {"music not ready", go, false, false, true},
        {"paused", with([](TRunInputs& i) { i.paused = true; }), true, false, false},
        {"at a barrier", with([](TRunInputs& i) { i.stopped_at_barrier = true; }), true, false, false},
        {"pausing dialog", with([](TRunInputs& i) { i.pausing_dialog = true; }), true, false, false},
        {"slides not ready", with([](TRunInputs& i) { i.slides_ready = false; }), true, false, false},
        {"no source", with([](TRunInputs& i) { i.has_source = false; }), true, false, true},
        {"inactive window, pausing", with([](TRunInputs& i) {
             i.pause_when_inactive = true;
             i.window_active = false;
         }),
         true, false, true},
        {"inactive window, playing on", with([](TRunInputs& i) { i.window_active = false; }), true, true,
         true},
        {"past the end", with([](TRunInputs& i) { i.ended = true; }), true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool asked = false;
        EXPECT_EQ(WantRunning(c.in,
                              [&] {
                                  asked = true;
                                  return c.music_ready;
                              }),
                  c.wanted);
        EXPECT_EQ(asked, c.music_asked);
    }
}

TEST(LoopRules, CheckEndHoldsAShowThatEndsAtItsDurationAndReportsOnce) {
    bool reported = false;
    TEndCheck e = CheckEnd(false, 4000, 3999, reported);
    EXPECT_FALSE(e.passed);
    EXPECT_EQ(e.current, 3999);
    e = CheckEnd(false, 4000, 4000, reported);  // at the end is not past it
    EXPECT_FALSE(e.passed);
    e = CheckEnd(false, 4000, 4016, reported);
    EXPECT_TRUE(e.passed);
    EXPECT_TRUE(e.report);
    EXPECT_EQ(e.current, 4000);
    e = CheckEnd(false, 4000, 4032, reported);
    EXPECT_TRUE(e.passed);
    EXPECT_FALSE(e.report);  // once per open
    EXPECT_TRUE(reported);
    // A repeating show never ends.
    bool never = false;
    e = CheckEnd(true, 4000, 1e12, never);
    EXPECT_FALSE(e.passed);
    EXPECT_EQ(e.current, 1e12);
    EXPECT_FALSE(never);
}

TEST(LoopRules, PositionReportsEveryTwentyMillisecondsOfShowTime) {
    TPositionReporter r;
    std::vector<int64_t> sent;
    for (double t = 0; t <= 200; t += 4.5)
        if (auto due = r.Due(t)) sent.push_back(*due);
    // Truncated, each more than 20 ms after the one before.
    EXPECT_EQ(sent, (std::vector<int64_t>{0, 22, 45, 67, 90, 112, 135, 157, 180}));
    // Moving back counts as much as moving on; after a reset the next one always goes.
    EXPECT_TRUE(r.Due(100).has_value());
    EXPECT_FALSE(r.Due(110).has_value());
    r.Reset();
    EXPECT_EQ(r.Due(110), 110);
    // Weeks of a repeating show: no wrap at 32 bits.
    EXPECT_EQ(r.Due(40.0 * 24 * 3600 * 1000 + 0.9), int64_t(40) * 24 * 3600 * 1000);
}

TEST(LoopRules, TruncMsSaturatesAndIgnoresNonNumbers) {
    EXPECT_EQ(TruncMs(12.9), 12);
    EXPECT_EQ(TruncMs(-12.9), -12);
    EXPECT_EQ(TruncMs(3.4e38), INT64_MAX);
    EXPECT_EQ(TruncMs(-3.4e38), INT64_MIN);
    EXPECT_EQ(TruncMs(std::numeric_limits<double>::infinity()), INT64_MAX);
    EXPECT_EQ(TruncMs(std::nan("")), 0);
}

TEST(LoopRules, PacingAndLoadModes) {
    struct Case {
        uint64_t pass_ms;
        int sleep_ms;
    };
    for (Case c : {Case{0, 3}, Case{16, 3}, Case{17, 1}, Case{1000, 1}})
        EXPECT_EQ(PassSleepMs(c.pass_ms), c.sleep_ms);
    EXPECT_EQ(LoadModeFor(true), 2);
    EXPECT_EQ(LoadModeFor(false), 0);
}

// Three cached slides: 0..1000, 1000..2000 (200 ms in), 2000..3000 (200 ms in).
const std::vector<TSlideSpan> kThree = {
    {0, 1000, 0, 200, 1200},
    {1000, 2000, 200, 200, 2200},
    {2000, 3000, 200, 0, 3000},
};

TEST(LoopRules, SlidesAreReadyWhenTheCacheIsFullAndCoversTheTime) {
    struct Case {
        size_t count;
        double time;
        bool ready, drawable;
    };
    const Case cases[] = {
        {3, 0, true, true},      {3, 3000, true, true},   {3, 3001, false, false}, {2, 500, false, false},
        {2, 1100, false, true},  {2, 1201, false, false}, {2, 2001, false, false}, {1, 999, false, true},
        {1, 1001, false, false}, {0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " slides at " << c.time);
        std::span<const TSlideSpan> slides(kThree.data(), c.count);
        EXPECT_EQ(AreSlidesReady(false, slides, c.time), c.ready);
        EXPECT_EQ(CanDrawNow(false, slides, c.time), c.drawable);
        // Running, the clock does not wait for the loader.
        EXPECT_TRUE(AreSlidesReady(true, slides, c.time));
        EXPECT_TRUE(CanDrawNow(true, slides, c.time));
    }
    // Two slides: the first's own transition must be done and it must still show, and the
    // second must have started (two are cached while the third is still being built).
    const std::vector<TSlideSpan> late = {kThree[1], kThree[2]};
    EXPECT_TRUE(CanDrawNow(false, late, 2100));
    EXPECT_FALSE(CanDrawNow(false, late, 2201));
    EXPECT_FALSE(CanDrawNow(false, late, 1100));
}

TEST(LoopRules, DrawOnlyWhenAllowedAndForceAfterRefreshOrLoss) {
    struct Case {
        bool have_slides, can_draw;
        uint32_t state;
        TDrawDecision want;
    };
    const Case cases[] = {
        {true, true, kDrawDeviceReady, {true, false, false}},
        {true, true, kDrawDeviceReady | kDrawRedrawNeeded, {true, true, false}},
        {true, true, kDrawDeviceReady | kDrawDeviceWasLost, {true, true, false}},
        {true, false, kDrawRedrawNeeded, {true, true, true}},
        {true, false, kDrawDeviceReady, {false, false, false}},
        {false, true, kDrawRedrawNeeded, {false, false, false}},
    };
    for (const Case& c : cases) {
        TDrawDecision d = DecideDraw(c.have_slides, c.can_draw, c.state);
        EXPECT_EQ(d.draw, c.want.draw);
        EXPECT_EQ(d.forced, c.want.forced);
        EXPECT_EQ(d.clear_only, c.want.clear_only);
    }
}

TEST(LoopRules, TheFrameShowsTheNewestStartedSlideAndItsPredecessorDuringTheTransition) {
    struct Case {
        double time;
        bool filters[3];
        bool any;
        size_t first, last;
    };
    const Case cases[] = {
        {-1, {true, true, true}, false, 0, 0},   {500, {true, true, true}, true, 0, 0},
        {1100, {true, true, true}, true, 0, 1},   // transition into slide 1
        {1100, {true, false, true}, true, 1, 1},  // a cut: no transition
        {1200, {true, true, true}, true, 0, 1},   // last moment slide 0 shows
        {1201, {true, true, true}, true, 1, 1},  {2100, {true, true, true}, true, 1, 2},
        // At a boundary (where a show stands at a barrier) the slide that ends is drawn,
        // with a cut as with a transition; the first slide needs no predecessor.
        {1000, {true, true, true}, true, 0, 0},  {1000, {true, false, true}, true, 0, 0},
        {2000, {true, true, true}, true, 1, 1},  {0, {true, true, true}, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        TFrameSlides f = ChooseFrameSlides(kThree, c.filters, c.time);
        EXPECT_EQ(f.any, c.any);
        if (!f.any) continue;
        EXPECT_EQ(f.first, c.first);
        EXPECT_EQ(f.last, c.last);
    }
}

}  // namespace
}  // namespace kv
