/*
 * Tests the third-slide overlay: a stack of dialogs that fade by the clock given in TSetup, a logo
 * sprite, navigation-bar sprites in window pixels, and pointer hit testing. Tests move a fake
 * clock and call SetTime so the overlay looks at it again. Drawing goes through recording drawers
 * whose calls show order and placement. Frames are asked for only through the request_frame
 * callback, and TakeChanged reports whether anything needs drawing again. Fixtures keep pictures
 * in memory, so logo and bar loading can be checked without files.
 */
#include "overlay/third_slide.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/memory_stream.h"
#include "image/image_cache.h"
#include "model/logo_placement.h"
#include "model/null_drawer.h"
#include "model/slide_host.h"
#include "navbar/nav_panel.h"
#include "navbar/video_bar.h"
#include "support/cell_picture.h"

namespace kv {
namespace {

// A host with no pictures at all, so dialogs are built with nothing to show.
struct NoPictures : TKvlSlideHost {
    TRef<TImage> OpenImage(const std::string&, int) override { return nullptr; }
};

// Lists the items it is asked to draw (without drawing into them).
struct CountingDrawer : TNullDrawer {
    // Pointers in call order, so tests can check which dialogs were drawn and bottom-first order.
    std::vector<TDrawItem*> drawn;
    bool Draw(TDrawItem& item) override {
        drawn.push_back(&item);
        return true;
    }
};

// With a default setup and no callbacks, drawing, hit tests, closing and running callbacks must
// all do nothing harmful.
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
    // Both run on a TOverlayCallbacks whose functions were never set.
    overlay.Callbacks().RunAction({});
    overlay.Callbacks().SetVolume(0.5f);
}

// Each open, close or navigation that changes the stack calls request_frame once: two opens give
// 2, one navigation gives 3 and one close gives 4.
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

// The stack on a clock the test moves. Each case is a script of steps; after each "=" step
// the stack, bottom first, must read as given: name:fade for each dialog.
//   open NAME / open NAME p   a dialog (p: pausing) asks to open
//   close / navigate          closes the top dialog / closes the pausing dialogs
//   draw                      a frame is drawn
//   +MS                       the clock moves on by MS and the overlay gets its time update
//   =STACK                    what the stack must be
TEST(ThirdSlide, DialogStackFadesByTheClock) {
    // Fades run 0 to 100 over 200 ms, 0.5 per ms, both in and out. For example, a close at full
    // 100 reads 50 after 100 ms and 1 after 198 ms, and is gone at 200 ms.
    struct Case {
        const char* name;
        std::vector<std::string> steps;
    } cases[] = {
        {"fade values at 0, 100 and 200 ms, then a second open of the same name closes it",
         {"open A", "draw", "+0", "=A:0", "+100", "=A:50", "+100", "=A:100", "+50", "=A:100", "open A", "draw",
          "+0", "=A:100", "+100", "=A:50", "+98", "=A:1", "+2", "="}},
        {"a fade starts once the dialog was drawn",
         {"open A", "+500", "=A:0", "draw", "+0", "=A:0", "+200", "=A:100"}},
        {"requests while one closes are dropped; repeated after the fade they work",
         {"open A", "draw", "+0", "+200", "close", "open B", "close", "+0", "=A:100", "+100", "=A:50", "+100",
          "=", "open B", "=B:0"}},
        {"closing an empty stack does nothing",
         {"close", "navigate", "="}},
        {"a navigation removes the lower pausing dialog at once and fades out the upper one",
         {"open P1 p", "open N", "open P2 p", "draw", "+0", "+200", "=P1:100 N:100 P2:100", "navigate",
          "=N:100 P2:100", "+0", "+100", "=N:100 P2:50", "+100", "=N:100"}},
        {"a navigation closes the pausing dialog also while another one closes",
         {"open P p", "open N", "draw", "+0", "+200", "close", "navigate", "+0", "+100", "=P:50 N:50", "+100",
          "="}},
        {"a fade cut short by another dialog still finishes",
         {"open A", "draw", "+0", "+100", "=A:50", "open B", "draw", "+0", "=A:50 B:0", "+100", "=A:100 B:50",
          "+100", "=A:100 B:100"}},
        {"a dialog closed while it opens fades out from where it stands",
         {"open A", "draw", "+0", "+100", "close", "+0", "=A:50", "+100", "=A:25", "+100", "="}},
        {"a closing dialog never drawn goes at once and blocks nothing",
         {"open A", "close", "=", "open B", "open C", "close", "=B:0", "open C", "=B:0 C:0"}},
        {"close picks the top dialog for an index out of range",
         {"open A", "open B", "draw", "+0", "+200", "close", "+0", "+100", "=A:100 B:50"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock starts at 1000, not 0, so the fades depend on times relative to when they
        // start.
        double now = 1000;
        TThirdSlide::TSetup setup;
        setup.clock = [&now] { return now; };
        auto overlay = MakeRef<TThirdSlide>(setup);
        NoPictures host;
        TNullDrawer drawer;
        for (const std::string& step : c.steps) {
            SCOPED_TRACE(step);
            if (step.rfind("open ", 0) == 0) {
                std::istringstream words(step.substr(5));
                std::string name, flag;
                words >> name >> flag;
                overlay->OpenDialog(MakeRef<TKvlDialog>(&host, name, flag == "p"));
            } else if (step == "close") {
                // Index 7 is out of range for every script, so each close acts on the top dialog,
                // as one case checks.
                overlay->CloseDialog(7);
            } else if (step == "navigate") {
                overlay->ClosePausingDialogs();
            } else if (step == "draw") {
                // Drawing marks a dialog as drawn; its fade starts only at the next time update
                // after that.
                drawer.Draw(*overlay);
            } else if (step[0] == '+') {
                now += std::stod(step.substr(1));
                // The argument is 0 throughout; the overlay reads the time from setup.clock.
                overlay->SetTime(0);
            } else {
                ASSERT_EQ(step[0], '=');
                std::string stack;
                for (TKvlDialog* d : overlay->Dialogs())
                    stack += (stack.empty() ? "" : " ") + d->Name() + ":" + std::to_string(int(std::lround(d->Fade())));
                EXPECT_EQ(stack, step.substr(1));
            }
        }
    }
}

// A frame is drawn only when something changed: a fade step, a dialog coming or going.
TEST(ThirdSlide, ChangeMarksFollowFadesAndFramesStopOnceTheyEnd) {
    // The clock starts at 0. Changes come from the fade stepping or the stack changing; a fade
    // that starts on this very update, or a dialog at rest, marks nothing.
    double now = 0;
    TThirdSlide::TSetup setup;
    setup.clock = [&now] { return now; };
    auto overlay = MakeRef<TThirdSlide>(setup);
    NoPictures host;
    TNullDrawer drawer;
    overlay->OpenDialog(MakeRef<TKvlDialog>(&host, "A", true));
    EXPECT_TRUE(overlay->TakeChanged());
    EXPECT_TRUE(overlay->IsFading());
    drawer.Draw(*overlay);
    overlay->SetTime(0);
    EXPECT_FALSE(overlay->TakeChanged()) << "the fade starts at 0: nothing to draw again";
    now = 50;
    overlay->SetTime(0);
    EXPECT_TRUE(overlay->TakeChanged());
    // 250 is past the 200 ms fade, so this update takes the dialog to 100 and ends the fade.
    now = 250;
    overlay->SetTime(0);
    EXPECT_TRUE(overlay->TakeChanged());
    EXPECT_FALSE(overlay->IsFading());
    now = 300;
    overlay->SetTime(0);
    EXPECT_FALSE(overlay->TakeChanged()) << "a still dialog asks for no frames";
    // Without an index the top dialog is closed. The pausing dialog stays on the stack while it
    // fades out.
    overlay->CloseDialog();
    EXPECT_TRUE(overlay->TakeChanged());
    EXPECT_TRUE(overlay->IsFading());
    EXPECT_TRUE(overlay->HasPausingDialog()) << "the show stands until the fade is over";
}

// Pictures from memory, by name.
class Files : public TImageSource {
public:
    // Fixed key for this source; the value is only compared, not read.
    int32_t ImageSourceKey() const override { return 0x0e71; }
    // Copies the stored bytes into a new memory stream and rewinds it, so a reader starts at byte
    // 0; an unknown name gives null.
    TRef<TStream> OpenImageStream(const std::string& name) override {
        auto it = files.find(name);
        if (it == files.end()) return nullptr;
        auto s = MakeRef<TMemoryStream>();
        s->WriteExact(it->second.data(), int64_t(it->second.size()));
        s->SetPosition(0);
        return s;
    }
    std::map<std::string, std::vector<uint8_t>> files;
};

// Writes down what the overlay draws, in order.
struct OrderDrawer : TNullDrawer {
    std::vector<std::string> calls;
    std::vector<TRect> viewports;
    TImageDrawParams last_params;
    // Records dialog names, then lets the base drawer handle the item so drawing carries on as
    // usual.
    bool Draw(TDrawItem& item) override {
        if (auto* d = dynamic_cast<TKvlDialog*>(&item)) calls.push_back("dialog " + d->Name());
        return TNullDrawer::Draw(item);
    }
    void SetViewport(const TRect& rect) override { viewports.push_back(rect); }
    // The record gives the image size, its position and the x extent of ax and y extent of ay,
    // which are the drawn width and height in window pixels.
    void DrawImage(TImage& image, const TVec3& p, const TImageDrawParams& params, const TVec3& ax,
                   const TVec3& ay) override {
        calls.push_back("image " + std::to_string(image.Width()) + "x" + std::to_string(image.Height()) + " at " +
                        std::to_string(int(p.x)) + "," + std::to_string(int(p.y)) + " " + std::to_string(int(ax.x)) +
                        "x" + std::to_string(int(ay.y)));
        last_params = params;
    }
    void DrawBackgroundBars(const TRect&, uint32_t) override { calls.push_back("bars"); }
};

class ThirdSlideLogo : public ::testing::Test {
protected:
    ThirdSlideLogo() {
        // Static, so the 4000 x 2000 picture is encoded once for every test of this fixture.
        static const std::vector<uint8_t> big = kvtest::CellPng(4000, 2000);  // made once
        files.files["logo.png"] = big;
        files.files["small.png"] = kvtest::CellPng(64, 32);
        files.files["broken.png"] = {1, 2, 3};
        // A 16:9 show of 1600 x 900 in a 4:3 window of 800 x 600: an area of 800 x 450.
        setup.slide_rect = {0, 75, 800, 525};
        setup.window_width = 800, setup.window_height = 600;
        setup.slide_width = 1600, setup.slide_height = 900;
        setup.pictures = &files;
        setup.options.logo = true;
        setup.options.logo_file = "logo.png";
        setup.options.logo_position = 7;  // bottom right
        // A percentage of the slide area's 450-pixel height: 450 x 100 / 4.5 / 100 = 100 pixels.
        setup.options.logo_size = 100.0 / 4.5;  // 100 pixels of 450
        setup.options.logo_opacity = 60;
        // Draws the bands over the slide area's rectangle so the drawer can record them.
        callbacks.draw_background_bars = [](TDeviceDrawer& d) { d.DrawBackgroundBars({0, 75, 800, 525}, 0); };
    }
    Files files;
    TThirdSlide::TSetup setup;
    TOverlayCallbacks callbacks;
};

// Target 100 high, so 200 wide. Halving goes 2000 x 1000, 1000 x 500, 500 x 250, then 250 x 125,
// which is under twice the target. It is drawn at 200 x 100 in the slide area's bottom-right
// corner, ending at 800, 525.
TEST_F(ThirdSlideLogo, HalvedOnceResampledPlacedAndDrawnUnderTheBars) {
    auto overlay = MakeRef<TThirdSlide>(setup, callbacks);
    ASSERT_EQ(overlay->LogoIndex(), 0);
    const TOverlaySprite& logo = overlay->Sprites()[0];
    // 4000 x 2000 to a 100-pixel target: halved to 250 x 125, the last size at least twice it.
    EXPECT_EQ(logo.image->Width(), 250);
    EXPECT_EQ(logo.image->Height(), 125);
    EXPECT_EQ(logo.rect, (TRect{600, 425, 800, 525}));
    EXPECT_DOUBLE_EQ(logo.params.opacity, 60);
    EXPECT_TRUE(overlay->TakeChanged());

    NoPictures host;
    overlay->OpenDialog(MakeRef<TKvlDialog>(&host, "D", false));
    OrderDrawer drawer;
    drawer.Draw(*overlay);
    // Dialogs, then the logo in window pixels over the whole window, then the bars (no
    // navigation bar); the slide area is the view again afterwards.
    EXPECT_EQ(drawer.calls, (std::vector<std::string>{"dialog D", "image 250x125 at 600,425 200x100", "bars"}));
    ASSERT_FALSE(drawer.viewports.empty());
    // An empty viewport stands for the whole window, in which the logo and bars are drawn.
    EXPECT_TRUE(drawer.viewports.front().IsEmpty());
    EXPECT_EQ(drawer.viewports.back(), setup.slide_rect);
    overlay->ReleaseDeviceObjects(drawer);
}

// Each case must leave no sprite and draw only the bars.
TEST_F(ThirdSlideLogo, NoLogoWhenItCannotBeShown) {
    struct Case {
        const char* why;
        bool logo;
        const char* file;
        double size;
    } cases[] = {
        {"switched off", false, "logo.png", 20},
        {"missing picture", true, "none.png", 20},
        {"broken picture", true, "broken.png", 20},
        {"target of 0", true, "logo.png", 0},
        {"target under a pixel", true, "logo.png", 0.2},
        {"negative size", true, "logo.png", -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TThirdSlide::TSetup s = setup;
        s.options.logo = c.logo;
        s.options.logo_file = c.file;
        s.options.logo_size = c.size;
        auto overlay = MakeRef<TThirdSlide>(s, callbacks);
        EXPECT_EQ(overlay->LogoIndex(), -1);
        EXPECT_TRUE(overlay->Sprites().empty());
        OrderDrawer drawer;
        drawer.Draw(*overlay);
        EXPECT_EQ(drawer.calls, (std::vector<std::string>{"bars"}));
    }
}

// The navigation bar's pictures: the bars go just before them; while a frame is grabbed
// they stay out of it and the bars come last; the logo stays.
TEST_F(ThirdSlideLogo, NavigationSpritesAfterTheBarsAndHiddenWhileGrabbed) {
    setup.options.logo_file = "small.png";
    // 10 % of 450 is 45 pixels high. The 64 x 32 picture becomes 90 x 45 and sits at 800 - 90, 525
    // - 45, that is, 710, 480.
    setup.options.logo_size = 10;  // 45 pixels: the 64 x 32 picture is not halved
    auto overlay = MakeRef<TThirdSlide>(setup, callbacks);
    auto picture = [&](const char* name) {
        return TImageCache::Global().OpenImage(files, name);
    };
    // Indices follow the logo at 0: the bar takes 1, the exit picture 2.
    EXPECT_EQ(overlay->PlaceBarPicture(picture("small.png"), {0, 550, 400, 600}), 1);
    EXPECT_EQ(overlay->PlaceExitPicture(picture("small.png"), {770, 0, 800, 30}), 2);
    // A later call replaces picture and place, keeping the index.
    EXPECT_EQ(overlay->PlaceBarPicture(picture("small.png"), {0, 560, 400, 600}), 1);
    EXPECT_EQ(overlay->Sprites().size(), 3u);
    EXPECT_EQ(overlay->Sprites()[1].rect, (TRect{0, 560, 400, 600}));
    {
        OrderDrawer drawer;
        drawer.Draw(*overlay);
        EXPECT_EQ(drawer.calls, (std::vector<std::string>{"image 64x32 at 710,480 90x45", "bars",
                                                          "image 64x32 at 0,560 400x40",
                                                          "image 64x32 at 770,0 30x30"}));
    }
    // While hiding its own images, only the logo and bars are drawn, the bars now last.
    overlay->SetHideOwnImages(true);
    {
        OrderDrawer drawer;
        drawer.Draw(*overlay);
        EXPECT_EQ(drawer.calls, (std::vector<std::string>{"image 64x32 at 710,480 90x45", "bars"}));
    }
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// The navigation bar over the slides: built from the project's options, placed as a
// sprite, taking the pointer before the dialogs, fading out at rest and in on a move.
class ThirdSlideNavigation : public ::testing::Test {
protected:
    // The grid description places two 32 x 16 buttons, forward and pause, so the bar picture is 64
    // x 16. It is anchored at the bottom of an 800 x 600 window that is also the slide area. Time
    // comes from the now field.
    ThirdSlideNavigation() {
        files.files["nav/bar.ini"] = Bytes(
            "[Common]\nColsCount=1\nRowsCount=1\n[CellWithObjects]\nCell=1,1\n[Cell(1:1)]\nBounds=0,0,4,4\n"
            "[Objects]\nCount=2\n[Action-forward]\nBtnTextureNormalBounds=0,0,32,16\nflnm_BtnTextureNormal=b."
            "png\n"
            "BgTextureNormalBounds=0,0,32,16\n[Action-pause]\nBtnTextureNormalBounds=0,0,32,16\n"
            "flnm_BtnTextureNormal=b.png\nBgTextureNormalBounds=0,0,32,16\n");
        files.files["nav/b.png"] = kvtest::CellPng(32, 16);
        setup.slide_rect = {0, 0, 800, 600};
        setup.window_width = 800, setup.window_height = 600;
        setup.slide_width = 800, setup.slide_height = 600;
        setup.pictures = &files;
        setup.navigation.enabled = true;
        setup.navigation.description = "nav/bar.ini";
        setup.navigation.buttons = {"forward", "pause"};
        setup.navigation.anchor = TNavAnchor::kBottom;
        // Tests set now directly; the captured this must outlive the overlay.
        setup.clock = [this] { return now; };
        callbacks.request_frame = [this] { ++frames; };
    }
    static std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
    Files files;
    TThirdSlide::TSetup setup;
    TOverlayCallbacks callbacks;
    double now = 0;
    int frames = 0;
};

// Scaled to 60 high, 64 x 16 becomes 240 x 60. Centred, it spans 280..520 on x and 540..600 on y,
// with the pause button at 400..520.
TEST_F(ThirdSlideNavigation, BarIsASpriteThatTakesThePointerAndActs) {
    auto overlay = MakeRef<TThirdSlide>(setup, callbacks);
    ASSERT_NE(overlay->Navigation(), nullptr);
    ASSERT_EQ(overlay->Sprites().size(), 1u);
    // 64 x 16 drawn 60 high (10 % of 600): 240 x 60 at the bottom, centred.
    EXPECT_EQ(overlay->Sprites()[0].rect, (TRect{280, 540, 520, 600}));
    EXPECT_EQ(overlay->NavigationState(), 0);
    // Over the second button (pause): taken, and acts on release.
    TOverlayHit hit = overlay->HitTest(kMouseDown, 450, 570, 16);
    EXPECT_TRUE(hit.consumed);
    EXPECT_TRUE(hit.over_navigation_bar);
    EXPECT_EQ(hit.action.Kind, kActionConsumed);
    EXPECT_EQ(overlay->NavigationState(), 2);
    hit = overlay->HitTest(kMouseUp, 450, 570, 0);
    EXPECT_EQ(hit.action.Kind, kActionPause);
    // Repeats after a frame change nothing; elsewhere the slides get the events.
    TOverlayPointer repeat;
    repeat.repeat = true;
    // A press marked as repeat on the same spot yields no action.
    hit = overlay->HitTest(kMouseDown, 450, 570, 16, repeat);
    EXPECT_TRUE(hit.action.IsNone());
    hit = overlay->HitTest(kMouseDown, 100, 100, 16);
    EXPECT_FALSE(hit.consumed);
    EXPECT_FALSE(hit.over_navigation_bar);
    // Drawn with the other sprites, then the bars under it.
    OrderDrawer drawer;
    drawer.Draw(*overlay);
    ASSERT_FALSE(drawer.calls.empty());
    EXPECT_EQ(drawer.calls.back(), "image 64x16 at 280,540 240x60");
}

// With hiding on, the bar starts at opacity 0 and is not drawn. A move starts a 100 ms fade-in,
// giving 50 at 50 ms and 100 at 100 ms. After 1 s of rest, the 1200 update starts the 200 ms
// fade-out, so 100 ms later it is half way.
TEST_F(ThirdSlideNavigation, HidesAtRestAndFadesBackOnAMove) {
    setup.navigation.hide = true;
    setup.navigation.hide_interval_s = 1;
    setup.navigation.show_fade_ms = 100;
    setup.navigation.hide_fade_ms = 200;
    auto overlay = MakeRef<TThirdSlide>(setup, callbacks);
    ASSERT_NE(overlay->Navigation(), nullptr);
    auto opacity = [&] { return overlay->Sprites()[0].params.opacity; };
    overlay->SetTime(0);
    EXPECT_DOUBLE_EQ(opacity(), 0) << "hidden at the start";
    OrderDrawer hidden;
    hidden.Draw(*overlay);
    EXPECT_TRUE(hidden.calls.empty()) << "an invisible bar is not drawn";
    // Any pointer move, even away from the bar, brings it back and sets state 1.
    overlay->HitTest(kMouseMove, 10, 10, 0);
    overlay->SetTime(0);
    EXPECT_TRUE(overlay->IsFading());
    EXPECT_EQ(overlay->NavigationState(), 1);
    now = 50;
    overlay->SetTime(0);
    EXPECT_DOUBLE_EQ(opacity(), 50);
    now = 100;
    overlay->SetTime(0);
    EXPECT_DOUBLE_EQ(opacity(), 100);
    now = 1200;
    overlay->SetTime(0);
    now = 1300;
    overlay->SetTime(0);
    EXPECT_DOUBLE_EQ(opacity(), 50) << "half way out";
    EXPECT_EQ(overlay->NavigationState(), 0);
}

// The engine's passes come when the rest runs out, so that a bar hides on time while the
// show stands; a hovered bar, a resting pointer and a show without a bar need none.
TEST_F(ThirdSlideNavigation, SaysWhenItsHidingMustBeLookedAtAgain) {
    // NavigationChangeIn gives the milliseconds until the overlay must be looked at again, or
    // infinity when no change is due.
    const double never = std::numeric_limits<double>::infinity();
    setup.navigation.hide = true;
    setup.navigation.hide_interval_s = 1;
    auto overlay = MakeRef<TThirdSlide>(setup, callbacks);
    ASSERT_NE(overlay->Navigation(), nullptr);
    overlay->SetTime(0);
    EXPECT_EQ(overlay->NavigationChangeIn(), never) << "hidden at rest";
    now = 100;
    overlay->HitTest(kMouseMove, 10, 10, 0);
    overlay->SetTime(0);
    EXPECT_EQ(overlay->NavigationState(), 1);
    // The move at 100 leaves 1000 ms of rest plus 1. At 600 the same end is 501 ms away.
    EXPECT_DOUBLE_EQ(overlay->NavigationChangeIn(), 1001);
    now = 600;
    EXPECT_DOUBLE_EQ(overlay->NavigationChangeIn(), 501);
    // 400, 570 lies on the bar, so it is hovered: state 2, and no hiding is due.
    overlay->HitTest(kMouseMove, 400, 570, 0);  // on the bar
    overlay->SetTime(0);
    EXPECT_EQ(overlay->NavigationState(), 2);
    EXPECT_EQ(overlay->NavigationChangeIn(), never) << "a hovered bar never hides";
    setup.navigation.enabled = false;
    EXPECT_EQ(MakeRef<TThirdSlide>(setup, callbacks)->NavigationChangeIn(), never);
}

// Whoever sets the volume, the video-style bar shows it: its slider moves and its picture
// is replaced; the same volume again changes nothing.
TEST_F(ThirdSlideNavigation, VideoBarShowsTheVolumeItIsGiven) {
    // A video-style description, so Navigation()->Bar() is a TVideoNavBar; the cast checks that.
    files.files["nav/video.ini"] = Bytes(
        "[Common]\nVideoStyle=1\nflnm_back=back.png\n[Pixel positions]\nBarSize=800,40\nBtnSize=20,20\n"
        "DigitSize=8,12\nTrackHeight=6\nVolumeControlLength=100\nLeftSpace=4\nButtonsTrackSpace=4\n"
        "TrackDigitsSpace=4\nDigitsSoundBtnSpace=4\nSoundBtnTrackSpace=4\nRightSpace=4\n[Trackbar]\n"
        "flnm_Line=line.png\nflnm_Polzun=slider.png\n[Buttons]\nflnm_Normal=strip.png\n"
        "flnm_Hover=strip.png\nflnm_Click=strip.png\n");
    files.files["nav/back.png"] = kvtest::CellPng(64, 40);
    files.files["nav/line.png"] = kvtest::CellPng(16, 6);
    files.files["nav/slider.png"] = kvtest::CellPng(10, 10);
    files.files["nav/strip.png"] = kvtest::CellPng(140, 20);
    setup.navigation.description = "nav/video.ini";
    setup.navigation.buttons = {};
    setup.builtin_digits = true;
    // Full volume at the start, so the slider begins at the right end.
    setup.volume = 1;
    auto overlay = MakeRef<TThirdSlide>(setup, callbacks);
    ASSERT_NE(overlay->Navigation(), nullptr);
    auto* bar = dynamic_cast<TVideoNavBar*>(&overlay->Navigation()->Bar());
    ASSERT_NE(bar, nullptr);
    ASSERT_FALSE(overlay->Sprites().empty());
    const TVideoNavLayout& l = bar->Layout();
    const int32_t half = l.slider_width / 2;
    EXPECT_EQ(bar->VolumeSliderCentre(), l.v1 - half) << "full volume: at the right end";
    const TImage* before = overlay->Sprites()[0].image.get();
    const int frames_before = frames;

    struct Case {
        float volume;
        int32_t centre;
    } cases[] = {
        {0.5f, l.v0 + half + int32_t(std::nearbyint((l.v1 - l.v0 - l.slider_width) * 0.5))},
        {0, l.v0 + half},
        {1, l.v1 - half},
    };
    for (const Case& c : cases) {
        overlay->VolumeUpdate(c.volume);
        EXPECT_FLOAT_EQ(bar->Volume(), c.volume);
        EXPECT_EQ(bar->VolumeSliderCentre(), c.centre) << c.volume;
        // Every change of volume replaces the sprite's picture and asks for frames.
        EXPECT_NE(overlay->Sprites()[0].image.get(), before) << "a new picture of the bar";
        before = overlay->Sprites()[0].image.get();
    }
    EXPECT_GT(frames, frames_before);
    // Volume 1 was the last case, so nothing changes and the same picture stays.
    overlay->VolumeUpdate(1);
    EXPECT_EQ(overlay->Sprites()[0].image.get(), before) << "the same volume: the same picture";
}

// A missing description, a description the bar refuses and no_controls each leave the overlay
// without a navigation bar.
TEST_F(ThirdSlideNavigation, NoBarWithoutItsDescriptionOrAfterAnAuthorsMistake) {
    setup.navigation.description = "nav/none.ini";
    EXPECT_EQ(MakeRef<TThirdSlide>(setup, callbacks)->Navigation(), nullptr);
    files.files["nav/bad.ini"] = Bytes("[CellWithObjects]\nCell=1,2,3\n");
    setup.navigation.description = "nav/bad.ini";
    auto overlay = MakeRef<TThirdSlide>(setup, callbacks);
    EXPECT_EQ(overlay->Navigation(), nullptr);
    // A refused description may leave a sprite slot, but never one with a picture.
    EXPECT_TRUE(overlay->Sprites().empty() || !overlay->Sprites()[0].image);
    setup.navigation.description = "nav/bar.ini";
    setup.no_controls = true;
    EXPECT_EQ(MakeRef<TThirdSlide>(setup, callbacks)->Navigation(), nullptr);
}

}  // namespace
}  // namespace kv
