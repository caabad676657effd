#include "overlay/third_slide.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/null_drawer.h"
#include "model/slide_host.h"

namespace kv {
namespace {

struct NoPictures : TKvlSlideHost {
    TRef<TImage> OpenImage(const std::string&, int) override { return nullptr; }
};

// Lists the items it is asked to draw (without drawing into them).
struct CountingDrawer : TNullDrawer {
    std::vector<TDrawItem*> drawn;
    bool Draw(TDrawItem& item) override {
        drawn.push_back(&item);
        return true;
    }
};

TEST(ThirdSlide, EmptyOverlayDrawsAndHitsNothingAndNeedsNoCallbacks) {
    auto ref = MakeRef<TThirdSlide>(TThirdSlide::TSetup{});
    TThirdSlide& overlay = *ref;
    CountingDrawer drawer;
    overlay.Draw(drawer);
    EXPECT_TRUE(drawer.drawn.empty());
    const TOverlayHit hit = overlay.HitTest(0, 10, 10, 1);
    EXPECT_FALSE(hit.consumed);
    EXPECT_EQ(hit.object, nullptr);
    EXPECT_FALSE(overlay.TakeChanged());
    // Nothing open: closing does nothing and asks for no frame (empty callbacks are fine).
    overlay.CloseTopDialog();
    overlay.ClosePausingDialogs();
    EXPECT_FALSE(overlay.TakeChanged());
    overlay.Callbacks().RunAction({});
    overlay.Callbacks().SetVolume(0.5f);
}

TEST(ThirdSlide, DialogsOpenCloseAndAskTheEngineForFramesOnlyThroughItsCallbacks) {
    int frames = 0;
    TOverlayCallbacks callbacks;
    callbacks.request_frame = [&] { ++frames; };
    auto ref = MakeRef<TThirdSlide>(TThirdSlide::TSetup{}, callbacks);
    TThirdSlide& overlay = *ref;
    NoPictures host;
    auto about = MakeRef<TKvlDialog>(&host, "About", /*pausing=*/true);
    auto help = MakeRef<TKvlDialog>(&host, "Help", /*pausing=*/false);

    overlay.OpenDialog(about);
    overlay.OpenDialog(help);
    EXPECT_EQ(frames, 2);
    EXPECT_TRUE(overlay.HasDialog());
    EXPECT_TRUE(overlay.HasPausingDialog());
    EXPECT_TRUE(overlay.TakeChanged());

    CountingDrawer drawer;
    overlay.Draw(drawer);
    EXPECT_EQ(drawer.drawn, (std::vector<TDrawItem*>{about.get(), help.get()}));  // bottom first

    overlay.ClosePausingDialogs();
    EXPECT_FALSE(overlay.HasPausingDialog());
    EXPECT_TRUE(overlay.HasDialog());
    EXPECT_EQ(frames, 3);
    // A dialog of the same name open already is closed instead.
    overlay.OpenDialog(MakeRef<TKvlDialog>(&host, "Help", false));
    EXPECT_FALSE(overlay.HasDialog());
    EXPECT_EQ(frames, 4);
    EXPECT_TRUE(overlay.TakeChanged());
}

}  // namespace
}  // namespace kv
