// The printer table: the file printer is always there and last, found by its name; what
// is not a printer is not found; the papers in points.
#include "platform/printers.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kv
