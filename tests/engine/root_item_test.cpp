// The root item draws a frame only through the drawer it is handed: a recording drawer sees
// the slides, every transition with its filter and progress, and the unsharp pass.

#include "engine/root_item.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/null_drawer.h"
#include "model/slide_host.h"
#include "model/transition_filter.h"

namespace kv {
namespace {

struct NoPictures : TKvlSlideHost {
    TRef<TImage> OpenImage(const std::string&, int) override { return nullptr; }
};

// Draws as a named kind would: both slides, old first.
struct NamedFilter : TTransitionFilter {
    // Progress of each frame this filter drew, in call order. Case checks read the last one.
    std::vector<double> progress;
    void Draw(TDeviceDrawer& drawer, TDrawItem& old_item, TDrawItem& new_item,
              const TTransitionFrame& frame) override {
        // The old and new slides go back through the drawer, so a recording drawer logs "old" and
        // "new" right after its "transition:named" entry.
        progress.push_back(frame.Progress());
        drawer.Draw(old_item);
        drawer.Draw(new_item);
    }
    std::string KindName() const override { return "named"; }
};

// Holds one filter and hands that same object out from every MakeFilter call, so the test can read
// the progress it recorded after the root has drawn.
struct FakeTransition : TKvlTransition {
    TRef<NamedFilter> filter = MakeRef<NamedFilter>();
    int32_t VariantCount() const override { return 1; }
    TRef<TKvlTransition> WithVariant(int32_t) const override { return nullptr; }
    bool NeedsSeed() const override { return false; }
    TRef<TKvlTransition> WithSeed(int32_t) const override { return nullptr; }
    double Smoothing() const override { return 0; }
    std::string KindName() const override { return "named"; }
    TRef<TTransitionFilter> MakeFilter() const override { return filter; }
};

// Records what the frame asks for, in order; slides are not descended into.
struct RecordingDrawer : TNullDrawer {
    std::vector<std::string> calls;
    std::vector<TTransitionFrame> frames;
    TDrawItem* old_slide = nullptr;
    TDrawItem* new_slide = nullptr;
    bool Draw(TDrawItem& item) override {
        // Items are matched by address against the two slides the test assigns. Returning true
        // without descending keeps a slide to a single entry.
        calls.push_back(&item == old_slide ? "old" : &item == new_slide ? "new" : "other");
        return true;
    }
    void DrawTransition(TDrawItem& o, TDrawItem& n, TTransitionFilter* filter,
                        const TTransitionFrame& frame) override {
        calls.push_back("transition:" + (filter ? filter->KindName() : std::string("none")));
        frames.push_back(frame);
        // The base class passes the two slides to the filter, which draws them back through this
        // drawer and so adds "old" and "new" to the calls.
        TNullDrawer::DrawTransition(o, n, filter, frame);
    }
    void BeginPostPass() override { calls.push_back("post-begin"); }
    // The amount is truncated to an int for the record, so 30 appears as "post-end:30".
    void EndPostPass(double amount) override { calls.push_back("post-end:" + std::to_string(int(amount))); }
};

struct TwoSlides {
    std::shared_ptr<NoPictures> host = std::make_shared<NoPictures>();
    TRef<FakeTransition> effect = MakeRef<FakeTransition>();
    std::vector<TRef<TDrawContainer>> slides;
    TwoSlides(double duration) {
        // Slide 1 from 0 to 1000, slide 2 from 1000 with a transition of `duration` ms.
        TTransitionChoice none;
        // The change into slide 2 starts at 1000 and lasts duration ms. Slide 1's span is
        // stretched to 1000 + duration so it is still drawn under the change.
        TTransitionChoice into2{effect, duration, 0};
        slides.push_back(MakeRef<TDrawContainer>(0, TSlideSpan{0, 1000, 0, duration, 1000 + duration}, 0,
                                                 MakeRef<TKvlSlide>(host.get()), none, host));
        slides.push_back(MakeRef<TDrawContainer>(1, TSlideSpan{1000, 3000, duration, 0, 3000}, 0,
                                                 MakeRef<TKvlSlide>(host.get()), into2, host));
    }
};

TEST(RootItem, EveryTransitionAndPostPassGoesThroughTheDrawerItWasHanded) {
    TwoSlides show(500);
    struct Case {
        double time;
        double unsharp;
        std::vector<std::string> calls;
        // With a 500 ms change starting at 1000: 1200 gives (1200 − 1000) / 500 = 0.4 and 1400
        // gives 0.8. At 1600 the change ended at 1500, so only the new slide is drawn. At 500 only
        // the old one is.
        double progress;  // of the transition drawn; -1 none
    } cases[] = {
        {500, 0, {"old"}, -1},
        {1200, 0, {"transition:named", "old", "new"}, 0.4},
        {1400, 30, {"post-begin", "transition:named", "old", "new", "post-end:30"}, 0.8},
        {1600, 0, {"new"}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        // Each case gets a fresh root so nothing composed for an earlier time carries over.
        auto root = MakeRef<TRootItem>();
        ASSERT_TRUE(root->Compose(show.slides, c.time, nullptr));
        root->SetUnsharpAmount(c.unsharp);
        RecordingDrawer drawer;
        drawer.old_slide = show.slides[0]->Slide();
        drawer.new_slide = show.slides[1]->Slide();
        root->Draw(drawer);
        EXPECT_EQ(drawer.calls, c.calls);
        // The root reports a transition exactly in the cases where one was drawn.
        EXPECT_EQ(root->InTransition(), c.progress >= 0);
        if (c.progress >= 0) {
            ASSERT_EQ(drawer.frames.size(), 1u);
            EXPECT_DOUBLE_EQ(drawer.frames[0].Progress(), c.progress);
            EXPECT_DOUBLE_EQ(drawer.frames[0].duration, 500);
            EXPECT_DOUBLE_EQ(show.effect->filter->progress.back(), c.progress);
        }
    }
}

TEST(TransitionFrame, ProgressIsClampedAndAChangeWithoutDurationIsOver) {
    // Progress is the first value over the second, clamped to 0..1: −5/100 gives 0, 50/100 gives
    // 0.5 and 500/100 gives 1. A zero duration counts as finished.
    EXPECT_EQ((TTransitionFrame{-5, 100}).Progress(), 0);
    EXPECT_EQ((TTransitionFrame{50, 100}).Progress(), 0.5);
    EXPECT_EQ((TTransitionFrame{500, 100}).Progress(), 1);
    EXPECT_EQ((TTransitionFrame{0, 0}).Progress(), 1);
    // Without a filter the drawer cuts to the new slide.
    RecordingDrawer drawer;
    TwoSlides show(500);
    drawer.old_slide = show.slides[0]->Slide();
    drawer.new_slide = show.slides[1]->Slide();
    // Calls the base class directly, skipping the recording override, so the only entry logged is
    // the cut's single Draw of the new slide.
    drawer.TNullDrawer::DrawTransition(*drawer.old_slide, *drawer.new_slide, nullptr, {10, 500});
    EXPECT_EQ(drawer.calls, (std::vector<std::string>{"new"}));
}

}  // namespace
}  // namespace kv
