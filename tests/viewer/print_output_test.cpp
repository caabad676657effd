// Printing and saving a slide: where the picture lies on the page, the names proposed,
// the files written, and the PDF as a reader renders it back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "image/bitmap.h"
#include "image/png_codec.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"
#include "viewer/page_layout.h"
#include "viewer/slide_files.h"
#include "viewer/slide_pdf.h"

namespace kv {
namespace {

TEST(PageLayout, FitsWithWholeNumberStepsAndCentres) {
    struct Case {
        int64_t w, h, pw, ph;
        TRect expected;
    };
    const Case cases[] = {
        {100, 50, 1000, 1000, {0, 250, 1000, 750}},   // wide: the width fills, centred down
        {50, 100, 1000, 1000, {250, 0, 750, 1000}},   // tall: the height fills, centred across
        {100, 100, 1000, 1000, {0, 0, 1000, 1000}},   // not narrower: the width is the page's
        {3, 7, 100, 100, {29, 0, 71, 100}},           // 3 x 100 / 7 = 42, (100 - 42) / 2 = 29
        {7, 3, 100, 101, {0, 29, 100, 71}},           // 3 x 100 / 7 = 42, (101 - 42) / 2 = 29 (towards zero)
        {0, 10, 100, 100, {}},                        // an empty picture is not placed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(FitOnPage(c.w, c.h, c.pw, c.ph), c.expected);
    }
}

TEST(PageLayout, TurnsThePageForWidePicturesAndKeepsInsideTheMargins) {
    struct Case {
        const char* what;
        TPaper paper;
        int w, h;
        bool landscape;
        double paper_w, paper_h;
        TRect printable;
    };
    TPaper margins = PaperLetter();
    margins.left = 18, margins.top = 36, margins.right = 18, margins.bottom = 36;  // 0.25 in, 0.5 in
    // The page in whole dots, never beyond the paper: A4 is 7015.7 dots high.
    const Case cases[] = {
        {"A4 landscape", PaperA4(), 1920, 1080, true, 841.89, 595.276, {0, 0, 7015, 4960}},
        {"A4 portrait", PaperA4(), 600, 800, false, 595.276, 841.89, {0, 0, 4960, 7015}},
        {"A4 square is portrait", PaperA4(), 500, 500, false, 595.276, 841.89, {0, 0, 4960, 7015}},
        {"Letter portrait with margins", margins, 300, 400, false, 612, 792, {150, 300, 4950, 6300}},
        {"Letter landscape, margins turned", margins, 400, 300, true, 792, 612, {300, 150, 6300, 4950}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TPageLayout page = LayOutPage(c.w, c.h, c.paper);
        EXPECT_EQ(page.landscape, c.landscape);
        EXPECT_NEAR(page.paper_width, c.paper_w, 0.01);
        EXPECT_NEAR(page.paper_height, c.paper_h, 0.01);
        EXPECT_EQ(page.printable, c.printable);
        // Inside the printable area, centred across (a portrait picture) or down (a wide one).
        EXPECT_GE(page.picture.left, page.printable.left);
        EXPECT_LE(page.picture.right, page.printable.right);
        EXPECT_GE(page.picture.top, page.printable.top);
        EXPECT_LE(page.picture.bottom, page.printable.bottom);
        EXPECT_LE(std::abs((page.picture.left - page.printable.left) - (page.printable.right - page.picture.right)), 1);
        EXPECT_LE(std::abs((page.picture.top - page.printable.top) - (page.printable.bottom - page.picture.bottom)), 1);
    }
}

TEST(SlideFiles, ProposesOnlyAFileNameFromTheShow) {
    struct Case {
        const char* show_name;
        const char* proposed;
    };
    const Case cases[] = {
        {"Beach.jpg", "Beach.jpg"},
        {"photos\\Beach.JPEG", "Beach.JPEG"},
        {"a/b/c.Jfif", "c.Jfif"},
        {"x.jpe", "x.jpe"},
        {"Sunset.png", "Sunset.bmp"},
        {"dir/Map.vxgfx", "Map.bmp"},
        {"noext", "noext.bmp"},
        {"..", ""},
        {"../..", ""},
        {"photos/", ""},
        {"../../etc/passwd", "passwd.bmp"},
        {"C:\\x\\evil.gif", "evil.bmp"},
        {"odd\x01name.jpg", "oddname.jpg"},
        {"trailing. ", "trailing.bmp"},
        {"x.j\x11pg", "x.bmp"},                           // a control character makes it no JPEG
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.show_name);
        EXPECT_EQ(ProposedPictureName(c.show_name), c.proposed);
    }
    EXPECT_EQ(SlideFileName(0, ".bmp"), "Slide1.bmp");
    EXPECT_EQ(SlideFileName(11, ".pdf"), "Slide12.pdf");
}

TEST(SlideFiles, WritesWholeFilesOrNothing) {
    kvtest::TempDir dir;
    const std::string path = dir / "out.bin";
    WriteFileReplacing(path, "first");
    WriteFileReplacing(path, "second");
    EXPECT_EQ(kvtest::ReadFileBytes(path), "second");
    // A folder that is not there: a clear error naming the file, and nothing left behind.
    const std::string missing = dir / "no/such/folder/out.bin";
    try {
        WriteFileReplacing(missing, "x");
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir / ".")) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(SlidePdf, RendersBackAsThePictureOnItsPage) {
    if (std::system("pdftoppm -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm is missing";
    kvtest::TempDir dir;
    // A portrait picture: red top half, blue bottom half.
    auto picture = MakeRef<TDirectBitmap>(200, 400, PfR8G8B8());
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 200; ++x) picture->SetPixel(x, y, y < 200 ? TBgra8{0, 0, 255, 255} : TBgra8{255, 0, 0, 255});
    const TPageLayout page = LayOutPage(200, 400, PaperA4());
    const std::string pdf = MakeSlidePdf(*picture, page);
    const std::string pdf_path = dir.Write("slide.pdf", pdf);
    ASSERT_EQ(std::system(("pdftoppm -r 36 -png -singlefile " + kvtest::ShellQuote(pdf_path) + " " +
                           kvtest::ShellQuote(dir / "page"))
                              .c_str()),
              0);
    const std::string png = kvtest::ReadFileBytes(dir / "page.png");
    TRef<TDirectBitmap> shot = ReadPng({reinterpret_cast<const uint8_t*>(png.data()), png.size()});
    ASSERT_TRUE(shot);
    // A4 at 36 DPI, portrait.
    EXPECT_NEAR(shot->Width(), 298, 1);
    EXPECT_NEAR(shot->Height(), 421, 1);
    const auto near = [](TBgra8 a, TBgra8 b) {
        return std::abs(a.r - b.r) < 40 && std::abs(a.g - b.g) < 40 && std::abs(a.b - b.b) < 40;
    };
    const int cx = shot->Width() / 2, h = shot->Height();
    EXPECT_TRUE(near(shot->PixelAt(cx, h / 4), TBgra8{0, 0, 255, 255}));
    EXPECT_TRUE(near(shot->PixelAt(cx, 3 * h / 4), TBgra8{255, 0, 0, 255}));
    // The picture fills the height; beside it the page is white, the same on both sides.
    EXPECT_TRUE(near(shot->PixelAt(10, h / 2), TBgra8{255, 255, 255, 255}));
    EXPECT_TRUE(near(shot->PixelAt(shot->Width() - 10, h / 2), TBgra8{255, 255, 255, 255}));
    EXPECT_TRUE(near(shot->PixelAt(cx - 100 + 6, h / 2 - 20), TBgra8{0, 0, 255, 255}));
    EXPECT_TRUE(near(shot->PixelAt(cx + 100 - 6, h / 2 + 20), TBgra8{255, 0, 0, 255}));
}

}  // namespace
}  // namespace kv
