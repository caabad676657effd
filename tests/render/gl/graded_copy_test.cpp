// Graded pictures drawn from a graded copy of their texture: the same pixels as grading
// while drawing, and a new copy whenever the grading changes.

#include <string>
#include <vector>

#include "config/ini.h"
#include "drawer_fixture.h"
#include "gl_fixture.h"
#include "model/object_filter.h"

namespace kv {
namespace {

using kvtest::ColorDistance;
using kvtest::DrawerFixture;

class GradedCopies : public DrawerFixture {
protected:
    void SetUp() override {
        DrawerFixture::SetUp();
        if (IsSkipped()) return;
        picture = kvtest::TestPicture();
        warm =
            Table(TGradeForm::Volume, "object Filter:BrightContrast\nid=b\nbright=20\ncontrast=-30\nend\n");
        cold = Table(TGradeForm::Volume, "object Filter:Invert\nid=i\nend\n");
        strip = Table(TGradeForm::Strip, "object Filter:Levels\nid=l\nMin=20\nMax=230\nend\n");
    }

    TGradeTableHandle Table(TGradeForm form, const std::string& filters) {
        auto doc = MakeRef<TIniFile>();
        doc->LoadFromUtf8("[S]\nobject KeyPoint\n" + filters + "end\n");
        std::vector<TRef<TIniObject>> objects;
        for (TIniObject* o : doc->Section("S")->FirstObject()->Objects())
            objects.push_back(TRef<TIniObject>::Share(o));
        TRef<TObjectFilter> chain = BuildFilterChain(nullptr, objects);
        TGradeTable t = IdentityGradeTable(form);
        TObjectFilter::ApplyChain(chain.get(), t);
        return drawer->CreateGradeTable(t);
    }

    TPixelBuffer Draw(const TImageDrawParams& p, const kvtest::TTurned& at) {
        return Frame([&](TDeviceDrawer& d) { d.DrawImage(*picture, at.position, p, at.axis_x, at.axis_y); },
                     0, 0xFF000000);
    }

    static int MostApart(const TPixelBuffer& a, const TPixelBuffer& b) {
        int most = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                most = std::max(most, ColorDistance(a.Argb(x, y), b.Argb(x, y)));
        return most;
    }

    TRef<TImage> picture;
    TGradeTableHandle warm, cold, strip;
};

TEST_F(GradedCopies, DrawTheSamePixelsAsGradingWhileDrawing) {
    const kvtest::TTurned straight{{10, 20, 0}, {64, 0, 0}, {0, 48, 0}};
    const struct {
        const char* what;
        TColorGradeMode mode;
        int a, b;  // 0 warm, 1 cold, 2 strip
        double t;
        double opacity;
        kvtest::TTurned at;
        int tolerance;
    } cases[] = {
        {"one volume table, texel for pixel", kGradeVolume, 0, 0, 0, 100, straight, 2},
        {"two volume tables blended", kGradeVolume, 0, 1, 0.3, 100, straight, 2},
        {"a strip, half opaque", kGradeStrips, 2, 2, 0, 50, straight, 2},
        // Filtered after grading instead of before: the squares' edges may differ a little.
        {"enlarged and turned", kGradeVolume, 0, 1, 0.5, 100, kvtest::Turned(80, 60, 96, 72, 20), 24},
    };
    TColorGradeTable* tables[] = {warm.table, cold.table, strip.table};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TImageDrawParams p;
        p.grade_mode = c.mode;
        p.grade_a = tables[c.a];
        p.grade_b = tables[c.b];
        p.grade_t = c.t;
        p.opacity = c.opacity;
        drawer->SetGradedCopies(false);
        const TPixelBuffer direct = Draw(p, c.at);
        drawer->SetGradedCopies(true);
        const uint64_t made = drawer->GradedCopiesMade();
        // The first frame grades while drawing, the second makes the copy, the third reuses it.
        Draw(p, c.at);
        EXPECT_EQ(drawer->GradedCopiesMade(), made);
        const TPixelBuffer making = Draw(p, c.at);
        const TPixelBuffer reusing = Draw(p, c.at);
        EXPECT_EQ(drawer->GradedCopiesMade(), made + 1);
        EXPECT_EQ(drawer->GradedCopyCount(), 1u);
        EXPECT_LE(MostApart(direct, making), c.tolerance);
        EXPECT_LE(MostApart(direct, reusing), c.tolerance);
        // The grading did show.
        const TPixelBuffer plain = Draw(TImageDrawParams{}, c.at);
        EXPECT_GT(MostApart(plain, reusing), 16);
    }
}

TEST_F(GradedCopies, AChangeOfTheGradingMakesTheCopyAgain) {
    const kvtest::TTurned at{{10, 20, 0}, {64, 0, 0}, {0, 48, 0}};
    TImageDrawParams p;
    p.grade_mode = kGradeVolume;
    p.grade_a = warm.table;
    p.grade_b = cold.table;
    p.grade_t = 0.25;
    auto expect_like_direct = [&](const TPixelBuffer& got) {
        drawer->SetGradedCopies(false);
        const TPixelBuffer direct = Draw(p, at);
        drawer->SetGradedCopies(true);
        EXPECT_LE(MostApart(direct, got), 2);
    };
    auto settle = [&] {  // two frames: the copy is made
        Draw(p, at);
        return Draw(p, at);
    };
    settle();
    ASSERT_EQ(drawer->GradedCopiesMade(), 1u);

    // Another blend amount.
    p.grade_t = 0.75;
    TPixelBuffer got = settle();
    EXPECT_EQ(drawer->GradedCopiesMade(), 2u);
    expect_like_direct(got);

    // The table itself rewritten (same object): its colours turned to their opposites.
    warm.table->SetFilter([](TPixelBuffer& t) {
        for (int32_t y = 0; y < t.height; ++y)
            for (int32_t x = 0; x < t.width; ++x) t.SetArgb(x, y, t.Argb(x, y) ^ 0x00FFFFFFu);
    });
    got = settle();
    EXPECT_EQ(drawer->GradedCopiesMade(), 3u);
    expect_like_direct(got);

    // A renderer made anew holds none of the copies: each is graded again.
    const uint64_t before_loss = drawer->GradedCopiesMade();
    drawer->Close();
    expect_like_direct(settle());
    EXPECT_EQ(drawer->GradedCopiesMade(), before_loss + 1);

    // Another picture through the same grading has its own copy; releasing one drops it.
    auto other = kvtest::TestPicture(40, 30);
    for (int i = 0; i < 2; ++i)
        Frame([&](TDeviceDrawer& d) {
            d.DrawImage(*picture, at.position, p, at.axis_x, at.axis_y);
            d.DrawImage(*other, {90, 20, 0}, p, {40, 0, 0}, {0, 30, 0});
        });
    EXPECT_EQ(drawer->GradedCopyCount(), 2u);
    drawer->ReleaseImage(*other);
    Draw(p, at);
    EXPECT_EQ(drawer->GradedCopyCount(), 1u);

    // A blend animated frame by frame is graded while drawing: no copy is made for it.
    const uint64_t made = drawer->GradedCopiesMade();
    for (int i = 0; i < 5; ++i) {
        p.grade_t = 0.1 * i;
        Draw(p, at);
    }
    EXPECT_EQ(drawer->GradedCopiesMade(), made);

    // A tinted picture grades the tinted colours, and feathered edges fade their alpha
    // alone: neither is drawn from a copy.
    p.grade_t = 0.5;
    for (const bool tinted : {true, false}) {
        TImageDrawParams q = p;
        if (tinted)
            q.modulation = 0xFF80C0FFu;
        else
            q.antialias = true;
        for (int i = 0; i < 3; ++i) Draw(q, at);
        EXPECT_EQ(drawer->GradedCopiesMade(), made) << (tinted ? "tinted" : "antialiased");
    }
}

}  // namespace
}  // namespace kv
