// Colour grading on llvmpipe: a chain that treats the channels apart draws the same picture
// through its strip (as objects draw it) as through a volume table built from it.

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

class GradingForms : public DrawerFixture {};

// The parsed file is handed back through doc, so it lives in the caller's scope alongside the
// chain built from its objects.
TRef<TObjectFilter> Chain(const std::string& filters, TRef<TIniFile>& doc) {
    doc = MakeRef<TIniFile>();
    doc->LoadFromUtf8("[S]\nobject KeyPoint\n" + filters + "end\n");
    std::vector<TRef<TIniObject>> objects;
    for (TIniObject* o : doc->Section("S")->FirstObject()->Objects()) objects.push_back(TRef<TIniObject>::Share(o));
    return BuildFilterChain(nullptr, objects);
}

TEST_F(GradingForms, PerChannelChainsDrawAlikeThroughStripsAndVolumes) {
    const struct {
        const char* what;
        const char* filters;
    } cases[] = {
        {"inversion", "object Filter:Invert\nid=i\nend\n"},
        {"brightness and contrast", "object Filter:BrightContrast\nid=b\nbright=20\ncontrast=-30\nend\n"},
        {"levels, then inversion",
         "object Filter:Levels\nid=l\nMin=20\nMax=230\nend\nobject Filter:Invert\nid=i\nend\n"},
    };
    auto picture = kvtest::TestPicture();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TRef<TIniFile> doc;
        TRef<TObjectFilter> chain = Chain(c.filters, doc);
        // Only a chain that treats channels apart is expected to give the same picture through a
        // strip as through a volume table.
        ASSERT_EQ(TObjectFilter::ChainKind(chain.get()), kFilterPerChannel);
        // Both tables start as identity and take the same chain, so only their form differs.
        TGradeTable strip = IdentityGradeTable(TGradeForm::Strip);
        TGradeTable volume = IdentityGradeTable(TGradeForm::Volume);
        TObjectFilter::ApplyChain(chain.get(), strip);
        TObjectFilter::ApplyChain(chain.get(), volume);
        const auto frame = [&](const TGradeTable& table) {
            TGradeTableHandle handle = drawer->CreateGradeTable(table);
            return Frame(
                [&](TDeviceDrawer& d) {
                    TImageDrawParams p;
                    p.grade_mode = table.IsVolume() ? kGradeVolume : kGradeStrips;
                    // With grade_a and grade_b the same handle, any blend between them gives that
                    // one table.
                    p.grade_a = p.grade_b = handle.table;
                    // The picture covers x 10 to 137 and y 20 to 115, the range the loops below
                    // walk.
                    d.DrawImage(*picture, {10, 20, 0}, p, {128, 0, 0}, {0, 96, 0});
                },
                0, 0xFF000000);
        };
        const TPixelBuffer by_strip = frame(strip), by_volume = frame(volume), plain = Frame(
            [&](TDeviceDrawer& d) { d.DrawImage(*picture, {10, 20, 0}, TImageDrawParams{}, {128, 0, 0}, {0, 96, 0}); },
            0, 0xFF000000);
        int most = 0, graded = 0;
        for (int y = 20; y < 116; ++y)
            for (int x = 10; x < 138; ++x) {
                most = std::max(most, ColorDistance(by_strip.Argb(x, y), by_volume.Argb(x, y)));
                // Counts pixels that grading moved by more than 8; more than half of the 128 × 96
                // = 12288, so over 6144, must count.
                graded += ColorDistance(by_strip.Argb(x, y), plain.Argb(x, y)) > 8;
            }
        // The chain did change the picture, and both forms agree.
        EXPECT_GT(graded, 128 * 96 / 2);
        EXPECT_LE(most, 3);
    }
}

}  // namespace
}  // namespace kv
