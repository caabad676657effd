// The object tree of a slide: kinds and keys, life span, layout, the side test, drawing
// requests, the hit test with its visual states, the measuring pass and hostile sections.

#include <gtest/gtest.h>

#include <cmath>

#include "model/kvl_box.h"
#include "model/kvl_image.h"
#include "model/kvl_text.h"
#include "model/kvl_video.h"
#include "model/kvl_viewport.h"
#include "tree_fixture.h"

namespace kv {
namespace {

using kvtest::BuildSlide;
using kvtest::RecordingDrawer;
using kvtest::TestHost;

// The rectangle an object covers on screen: left, top, right, bottom of its corners.
struct Box4 {
    // Left, top, right, bottom in screen pixels.
    double l, t, r, b;
};
Box4 Extent(const TKvlObject& o) {
    auto c = o.ScreenCorners();
    // The bounds start inverted at plus and minus 1e300, so the first corner sets all four.
    Box4 e{1e300, 1e300, -1e300, -1e300};
    for (const TPointF& p : c) {
        e.l = std::min(e.l, double(p.x));
        e.t = std::min(e.t, double(p.y));
        e.r = std::max(e.r, double(p.x));
        e.b = std::max(e.b, double(p.y));
    }
    return e;
}

// Checks both the 3D corners and their screen projections, because a NaN can appear in either.
bool AllFinite(const TKvlObject& o) {
    for (const TVec3& c : o.Corners())
        if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) return false;
    for (const TPointF& c : o.ScreenCorners())
        if (!std::isfinite(c.x) || !std::isfinite(c.y)) return false;
    return true;
}

TEST(ObjectTree, KindsMakeTheirClasses) {
    TestHost host;
    // Thirteen sections, but the Sticker and the bare KeyPoint at slide level make no child, so
    // ten remain. Kind names match without regard to case ("box", "BUTTON").
    auto s = BuildSlide(host,
                        "object Frame\n GUID=a\nend\n"
                        "object box\n GUID=b\nend\n"
                        "object Splitter\n GUID=c\nend\n"
                        "object Image\n GUID=d\nend\n"
                        "object Image\n GUID=e\n AnimEnable=1\nend\n"
                        "object AniImage\n GUID=f\nend\n"
                        "object Text\n GUID=g\nend\n"
                        "object BUTTON\n GUID=h\nend\n"
                        "object Video\n GUID=i\nend\n"
                        "object Viewport\n GUID=j\n object MaskStencil\n GUID=k\n end\n"
                        " object MaskContent\n GUID=l\n end\nend\n"
                        "object Sticker\n GUID=skipped\nend\n"
                        "object KeyPoint\nend\n");
    const struct {
        TKvlObjectKind kind;
        const char* cls;
    } expected[] = {
        {TKvlObjectKind::Frame, "TKvlBox"},      {TKvlObjectKind::Box, "TKvlBox"},
        {TKvlObjectKind::Splitter, "TKvlBox"},   {TKvlObjectKind::Image, "TKvlImage"},
        {TKvlObjectKind::AniImage, "TKvlImage"}, {TKvlObjectKind::AniImage, "TKvlImage"},
        {TKvlObjectKind::Text, "TKvlText"},      {TKvlObjectKind::Button, "TKvlButton"},
        {TKvlObjectKind::Video, "TKvlVideo"},    {TKvlObjectKind::Viewport, "TKvlViewPort"},
    };
    ASSERT_EQ(s.slide->ChildCount(), 10);
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.slide->Child(i)->Kind(), expected[i].kind);
        EXPECT_EQ(s.slide->Child(i)->ClassName(), expected[i].cls);
        // ClassOfKind must agree with the class that loading actually made for that kind.
        EXPECT_EQ(TKvlObject::ClassOfKind(s.slide->Child(i)->Kind()), expected[i].cls);
    }
    // The Viewport's two mask sections become its only children, in file order.
    TKvlObject* vp = s.slide->Child(9);
    ASSERT_EQ(vp->ChildCount(), 2);
    EXPECT_EQ(vp->Child(0)->ClassName(), "TKvlMaskStencil");
    EXPECT_EQ(vp->Child(1)->ClassName(), "TKvlMaskContent");
    // Defaults that differ by kind.
    EXPECT_TRUE(vp->Child(0)->TranspForClick());
    // Both masks default to letting clicks through; the viewport itself does not.
    EXPECT_TRUE(vp->Child(1)->TranspForClick());
    EXPECT_FALSE(vp->TranspForClick());
    // Shadow is on by default for Text and off for Image.
    EXPECT_TRUE(s.slide->Child(6)->Shadow().enable);
    EXPECT_FALSE(s.slide->Child(3)->Shadow().enable);
}

TEST(ObjectTree, KeysAndDefaults) {
    TestHost host;
    auto s = BuildSlide(host,
                        "object Image\nend\n"
                        "object Image\n GUID=x\n FitMode=cover\n PosMode=Absolute\n TranspForClick=1\n TreeNode=0\n"
                        " ShadowEnable=1\n ShadowSize=4\n ShadowColor=#102030,128\n ShadowOpacity=20\n"
                        " ShadowDistance=3\n ShadowAngle=90\n ShadowSpreadIndex=5\n 3DShadow=1\n HideMode=2\n"
                        " ChildInvis=1\n Action=NextSlide\n ImageName=a.png\n Antialiased=0\n Filtering=Nearest\n"
                        " BorderColor=1,2,3\n ImageIndex=0\nend\n"
                        "object Box\n GUID=b\n Size=30,40\n FillMode=VGradient\n Color1=255\n Alpha2=7\nend\n"
                        "object Button\n GUID=btn\n Theme=Blue\n Hue=12\n BtnOffsetX=80\nend\n"
                        "object Video\n GUID=v\n FileName=clip.mp4\n DeinterlaceType=BobOdd\n FPSMultiplier=2\nend\n");
    // The first image has no keys at all, so every value checked on it is a default.
    auto* plain = dynamic_cast<TKvlImage*>(s.slide->Child(0));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->Guid().empty());  // generated
    EXPECT_EQ(plain->FitMode(), TFitMode::PlaceInto);
    EXPECT_EQ(plain->PosMode(), TPosMode::Percent);
    EXPECT_FALSE(plain->TranspForClick());
    EXPECT_TRUE(plain->TreeNode());
    // Default shadow: size 16, opacity 59, distance 1.5, angle 45.
    EXPECT_EQ(plain->Shadow().size, 16);
    EXPECT_EQ(plain->Shadow().opacity, 59);
    EXPECT_EQ(plain->Shadow().distance, 1.5);
    EXPECT_EQ(plain->Shadow().angle, 45);
    EXPECT_EQ(plain->HideMode(), 0);
    EXPECT_TRUE(plain->Antialiased());
    EXPECT_EQ(plain->Filtering(), TFiltering::Default);
    EXPECT_FALSE(plain->HasImageIndex());
    EXPECT_TRUE(plain->Action().IsNone());

    auto* x = dynamic_cast<TKvlImage*>(s.slide->Child(1));
    ASSERT_TRUE(x);
    EXPECT_EQ(x->Guid(), "x");
    EXPECT_EQ(x->FitMode(), TFitMode::Cover);
    EXPECT_EQ(x->PosMode(), TPosMode::Absolute);
    EXPECT_TRUE(x->TranspForClick());
    EXPECT_FALSE(x->TreeNode());
    EXPECT_TRUE(x->Shadow().enable);
    // The value after the comma, 128 (0x80), goes into the top byte, ahead of the color #102030.
    EXPECT_EQ(x->Shadow().color, 0x80102030u);
    EXPECT_EQ(x->Shadow().spread_index, 5);
    EXPECT_TRUE(x->Shadow().follow_3d);
    EXPECT_EQ(x->HideMode(), 2);
    EXPECT_TRUE(x->ChildInvis());
    EXPECT_EQ(x->Action().Kind, kActionNextSlide);
    EXPECT_EQ(x->ImageName(), "a.png");
    EXPECT_FALSE(x->Antialiased());
    EXPECT_EQ(x->Filtering(), TFiltering::Nearest);
    EXPECT_TRUE(x->HasImageIndex());
    // Only the image with ImageName opens a file through the host.
    EXPECT_EQ(host.opened, std::vector<std::string>{"a.png"});

    auto* box = dynamic_cast<TKvlBox*>(s.slide->Child(2));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->BoxSize().w, 30);
    EXPECT_EQ(box->BoxSize().h, 40);
    EXPECT_EQ(box->FillMode(), TBoxFill::VGradient);

    auto* button = dynamic_cast<TKvlButton*>(s.slide->Child(3));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->Button().theme, "Blue");
    EXPECT_EQ(button->Button().hue, 12);
    EXPECT_EQ(button->Button().offset_x, 80);
    // The button opacity was not given and defaults to 100.
    EXPECT_EQ(button->Button().button_opacity, 100);

    auto* video = dynamic_cast<TKvlVideo*>(s.slide->Child(4));
    ASSERT_TRUE(video);
    EXPECT_EQ(video->Settings().file_name, "clip.mp4");
    EXPECT_EQ(video->Settings().deinterlace, TDeinterlace::BobOdd);
    EXPECT_EQ(video->Settings().fps_multiplier, 2);
    EXPECT_TRUE(video->Settings().antialiased_border);
}

TEST(ObjectTree, LifeSpan) {
    TestHost host;
    // 0 to 5000 ms with a next transition of 1000: anchor 3 is 6000.
    auto s = BuildSlide(host,
                        "object Box\n GUID=late\n DeltaTime1=1000\nend\n"
                        "object Box\n GUID=early\n DeltaTime2=1500\nend\n",
                        {0, 5000, 0, 1000});
    // Anchors {0, 5000, 0, 1000}: late starts 1000 ms in, and early ends DeltaTime2 = 1500 before
    // anchor 3, that is, at 6000 - 1500 = 4500.
    TKvlObject* late = s.slide->Child(0);
    TKvlObject* early = s.slide->Child(1);
    // The boundaries are inclusive: 999.9 is not alive and 1000 is; 4500 is alive and 4500.1 is
    // not; 6000.1 is past every object's end.
    const struct {
        double t;
        bool late, early;
    } cases[] = {
        {0, false, true},   {500, false, true},   {999.9, false, true}, {1000, true, true},
        {4500, true, true}, {4500.1, true, false}, {5999, true, false}, {6000.1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        // SetTime comes before IsAlive, which reads the state of the last time set.
        s.slide->SetTime(true, c.t);
        EXPECT_EQ(late->IsAlive(), c.late);
        EXPECT_EQ(early->IsAlive(), c.early);
    }
}

TEST(ObjectTree, Layout) {
    TestHost host;
    host.sizes["wide.png"] = {400, 100};
    // Worked numbers on a 640 x 480 slide: FitMode None centres 320 x 240 at 160..480. PlaceInto
    // scales 320 x 240 by 2 to fill the slide. Cover scales 320 x 120 by 480/120 = 4 to 1280 x
    // 480, so it spans -320..960. ScaleX 200 and ScaleY 50 turn 100 x 100 into 200 x 50 around the
    // centre 320,240.
    const struct {
        const char* lines;
        Box4 extent;
    } cases[] = {
        {"Size=320,240\n FitMode=None\n", {160, 120, 480, 360}},
        {"Size=320,240\n", {0, 0, 640, 480}},                    // PlaceInto fills the slide
        {"Size=320,120\n FitMode=Cover\n", {-320, 0, 960, 480}},  // Cover overflows it
        {"Size=100,100\n FitMode=None\n object KeyPoint\n Position=50,50\n end\n", {430, 310, 530, 410}},
        {"Size=100,100\n FitMode=None\n PosMode=Absolute\n object KeyPoint\n Position=10,20\n end\n",
         {280, 210, 380, 310}},
        {"Size=100,100\n FitMode=None\n object KeyPoint\n CenterPos=100,100\n end\n", {220, 140, 320, 240}},
        {"Size=100,100\n FitMode=None\n object KeyPoint\n ScaleX=200\n ScaleY=50\n end\n", {220, 215, 420, 265}},
        {"Size=100,100\n FitMode=None\n object KeyPoint\n Angle=90\n Position=0,0\n end\n", {270, 190, 370, 290}},
        // Zero and negative sizes collapse onto the centre without NaN.
        {"Size=0,0\n", {320, 240, 320, 240}},
        {"Size=-5,10\n FitMode=Cover\n", {320, 235, 320, 245}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        // Each case is a single Box wrapped in its own slide.
        auto s = BuildSlide(host, std::string("object Box\n GUID=b\n ") + c.lines + "end\n");
        s.slide->SetTime(true, 100);
        const TKvlObject& o = *s.slide->Child(0);
        // Finiteness is asserted first, because extents of NaN corners would fail confusingly.
        ASSERT_TRUE(AllFinite(o));
        const Box4 e = Extent(o);
        EXPECT_NEAR(e.l, c.extent.l, 1e-3);
        EXPECT_NEAR(e.t, c.extent.t, 1e-3);
        EXPECT_NEAR(e.r, c.extent.r, 1e-3);
        EXPECT_NEAR(e.b, c.extent.b, 1e-3);
    }

    // Children are placed in their parent's frame; pictures fit by their own size.
    auto s = BuildSlide(host,
                        "object Frame\n GUID=f\n Size=320,240\n FitMode=None\n"
                        " object Box\n GUID=c\n Size=100,100\n FitMode=None\n object KeyPoint\n Position=100,0\n end\n end\n"
                        " object Image\n GUID=i\n ImageName=wide.png\n end\n"
                        "end\n");
    s.slide->SetTime(true, 0);
    // The child's Position of 100,0 is taken in its 320 x 240 parent frame, which puts its left
    // edge at 430.
    const Box4 child = Extent(*s.slide->Child(0)->Child(0));
    EXPECT_NEAR(child.l, 430, 1e-3);
    EXPECT_NEAR(child.t, 190, 1e-3);
    // The picture is scaled by 320/400 = 0.8 to 320 x 80, spanning 160..480.
    const Box4 picture = Extent(*s.slide->Child(0)->Child(1));  // 400 x 100 placed into 320 x 240
    EXPECT_NEAR(picture.l, 160, 1e-3);
    EXPECT_NEAR(picture.r, 480, 1e-3);
    EXPECT_NEAR(picture.b - picture.t, 80, 1e-3);
}

// HideMode against the side facing the viewer, with and without ChildInvis.
TEST(ObjectTree, SideTest) {
    TestHost host;
    const struct {
        int hide_mode;
        bool front, back;
    } cases[] = {{0, true, true}, {1, false, true}, {2, true, false}, {3, false, false}};
    for (const auto& c : cases) {
        for (int turned = 0; turned < 2; ++turned) {
            for (int child_invis = 0; child_invis < 2; ++child_invis) {
                SCOPED_TRACE(testing::Message() << "HideMode " << c.hide_mode << " turned " << turned << " ChildInvis "
                                                << child_invis);
                // AngleY=180 turns the box so its back faces the viewer. HideMode 1 hides the
                // front, 2 the back and 3 both.
                auto s = BuildSlide(host, "object Box\n GUID=b\n Size=100,100\n FitMode=None\n HideMode=" +
                                              std::to_string(c.hide_mode) + "\n ChildInvis=" +
                                              std::to_string(child_invis) + "\n object KeyPoint\n AngleY=" +
                                              (turned ? "180" : "0") +
                                              "\n end\n object Box\n GUID=c\n Size=10,10\n end\nend\n");
                s.slide->SetTime(true, 100);
                const TKvlObject* o = s.slide->Child(0);
                const bool visible = turned ? c.back : c.front;
                EXPECT_EQ(o->IsVisible(), visible);
                EXPECT_EQ(o->IsDrawn(), visible);
                // The child counts as hidden by its parent only when the parent is hidden and
                // ChildInvis is set.
                EXPECT_EQ(o->Child(0)->IsHiddenByParent(), !visible && child_invis);
            }
        }
    }
}

TEST(ObjectTree, DrawRequests) {
    TestHost host;
    host.sizes["atlas.png"] = {400, 200};
    // Six boxes, but clear (Alpha1=0), split, faded (opacity 0) and late (not alive until 4000)
    // produce no draw call at 250.
    auto s = BuildSlide(host,
                        "object Box\n GUID=solid\n Size=100,50\n FitMode=None\n Color1=#FF0000\n Alpha1=128\nend\n"
                        "object Box\n GUID=grad\n Size=100,50\n FitMode=None\n FillMode=HGradient\n Color2=#00FF00\nend\n"
                        "object Box\n GUID=clear\n Size=100,50\n Alpha1=0\nend\n"
                        "object Splitter\n GUID=split\n Size=100,50\nend\n"
                        "object Box\n GUID=faded\n Size=100,50\n object KeyPoint\n Opacity=0\n end\nend\n"
                        "object Box\n GUID=late\n Size=100,50\n DeltaTime1=4000\nend\n"
                        "object Image\n GUID=atlas\n ImageName=atlas.png\n FitMode=None\n AnimEnable=1\n"
                        " AnimColumns=4\n AnimRows=2\n AnimCount=8\n AnimInterval=100\n EnableBorder=1\n BorderWidth=2\nend\n");
    s.slide->SetTime(true, 250);
    RecordingDrawer drawer;
    drawer.Draw(*s.slide);
    // A plain fill repeats color1 as color2. Atlas frame 250/100 = 2 in a 4-column 400-wide atlas
    // is the cell x 200..300 of row 0. The border is drawn as a separate call after the image.
    const std::vector<std::string> expected = {
        "Box at 270,215 size=100x50 color=80ff0000 color2=80ff0000 gradient=0 opacity=100",
        "Box at 270,215 size=100x50 color=ff000000 color2=ff00ff00 gradient=6 opacity=100",
        // Frame 2 of the atlas: the third cell of the first row.
        "Image atlas.png at 270,190 x=100,0 y=0,100 opacity=100 src=200,0,300,100",
        "Border width=2 color=ffffffff",
    };
    EXPECT_EQ(drawer.calls, expected);

    // One object whose drawing fails does not stop the others.
    RecordingDrawer failing;
    failing.fail_on = true;
    // Makes drawing the solid box fail; that call is not recorded, and the other three still are,
    // the gradient box first.
    failing.fail_on_prefix = "Box at 270,215 size=100x50 color=80";
    failing.Draw(*s.slide);
    ASSERT_EQ(failing.calls.size(), 3u);
    EXPECT_EQ(failing.calls[0], expected[1]);
}

// The background comes from the slide's section when its bstyle is set, else from [Main]
// with "opt_" keys; a dialog's fade scales what it draws.
TEST(ObjectTree, BackgroundAndDialogFade) {
    TestHost host;
    host.sizes["tile.png"] = {200, 200};
    // Case 1: the section's bstyle is set, so its bcolor wins over [Main]'s. Case 2: the empty
    // section falls back to [Main]'s opt_ gradient. Case 4: opt_bstyle=0 draws nothing.
    const struct {
        const char* main;
        const char* section;
        std::vector<std::string> calls;
    } cases[] = {
        {"opt_bstyle=1\nopt_bcolor=#00FF00\n", "bstyle=1\nbcolor=255\n",
         {"Box at 0,0 size=640x480 color=ffff0000 color2=ffff0000 gradient=0 opacity=100"}},
        {"opt_bstyle=3\nopt_bcolor1=#000010\nopt_bcolor2=#000020\nopt_bcolorstyle=2\n", "",
         {"Box at 0,0 size=640x480 color=ff000010 color2=ff000020 gradient=6 opacity=100"}},
        // 200 x 200 tiles at 50 %: one centred, the rest around it to the edges.
        {"", "bstyle=2\nbfn=tile.png\nbsize=50\n", {}},
        {"opt_bstyle=0\n", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        auto doc = MakeRef<TIniFile>();
        // Both sections are always present, so the [Main] fallback is tested against an empty
        // slide section.
        doc->LoadFromUtf8(std::string("[Main]\n") + c.main + "[Slide1]\n" + c.section);
        auto slide = MakeRef<TKvlSlide>(&host);
        slide->Load(doc->Section("Main"), *doc->Section("Slide1"), nullptr, {0, 5000, 0, 0}, 0, {640, 480});
        RecordingDrawer drawer;
        drawer.Draw(*slide);
        if (std::string(c.section).find("tile") != std::string::npos) {
            // The 200 x 200 tile at 50 % is 100 x 100, centred at 270,190. Stepping out by 100:
            // 270 - 3*100 = -30 gives 7 columns, and 190 - 2*100 = -10 gives 5 rows.
            ASSERT_EQ(drawer.calls.size(), 7u * 5u);  // x from -30 to 570, y from -10 to 390
            EXPECT_EQ(drawer.calls.front(), "Image tile.png at -30,-10 x=100,0 y=0,100 opacity=100 src=0,0,0,0");
            // Counting row by row, the centred tile is row 2, column 3: 2*7 + 3 = 17.
            EXPECT_EQ(drawer.calls[17], "Image tile.png at 270,190 x=100,0 y=0,100 opacity=100 src=0,0,0,0");
        } else {
            EXPECT_EQ(drawer.calls, c.calls);
        }
    }

    auto doc = MakeRef<TIniFile>();
    doc->LoadFromUtf8("[dialog_1_]\nobject Box\n Size=10,10\n FitMode=None\nend\n");
    auto dialog = MakeRef<TKvlDialog>(&host, "About", true);
    // A dialog loads without a [Main] section, with zero anchor durations and an index of -1.
    dialog->Load(nullptr, *doc->Section("dialog_1_"), nullptr, {0, 0, 0, 0}, -1, {640, 480});
    // A fade of 40 scales the child's own opacity of 100 to 40, both in GetOpacity and in the draw
    // call.
    dialog->SetFade(40);
    dialog->SetTime(true, 0);
    EXPECT_EQ(dialog->Child(0)->GetOpacity(), 40);
    RecordingDrawer drawer;
    drawer.Draw(*dialog);
    EXPECT_TRUE(dialog->DrawnOnce());
    ASSERT_EQ(drawer.calls.size(), 1u);
    EXPECT_NE(drawer.calls[0].find("opacity=40"), std::string::npos);
}

TEST(ObjectTree, ViewportDrawsContentThroughStencil) {
    TestHost host;
    auto s = BuildSlide(host,
                        "object Viewport\n GUID=vp\n Size=200,100\n FitMode=None\n"
                        " object MaskStencil\n GUID=st\n object Box\n GUID=shape\n Size=50,50\n FitMode=None\n end\n end\n"
                        " object MaskContent\n GUID=ct\n object Image\n GUID=pic\n ImageName=p.png\n FitMode=None\n end\n end\n"
                        " object Box\n GUID=over\n Size=10,10\n FitMode=None\n end\n"
                        "end\n");
    s.slide->SetTime(true, 0);
    auto* vp = dynamic_cast<TKvlViewPort*>(s.slide->Child(0));
    ASSERT_TRUE(vp && vp->Stencil() && vp->Content());
    // Both masks take the viewport's 200 x 100 instead of sizes of their own.
    EXPECT_EQ(vp->Stencil()->Size().w, 200);  // the masks take the viewport's size
    EXPECT_EQ(vp->Content()->Size().h, 100);
    RecordingDrawer drawer;
    drawer.Draw(*s.slide);
    // The stencil and content draw inside one Masked block. The viewport's other child, over, is
    // drawn after the block closes.
    const std::vector<std::string> expected = {
        "Masked opacity=100 {",
        "mask:",
        "Box at 295,215 size=50x50 color=ff000000 color2=ff000000 gradient=0 opacity=100",
        "content:",
        "Image p.png at 270,215 x=100,0 y=0,50 opacity=100 src=0,0,100,50",
        "}",
        "Box at 315,235 size=10x10 color=ff000000 color2=ff000000 gradient=0 opacity=100",
    };
    EXPECT_EQ(drawer.calls, expected);
}

TEST(ObjectTree, ClicksPassTransparentMasks) {
    TestHost host;
    // below fills the whole slide under the viewport and carries the NextSlide action.
    const std::string below =
        "object Image\n GUID=below\n ImageName=a.png\n Action=nextslide\n Size=0,0\n FitMode=None\n"
        " object KeyPoint\n ScaleX=640\n ScaleY=960\n end\nend\n";
    const std::string viewport =
        "object Viewport\n GUID=vp\n Size=640,480\n TRANSP=\n"
        " object MaskStencil\n GUID=st\n end\n"
        " object MaskContent\n GUID=ct\n object Image\n GUID=inside\n ImageName=b.png\n FitMode=None\n"
        "  Action=PrevSlide\n  object KeyPoint\n  Position=50,0\n  end\n end\n end\nend\n";
    const struct {
        const char* transp;
        double x;
        const char* guid;
        int action;
    } cases[] = {
        {"TranspForClick=1", 320, "below", kActionNextSlide},  // through viewport, stencil and content
        {"TranspForClick=1", 480, "inside", kActionPrevSlide},  // the content's objects take clicks
        {"TranspForClick=0", 320, "vp", kActionNone},           // an opaque viewport catches the click
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.transp << " at " << c.x);
        std::string v = viewport;
        // Replaces the 7-character TRANSP= placeholder with the case's TranspForClick line.
        v.replace(v.find("TRANSP="), 7, c.transp);
        auto s = BuildSlide(host, below + v);
        s.slide->SetTime(true, 0);
        // A press and a release at the same point. The result of the release carries the action.
        s.slide->HitTestAt(kMouseDown, c.x, 240, 1);
        TKvlHitResult r = s.slide->HitTestAt(kMouseUp, c.x, 240, 0);
        ASSERT_TRUE(r.object);
        EXPECT_EQ(r.object->Guid(), c.guid);
        EXPECT_EQ(r.action.Kind, c.action);
    }
}

TEST(ObjectTree, VisualStatesAndActions) {
    TestHost host;
    auto s = BuildSlide(host,
                        "object Box\n GUID=spot\n Size=100,100\n FitMode=None\n Action=GOTOSLIDE(Intro)\n"
                        " object KeyPoint\n Position=-50,0\n end\nend\n"
                        "object Button\n GUID=btn\n ImageName=b.png\n FitMode=None\n Action=gotoslide(4)\n"
                        " object KeyPoint\n Position=50,0\n end\nend\n");
    s.slide->SetTime(true, 0);
    TKvlObject* spot = s.slide->Child(0);
    TKvlObject* button = s.slide->Child(1);

    // Moves reach the objects: the button shows hover.
    TKvlHitResult r = s.slide->HitTestAt(kMouseMove, 480, 240, 0);
    // A move alone sets hover on the button, and changed reports that its visual state changed.
    EXPECT_EQ(r.object, button);
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(button->VisualState(), kStateHover);
    r = s.slide->HitTestAt(kMouseDown, 480, 240, 1);
    EXPECT_EQ(button->VisualState(), kStatePressed);
    EXPECT_TRUE(r.action.IsNone());
    r = s.slide->HitTestAt(kMouseUp, 480, 240, 0);
    // Only the release after a press on the same object gives the action. gotoslide(4) is read as
    // slide index 4 with no name.
    EXPECT_EQ(r.action, (TKvlActionInfo{kActionGotoSlide, 4, ""}));
    EXPECT_EQ(button->VisualState(), kStateHover);

    // Pressed on the button, released elsewhere: no action, the button returns to normal.
    s.slide->HitTestAt(kMouseDown, 480, 240, 1);
    // A release away from the pressed button drops the press: no object, no action, and the state
    // falls back to normal.
    r = s.slide->HitTestAt(kMouseUp, 10, 10, 0);
    EXPECT_TRUE(r.action.IsNone());
    EXPECT_EQ(r.object, nullptr);
    EXPECT_EQ(button->VisualState(), kStateNormal);

    // A hot spot without states reports its action on release after a press; the name
    // argument and capitals are read as written.
    r = s.slide->HitTestAt(kMouseMove, 160, 240, 0);
    // The box has no visual states, so hovering leaves it at normal.
    EXPECT_EQ(r.object, spot);
    EXPECT_EQ(spot->VisualState(), kStateNormal);
    s.slide->HitTestAt(kMouseDown, 160, 240, 1);
    r = s.slide->HitTestAt(kMouseUp, 160, 240, 0);
    // A non-numeric argument is kept as the name, with the index left at -1.
    EXPECT_EQ(r.action, (TKvlActionInfo{kActionGotoSlide, -1, "Intro"}));

    // Other event kinds reach nothing.
    r = s.slide->HitTestAt(kMouseOther, 480, 240, 0);
    EXPECT_EQ(r.object, nullptr);
    // Objects that are not alive take no clicks.
    s.slide->SetTime(true, 99999);
    // At 99999 both objects are past their life span, so even a move finds nothing.
    r = s.slide->HitTestAt(kMouseMove, 480, 240, 0);
    EXPECT_EQ(r.object, nullptr);
}

TEST(ObjectTree, LargestScreenSize) {
    TestHost host;
    auto s = BuildSlide(host,
                        "object Box\n GUID=grow\n Size=100,100\n FitMode=None\n"
                        " object KeyPoint\n Time=0\n end\n object KeyPoint\n Time=1000\n ScaleX=300\n ScaleY=200\n end\nend\n"
                        "object Box\n GUID=near\n Size=100,100\n FitMode=None\n object KeyPoint\n ZPos=-100\n end\nend\n"
                        "object Image\n GUID=zoomed\n ImageName=a.png\n FitMode=None\n object KeyPoint\n Zoom=400\n end\nend\n");
    s.slide->SetTime(true, 300);
    // Measuring steps through time itself, so the slide's last time must be restored to 300
    // afterwards.
    s.slide->MeasureLargestSizes();
    EXPECT_EQ(s.slide->LastTime(), 300);  // restored
    // grow reaches ScaleX 300 and ScaleY 200 at 1000, giving 300 x 200 at most.
    const TSizeD grow = s.slide->Child(0)->LargestScreenSize();
    EXPECT_NEAR(grow.w, 300, 1e-6);
    EXPECT_NEAR(grow.h, 200, 1e-6);
    // Half-way to the eye: twice the size.
    const TSizeD near = s.slide->Child(1)->LargestScreenSize();
    // ZPos -200 is at the eye, so at -100 the scale is 200 / (200 - 100) = 2.
    EXPECT_NEAR(near.w, 200, 1e-6);
    EXPECT_NEAR(near.h, 200, 1e-6);
    // A zoom of 400 % needs four times the pixels; the picture is then used at level 0.
    auto* zoomed = dynamic_cast<TKvlImage*>(s.slide->Child(2));
    EXPECT_NEAR(zoomed->LargestScreenSize().w, 400, 1e-6);
    EXPECT_EQ(zoomed->ResolutionLevel(), 0);
    // At level 0 the window is the 100-pixel picture divided by the zoom of 4, that is, 25.
    EXPECT_EQ(zoomed->TextureWindow().Width(), 25);
}

TEST(ObjectTree, MeasuringStopsWhenTheSlideIsNoLongerWanted) {
    TestHost host;
    // With the slide not wanted, measuring ends before recording any size, so the largest width
    // stays 0.
    host.wanted = false;
    auto s = BuildSlide(host,
                        "object Box\n GUID=grow\n Size=100,100\n FitMode=None\n"
                        " object KeyPoint\n Time=1000\n ScaleX=300\n end\nend\n");
    s.slide->MeasureLargestSizes();
    EXPECT_EQ(s.slide->Child(0)->LargestScreenSize().w, 0);
}

// Hostile sections load (or are cut) and every corner stays finite.
TEST(ObjectTree, HostileSections) {
    TestHost host;
    std::string nested;
    // 10000 nested Frames, deeper than kMaxDepth allows, so loading must cut them.
    for (int i = 0; i < 10000; ++i) nested += "object Frame\nSize=10,10\n";
    for (int i = 0; i < 10000; ++i) nested += "end\n";
    std::string siblings;
    for (int i = 0; i < 10000; ++i) siblings += "object Box\nSize=10,10\nend\n";
    std::string keys = "object Box\nSize=10,10\n";
    // One box with 100000 keyframes at ascending times.
    for (int i = 0; i < 100000; ++i) keys += "object KeyPoint\nTime=" + std::to_string(i) + "\nScaleX=" + std::to_string(i % 300) + "\nend\n";
    keys += "end\n";
    // Out-of-range values: negative and huge sizes, 1e308 positions, zero atlas cells and counts,
    // bad intervals, a crop rectangle containing 1e999, a negative aspect, and a ZPos exactly at
    // the eye.
    const std::string broken =
        "object Box\n Size=-10,-10\n object KeyPoint\n Position=1e308,-1e308\n ScaleX=1e308\n Angle=1e300\n end\nend\n"
        "object Box\n Size=2147483647,2147483647\n FitMode=Cover\n object KeyPoint\n ScaleX=0\n ZPos=-1e30\n end\nend\n"
        "object Image\n ImageName=a.png\n AnimEnable=1\n AnimColumns=0\n AnimRows=0\n AnimCount=5\nend\n"
        "object Image\n ImageName=a.png\n AnimEnable=1\n AnimColumns=3\n AnimCount=0\n AnimInterval=0,-1,nan\nend\n"
        "object Image\n ImageName=a.png\n EnableCrop=1\n CropRect=5,5,-5,1e999\n EnableAspect=1\n Aspect=-1\nend\n"
        "object Box\n Size=100,100\n object KeyPoint\n ZPos=-200\n end\nend\n";  // exactly at the eye
    for (const std::string* text : std::vector<const std::string*>{&nested, &siblings, &keys, &broken}) {
        auto s = BuildSlide(host, *text);
        int count = 0, depth = 0;
        // Walks the whole tree with an explicit stack, so the 10000-level chain cannot overflow
        // the call stack.
        std::vector<TKvlObject*> stack{s.slide.get()};
        for (double t : {0.0, 1000.0, 99999.0}) {
            s.slide->SetTime(true, t);
            stack = {s.slide.get()};
            while (!stack.empty()) {
                TKvlObject* o = stack.back();
                stack.pop_back();
                ++count;
                depth = std::max(depth, o->Depth());
                ASSERT_TRUE(AllFinite(*o)) << o->Guid();
                for (int i = 0; i < o->ChildCount(); ++i) stack.push_back(o->Child(i));
            }
        }
        // Depth is bounded by kMaxDepth whatever the nesting in the text.
        EXPECT_LE(depth, TKvlObject::kMaxDepth);
        // Measuring, drawing and a click must all run on the same hostile tree after the time
        // loop.
        s.slide->MeasureLargestSizes();
        RecordingDrawer drawer;
        drawer.Draw(*s.slide);
        s.slide->HitTestAt(kMouseDown, 320, 240, 1);
        s.slide->HitTestAt(kMouseUp, 320, 240, 0);
    }
}

}  // namespace
}  // namespace kv
