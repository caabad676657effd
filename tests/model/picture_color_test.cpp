// Colour management in the object tree: the colour table of a picture as the source of its
// grading, and the plain colours of objects converted for the display.

#include <gtest/gtest.h>

#include "color/color_transform.h"
#include "model/color_grading.h"
#include "model/kvl_image.h"
#include "model/picture_color.h"
#include "model_test_util.h"
#include "tree_fixture.h"

namespace kv {
namespace {

using kvtest::BuildSlide;
using kvtest::KeyPoint;
using kvtest::RecordingDrawer;
using kvtest::SlideFixture;

// A picture of a size, carrying an ICC profile (or none).
class TaggedStore : public TBitmapStore {
public:
    TaggedStore(std::vector<uint8_t> profile) : TBitmapStore(64, 32) { SetColorProfile(std::move(profile)); }
};

TRef<TImage> Picture(std::vector<uint8_t> profile, const std::string& name = "photo.jpg") {
    return MakeRef<TImage>(MakeRef<TaggedStore>(std::move(profile)), name);
}

// The entry of a volume table for (red, green, blue) on the grid.
uint32_t Entry(const TGradeTable& t, int k, int j, int i) {
    return t.texels[size_t(i * 32 + j) * 32 + size_t(k)] & 0xFFFFFF;
}

class PictureColors : public ::testing::Test {
protected:
    void SetUp() override {
        ResetColorState();
        InstallColorTransformFactories();
    }
    void TearDown() override { ResetColorState(); }
    static void Display(const char* name) { SetDisplayProfile(TRef<TColorProfile>::Share(BuiltInProfile(name))); }
    const std::vector<uint8_t>& Bytes(const char* name) { return BuiltInProfile(name)->Bytes(); }
};

TEST_F(PictureColors, TheTableOfAPictureFollowsItsProfileAndTheDisplay) {
    enum Want { kNone, kRedTo219, kRedFrom219 };
    const struct {
        const char* what;
        const char* display;  // nullptr: none set ("sRGB" stands in)
        std::vector<uint8_t> profile;
        bool off;
        Want want;
    } cases[] = {
        {"untagged on the stand-in", nullptr, {}, false, kNone},
        {"standard sRGB on the stand-in: the shared profile, no transform", nullptr, Bytes("sRGB"), false, kNone},
        {"untagged taken as sRGB on an Adobe RGB display", "AdobeRGB", {}, false, kRedTo219},
        {"standard sRGB on an Adobe RGB display", "AdobeRGB", Bytes("sRGB"), false, kRedTo219},
        {"an Adobe RGB photo on the stand-in", nullptr, Bytes("AdobeRGB"), false, kRedFrom219},
        {"management off", "AdobeRGB", Bytes("AdobeRGB"), true, kNone},
        {"a profile that cannot be used", "AdobeRGB", std::vector<uint8_t>(700, 0x41), false, kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetColorState();
        if (c.display) Display(c.display);
        SetShowColorManagementOff(c.off);
        std::shared_ptr<const TGradeTable> t = PictureColorTable(*Picture(c.profile));
        if (c.want == kNone) {
            EXPECT_EQ(t, nullptr);
            continue;
        }
        ASSERT_TRUE(t);
        ASSERT_TRUE(t->IsVolume());
        EXPECT_EQ(t->texels.size(), 32768u);
        EXPECT_EQ(t->texels[0] >> 24, 0xFFu);  // opaque
        if (c.want == kRedTo219) {
            EXPECT_EQ(Entry(*t, 31, 0, 0), 0xDB0000u);
        } else {
            // Adobe RGB's (219, 0, 0) lies near sRGB's full red.
            EXPECT_GE(Entry(*t, 27, 0, 0) >> 16, 250u);
        }
    }
}

TEST_F(PictureColors, ASourceTableGradesOnItsOwnAndUnderTheFilters) {
    Display("AdobeRGB");
    std::shared_ptr<const TGradeTable> source = PictureColorTable(*Picture({}));
    ASSERT_TRUE(source);
    RecordingDrawer drawer;

    // No keyframes with filters: A = B = the source table.
    SlideFixture plain;
    TKvlObjectProps* p = plain.Load("Image", KeyPoint(0, "") + KeyPoint(1000, ""), {3000, 0, 0});
    ASSERT_TRUE(p);
    p->Evaluate(false, 500);
    TKvlColorGrading g;
    g.SetSourceTable(source);
    g.Update(*p);
    EXPECT_EQ(g.State().mode, kGradeVolume);
    TImageDrawParams params;
    g.Fill(drawer, params);
    EXPECT_EQ(params.grade_mode, kGradeVolume);
    EXPECT_EQ(params.grade_a, params.grade_b);

    // A per-channel filter works on the converted colours, in the volume form.
    SlideFixture inverted;
    p = inverted.Load("Image", KeyPoint(0, "object Filter:Invert\nid=i\nend\n") + KeyPoint(1000, ""), {3000, 0, 0});
    p->Evaluate(false, 500);
    TKvlColorGrading h;
    h.SetSourceTable(source);
    h.Update(*p);
    ASSERT_EQ(h.State().mode, kGradeVolume);
    const TGradeTable& a = h.Wrappers()[size_t(h.State().a)].table;
    const TGradeTable& b = h.Wrappers()[size_t(h.State().b)].table;
    EXPECT_EQ(Entry(a, 31, 0, 0), 0x24FFFFu);  // (219, 0, 0) inverted
    EXPECT_EQ(b.texels, source->texels);

    // Taking the table away goes back to the filters alone.
    h.SetSourceTable(nullptr);
    h.Update(*p);
    EXPECT_EQ(h.State().mode, kGradeStrips);
    TKvlColorGrading none;
    none.UpdateSourceOnly();
    EXPECT_EQ(none.State().mode, kGradeNone);
}

TEST_F(PictureColors, PlainColoursOfObjectsAreConvertedForTheDisplay) {
    const std::string lines =
        "bstyle=1\nbcolor=#FF0000\n"
        "object Box\n GUID=b\n Size=100,100\n Color1=#FF0000\nend\n";
    auto colors = [&] {
        kvtest::TestHost host;
        auto s = BuildSlide(host, lines);
        s.slide->SetTime(true, 0);
        RecordingDrawer drawer;
        s.slide->Draw(drawer);
        return drawer.calls;
    };
    const std::vector<std::string> unmanaged = colors();
    Display("AdobeRGB");
    const std::vector<std::string> managed = colors();
    ASSERT_EQ(managed.size(), unmanaged.size());
    ASSERT_FALSE(managed.empty());
    bool red_seen = false;
    for (const std::string& line : managed) {
        EXPECT_EQ(line.find("color=ffff0000"), std::string::npos) << line;
        red_seen |= line.find("color=ffdb0000") != std::string::npos;
    }
    EXPECT_TRUE(red_seen);
    // Off for this show: as written.
    SetShowColorManagementOff(true);
    EXPECT_EQ(colors(), unmanaged);
}

}  // namespace
}  // namespace kv
