// Button themes: the description, the "Button: " name, the width rule, pictures composed
// pixel-exact from a small skin, the colour shift, the error picture, and buttons on slides
// (fall-back to "aqua", captions, states swapped without composing).

#include <gtest/gtest.h>

#include <map>

#include "config/ini.h"
#include "image/bitmap.h"
#include "image/hsl_model.h"
#include "image/pixel_format.h"
#include "model/button_theme.h"
#include "model/generated_images.h"
#include "model/kvl_slide.h"
#include "model/kvl_text.h"
#include "model/null_drawer.h"

namespace kv {
namespace {

// A skin of 6 x 4 whose every pixel tells where it lies: red = 10 x, green = 10 y, blue = tag.
TRef<TBitmapStore> Skin(int w = 6, int h = 4, uint8_t tag = 0) {
    // TBgra8 takes blue, green, red, alpha in that order. So pixel (4, 2) of Skin() has r = 40, g
    // = 20, b = 0 and a = 200, and the compose test checks that alpha survives as 200.
    auto bitmap = MakeRef<TDirectBitmap>(w, h, PfA8R8G8B8());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bitmap->SetPixel(x, y, TBgra8{tag, uint8_t(10 * y), uint8_t(10 * x), 200});
    return MakeRef<TSysBitmapStore>(bitmap);
}

// Corners of 2 x 1, edges of one column or row, all from skin.png except the centre.
const char* kSmallTheme =
    "[NormalState]\n"
    "LeftTop=skin.png,0,0,2,1\nTop=skin.png,2,0,3,1\nRightTop=skin.png,4,0,6,1\nRight=skin.png,4,1,6,3\n"
    "RightBottom=skin.png,4,3,6,4\nBottom=skin.png,2,3,3,4\nLeftBottom=skin.png,0,3,2,4\nLeft=skin.png,0,1,2,3\n"
    "Center=centre.png,2,1,3,3\n"
    "[HoverState]\n"
    "LeftTop=hover.png,0,0,2,1\nTop=hover.png,2,0,3,1\nRightTop=hover.png,4,0,6,1\nRight=hover.png,4,1,6,3\n"
    "RightBottom=hover.png,4,3,6,4\nBottom=hover.png,2,3,3,4\nLeftBottom=hover.png,0,3,2,4\nLeft=hover.png,0,1,2,3\n"
    "Center=hover.png,2,1,3,3\n"
    "[ClickState]\n"
    "LeftTop=narrow.png,0,0,2,1\nTop=skin.png,2,0,3,1\nRightTop=skin.png,4,0,6,1\nRight=skin.png,4,1,6,3\n"
    "RightBottom=skin.png,4,3,6,4\nBottom=skin.png,2,3,3,4\nLeftBottom=skin.png,0,3,2,4\nLeft=skin.png,0,1,2,3\n"
    "Center=skin.png,2,1,3,3\n"
    "[TextParams]\nColor=#FF8000\nBtnOffset=25\nBtnMinWidth=150\nFiltering=Nearest\n";

std::map<std::string, TRef<TBitmapStore>> SmallSkins() {
    return {{"skin.png", Skin()}, {"centre.png", Skin(6, 4, 99)}, {"hover.png", Skin(6, 4, 50)},
            {"narrow.png", Skin(5, 4)}};
}

TButtonProducer SmallProducer() {
    auto skins = SmallSkins();
    // The loader captures its own copy of the map, so it outlives this function. Names not in the
    // map give nullptr.
    return TButtonProducer(ReadButtonTheme(kSmallTheme, "small"), [skins](const std::string& file) -> TRef<TBitmapStore> {
        auto it = skins.find(file);
        return it == skins.end() ? nullptr : it->second;
    });
}

TEST(ButtonTheme, DescriptionIsRead) {
    const TButtonTheme t = ReadButtonTheme(kSmallTheme, "small");
    // The skin size matches the largest right and bottom reached by the cells: 6 and 4 here. The
    // broken case below takes its height of 7 from the Bottom cell's bottom.
    EXPECT_EQ(t.skin_width, 6);
    EXPECT_EQ(t.skin_height, 4);
    EXPECT_EQ(t.cells[0][kCellCenter].file, "centre.png");
    EXPECT_EQ(t.cells[1][kCellRight].left, 4);
    EXPECT_EQ(t.cells[2][kCellLeftTop].file, "narrow.png");
    // #FF8000 is read with an opaque alpha byte added. Filtering=Nearest reads as 1.
    EXPECT_EQ(t.text_color, 0xFFFF8000u);
    EXPECT_EQ(t.btn_offset, 25);
    EXPECT_EQ(t.btn_min_width, 150);
    EXPECT_EQ(t.filtering, 1);
    // Malformed numbers read as 0; no TextParams: black, no margins.
    const TButtonTheme broken = ReadButtonTheme("[NormalState]\nRight=a.png,x,1,,9z\nBottom= b.png ,0,0,3,7\n", "b");
    EXPECT_EQ(broken.cells[0][kCellRight].file, "a.png");
    EXPECT_EQ(broken.cells[0][kCellRight].left, 0);
    EXPECT_EQ(broken.cells[0][kCellRight].top, 1);
    EXPECT_EQ(broken.cells[0][kCellRight].right, 0);
    EXPECT_EQ(broken.cells[0][kCellBottom].file, "b.png");
    EXPECT_EQ(broken.skin_height, 7);
    EXPECT_EQ(broken.text_color, 0xFF000000u);
}

TEST(ButtonTheme, PictureNames) {
    // The fields are the theme, state, width, hue, saturation and lightness, written in that order
    // after "Button: " and separated by colons.
    TButtonRequest r{"aqua", 1, 120, 180, -20, 5};
    EXPECT_EQ(ButtonPictureName(r), "Button: aqua:1:120:180:-20:5");
    // A field that is not a number ("x") reads as 0, as does a missing one: lightness here. A
    // theme name may hold spaces.
    auto back = ParseButtonPictureName("Button: blue sky:2:x:7");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->theme, "blue sky");
    EXPECT_EQ(back->state, 2);
    EXPECT_EQ(back->width, 0);
    EXPECT_EQ(back->hue, 7);
    EXPECT_EQ(back->lightness, 0);
    EXPECT_FALSE(ParseButtonPictureName("Shadow: 1"));
}

TEST(ButtonTheme, WidthRule) {
    const struct {
        int h;
        double min_width, o, a, offset_x;
        int width;
    } cases[] = {
        {40, 0, 0, 0, 100, 40},     // empty caption: square
        {40, 0, 30, 0, 0, 40},      // never narrower than high
        {40, 250, 0, 0, 100, 100},  // the minimum width
        {40, 0, 30, 3, 100, 124},   // (40 - 12) x 3 + 40
        {40, 0, 0, 3, 0, 120},
        {40, 400, 30, 3, 100, 160},
        {40, 0, 25, 2.5, 50, 95},   // (40 - 10) x 2.5 + 20
    };
    // The cases fit width = the largest of h, min_width % of h, and (h - o % of h) x a + offset_x
    // % of h. For example, 250 % of 40 is 100, and (40 - 30 % of 40) x 3 + 100 % of 40 = 28 x 3 +
    // 40 = 124. Rounding is not exercised, since every case comes out whole.
    for (const auto& c : cases)
        EXPECT_EQ(ButtonWidth(c.h, c.min_width, c.o, c.a, c.offset_x), c.width)
            << c.h << " " << c.min_width << " " << c.o << " " << c.a << " " << c.offset_x;
}

TEST(ButtonTheme, ComposedPixelExact) {
    const TButtonProducer producer = SmallProducer();
    auto skin = Skin()->GetMipLevel(0), centre = Skin(6, 4, 99)->GetMipLevel(0);
    // At width 4 the two 2-pixel side columns meet, leaving no inner column. Widths 9 and 20
    // stretch the inner part beyond the skin's single middle column.
    for (int w : {4, 6, 9, 20}) {
        SCOPED_TRACE(w);
        TRef<TDirectBitmap> b = producer.Make({"small", 0, w, 0, 0, 0});
        ASSERT_TRUE(b);
        ASSERT_EQ(b->Width(), w);
        ASSERT_EQ(b->Height(), 4);
        // For w = 9, ir is 7, so columns 7 and 8 copy skin columns 4 and 5 through x - ir + 4.
        const int ir = w - 2;  // the inner rectangle: 2 .. w - 2, rows 1 .. 3
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < w; ++x) {
                const bool inner_column = x >= 2 && x < ir, inner_row = y >= 1 && y < 3;
                // Inner columns all copy column 2 of their source. The centre rows take centre.png
                // (tag 99), while the top and bottom rows take the skin's edge cells.
                const TBgra8 want = inner_column && inner_row ? centre->PixelAt(2, y)
                                    : inner_column            ? skin->PixelAt(2, y)
                                    : x < 2                   ? skin->PixelAt(x, y)
                                                              : skin->PixelAt(x - ir + 4, y);
                const TBgra8 got = b->PixelAt(x, y);
                ASSERT_EQ(got.r, want.r) << x << "," << y;
                ASSERT_EQ(got.g, want.g) << x << "," << y;
                ASSERT_EQ(got.b, want.b) << x << "," << y;
                ASSERT_EQ(got.a, 200) << x << "," << y;
            }
    }
    // The hover state takes its own cells.
    TRef<TDirectBitmap> hover = producer.Make({"small", 1, 9, 0, 0, 0});
    // (4, 2) lies in the centre of a 9-wide picture, and blue 50 is hover.png's tag.
    EXPECT_EQ(hover->PixelAt(4, 2).b, 50);
}

TEST(ButtonTheme, HueSaturationLightness) {
    auto skins = SmallSkins();
    const TButtonProducer producer = SmallProducer();
    TRef<TDirectBitmap> plain = producer.Make({"small", 0, 9, 0, 0, 0});
    TRef<TDirectBitmap> turned = producer.Make({"small", 0, 9, 180, 0, 0});
    TRef<TDirectBitmap> shifted = producer.Make({"small", 0, 9, -30, 50, -10});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 9; ++x) {
            const TBgra8 p = plain->PixelAt(x, y);
            // 180 degrees: 128 steps; -30: -21; 50 %: 128; -10 %: -25 (integer divisions).
            const TRgbColor half = ShiftRgb(p.r, p.g, p.b, 128, 0, 0);
            // The green channel of the shifted picture is not compared.
            const TRgbColor other = ShiftRgb(p.r, p.g, p.b, -21, 128, -25);
            const TBgra8 t = turned->PixelAt(x, y), s = shifted->PixelAt(x, y);
            ASSERT_EQ(t.r, half.r);
            ASSERT_EQ(t.g, half.g);
            ASSERT_EQ(t.b, half.b);
            ASSERT_EQ(t.a, p.a);
            ASSERT_EQ(s.r, other.r);
            ASSERT_EQ(s.b, other.b);
        }
    // All three 0 leave a pure red untouched; the model alone would not.
    auto red = MakeRef<TDirectBitmap>(1, 1, PfA8R8G8B8());
    red->SetPixel(0, 0, TBgra8{0, 0, 255, 255});
    ShiftButtonColours(*red, 0, 0, 0);
    EXPECT_EQ(red->PixelAt(0, 0).g, 0);
}

TEST(ButtonTheme, IncorrectImages) {
    const TButtonProducer producer = SmallProducer();
    // A cell picture one pixel narrower than the skin names itself.
    TRef<TDirectBitmap> pressed = producer.Make({"small", 2, 30, 0, 0, 0});
    TRef<TDirectBitmap> expected = IncorrectImagePicture("narrow.png", 30, 4);
    ASSERT_EQ(pressed->Width(), expected->Width());
    ASSERT_EQ(pressed->Height(), expected->Height());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 30; ++x) ASSERT_EQ(pressed->PixelAt(x, y).b, expected->PixelAt(x, y).b);
    EXPECT_EQ(expected->PixelAt(0, 0).b, 255);  // blue ground
    EXPECT_EQ(expected->PixelAt(0, 0).r, 0);
    // Yellow text on it.
    TRef<TDirectBitmap> big = IncorrectImagePicture("narrow.png", 400, 60);
    int yellow = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 400; ++x) {
            const TBgra8 p = big->PixelAt(x, y);
            yellow += p.r == 255 && p.g == 255 && p.b == 0;
        }
    EXPECT_GT(yellow, 50);
    // Narrower than the two sides: no room inside.
    TRef<TDirectBitmap> squeezed = producer.Make({"small", 0, 3, 0, 0, 0});
    ASSERT_TRUE(squeezed);
    EXPECT_EQ(squeezed->PixelAt(0, 0).b, 255);
    // Cells past the picture are cut to it; a missing picture names itself too.
    TButtonProducer odd(ReadButtonTheme("[NormalState]\nLeftTop=skin.png,-5,-5,99,99\nTop=skin.png,0,0,1,1\n"
                                        "RightTop=skin.png,0,0,1,1\nRight=skin.png,0,0,6,1\nRightBottom=skin.png,0,0,1,1\n"
                                        "Bottom=skin.png,0,3,1,4\nLeftBottom=skin.png,0,0,1,1\nLeft=skin.png,0,0,1,1\n"
                                        "Center=skin.png,0,0,1,1\n",
                                        "odd"),
                        [](const std::string& f) { return f == "skin.png" ? Skin() : nullptr; });
    TRef<TDirectBitmap> made = odd.Make({"odd", 0, 12, 0, 0, 0});
    ASSERT_TRUE(made);
    EXPECT_EQ(made->Width(), 12);
    // The red value 50 means skin column 5, since red is 10 x.
    EXPECT_EQ(made->PixelAt(5, 3).r, 50);  // the corner cell, cut to the skin, at its place
    // The limits of generated pictures hold.
    EXPECT_FALSE(producer.Make({"small", 0, 40000, 0, 0, 0}));
    EXPECT_FALSE(producer.Make({"small", 0, 0, 0, 0, 0}));
}

// A show with the small theme and, unless told otherwise, the player's "aqua".
class ThemeHost : public TKvlSlideHost {
public:
    // Names are recorded so that tests can see what was opened. Generated names are built through
    // the host's own themes, and any other name gets a plain skin.
    TRef<TImage> OpenImage(const std::string& name, int) override {
        opened.push_back(name);
        TGeneratedContext context;
        context.button_theme = [this](const std::string& theme) { return ButtonTheme(theme); };
        TRef<TBitmapStore> store = MakeGeneratedPicture(name, context);
        if (!store) store = Skin();
        return MakeRef<TImage>(store, name);
    }
    std::shared_ptr<const TButtonProducer> ButtonTheme(const std::string& theme) override {
        // Each call builds a fresh producer for "small". "aqua" resolves only while with_aqua is
        // set, so a test can remove the fallback.
        if (theme == "small") return std::make_shared<TButtonProducer>(SmallProducer());
        if (theme == "aqua" && with_aqua) return TButtonProducer::BuiltinAqua();
        return nullptr;
    }
    bool with_aqua = true;
    std::vector<std::string> opened;
};

struct Slide {
    TRef<TIniFile> doc;
    TRef<TKvlSlide> slide;
};

// The slide loads its section from the INI text, then Prepare and SetTime(true, 0) run. Buttons
// thus have their producers, captions and widths set before a test reads them.
Slide Build(ThemeHost& host, const std::string& lines) {
    Slide s;
    s.doc = MakeRef<TIniFile>();
    s.doc->LoadFromUtf8("[Slide1]\n" + lines);
    s.slide = MakeRef<TKvlSlide>(&host);
    s.slide->Load(nullptr, *s.doc->Section("Slide1"), nullptr, {0, 5000, 0, 0}, 0, {640, 480});
    s.slide->Prepare();
    s.slide->SetTime(true, 0);
    return s;
}

std::string ButtonObject(const std::string& keys, const std::string& caption = {}) {
    // FitMode=None is part of every button block. A caption is a nested Text object with a single
    // keyframe at time 0 and 100 % scale, so its measured size reflects only its text.
    std::string s = "object Button\n GUID=b\n FitMode=None\n" + keys;
    if (!caption.empty())
        s += " object Text\n  GUID=c\n  Text=" + caption + "\n  object KeyPoint\n   Time=0\n   ScaleX=100\n   ScaleY=100\n"
             "  end\n end\n";
    return s + "end\n";
}

class PreloadDrawer : public TNullDrawer {
public:
    void PrepareImage(TImage& image, const TImageDrawParams&) override { prepared.push_back(image.Name()); }
    void ReleaseImage(TImage& image) override { released.push_back(image.Name()); }
    void DrawImage(TImage& image, const TVec3&, const TImageDrawParams& p, const TVec3&, const TVec3&) override {
        drawn.push_back(image.Name());
        opacities.push_back(p.opacity);
    }
    std::vector<std::string> prepared, released, drawn;
    std::vector<double> opacities;
};

TEST(ButtonObject, ThemeFallsBackToAquaThenToNone) {
    ThemeHost host;
    // The first button names the small theme; the second names "gone", which the host cannot
    // resolve.
    Slide s = Build(host, ButtonObject(" Theme=small\n") + ButtonObject(" Theme=gone\n").replace(25, 1, "c"));
    auto* own = dynamic_cast<TKvlButton*>(s.slide->Child(0));
    auto* fallback = dynamic_cast<TKvlButton*>(s.slide->Child(1));
    ASSERT_TRUE(own && fallback);
    ASSERT_TRUE(own->Producer());
    EXPECT_EQ(own->Producer()->Theme().name, "small");
    ASSERT_TRUE(fallback->Producer());
    EXPECT_EQ(fallback->Producer()->Theme().name, "aqua");
    // With no caption the aqua picture is square. Its width of 64 equals aqua's picture height,
    // which is used as h further down.
    EXPECT_EQ(fallback->StatePictureName(1), "Button: aqua:1:64:0:0:0");
    // The small theme's Filtering=Nearest carries over to the button.
    EXPECT_EQ(own->Filtering(), TFiltering::Nearest);

    ThemeHost bare;
    bare.with_aqua = false;
    // With neither the named theme nor aqua available, the button has no producer and a width of
    // 0, and Draw draws nothing for it.
    Slide none = Build(bare, ButtonObject(" Theme=gone\n"));
    auto* plain = dynamic_cast<TKvlButton*>(none.slide->Child(0));
    EXPECT_FALSE(plain->Producer());
    EXPECT_EQ(plain->PictureWidth(), 0);
    PreloadDrawer drawer;
    none.slide->Draw(drawer);
    EXPECT_TRUE(drawer.drawn.empty());
}

TEST(ButtonObject, WidthFollowsTheCaption) {
    ThemeHost host;
    // No caption: square unless the theme's minimum width (150 % of 4) says more.
    Slide s = Build(host, ButtonObject(" Theme=small\n BtnMinWidth=0\n"));
    auto* square = dynamic_cast<TKvlButton*>(s.slide->Child(0));
    EXPECT_EQ(square->PictureWidth(), 4);
    Slide t = Build(host, ButtonObject(" Theme=small\n"));
    EXPECT_EQ(dynamic_cast<TKvlButton*>(t.slide->Child(0))->PictureWidth(), 6);
    EXPECT_EQ(dynamic_cast<TKvlButton*>(t.slide->Child(0))->Button().min_width, 150);

    // A caption: its first keyframe takes the theme's share (100 - 25), its colours the
    // theme's, and the button grows with it.
    Slide c = Build(host, ButtonObject(" Theme=aqua\n", "A wide caption"));
    auto* button = dynamic_cast<TKvlButton*>(c.slide->Child(0));
    TKvlText* caption = button->Caption();
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->Props()->KeyFrames().front()->Value(kPropScaleX), 70);  // aqua: BtnOffset 30
    // TextColor is asked for states 0 and 2, and both come out opaque white from the aqua theme.
    EXPECT_EQ(caption->TextColor(0), 0xFFFFFFFFu);
    EXPECT_EQ(caption->TextColor(2), 0xFFFFFFFFu);
    const TSizeD m = caption->MeasuredSize();
    ASSERT_GT(m.h, 0);
    const int h = 64;
    // This matches the width rule with no minimum, aqua's offset of 30, a side share of 100, and
    // the caption's measured aspect ratio as a.
    EXPECT_EQ(button->PictureWidth(), ButtonWidth(h, 0, 30, m.w / m.h, 100));
    EXPECT_GT(button->PictureWidth(), 3 * h);
    EXPECT_EQ(button->Size().w, button->PictureWidth());
}

TEST(ButtonObject, StatesArePreparedOnPreloadAndOnlySwapped) {
    ThemeHost host;
    // BtnOpacity and TxtOpacity set separate opacities: the first for the button picture, the
    // second for its caption.
    Slide s = Build(host, ButtonObject(" Theme=small\n BtnOpacity=50\n TxtOpacity=40\n", "Go"));
    auto* button = dynamic_cast<TKvlButton*>(s.slide->Child(0));
    PreloadDrawer drawer;
    s.slide->Preload(drawer);
    const std::string w = std::to_string(button->PictureWidth());
    ASSERT_GE(drawer.prepared.size(), 3u);
    // Preload prepares hover, then pressed, then normal, all at the same width, so that later
    // state changes only pick among these pictures.
    EXPECT_EQ(drawer.prepared[0], "Button: small:1:" + w + ":0:0:0");
    EXPECT_EQ(drawer.prepared[1], "Button: small:2:" + w + ":0:0:0");
    EXPECT_EQ(drawer.prepared[2], "Button: small:0:" + w + ":0:0:0");
    const int requests = button->PictureRequests();
    // The sequence ends on hover, which is why the draw below shows state 1.
    for (int state : {kStateHover, kStatePressed, kStateNormal, kStateHover}) button->SetVisualState(state);
    EXPECT_EQ(button->PictureRequests(), requests);  // nothing composed
    s.slide->SetTime(true, 100);
    drawer.drawn.clear();
    s.slide->Draw(drawer);
    ASSERT_EQ(drawer.drawn.size(), 2u);  // the button and its caption
    EXPECT_EQ(drawer.drawn[0], "Button: small:1:" + w + ":0:0:0");
    EXPECT_DOUBLE_EQ(drawer.opacities[0], 50);
    EXPECT_DOUBLE_EQ(drawer.opacities[1], 40);
    EXPECT_EQ(button->PictureRequests(), requests);
    // Releasing device objects hands back at least the three state pictures prepared above.
    s.slide->ReleaseDeviceObjects(drawer);
    EXPECT_GE(drawer.released.size(), 3u);
}

}  // namespace
}  // namespace kv
