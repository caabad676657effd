// The slide producer: geometry, the containers it builds (also when a slide cannot be
// built), dialogs by name, and the cache filled through it.

#include "engine/slide_producer.h"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/slide_order.h"
#include "engine_fixture.h"
#include "foundation/exceptions.h"
#include "image/bitmap.h"
#include "image/image_cache.h"
#include "image/pixel_format.h"
#include "image/png_codec.h"
#include "model/text_macros.h"
#include "support/metadata_jpeg.h"
#include "support/temp_dir.h"

namespace kvtest {
namespace {

using kv::MakeRef;

TEST(SlideGeometry, SizesAndRectangles) {
    struct Case {
        int dw, dh, w, h, fit;
        bool fixed;
        int want_w, want_h;
        kv::TRect rect;
    };
    const Case cases[] = {
        // Fit: a 16:9 design in a 4:3 window fills the width.
        {1920, 1080, 800, 600, kv::kFitInside, false, 800, 450, {0, 75, 800, 525}},
        // Cover fills the height and overflows the width (clipped).
        {1920, 1080, 800, 600, kv::kFitCover, false, 1067, 600, {0, 0, 800, 600}},
        // Stretch takes the window.
        {1920, 1080, 800, 600, kv::kFitStretch, false, 800, 600, {0, 0, 800, 600}},
        // Odd sizes become even unless they already fill the drawing.
        {1001, 1000, 500, 500, kv::kFitInside, false, 500, 500, {0, 0, 500, 500}},
        {999, 1001, 500, 500, kv::kFitInside, false, 500, 500, {0, 0, 500, 500}},
        {301, 300, 999, 300, kv::kFitInside, false, 302, 300, {348, 0, 650, 300}},
        // Fixed size: never enlarged.
        {640, 360, 1280, 720, kv::kFitInside, true, 640, 360, {320, 180, 960, 540}},
        {640, 360, 320, 360, kv::kFitInside, true, 320, 180, {0, 90, 320, 270}},
    };
    for (const Case& c : cases) {
        kv::TGeometryInput in;
        in.design_width = c.dw;
        in.design_height = c.dh;
        in.drawing_width = c.w;
        in.drawing_height = c.h;
        in.fit = c.fit;
        in.fixed_size = c.fixed;
        const kv::TSlideGeometry g = kv::ComputeSlideGeometry(in);
        EXPECT_EQ(g.width, c.want_w) << c.dw << "x" << c.dh << " in " << c.w << "x" << c.h << " fit " << c.fit;
        EXPECT_EQ(g.height, c.want_h) << c.dw << "x" << c.dh << " in " << c.w << "x" << c.h << " fit " << c.fit;
        EXPECT_EQ(g.SlideRect(), c.rect) << c.dw << "x" << c.dh << " in " << c.w << "x" << c.h;
    }
    kv::TGeometryInput zero;
    zero.drawing_width = 100;
    zero.drawing_height = 100;
    EXPECT_THROW(kv::ComputeSlideGeometry(zero), kv::TCommonException);
    zero.minor_version = 12;  // older shows take the drawing's shape
    EXPECT_EQ(kv::ComputeSlideGeometry(zero).width, 100);
}

TEST(SlideProducer, ContainersCarryTimingCycleAndASlideEvenWhenItCannotBeBuilt) {
    // Slide 2 has no section: it is shown as an empty slide, so the cache still fills.
    auto project = MakeRef<kv::TIniFile>();
    project->LoadFromUtf8(
        "[Main]\nopt_repeat=repeat\nopt_scr_width=640\nopt_scr_height=360\n[Times]\nopt_slidescount=3\nopt_synchpos1=1000\n"
        "opt_synchpos2=2000\nopt_synchpos3=3000\n[Slide1]\nobject Image\n ImageName=a.png\nend\n"
        "[Slide3]\nobject Image\n ImageName=c.png\nend\n");
    auto producer = MakeRef<kv::TSlideProducer>(ShowSource(project), MakeRef<kv::TTiming>());
    producer->SetGeometry(1280, 720, kv::kFitInside);
    EXPECT_EQ(producer->GetSlideRect(), (kv::TRect{0, 0, 1280, 720}));

    auto first = producer->MakeContainer(0);
    auto* c0 = dynamic_cast<kv::TDrawContainer*>(first.get());
    ASSERT_TRUE(c0 && c0->Slide());
    EXPECT_EQ(c0->Slide()->ChildCount(), 1);
    EXPECT_EQ(c0->Slide()->ScreenSize().w, 1280);

    auto missing = producer->MakeContainer(1);
    auto* c1 = dynamic_cast<kv::TDrawContainer*>(missing.get());
    ASSERT_TRUE(c1 && c1->Slide());
    EXPECT_EQ(c1->Slide()->ChildCount(), 0);
    EXPECT_EQ(c1->Span().start, 1000);

    // Index 7 is slide 2 (index 1) in the third cycle.
    auto later = producer->MakeContainer(7);
    EXPECT_EQ(later->CycleOffset(), 6000);
    EXPECT_EQ(later->Span().start, 7000);
    auto* c7 = dynamic_cast<kv::TDrawContainer*>(later.get());
    c7->SetShowTime(7250);
    EXPECT_EQ(c7->Slide()->LastTime(), 250);

    // The blank before the first slide.
    auto blank = producer->MakeContainer(-1);
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->Span().end, 0);
}

// Texts of produced slides see the show's slide count through the producer's host and read
// the main image's metadata from the show's files, in every cycle of a repeating show.
TEST(SlideProducer, TextMacrosSeeTheShowThroughTheHost) {
    kvtest::TempDir dir;
    {
        const kvtest::Bytes iptc = kvtest::ResourceBlock(1028, kvtest::Dataset(2, 90, "Lyon"));
        const kvtest::Bytes jpeg = kvtest::Jpeg({kvtest::PhotoshopApp13(iptc)});
        std::ofstream(dir / "c.jpg", std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
    }
    auto project = MakeRef<kv::TIniFile>();
    project->LoadFromUtf8(
        "[Main]\nopt_repeat=repeat\nopt_scr_width=640\nopt_scr_height=360\n[Times]\nopt_slidescount=3\n"
        "opt_synchpos1=1000\nopt_synchpos2=2000\nopt_synchpos3=3000\n[Slide1]\n[Slide2]\n"
        "[Slide3]\nobject Text\n Text=x\nend\nobject Image\n ImageName=c.jpg\n ImageIndex=0\nend\n");
    auto source = kv::OpenKvlSource(kv::TFileAccessor::ForLooseFiles(dir.path().string() + "/"), project,
                                    "/opt/kvplayer/kvplayer");
    auto producer = MakeRef<kv::TSlideProducer>(source, MakeRef<kv::TTiming>());
    EXPECT_EQ(producer->Host().SlidesCount(), 3);
    for (int index : {2, 8}) {
        SCOPED_TRACE(index);
        auto container = producer->MakeContainer(index);
        auto* c = dynamic_cast<kv::TDrawContainer*>(container.get());
        ASSERT_TRUE(c && c->Slide() && c->Slide()->ChildCount() == 2);
        kv::TObjectMacroContext context(*c->Slide()->Child(0));
        EXPECT_EQ(kv::ExpandTextMacros("<%SlideIndex%> / <%SlidesCount%> <%MainImg.IPTC.City%>", context),
                  "3 / 3 Lyon");
    }
}

// A picture of a slide that cannot be decoded at the size it is drawn (here: its full level
// does not fit the pictures' budget) costs that picture only, not the slide.
TEST(SlideProducer, APictureThatCannotBeDecodedForItsSlideLeavesTheRestOfTheSlide) {
    kvtest::TempDir dir;
    {
        // Above the opening size: opened at half size, the full level decoded when drawn.
        kv::TDirectBitmap big(4608, 4096, kv::PfA8R8G8B8());
        kv::SavePng(big, dir / "big.png");
    }
    kv::TImageCache& cache = kv::TImageCache::Global();
    const int64_t budget = cache.Budget();
    cache.SetBudget(64 << 20);
    auto project = MakeRef<kv::TIniFile>();
    project->LoadFromUtf8(
        "[Main]\nopt_scr_width=4608\nopt_scr_height=4096\n[Times]\nopt_slidescount=1\nopt_synchpos1=1000\n"
        "[Slide1]\nobject Image\n ImageName=big.png\nend\nobject Image\n ImageName=missing.png\nend\n");
    auto source = kv::OpenKvlSource(kv::TFileAccessor::ForLooseFiles(dir.path().string() + "/"), project,
                                    "/opt/kvplayer/kvplayer");
    auto producer = MakeRef<kv::TSlideProducer>(source, MakeRef<kv::TTiming>());
    producer->SetGeometry(4608, 4096, kv::kFitInside);
    auto built = producer->MakeContainer(0);
    cache.SetBudget(budget);
    auto* c = dynamic_cast<kv::TDrawContainer*>(built.get());
    ASSERT_TRUE(c && c->Slide());
    EXPECT_EQ(c->Slide()->ChildCount(), 2);
}

TEST(SlideProducer, OneSlideRepeatingFillsTheCacheWithItsCycles) {
    auto producer = MakeRef<kv::TSlideProducer>(ShowSource(ShowProject(1, 1000, "opt_repeat=repeat")),
                                                MakeRef<kv::TTiming>());
    producer->SetGeometry(640, 360, kv::kFitInside);
    kv::TSlideCache cache(producer, 3);
    while (cache.Update(10)) {
    }
    ASSERT_EQ(cache.Containers().size(), 3u);
    EXPECT_EQ(cache.Containers()[0]->CycleOffset(), 0);
    EXPECT_EQ(cache.Containers()[1]->CycleOffset(), 1000);
    EXPECT_EQ(cache.Containers()[2]->CycleOffset(), 2000);
}

TEST(SlideProducer, DialogsByName) {
    const std::string dialogs =
        "[dialog_1_]\nhelp=0\n[dialog_2_]\nhelp=1\nDialogPause=0\n[dialog_3_]\n[dialog_about]\n";
    auto producer = MakeRef<kv::TSlideProducer>(
        ShowSource(ShowProject(1, 1000, "opt_customdialogscount=1\ncustom_dialog1=credits", {}, dialogs)),
        MakeRef<kv::TTiming>());
    producer->SetGeometry(640, 360, kv::kFitInside);
    auto help = producer->MakeDialog("help");
    ASSERT_TRUE(help);
    EXPECT_FALSE(help->Pausing());
    // custom_dialog1 names section dialog_1_; other names are their own section.
    auto credits = producer->MakeDialog("credits");
    ASSERT_TRUE(credits);
    EXPECT_TRUE(credits->Pausing());
    EXPECT_TRUE(producer->MakeDialog("about"));
    EXPECT_FALSE(producer->MakeDialog("nothing"));

    auto no_help = MakeRef<kv::TSlideProducer>(ShowSource(ShowProject(1, 1000, "", {}, "[dialog_1_]\nhelp=0\n")),
                                               MakeRef<kv::TTiming>());
    no_help->SetGeometry(640, 360, kv::kFitInside);
    EXPECT_FALSE(no_help->MakeDialog("help"));
}

TEST(SlideOrder, IdentityPerProjectAndWithoutAPath) {
    EXPECT_EQ(kv::TSlideRandomList::SectionName("", 3, 7), "Slide8");
    EXPECT_EQ(kv::TSlideRandomList::SectionName("/shows/a.kvl", 3, 1), "Slide2");
    EXPECT_EQ(kv::TSlideRandomList::SectionName("/shows/a.kvl", 3, 5), "Slide6");
    EXPECT_EQ(kv::TSlideRandomList::SlideNumber("/shows/a.kvl", 3, -1), -1);
}

}  // namespace
}  // namespace kvtest
