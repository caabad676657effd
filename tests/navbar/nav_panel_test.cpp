#include "navbar/nav_panel.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "config/ini.h"
#include "foundation/memory_stream.h"
#include "nav_test_skin.h"
#include "navbar/classic_bar.h"
#include "navbar/video_bar.h"

namespace kv {
namespace {

using kvtest::Colour;
using kvtest::Fill;
using kvtest::Ini;

TEST(NavOptions, ReadWithTheirDefaultsAndAnchorsWithoutRegardToCase) {
    const TNavOptions d = ReadNavOptions(*Ini("[Main]\n"));
    EXPECT_FALSE(d.enabled);
    EXPECT_DOUBLE_EQ(d.view_scale, 10);
    EXPECT_EQ(d.anchor, TNavAnchor::kCenter);
    EXPECT_EQ(d.hide_fade_ms, 1000);
    EXPECT_EQ(d.show_fade_ms, 500);
    EXPECT_TRUE(d.window_area);
    EXPECT_TRUE(d.video_exit);
    const TNavOptions o = ReadNavOptions(
        *Ini("[main]\nopt_fcp=1\nopt_nav_inifile=Nav\\bar.ini\nopt_nav_showbg=1\nopt_nav_hue=-90\nopt_nav_"
             "viewscale=12.5\n"
             "opt_nav_usevideoscale=1\nopt_nav_offset=1.5\nopt_cp=right-BOTTOM\nopt_newnavbuttons_count=3\n"
             "opt_newnavbutton1=home\nopt_newnavbutton2=Exit\nopt_hidenavbar=1\nopt_nav_hideinterval=3\n"
             "opt_nav_hidefadeout=700\nopt_nav_fadein=200\nopt_nav_wndbottom=0\nopt_nav_videoexit=0\n"));
    EXPECT_TRUE(o.enabled);
    EXPECT_EQ(o.description, "Nav\\bar.ini");
    EXPECT_TRUE(o.show_background);
    EXPECT_EQ(o.hue, -90);
    EXPECT_DOUBLE_EQ(o.view_scale, 12.5);
    EXPECT_TRUE(o.use_video_scale);
    EXPECT_DOUBLE_EQ(o.offset, 1.5);
    EXPECT_EQ(o.anchor, TNavAnchor::kRightBottom);
    EXPECT_EQ(o.buttons, (std::vector<std::string>{"home", "Exit", ""}));
    EXPECT_TRUE(o.hide);
    EXPECT_EQ(o.hide_interval_s, 3);
    EXPECT_EQ(o.hide_fade_ms, 700);
    EXPECT_EQ(o.show_fade_ms, 200);
    EXPECT_FALSE(o.window_area);
    EXPECT_FALSE(o.video_exit);
    EXPECT_EQ(ParseNavAnchor("nowhere"), TNavAnchor::kCenter);
    EXPECT_EQ(ReadNavOptions(*Ini("[Main]\nopt_newnavbuttons_count=99999999\n")).buttons.size(),
              size_t(kMaxNavButtonNames));
}

TEST(NavOptions, ButtonActions) {
    struct Case {
        const char* name;
        TKvlActionKind kind;
    } cases[] = {{"home", kActionGotoSlide}, {"backward", kActionPrevSlide}, {"forward", kActionNextSlide},
                 {"pause", kActionPause},    {"print", kActionPrint},        {"help", kActionHelp},
                 {"exit", kActionExit},      {"Exit", kActionNone},          {"", kActionNone}};
    for (const Case& c : cases) {
        EXPECT_EQ(NavButtonAction(c.name).Kind, c.kind) << c.name;
        EXPECT_EQ(NavButtonAction(c.name).Number, 0);
    }
}

TEST(NavPanel, ClassicPlacementAtTheNineAnchorsInBothAreas) {
    struct Case {
        TNavAnchor anchor;
        TRect window, slides;
    } cases[] = {
        // Window 1000 x 600, offset 10, image 80 x 40 at 10 %: 120 x 60.
        // Slide area (100, 50)-(900, 550): 100 x 50.
        {TNavAnchor::kLeftTop, {50, 30, 170, 90}, {140, 75, 240, 125}},
        {TNavAnchor::kTop, {440, 30, 560, 90}, {450, 75, 550, 125}},
        {TNavAnchor::kRightTop, {830, 30, 950, 90}, {760, 75, 860, 125}},
        {TNavAnchor::kRight, {830, 270, 950, 330}, {760, 275, 860, 325}},
        {TNavAnchor::kRightBottom, {830, 510, 950, 570}, {760, 475, 860, 525}},
        {TNavAnchor::kBottom, {440, 510, 560, 570}, {450, 475, 550, 525}},
        {TNavAnchor::kLeftBottom, {50, 510, 170, 570}, {140, 475, 240, 525}},
        {TNavAnchor::kLeft, {50, 270, 170, 330}, {140, 275, 240, 325}},
        {TNavAnchor::kCenter, {440, 270, 560, 330}, {450, 275, 550, 325}},
    };
    TNavOptions o;
    o.offset = 10;
    for (const Case& c : cases) {
        o.anchor = c.anchor;
        EXPECT_EQ(TNavPanel::ClassicPlacement(o, {0, 0, 1000, 600}, 80, 40), c.window)
            << NavAnchorName(c.anchor);
        EXPECT_EQ(TNavPanel::ClassicPlacement(o, {100, 50, 900, 550}, 80, 40), c.slides)
            << NavAnchorName(c.anchor);
    }
    // Bottom with offset 1.5: the bottom edge 1.5 % of the half-height (4.5) above the
    // area's, rounded half to even (595.5 -> 596); the height from the area whatever the
    // image's own.
    o.anchor = TNavAnchor::kBottom;
    o.offset = 1.5;
    EXPECT_EQ(TNavPanel::ClassicPlacement(o, {0, 0, 1000, 600}, 80, 35), (TRect{432, 536, 569, 596}));
    // Zero sizes give nothing.
    o.view_scale = 0;
    EXPECT_TRUE(TNavPanel::ClassicPlacement(o, {0, 0, 1000, 600}, 80, 35).IsEmpty());
    o.view_scale = 10;
    EXPECT_TRUE(TNavPanel::ClassicPlacement(o, {0, 0, 1000, 600}, 0, 35).IsEmpty());
    EXPECT_TRUE(TNavPanel::ClassicPlacement(o, {0, 0, 0, 0}, 80, 35).IsEmpty());
}

TEST(NavHider, RestsFadesAndReversesFromTheOpacityReached) {
    TNavHider h(true, 2000, 500, 1000);
    struct Step {
        double now;
        int move_x;  // < 0: no pointer event
        bool inside;
        double opacity;
    } steps[] = {
        {0, -1, false, 0},    // hidden at the start
        {100, 10, false, 0},  // a move: fading in over 500 ms
        {350, -1, false, 50},    {600, -1, false, 100},
        {1000, 12, false, 100},                           // 4 pixels: not a move
        {2100, -1, false, 100},                           // rested 2000 ms: not yet more than the limit
        {2600, -1, false, 100},                           // more than the limit: fading out over 1000 ms
        {3100, -1, false, 50},   {3100, 100, false, 50},  // moved half way: back in from 50 %
        {3225, -1, false, 75},   {3350, -1, false, 100},
        {6000, -1, true, 100},  // hovered: never hides
        {9000, -1, true, 100},   {9500, -1, false, 100},
        {11600, -1, false, 100},  // out again 2100 ms after the pointer left
        {12100, -1, false, 50},  {12600, -1, false, 0},
    };
    for (const Step& s : steps) {
        if (s.move_x >= 0) h.Pointer(s.move_x, s.move_x, s.now);
        EXPECT_DOUBLE_EQ(h.Update(s.now, s.inside), s.opacity) << s.now;
    }
    TNavHider always(false, 0, 500, 1000);
    EXPECT_DOUBLE_EQ(always.Update(0, false), 100);
}

// When the hiding must be looked at again without a pointer event: the engine's passes
// come then, also while the show stands.
TEST(NavHider, SaysWhenTheRestRunsOut) {
    const double never = std::numeric_limits<double>::infinity();
    TNavHider h(true, 2000, 500, 1000);
    struct Step {
        double now;
        int move_x;     // < 0: no pointer event
        bool update;    // a frame's Update before asking
        bool inside;
        double next_in;
    } steps[] = {
        {0, -1, true, false, never},     // rested since the start: only a move shows it
        {100, 10, false, false, 0},      // moved, not yet looked at: due now
        {100, -1, true, false, 2001},    // shown: it hides once the rest is longer than 2000 ms
        {1500, -1, true, false, 601},
        {1500, -1, false, true, never},  // hovered: it never hides
        {1700, 30, true, false, 2001},   // a move starts the rest again
        {3700, -1, true, false, 1},      // rested just the limit: still shown, one more ms
        {3701, -1, true, false, never},  // more than the limit: hiding, and then nothing to wait for
    };
    for (const Step& s : steps) {
        if (s.move_x >= 0) h.Pointer(s.move_x, s.move_x, s.now);
        if (s.update) h.Update(s.now, s.inside);
        EXPECT_DOUBLE_EQ(h.NextChangeIn(s.now, s.inside), s.next_in) << s.now;
    }
    EXPECT_FALSE(h.Shown());
    TNavHider always(false, 2000, 500, 1000);
    always.Pointer(10, 10, 0);
    EXPECT_DOUBLE_EQ(always.NextChangeIn(0, false), never) << "without hiding, nothing to wait for";
}

struct PanelFixture {
    kvtest::TestPictures pictures;
    std::map<std::string, std::string> files;
    std::vector<TRect> bar_places, exit_places;
    std::vector<double> seeks;
    double now = 0;
    bool playing = true;
    TNavPanelSetup setup;

    PanelFixture() {
        auto skin = NewNavBitmap(40, 20);
        Fill(*skin, {0, 0, 40, 20}, Colour(200, 0, 0));
        pictures.files["nav/skin.bmp"] = skin;
        files["nav/bar.ini"] =
            "[Common]\nColsCount=1\nRowsCount=1\n[CellWithObjects]\nCell=1,1\n[Cell(1:1)]\nBounds=0,0,4,4\n"
            "[Objects]\nCount=7\n"
            "[Action-forward]\nBtnTextureNormalBounds=0,0,20,20\nflnm_BtnTextureNormal=skin.bmp\n"
            "BgTextureNormalBounds=0,0,20,20\n"
            "[Action-home]\nBtnTextureNormalBounds=0,0,20,20\nflnm_BtnTextureNormal=skin.bmp\n"
            "BgTextureNormalBounds=0,0,20,20\n";
        setup.options.enabled = true;
        setup.options.description = "nav/bar.ini";
        setup.options.buttons = {"home", "forward"};
        setup.options.anchor = TNavAnchor::kBottom;
        setup.window_width = 800;
        setup.window_height = 600;
        setup.slide_rect = {100, 0, 700, 600};
        setup.duration_ms = 60000;
        setup.open_file = [this](const std::string& path) -> TRef<TStream> {
            auto it = files.find(path);
            if (it == files.end()) return nullptr;
            auto s = MakeRef<TMemoryStream>();
            s->Write(it->second.data(), int32_t(it->second.size()));
            s->SetPosition(0);
            return s;
        };
        setup.load_picture = [this](const std::string& p) { return pictures.Load(p); };
        setup.is_playing = [this] { return playing; };
        setup.go_to_time = [this](double ms) { seeks.push_back(ms); };
        setup.place_bar = [this](TRef<TBitmap>, const TRect& r) { bar_places.push_back(r); };
        setup.place_exit = [this](TRef<TBitmap>, const TRect& r) { exit_places.push_back(r); };
        setup.clock = [this] { return now; };
        setup.builtin_digits = true;
    }
};

TEST(NavPanel, BuildsOnlyWithItsOptionsAndAReadableDescription) {
    PanelFixture f;
    std::string error;
    TRef<TNavPanel> panel = TNavPanel::Build(f.setup, &error);
    ASSERT_TRUE(panel) << error;
    EXPECT_FALSE(panel->VideoStyle());
    // Two 20-pixel buttons: a 40 x 20 image, 60 high (10 % of 600), bottom-centred.
    EXPECT_EQ(panel->BarRect(), (TRect{340, 540, 460, 600}));
    EXPECT_EQ(f.bar_places.size(), 1u);

    struct Case {
        const char* what;
        std::function<void(TNavPanelSetup&)> change;
        bool error;
    } cases[] = {
        {"no opt_fcp", [](TNavPanelSetup& s) { s.options.enabled = false; }, false},
        {"no controls", [](TNavPanelSetup& s) { s.no_controls = true; }, false},
        {"missing description", [](TNavPanelSetup& s) { s.options.description = "nav/none.ini"; }, true},
        {"no height", [](TNavPanelSetup& s) { s.options.view_scale = -1; }, true},
    };
    for (const Case& c : cases) {
        TNavPanelSetup s = f.setup;
        c.change(s);
        error.clear();
        EXPECT_FALSE(TNavPanel::Build(s, &error)) << c.what;
        EXPECT_EQ(!error.empty(), c.error) << c.what;
    }
    // An author's mistake: no bar, and the text says why.
    f.files["nav/bar.ini"] += "[Action-home]\nBtnTextureNormalBounds=0,0,20\n";
    error.clear();
    EXPECT_FALSE(TNavPanel::Build(f.setup, &error));
    EXPECT_NE(error.find("Bounds should contains 4 values."), std::string::npos) << error;
}

TEST(NavPanel, PointerTranslatedIntoTheImageAndTakenEventsConsumed) {
    PanelFixture f;
    TRef<TNavPanel> panel = TNavPanel::Build(f.setup);
    ASSERT_TRUE(panel);
    // Outside: not taken.
    TNavPointerResult r = panel->PointerEvent(kNavMove, kNavNoButton, false, 10, 10);
    EXPECT_FALSE(r.taken);
    EXPECT_TRUE(r.action.IsNone());
    // Screen (340..460) is image (0..40) at a third: x 400 is image 20, the second button.
    r = panel->PointerEvent(kNavDown, kNavLeft, false, 400, 570);
    EXPECT_TRUE(r.taken);
    EXPECT_EQ(r.action.Kind, kActionConsumed);
    EXPECT_TRUE(panel->PointerInside());
    EXPECT_EQ(panel->State(), 2);
    r = panel->PointerEvent(kNavUp, kNavLeft, false, 400, 570);
    EXPECT_EQ(r.action.Kind, kActionNextSlide);
    r = panel->PointerEvent(kNavDown, kNavLeft, false, 350, 570);
    r = panel->PointerEvent(kNavUp, kNavLeft, false, 350, 570);
    EXPECT_EQ(r.action.Kind, kActionGotoSlide);
    EXPECT_EQ(r.action.Number, 0);
    // A double click is not passed on, but still taken over the bar.
    r = panel->PointerEvent(kNavDoubleClick, kNavLeft, false, 350, 570);
    EXPECT_EQ(r.action.Kind, kActionConsumed);
    // Pressed on the bar, released outside: the release is the bar's, nothing happens.
    panel->PointerEvent(kNavDown, kNavLeft, false, 350, 570);
    panel->PointerEvent(kNavMove, kNavNoButton, true, 10, 10);
    r = panel->PointerEvent(kNavUp, kNavLeft, false, 10, 10);
    EXPECT_TRUE(r.action.IsNone());
    EXPECT_FALSE(r.taken);
    EXPECT_FALSE(panel->PointerInside());
}

TEST(NavPanel, VideoBarBottomCentredWithItsExitTopRight) {
    PanelFixture f;
    f.files["bar.ini"] =
        "[Common]\nVideoStyle=1\n[Pixel "
        "positions]\nBarSize=100,40\nBtnSize=30,30\nDigitSize=8,16\nTrackHeight=6\n"
        "VolumeControlLength=60\nLeftSpace=5\n";
    f.setup.options.description = "bar.ini";  // at the show's root
    f.setup.options.window_area = false;
    f.setup.dpi = 144;
    std::string error;
    TRef<TNavPanel> panel = TNavPanel::Build(f.setup, &error);
    ASSERT_TRUE(panel) << error;
    EXPECT_TRUE(panel->VideoStyle());
    auto& bar = static_cast<TVideoNavBar&>(panel->Bar());
    EXPECT_DOUBLE_EQ(bar.Scale(), 1.5);
    EXPECT_EQ(panel->BarRect(), (TRect{100, 540, 700, 600}));
    EXPECT_EQ(panel->ExitRect(), (TRect{640, 0, 700, 60}));
    // The upper half goes to the exit image: its centre is the exit button.
    TNavPointerResult r = panel->PointerEvent(kNavDown, kNavLeft, false, 670, 30);
    EXPECT_EQ(r.action.Kind, kActionExit);
    // The play button, bottom left.
    r = panel->PointerEvent(kNavDown, kNavLeft, false, 130, 570);
    EXPECT_EQ(r.action.Kind, kActionPause);
    // With the height option: 10 % of the slide area's 600.
    f.setup.options.use_video_scale = true;
    panel = TNavPanel::Build(f.setup, &error);
    ASSERT_TRUE(panel);
    EXPECT_DOUBLE_EQ(static_cast<TVideoNavBar&>(panel->Bar()).Scale(), 1.5);
    // Without the exit option the upper half is the bar's like the rest.
    f.setup.options.video_exit = false;
    panel = TNavPanel::Build(f.setup, &error);
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->ExitRect().IsEmpty());
    EXPECT_FALSE(panel->HitTest(670, 30));
}

}  // namespace
}  // namespace kv
