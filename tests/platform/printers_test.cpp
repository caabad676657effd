// The printer table: the file printer is always there and last, found by its name; what
// is not a printer is not found; the papers in points; a printer's own paper and margins
// as it tells them, and its jobs.
#include "platform/printers.h"

#include <gtest/gtest.h>

#include "support/ipp_test_printer.h"

namespace kv {
namespace {

TEST(Printers, TheFilePrinterIsAlwaysLastAndFoundByName) {
    const std::vector<TPrinterInfo> printers = ListPrinters();
    ASSERT_FALSE(printers.empty());
    EXPECT_EQ(printers.back().name, "Print to File (PDF)");
    EXPECT_TRUE(printers.back().IsFile());
    // A default destination, when there is one, comes first.
    for (size_t i = 1; i < printers.size(); ++i) EXPECT_FALSE(printers[i].is_default && !printers[0].is_default);
    for (const char* name : {"Print to File (PDF)", "file"}) {
        const std::optional<TPrinterInfo> found = FindPrinter(name);
        ASSERT_TRUE(found) << name;
        EXPECT_TRUE(found->IsFile());
    }
    EXPECT_FALSE(FindPrinter("NoSuchQueueAnywhere"));
    // An address is taken as it stands, to be asked when a job goes there.
    const std::optional<TPrinterInfo> address = FindPrinter("ipp://localhost:9/ipp/print");
    ASSERT_TRUE(address);
    EXPECT_FALSE(address->IsFile());
    EXPECT_EQ(address->destination, "ipp://localhost:9/ipp/print");
    // The file printer takes no jobs; its paper is the locale's, without margins.
    EXPECT_THROW(SendPdfJob(FilePrinter(), "Slideshow", "%PDF-1.4"), EPrinter);
    const TPaper paper = PrinterPaper(FilePrinter());
    EXPECT_TRUE(paper.name == "a4" || paper.name == "letter");
    EXPECT_EQ(paper.left + paper.top + paper.right + paper.bottom, 0);
}

TEST(Printers, PapersInPoints) {
    EXPECT_NEAR(PaperA4().width, 595.276, 0.01);
    EXPECT_NEAR(PaperA4().height, 841.89, 0.01);
    EXPECT_EQ(PaperLetter().width, 612);
    EXPECT_EQ(PaperLetter().height, 792);
}

// What a printer on this machine says about its default media, asked through libcups.
TEST(Printers, APrintersPaperIsItsDefaultMediaInsideItsMargins) {
    using Media = kvtest::IppTestPrinter::Media;
    const double mm = 72 / 25.4;
    struct Case {
        const char* what;
        std::vector<Media> media;
        int left, right, top, bottom;  // hundredths of millimetres
        TPaper expected;
    };
    const TPaper locale = LocalePaper();
    const Case cases[] = {
        {"A4 with margins", {{"iso_a4_210x297mm", 21000, 29700}}, 500, 600, 800, 900,
         {"iso_a4_210x297mm", 210 * mm, 297 * mm, 5 * mm, 8 * mm, 6 * mm, 9 * mm}},
        {"Letter to the edges", {{"na_letter_8.5x11in", 21590, 27940}}, 0, 0, 0, 0,
         {"na_letter_8.5x11in_borderless", 612, 792, 0, 0, 0, 0}},  // libcups names it so
        // Margins that leave nothing to print on are not believed.
        {"margins wider than the sheet", {{"iso_a4_210x297mm", 21000, 29700}}, 11000, 11000, 800, 800,
         {"iso_a4_210x297mm", 210 * mm, 297 * mm, 0, 0, 0, 0}},
        // A printer that tells no media: the locale's paper.
        {"no media", {}, 500, 500, 500, 500, locale},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::IppTestPrinter::Options options;
        options.media = c.media;
        options.left = c.left;
        options.right = c.right;
        options.top = c.top;
        options.bottom = c.bottom;
        kvtest::IppTestPrinter printer(options);
        ASSERT_TRUE(printer.Running()) << printer.Error();
        const std::optional<TPrinterInfo> found = FindPrinter(printer.Uri());
        ASSERT_TRUE(found);
        const TPaper paper = PrinterPaper(*found);
        EXPECT_EQ(paper.name, c.expected.name);
        EXPECT_NEAR(paper.width, c.expected.width, 0.01);
        EXPECT_NEAR(paper.height, c.expected.height, 0.01);
        EXPECT_NEAR(paper.left, c.expected.left, 0.01);
        EXPECT_NEAR(paper.top, c.expected.top, 0.01);
        EXPECT_NEAR(paper.right, c.expected.right, 0.01);
        EXPECT_NEAR(paper.bottom, c.expected.bottom, 0.01);
    }
}

TEST(Printers, AJobArrivesWholeOrFailsWithTheReason) {
    const std::string pdf = "%PDF-1.4\n" + std::string(300000, 'x') + "\n%%EOF\n";
    {
        kvtest::IppTestPrinter printer;
        ASSERT_TRUE(printer.Running()) << printer.Error();
        EXPECT_EQ(SendPdfJob(*FindPrinter(printer.Uri()), "Slideshow", pdf), 1);
        const auto job = printer.WaitForJob(5000);
        ASSERT_TRUE(job);
        EXPECT_EQ(job->name, "Slideshow");
        EXPECT_EQ(job->format, "application/pdf");
        EXPECT_EQ(job->document, pdf);
    }
    kvtest::IppTestPrinter::Options refusing;
    refusing.create_status = 0x0506;  // not accepting jobs
    refusing.refusal = "paused by the test";
    kvtest::IppTestPrinter printer(refusing);
    ASSERT_TRUE(printer.Running()) << printer.Error();
    try {
        SendPdfJob(*FindPrinter(printer.Uri()), "Slideshow", pdf);
        ADD_FAILURE() << "a refused job passed";
    } catch (const EPrinter& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(printer.Uri()), std::string::npos) << message;
        EXPECT_NE(message.find("paused by the test"), std::string::npos) << message;
    }
}

}  // namespace
}  // namespace kv
