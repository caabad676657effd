// Objects casting drop shadows: the shadow drawn before the object, tinted and faded, offset
// by the distance in the direction, in slide coordinates or along the object's own axes.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "config/ini.h"
#include "image/bitmap.h"
#include "image/pixel_format.h"
#include "model/generated_images.h"
#include "model/kvl_slide.h"
#include "model/kvl_text.h"
#include "model/null_drawer.h"
#include "model/shadow_generator.h"
#include "model/text_bitmap_store.h"

namespace kv {
namespace {

// Pictures of chosen sizes (opaque); generated names made as the player makes them.
class ShadowHost : public TKvlSlideHost {
public:
    TRef<TImage> OpenImage(const std::string& name, int) override {
        opened.push_back(name);
        auto it = made.find(name);
        if (it != made.end()) return it->second;
        TGeneratedContext context;
        context.open_picture = [this](const std::string& n) -> TRef<TBitmapStore> {
            return TRef<TBitmapStore>::Share(OpenImage(n, 0)->Store());
        };
        TRef<TBitmapStore> store = MakeGeneratedPicture(name, context);
        if (!store) {
            const auto size = sizes.count(name) ? sizes[name] : std::pair<int, int>{200, 100};
            auto bitmap = MakeRef<TDirectBitmap>(size.first, size.second, PfA8R8G8B8());
            for (int y = 0; y < size.second; ++y)
                for (int x = 0; x < size.first; ++x) bitmap->SetPixel(x, y, TBgra8{0, 0, 255, 255});
            store = MakeRef<TSysBitmapStore>(bitmap);
        }
        auto image = MakeRef<TImage>(store, name);
        made[name] = image;
        return image;
    }

    std::map<std::string, std::pair<int, int>> sizes;
    std::map<std::string, TRef<TImage>> made;
    std::vector<std::string> opened;
};

struct Drawn {
    std::string name;
    TVec3 pos, ax, ay;
    double opacity;
    uint32_t modulation;
    struct TXY {
        double x, y;
    };
    TXY Centre() const {
        return {pos.x + (ax.x + ay.x) / 2, pos.y + (ax.y + ay.y) / 2};
    }
};

class Drawer : public TNullDrawer {
public:
    void DrawImage(TImage& image, const TVec3& p, const TImageDrawParams& params, const TVec3& ax,
                   const TVec3& ay) override {
        drawn.push_back({image.Name(), p, ax, ay, params.opacity, params.modulation});
    }
    void DrawBox(const TVec3& p, const TVec3& ax, const TVec3& ay, const TBoxDrawParams& b) override {
        drawn.push_back({"box", p, ax, ay, b.opacity, b.color});
    }
    std::vector<Drawn> drawn;
};

struct Slide {
    TRef<TIniFile> doc;
    TRef<TKvlSlide> slide;
};

Slide Build(ShadowHost& host, const std::string& lines) {
    Slide s;
    s.doc = MakeRef<TIniFile>();
    s.doc->LoadFromUtf8("[Slide1]\n" + lines);
    s.slide = MakeRef<TKvlSlide>(&host);
    s.slide->Load(nullptr, *s.doc->Section("Slide1"), nullptr, {0, 5000, 0, 0}, 0, {640, 480});
    s.slide->Prepare();
    s.slide->SetTime(true, 0);
    return s;
}

std::vector<Drawn> DrawSlide(Slide& s) {
    Drawer drawer;
    s.slide->Draw(drawer);
    return drawer.drawn;
}

bool IsShadow(const Drawn& d) {
    return d.name.rfind("Shadow: ", 0) == 0;
}

TEST(ObjectShadow, OffsetAndDirection) {
    // A picture of 200 x 100 at the slide's centre: one unit of distance is 1 % of
    // sqrt(200 x 100).
    const double unit = std::sqrt(200.0 * 100) / 100;
    const struct {
        const char* keys;
        double dx, dy;  // the offset, in units
    } cases[] = {
        {"", 1.5 * std::cos(M_PI / 4), 1.5 * std::sin(M_PI / 4)},  // defaults: 1.5 towards the lower right
        {" ShadowAngle=0\n ShadowDistance=10\n", 10, 0},
        {" ShadowAngle=90\n ShadowDistance=10\n", 0, 10},
        {" ShadowAngle=180\n ShadowDistance=4\n", -4, 0},
        {" ShadowAngle=-90\n ShadowDistance=4\n", 0, -4},
        {" ShadowAngle=0\n ShadowDistance=0\n", 0, 0},
        {" ShadowAngle=0\n ShadowDistance=-3\n", -3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        ShadowHost host;
        Slide s = Build(host, std::string("object Image\n GUID=a\n ImageName=pic.png\n FitMode=None\n ShadowEnable=1\n") +
                                  c.keys + "end\n");
        auto drawn = DrawSlide(s);
        ASSERT_EQ(drawn.size(), 2u);
        ASSERT_TRUE(IsShadow(drawn[0]));  // the shadow first, then the object
        EXPECT_EQ(drawn[1].name, "pic.png");
        const auto object = drawn[1].Centre(), shadow = drawn[0].Centre();
        EXPECT_NEAR(shadow.x - object.x, c.dx * unit, 0.01);
        EXPECT_NEAR(shadow.y - object.y, c.dy * unit, 0.01);
        // The quad is larger than the picture by the blur's border, centred on it.
        EXPECT_GT(drawn[0].ax.x, drawn[1].ax.x);
        EXPECT_GT(drawn[0].ay.y, drawn[1].ay.y);
    }
}

TEST(ObjectShadow, ThreeDShadowTurnsWithTheObject) {
    const std::string object =
        "object Image\n GUID=a\n ImageName=pic.png\n FitMode=None\n ShadowEnable=1\n ShadowAngle=0\n"
        " ShadowDistance=10\n";
    const std::string turned = " object KeyPoint\n  Time=0\n  Angle=90\n end\nend\n";
    const double length = 10 * std::sqrt(200.0 * 100) / 100;
    for (bool follow : {false, true}) {
        SCOPED_TRACE(follow);
        ShadowHost host;
        Slide s = Build(host, object + (follow ? " 3DShadow=1\n" : "") + turned);
        auto drawn = DrawSlide(s);
        ASSERT_EQ(drawn.size(), 2u);
        const auto o = drawn[1].Centre(), sh = drawn[0].Centre();
        if (!follow) {
            // In slide coordinates: still to the right.
            EXPECT_NEAR(sh.x - o.x, length, 0.01);
            EXPECT_NEAR(sh.y - o.y, 0, 0.01);
        } else {
            // Along the object's own x axis, which now points down or up the slide.
            const double ax = drawn[1].ax.x, ay = drawn[1].ax.y, l = std::hypot(ax, ay);
            EXPECT_NEAR(sh.x - o.x, length * ax / l, 0.01);
            EXPECT_NEAR(sh.y - o.y, length * ay / l, 0.01);
            EXPECT_NEAR(std::fabs(sh.y - o.y), length, 0.01);
        }
    }
}

TEST(ObjectShadow, ColourOpacityAndSharing) {
    ShadowHost host;
    Slide s = Build(host,
                    "object Image\n GUID=a\n ImageName=pic.png\n FitMode=None\n ShadowEnable=1\n"
                    " ShadowColor=#102030\n ShadowOpacity=50\n"
                    " object KeyPoint\n  Time=0\n  Opacity=80\n end\nend\n"
                    "object Image\n GUID=b\n ImageName=pic.png\n FitMode=None\n ShadowEnable=1\nend\n"
                    "object Image\n GUID=c\n ImageName=pic.png\n FitMode=None\n ShadowEnable=1\n ShadowOpacity=0\nend\n"
                    "object Image\n GUID=d\n ImageName=pic.png\n FitMode=None\nend\n");
    auto drawn = DrawSlide(s);
    ASSERT_EQ(drawn.size(), 6u);  // two shadows, four pictures
    ASSERT_TRUE(IsShadow(drawn[0]));
    EXPECT_NEAR(drawn[0].opacity, 40, 1e-9);  // 80 % of 50 %
    EXPECT_EQ(drawn[0].modulation, 0xFF102030u);
    ASSERT_TRUE(IsShadow(drawn[2]));
    EXPECT_NEAR(drawn[2].opacity, 59, 1e-9);
    EXPECT_EQ(drawn[2].modulation, 0xFF000000u);
    // Same picture, size and keys: one shadow picture.
    EXPECT_EQ(drawn[0].name, drawn[2].name);
    EXPECT_EQ(s.slide->Child(0)->CastShadow()->picture.get(), s.slide->Child(1)->CastShadow()->picture.get());
    EXPECT_EQ(drawn[4].name, "pic.png");
    EXPECT_EQ(drawn[5].name, "pic.png");
    EXPECT_FALSE(s.slide->Child(3)->CastShadow());
}

TEST(ObjectShadow, BoxesCastTheirShapeReduced) {
    ShadowHost host;
    Slide s = Build(host,
                    "object Box\n GUID=a\n Size=400,100\n FitMode=None\n ShadowEnable=1\n ShadowAngle=90\n"
                    " ShadowDistance=2\nend\n"
                    "object Box\n GUID=b\n Size=0,100\n FitMode=None\n ShadowEnable=1\nend\n"
                    "object Box\n GUID=c\n Size=400,100\n FitMode=None\n ShadowEnable=1\n ShadowSize=-20\nend\n");
    auto drawn = DrawSlide(s);
    ASSERT_GE(drawn.size(), 3u);
    ASSERT_TRUE(IsShadow(drawn[0]));
    EXPECT_EQ(drawn[1].name, "box");
    const TKvlCastShadow* shadow = s.slide->Child(0)->CastShadow();
    ASSERT_TRUE(shadow);
    EXPECT_TRUE(shadow->plain);
    // About 40000 pixels: 400 x 100 becomes 400 x 100 (already that size).
    EXPECT_EQ(shadow->params.right, 400);
    EXPECT_NEAR(drawn[0].Centre().y - drawn[1].Centre().y, 2 * std::sqrt(400.0 * 100) / 100, 0.01);
    // An empty box casts nothing; a negative size is a sharp shadow, not a failure.
    EXPECT_FALSE(s.slide->Child(1)->CastShadow());
    const TKvlCastShadow* sharp = s.slide->Child(2)->CastShadow();
    ASSERT_TRUE(sharp);
    EXPECT_EQ(sharp->params.blur, 0);
    EXPECT_EQ(sharp->picture->Width(), 400 + 2 * TDropShadow::Padding(0));
}

TEST(ObjectShadow, TextsCastADropShadowOfTheirLineHeight) {
    ShadowHost host;
    Slide s = Build(host, "object Text\n GUID=t\n Text=Shadow\n FitMode=None\nend\n");
    auto drawn = DrawSlide(s);
    ASSERT_EQ(drawn.size(), 2u);
    ASSERT_TRUE(IsShadow(drawn[0]));
    auto* text = dynamic_cast<TKvlText*>(s.slide->Child(0));
    ASSERT_TRUE(text);
    EXPECT_NE(drawn[0].name.find(text->PictureName()), std::string::npos);
    // 1.5 units of 3 % of the line height, towards the lower right.
    const double per_pixel = std::hypot(drawn[1].ay.x, drawn[1].ay.y) / text->Size().h;
    const double length = 1.5 * std::nearbyint(3 * text->LineHeight()) / 100 * per_pixel;
    EXPECT_NEAR(drawn[0].Centre().x - drawn[1].Centre().x, length * std::cos(M_PI / 4), 0.01);
    EXPECT_NEAR(drawn[0].Centre().y - drawn[1].Centre().y, length * std::sin(M_PI / 4), 0.01);
    // Blurred by 16 x 1.1 / 400 of the line height.
    EXPECT_NEAR(text->CastShadow()->params.blur, 16 * 1.1 * std::llround(text->LineHeight()) / 400, 1e-4);
    // The text's colour does not tint its shadow.
    EXPECT_EQ(drawn[0].modulation, 0xFF000000u);
}

// A host with background work that runs only when the test lets it.
class LaterHost : public ShadowHost {
public:
    bool RunInBackground(std::function<void()> job) override {
        jobs.push_back(std::move(job));
        return true;
    }
    void RunJobs() {
        auto now = std::move(jobs);
        jobs.clear();
        for (auto& job : now) job();
    }
    std::vector<std::function<void()>> jobs;
};

// A picture of two frames side by side, 100 ms each: each frame casts its own shadow.
const char* kTwoFrames =
    "object Image\n GUID=a\n ImageName=pic.png\n FitMode=None\n ShadowEnable=1\n AnimEnable=1\n"
    " AnimColumns=2\n AnimRows=1\n AnimCount=2\n AnimInterval=100,100\nend\n";

size_t Opened(const ShadowHost& host, const std::string& prefix) {
    size_t n = 0;
    for (const std::string& name : host.opened) n += name.rfind(prefix, 0) == 0;
    return n;
}

TEST(ObjectShadow, ChangedShadowsAreMadeInTheBackgroundWhileTheOldOneIsDrawn) {
    LaterHost host;
    Slide s = Build(host, kTwoFrames);
    TKvlObject& image = *s.slide->Child(0);
    // Made where the slide was prepared: nothing left for the background.
    ASSERT_TRUE(image.CastShadow() && image.CastShadow()->picture);
    EXPECT_TRUE(host.jobs.empty());
    EXPECT_FALSE(image.ShadowPending());
    const std::string first = image.CastShadow()->picture->Name();
    const size_t made = Opened(host, "Shadow: ");

    // The second frame while the slide plays: asked for, not made on this thread.
    s.slide->SetTime(true, 150);
    EXPECT_EQ(host.jobs.size(), 1u);
    EXPECT_TRUE(image.ShadowPending());
    EXPECT_EQ(Opened(host, "Shadow: "), made);
    auto drawn = DrawSlide(s);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].name, first);  // the old shadow meanwhile
    // Asked once, however many frames pass before it is done.
    s.slide->SetTime(true, 160);
    EXPECT_EQ(host.jobs.size(), 1u);
    s.slide->Snapshot(true);

    host.RunJobs();
    EXPECT_EQ(Opened(host, "Shadow: "), made + 1);
    s.slide->SetTime(true, 160);
    EXPECT_FALSE(image.ShadowPending());
    ASSERT_TRUE(image.CastShadow()->picture);
    const std::string second = image.CastShadow()->picture->Name();
    EXPECT_NE(second, first);
    // Nothing else moved, yet the frame must be drawn again to show it.
    EXPECT_TRUE(s.slide->HasChanged());
    drawn = DrawSlide(s);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].name, second);
}

TEST(ObjectShadow, BackgroundShadowsNoLongerWantedAreNotMade) {
    {
        // Back to the first frame before the job ran: the job makes nothing.
        LaterHost host;
        Slide s = Build(host, kTwoFrames);
        const std::string first = s.slide->Child(0)->CastShadow()->picture->Name();
        const size_t made = Opened(host, "Shadow: ");
        s.slide->SetTime(true, 150);
        s.slide->SetTime(true, 50);
        EXPECT_FALSE(s.slide->Child(0)->ShadowPending());
        host.RunJobs();
        s.slide->SetTime(true, 60);
        EXPECT_EQ(Opened(host, "Shadow: "), made);
        EXPECT_EQ(s.slide->Child(0)->CastShadow()->picture->Name(), first);
    }
    {
        // The slide is gone before the job runs.
        LaterHost host;
        Slide s = Build(host, kTwoFrames);
        const size_t made = Opened(host, "Shadow: ");
        s.slide->SetTime(true, 150);
        ASSERT_EQ(host.jobs.size(), 1u);
        s = Slide{};
        host.RunJobs();
        EXPECT_EQ(Opened(host, "Shadow: "), made);
    }
}

TEST(ObjectShadow, TheDrawnPartOfAShadowHoldsAllItsVisiblePixels) {
    ShadowHost host;
    Slide s = Build(host, "object Image\n GUID=a\n ImageName=pic.png\n FitMode=None\n ShadowEnable=1\nend\n");
    const TKvlCastShadow* shadow = s.slide->Child(0)->CastShadow();
    ASSERT_TRUE(shadow && shadow->picture);
    TRef<TBitmap> bitmap = shadow->picture->GetMipLevel(0);
    const TRect& v = shadow->visible;
    ASSERT_FALSE(v.IsEmpty());
    // Smaller than the picture (its padding is cut away) and holding the picture's shape.
    EXPECT_LT(int64_t(v.Width()) * v.Height(), int64_t(bitmap->Width()) * bitmap->Height());
    const int pad = TDropShadow::Padding(shadow->params.blur);
    EXPECT_LE(v.left, pad);
    EXPECT_LE(v.top, pad);
    EXPECT_GE(v.right, bitmap->Width() - pad);
    EXPECT_GE(v.bottom, bitmap->Height() - pad);
    int outside_max = 0;
    for (int y = 0; y < bitmap->Height(); ++y)
        for (int x = 0; x < bitmap->Width(); ++x)
            if (x < v.left || x >= v.right || y < v.top || y >= v.bottom)
                outside_max = std::max(outside_max, int(bitmap->PixelAt(x, y).a));
    EXPECT_LE(outside_max, int(TShadowGenerator::kHiddenAlpha));
}

}  // namespace
}  // namespace kv
