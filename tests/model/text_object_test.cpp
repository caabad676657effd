// Text objects on slides: the raster scale from the largest on-screen size, the size
// limits, the size ratio of a grown text, line-box hit tests, captions, macros and the
// colours of the visual states. Glyphs come from the machine's fonts (fonts-dejavu-core).

#include <gtest/gtest.h>

#include <cmath>

#include "config/ini.h"
#include "foundation/memory_stream.h"
#include "image/bitmap_store.h"
#include "model/kvl_slide.h"
#include "model/kvl_text.h"
#include "model/null_drawer.h"
#include "model/text_bitmap_store.h"

namespace {

// A bitmap store built only from a width and a height. Tests use it where only a picture's size
// matters, not its pixels.
class SizedStore : public kv::TBitmapStore {
public:
    SizedStore(int w, int h) : kv::TBitmapStore(w, h) {}
};

// Text pictures are made as the player makes them; other names get a sized picture.
class TextHost : public kv::TKvlSlideHost {
public:
    // Records every name in the order asked. Names starting with "Text: " are rendered by
    // TTextBitmapStore with an empty second argument. When that gives no store, or the name is
    // anything else, a 100 x 50 sized picture is returned, so opening never yields null.
    kv::TRef<kv::TImage> OpenImage(const std::string& name, int) override {
        opened.push_back(name);
        kv::TRef<kv::TBitmapStore> store;
        if (name.rfind("Text: ", 0) == 0) store = kv::TTextBitmapStore::Make(name, {});
        if (!store) store = kv::MakeRef<SizedStore>(100, 50);
        return kv::MakeRef<kv::TImage>(store, name);
    }
    // Supplies the count behind <%SlidesCount%>; the captions test expects "3 of 8" from it.
    int32_t SlidesCount() const override { return 8; }

    std::vector<std::string> opened;
};

// Stores each drawn picture's name with its modulation colour, so the visual-state test can check
// colours without reading pixels.
class ColourDrawer : public kv::TNullDrawer {
public:
    void DrawImage(kv::TImage& image, const kv::TVec3&, const kv::TImageDrawParams& p, const kv::TVec3&,
                   const kv::TVec3&) override {
        drawn.push_back({image.Name(), p.modulation});
    }
    std::vector<std::pair<std::string, uint32_t>> drawn;
};

struct Slide {
    kv::TRef<kv::TIniFile> doc;
    kv::TRef<kv::TKvlSlide> slide;
};

// Slide `index` (0-based) of 640 x 480 from its section lines, 0 to 5000 ms, measured.
Slide Build(TextHost& host, const std::string& lines, int index = 0) {
    Slide s;
    s.doc = kv::MakeRef<kv::TIniFile>();
    s.doc->LoadFromUtf8("[Slide1]\n" + lines);
    s.slide = kv::MakeRef<kv::TKvlSlide>(&host);
    // The index is 0-based, and the captions test shows index 2 expanding to 3 in <%SlideIndex%>.
    s.slide->Load(nullptr, *s.doc->Section("Slide1"), nullptr, {0, 5000, 0, 0}, index, {640, 480});
    // Tests read pictures, line boxes and corners straight after Build, so the slide is prepared
    // and set to time 0 here.
    s.slide->Prepare();
    s.slide->SetTime(true, 0);
    return s;
}

// Puts the given keys first, then two key points at 0 and 5000 ms that scale both axes from
// scale_from to scale_to, in percent of the slide. For example, 400 means four slide heights,
// which the zoom test checks against 4 * 480.
std::string TextObject(const std::string& keys, double scale_from, double scale_to) {
    auto key = [](double t, double s) {
        return "  object KeyPoint:\n    Origin=SlideBegin\n    Time=" + std::to_string(int(t)) + "\n    ScaleX=" +
               std::to_string(s) + "\n    ScaleY=" + std::to_string(s) + "\n  end\n";
    };
    return "object Text:\n" + keys + key(0, scale_from) + key(5000, scale_to) + "end\n";
}

// Depth-first search that tests the object itself before its children; returns null when the tree
// holds no text.
kv::TKvlText* FirstText(kv::TKvlObject& o) {
    if (auto* t = dynamic_cast<kv::TKvlText*>(&o)) return t;
    for (int i = 0; i < o.ChildCount(); ++i)
        if (auto* t = FirstText(*o.Child(i))) return t;
    return nullptr;
}

// Uses the distance from corner 0 to corner 3 rather than a y difference, so the value stays right
// when the object is rotated.
double ScreenHeight(const kv::TKvlObject& o) {
    const auto c = o.ScreenCorners();
    return std::hypot(c[3].x - c[0].x, c[3].y - c[0].y);
}

TEST(TextObject, ZoomedTextIsRasterisedOnceAtItsLargestSize) {
    TextHost host;
    Slide s = Build(host, TextObject("  Text=Hi\n", 10, 400));
    kv::TKvlText* text = FirstText(*s.slide);
    ASSERT_TRUE(text);
    // The times are visited out of order, with a return to 100 ms after 5000. The picture must
    // still be built only once, at the 400 % peak of the whole key-point range, not at the current
    // time.
    for (double t : {0.0, 1000.0, 2500.0, 5000.0, 100.0}) s.slide->SetTime(true, t);
    EXPECT_EQ(text->BuildCount(), 1);
    // 400 % of the slide's height: the picture is drawn at that size, not stretched to it.
    ASSERT_TRUE(text->GetSourceBitmap());
    // 4 * 480 = 1920 pixels, within 4.
    EXPECT_NEAR(text->GetSourceBitmap()->Height(), 4 * 480, 4);
    s.slide->SetTime(true, 5000);
    EXPECT_NEAR(ScreenHeight(*text), 4 * 480, 4);
    s.slide->SetTime(true, 0);
    // At 10 % the same picture is shown at about 48 pixels, with no rebuild.
    EXPECT_NEAR(ScreenHeight(*text), 0.1 * 480, 1);
    EXPECT_EQ(text->Lines(), std::vector<std::string>{"Hi"});
    // The name starts "Text: :" with an empty first field, since the object sets no font key.
    EXPECT_EQ(text->PictureName().rfind("Text: :", 0), 0u);
}

TEST(TextObject, PictureSidesStayWithinTheLimits) {
    TextHost host;
    // At 100 % this line would be far wider than 30000 pixels: the scale is halved until
    // the picture fits, and not once more.
    Slide s = Build(host, TextObject("  Text=" + std::string(100, 'W') + "\n", 100, 100));
    kv::TKvlText* text = FirstText(*s.slide);
    ASSERT_TRUE(text && text->GetSourceBitmap());
    // Taken as int64_t so that w * h and 4 * w * h cannot overflow int.
    const int64_t w = text->GetSourceBitmap()->Width(), h = text->GetSourceBitmap()->Height();
    EXPECT_LE(w, 30000);
    EXPECT_LE(w * h, 10000000);
    // This proves the halving stopped in time. Had the scale been halved once too often, doubling
    // the width and quadrupling the area would still fit both limits, and this check would fail.
    EXPECT_TRUE(2 * w > 30000 || 4 * w * h > 10000000) << w << "x" << h;
    // On screen it still has the full height.
    EXPECT_NEAR(ScreenHeight(*text), 480, 2);
}

TEST(TextObject, ATallerTextKeepsTheSizeOfItsGlyphs) {
    TextHost host;
    Slide s = Build(host, TextObject("  Text=One\xE2\x80\xA8Two\n", 20, 20));
    kv::TKvlText* text = FirstText(*s.slide);
    ASSERT_TRUE(text);
    EXPECT_DOUBLE_EQ(text->Params().size_ratio, 1);  // the first build
    const double before = ScreenHeight(*text);
    // Screen height of the first line: its box height over the picture height, times the object's
    // screen height. It is compared again after the ratio changes.
    const double line = before * (text->LineBoxes()[0].bottom - text->LineBoxes()[0].top) / text->Size().h;
    // A line of space between the lines makes the picture taller at scale 1.
    auto doc = kv::MakeRef<kv::TIniFile>();
    doc->LoadFromUtf8("[S]\n" + TextObject("  Text=One\xE2\x80\xA8Two\n  LineSpacing=200\n", 20, 20));
    // LoadFromIni changes only the spacing on the live object. The next SetTime rebuilds the
    // picture with a size ratio that stretches the object, so the glyphs keep their size on
    // screen.
    text->LoadFromIni(*doc->Section("S")->Objects()[0]);
    s.slide->SetTime(true, 1000);
    const double ratio = text->Params().size_ratio;
    EXPECT_GT(ratio, 1.4);  // three line heights where there were two, less the unused edges
    EXPECT_LT(ratio, 1.7);
    // The object's Y scale grows by the ratio: 20 % times about 1.5 gives about 30 %.
    EXPECT_NEAR(text->ScaleY(), 20 * ratio, 0.01);
    EXPECT_NEAR(ScreenHeight(*text), before * ratio, 2);
    const double line_after =
        ScreenHeight(*text) * (text->LineBoxes()[0].bottom - text->LineBoxes()[0].top) / text->Size().h;
    EXPECT_NEAR(line_after, line, 1);
    // Reading the text again forgets the height: the next build starts at ratio 1.
    text->LoadTree(*doc->Section("S")->Objects()[0], true);
    s.slide->SetTime(true, 1000);
    EXPECT_DOUBLE_EQ(text->Params().size_ratio, 1);
}

TEST(TextObject, ClicksBetweenLinesOrBesideAShortLineMiss) {
    TextHost host;
    Slide s = Build(host, TextObject("  Text=Long first line\xE2\x80\xA8x\n  LineSpacing=200\n", 50, 50));
    kv::TKvlText* text = FirstText(*s.slide);
    ASSERT_TRUE(text);
    ASSERT_EQ(text->LineBoxes().size(), 2u);
    const auto c = text->ScreenCorners();
    const double w = text->Size().w, h = text->Size().h;
    // Maps a point given in picture pixels to the screen by walking from corner 0 along the two
    // edges, so line boxes given in picture pixels can be tested as screen clicks.
    auto screen = [&](double px, double py) {
        return std::pair<double, double>{c[0].x + (c[1].x - c[0].x) * px / w + (c[3].x - c[0].x) * py / h,
                                         c[0].y + (c[1].y - c[0].y) * px / w + (c[3].y - c[0].y) * py / h};
    };
    const kv::TTextBox a = text->LineBoxes()[0], b = text->LineBoxes()[1];
    struct Case {
        const char* what;
        double px, py;
        bool hit;
    };
    // Spacing 200 leaves a gap between the two line boxes. The last case sits two pixels right of
    // the first line's left edge at the second line's height, a point the short "x" line's box
    // does not cover.
    const Case cases[] = {
        {"first line", (a.left + a.right) / 2.0, (a.top + a.bottom) / 2.0, true},
        {"second line", (b.left + b.right) / 2.0, (b.top + b.bottom) / 2.0, true},
        {"between the lines", (a.left + a.right) / 2.0, (a.bottom + b.top) / 2.0, false},
        {"beside the short line", a.left + 2.0, (b.top + b.bottom) / 2.0, false},
    };
    for (const Case& k : cases) {
        const auto [x, y] = screen(k.px, k.py);
        EXPECT_EQ(text->HitTestSelf(x, y, false), k.hit) << k.what;
    }
}

TEST(TextObject, CaptionsMacrosAndTheOneSpaceLine) {
    TextHost host;
    Slide s = Build(host,
                    "object Button:\n"
                    "  object Text:\n    Text=First\xE2\x80\xA8Second\n  end\n"
                    "  object Text:\n    Text=Other\xE2\x80\xA8Lines\n  end\n"
                    "end\n"
                    "object Text:\n  Text=\"<%slideindex%> of <%SlidesCount%>\"\nend\n"
                    "object Text:\n  Text=<%MainImg.FileName%>\nend\n",
                    2);
    kv::TKvlObject* button = s.slide->Child(0);
    auto* caption = dynamic_cast<kv::TKvlText*>(button->Child(0));
    auto* second = dynamic_cast<kv::TKvlText*>(button->Child(1));
    ASSERT_TRUE(caption && second);
    // Only the button's first text is its caption, and a caption keeps only its first line. The
    // second text keeps both of its lines.
    EXPECT_TRUE(caption->IsCaption());
    EXPECT_EQ(caption->RawLines(), std::vector<std::string>{"First"});
    EXPECT_FALSE(second->IsCaption());
    EXPECT_EQ(second->RawLines().size(), 2u);
    auto* counter = dynamic_cast<kv::TKvlText*>(s.slide->Child(1));
    ASSERT_TRUE(counter);
    // The lower-case macro name still expands: slide index 2 shows as 3, and the count comes from
    // the host's 8.
    EXPECT_EQ(counter->Lines(), std::vector<std::string>{"3 of 8"});
    auto* empty = dynamic_cast<kv::TKvlText*>(s.slide->Child(2));
    ASSERT_TRUE(empty);
    // This slide has no main image, so the file-name macro expands to nothing. The line becomes a
    // single space, which still gives a picture.
    EXPECT_EQ(empty->Lines(), std::vector<std::string>{" "});
    EXPECT_TRUE(empty->GetSourceBitmap());
}

TEST(TextObject, OnePictureServesEveryVisualState) {
    TextHost host;
    Slide s = Build(host,
                    "object Text:\n  Text=Hi\n  TextColor=#FF0000\n  TextColorHover=#00FF00\nend\n"
                    "object Text:\n  Text=Hi\n  TextColor=#0000FF\nend\n");
    auto* text = dynamic_cast<kv::TKvlText*>(s.slide->Child(0));
    auto* plain = dynamic_cast<kv::TKvlText*>(s.slide->Child(1));
    ASSERT_TRUE(text && plain);
    // Defaults read from the plain loaded objects: no antialiasing, shadow on.
    EXPECT_FALSE(text->Antialiased());
    EXPECT_TRUE(text->Shadow().enable);
    // The first text sets a hover colour, so its parameters are white and the colour comes from
    // modulation at draw time. The second uses one colour throughout and bakes it into its
    // parameters, yet both still get the same picture name.
    EXPECT_EQ(text->Params().colour, 0xFFFFFFFFu);   // colours differ: white parameters
    EXPECT_EQ(plain->Params().colour, 0xFF0000FFu);  // all three the same
    EXPECT_EQ(text->PictureName(), plain->PictureName());
    const std::string name = text->PictureName();
    const int builds = text->BuildCount();
    ColourDrawer drawer;
    // Each state change is followed by UpdateLayout and then DrawSelf, so the drawer captures the
    // modulation of that state.
    for (int state : {kv::kStateNormal, kv::kStateHover, kv::kStatePressed}) {
        text->SetVisualState(state);
        text->UpdateLayout(false);
        text->DrawSelf(drawer);
    }
    ASSERT_EQ(drawer.drawn.size(), 3u);
    EXPECT_EQ(drawer.drawn[0].second, 0xFFFF0000u);
    EXPECT_EQ(drawer.drawn[1].second, 0xFF00FF00u);
    EXPECT_EQ(drawer.drawn[2].second, 0xFFFF0000u);  // pressed defaults to the normal colour
    for (const auto& d : drawer.drawn) EXPECT_EQ(d.first, name);
    // Changing only the visual state never rebuilds the picture.
    EXPECT_EQ(text->BuildCount(), builds);
    // A colour change that changes the parameter colour rebuilds.
    text->SetTextColors(0xFF123456, 0xFF123456, 0xFF123456);
    text->UpdateLayout(false);
    EXPECT_EQ(text->BuildCount(), builds + 1);
    EXPECT_EQ(text->Params().colour, 0xFF123456u);
}

}  // namespace
