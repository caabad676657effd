// The bands around the slide area cover whatever a slide draws past it: the root item draws
// them after the slides and their post pass, through the overlay when there is one (after
// its dialogs), and with the area and colour of the frame.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/root_item.h"
#include "model/null_drawer.h"
#include "model/slide_host.h"

namespace kv {
namespace {

// A host whose OpenImage returns null for every path, so the slide is built and drawn without
// picture data.
struct NoPictures : TKvlSlideHost {
    TRef<TImage> OpenImage(const std::string&, int) override { return nullptr; }
};

struct BarsDrawer : TNullDrawer {
    std::vector<std::string> calls;
    TRect bars_rect;
    uint32_t bars_colour = 0;
    // Dialogs are checked before the overlay, and anything else counts as a slide. A dialog's
    // entry carries its name, so the opened dialog "D" is recorded as "dialog D".
    bool Draw(TDrawItem& item) override {
        if (auto* d = dynamic_cast<TKvlDialog*>(&item))
            calls.push_back("dialog " + d->Name());
        else if (dynamic_cast<TThirdSlide*>(&item))
            calls.push_back("overlay");
        else
            calls.push_back("slide");
        return TNullDrawer::Draw(item);
    }
    void BeginPostPass() override { calls.push_back("post-begin"); }
    void EndPostPass(double) override { calls.push_back("post-end"); }
    // Keeps the rectangle and colour of the last bars call, so the test can compare them with what
    // SetFrameArea was given.
    void DrawBackgroundBars(const TRect& rect, uint32_t rgb) override {
        calls.push_back("bars");
        bars_rect = rect;
        bars_colour = rgb;
    }
};

TEST(RootItemBars, DrawnLastWithTheFramesAreaThroughTheOverlayWhenThereIsOne) {
    auto host = std::make_shared<NoPictures>();
    std::vector<TRef<TDrawContainer>> slides = {MakeRef<TDrawContainer>(
        0, TSlideSpan{0, 1000, 0, 0, 1000}, 0, MakeRef<TKvlSlide>(host.get()), TTransitionChoice{}, host)};
    const TRect area{80, 0, 560, 360};

    auto root = MakeRef<TRootItem>();
    TOverlayCallbacks callbacks;
    // With an overlay the bars are reached only through this callback, which is why in the overlay
    // case they follow its dialogs rather than the post pass.
    callbacks.draw_background_bars = [&root](TDeviceDrawer& d) { root->DrawBackgroundBars(d); };
    auto overlay = MakeRef<TThirdSlide>(TThirdSlide::TSetup{}, callbacks);
    overlay->OpenDialog(MakeRef<TKvlDialog>(host.get(), "D", false));

    struct Case {
        const char* name;
        TThirdSlide* overlay;
        double unsharp;
        TRect area;
        std::vector<std::string> calls;
    } cases[] = {
        {"no overlay", nullptr, 0, area, {"slide", "bars"}},
        {"no overlay, sharpened", nullptr, 30, area, {"post-begin", "slide", "post-end", "bars"}},
        {"overlay",
         overlay.get(),
         30,
         area,
         {"post-begin", "slide", "post-end", "overlay", "dialog D", "bars"}},
        {"no area yet", nullptr, 0, {}, {"slide"}},
    };
    // One root serves every case: each one composes again at 500 ms, inside the single slide's
    // 0..1000 span, and sets unsharp amount and area afresh.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(root->Compose(slides, 500, c.overlay));
        // An amount of 30 puts the slide between post-begin and post-end, while 0 draws with no
        // post pass at all.
        root->SetUnsharpAmount(c.unsharp);
        root->SetFrameArea(c.area, 0x123456);
        BarsDrawer drawer;
        root->Draw(drawer);
        EXPECT_EQ(drawer.calls, c.calls);
        // With an empty area no bars are drawn, so the recorded rectangle and colour stay at their
        // defaults and are not checked.
        if (!c.area.IsEmpty()) {
            EXPECT_EQ(drawer.bars_rect, c.area);
            EXPECT_EQ(drawer.bars_colour, 0x123456u);
        }
    }
}

}  // namespace
}  // namespace kv
