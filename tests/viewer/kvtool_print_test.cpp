// kvtool print and save end to end: the slide and its untouched main picture written, the
// PDF as a reader renders it, a job through libcups to a test IPP printer, and clear
// errors for what cannot be done.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "image/bitmap.h"
#include "image/bmp_codec.h"
#include "image/jpeg_decoder.h"
#include "image/png_codec.h"
#include "support/ipp_test_printer.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace kv {
namespace {

std::span<const uint8_t> Span(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

class KvtoolPrint : public ::testing::Test {
protected:
    void SetUp() override {
        // Two slides of 2 s filled green and yellow; the first has a JPEG as its main
        // picture, the second a PNG.
        auto jpeg_picture = MakeRef<TDirectBitmap>(64, 48, PfR8G8B8());
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) jpeg_picture->SetPixel(x, y, TBgra8{0, 0, 200, 255});
        const std::vector<uint8_t> jpeg = EncodeJpeg(*jpeg_picture, 80);
        jpeg_ = std::string(jpeg.begin(), jpeg.end());
        dir_.Write("show/photos/Beach.JPG", jpeg_);
        auto png_picture = MakeRef<TDirectBitmap>(30, 50, PfR8G8B8());
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 30; ++x) png_picture->SetPixel(x, y, TBgra8{200, 0, 0, 255});
        const std::vector<uint8_t> png = EncodePng(*png_picture);
        dir_.Write("show/Map.png", std::string(png.begin(), png.end()));
        dir_.Write("show/Project.kvl",
                   "[Main]\r\nopt_scr_width=320\r\nopt_scr_height=240\r\n[Times]\r\nopt_slidescount=2\r\n"
                   "opt_synchpos1=2000\r\nopt_synchpos2=4000\r\n"
                   "[Slide1]\r\npicture=photos\\Beach.JPG\r\nobject Box:\r\n  Size=4000,3000\r\n  Color1=#20C020\r\nend\r\n"
                   "[Slide2]\r\npicture=Map.png\r\nobject Box:\r\n  Size=4000,3000\r\n  Color1=#E0E020\r\nend\r\n");
        show_ = dir_ / "show.kvshow";
        ASSERT_EQ(Tool({"pack", dir_ / "show", "-o", show_}).code, 0);
    }
    kvtest::ToolRun Tool(const std::vector<std::string>& args) { return kvtest::RunTool(KV_KVTOOL_PATH, args, dir_); }

    kvtest::TempDir dir_;
    std::string show_;
    std::string jpeg_;
};

TEST_F(KvtoolPrint, SaveWritesTheSlideAndTheUntouchedJpeg) {
    const std::string out = dir_ / "out";
    std::filesystem::create_directories(out);
    struct Case {
        const char* time;
        bool main;
        const char* name;
    };
    const Case cases[] = {
        {"500", false, "Slide1.bmp"},
        {"2500", false, "Slide2.bmp"},
        {"500", true, "Beach.JPG"},  // byte for byte, its name without the show's folder
        {"2500", true, "Map.bmp"},   // decoded into a BMP
        {"4500", false, "Slide1.bmp"},  // the second round of a repeating show: the first slide again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.time) + (c.main ? " main" : ""));
        std::vector<std::string> args{"save", show_, "--time", c.time, "-o", out};
        if (c.main) args.push_back("--main-image");
        const kvtest::ToolRun run = Tool(args);
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, out + "/" + c.name + "\n");
        const std::string bytes = kvtest::ReadFileBytes(out + "/" + c.name);
        if (std::string(c.name) == "Beach.JPG") {
            EXPECT_EQ(bytes, jpeg_);
            continue;
        }
        TRef<TDirectBitmap> bmp = ReadBmp(Span(bytes));
        ASSERT_TRUE(bmp);
        const TBgra8 centre = bmp->PixelAt(bmp->Width() / 2, bmp->Height() / 2);
        if (std::string(c.name) == "Map.bmp") {
            EXPECT_EQ(bmp->Width(), 30);
            EXPECT_EQ(centre.b, 200);
        } else {
            EXPECT_EQ(bmp->Width(), 320);
            EXPECT_EQ(bmp->Height(), 240);
            EXPECT_GT(centre.g, 150);  // green or yellow
        }
    }
    // A file name given is used as it stands, and replaced.
    const kvtest::ToolRun again = Tool({"save", show_, "--time", "500", "--size", "160x120", "-o", out + "/mine.bmp"});
    ASSERT_EQ(again.code, 0) << again.err;
    TRef<TDirectBitmap> mine = ReadBmp(Span(kvtest::ReadFileBytes(out + "/mine.bmp")));
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->Width(), 160);
}

TEST_F(KvtoolPrint, PrintWritesAPdfOfTheSlideTurnedForItsShape) {
    if (std::system("pdftoppm -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm is missing";
    struct Case {
        std::vector<std::string> more;
        int width, height;  // of the page at 36 DPI
        TBgra8 colour;
    };
    const Case cases[] = {
        {{"--paper", "a4"}, 421, 298, TBgra8{32, 192, 32, 255}},               // a wide slide: landscape
        {{"--paper", "letter"}, 396, 306, TBgra8{32, 192, 32, 255}},
        {{"--paper", "a4", "--main-image"}, 421, 298, TBgra8{0, 0, 200, 255}},  // the JPEG, also wide
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.more.back());
        std::vector<std::string> args{"print", show_, "--time", "500", "-o", dir_ / "slide.pdf"};
        args.insert(args.end(), c.more.begin(), c.more.end());
        const kvtest::ToolRun run = Tool(args);
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, dir_ / "slide.pdf" + "\n");
        ASSERT_EQ(std::system(("pdftoppm -r 36 -png -singlefile " + kvtest::ShellQuote(dir_ / "slide.pdf") + " " +
                               kvtest::ShellQuote(dir_ / "page"))
                                  .c_str()),
                  0);
        const std::string png = kvtest::ReadFileBytes(dir_ / "page.png");
        TRef<TDirectBitmap> page = ReadPng(Span(png));
        ASSERT_TRUE(page);
        EXPECT_NEAR(page->Width(), c.width, 1);
        EXPECT_NEAR(page->Height(), c.height, 1);
        const TBgra8 centre = page->PixelAt(page->Width() / 2, page->Height() / 2);
        EXPECT_NEAR(centre.r, c.colour.r, 40);
        EXPECT_NEAR(centre.g, c.colour.g, 40);
        EXPECT_NEAR(centre.b, c.colour.b, 40);
    }
}

TEST_F(KvtoolPrint, FailuresSayWhatAndLeaveNothing) {
    const kvtest::ToolRun unknown = Tool({"print", show_, "--time", "0", "--printer", "NoSuchQueue"});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_NE(unknown.err.find("NoSuchQueue"), std::string::npos) << unknown.err;
    const std::string missing = dir_ / "none/x.pdf";
    const kvtest::ToolRun nowhere = Tool({"print", show_, "--time", "0", "-o", missing});
    EXPECT_EQ(nowhere.code, 1);
    EXPECT_NE(nowhere.err.find(missing), std::string::npos) << nowhere.err;
    EXPECT_EQ(Tool({"print", show_, "--time", "0"}).code, 2);  // neither -o nor --printer
    EXPECT_EQ(Tool({"save", show_, "-o", dir_ / "x.bmp"}).code, 2);
}

// Renders the first page of a PDF at 36 DPI (pdftoppm); nothing when it cannot.
TRef<TDirectBitmap> RenderPage(const kvtest::TempDir& dir, const std::string& pdf) {
    const std::string file = dir / "received.pdf";
    dir.Write("received.pdf", pdf);
    const std::string command = "pdftoppm -r 36 -png -singlefile " + kvtest::ShellQuote(file) + " " +
                                kvtest::ShellQuote(dir / "received") + " 2>/dev/null";
    if (std::system(command.c_str()) != 0) return {};
    return ReadPng(Span(kvtest::ReadFileBytes(dir / "received.png")));
}

bool IsWhite(const TBgra8& c) { return c.r > 230 && c.g > 230 && c.b > 230; }

// Real jobs through libcups to a printer on this machine, which keeps what it was sent:
// the page the printer's own paper and margins make, and the slide on it.
TEST_F(KvtoolPrint, PrintSendsAJobToAnIppPrinter) {
    if (std::system("pdftoppm -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm is missing";
    struct Case {
        const char* what;
        kvtest::IppTestPrinter::Media media;
        int width, height;  // of the landscape page at 36 DPI
    };
    const Case cases[] = {
        {"A4", {"iso_a4_210x297mm", 21000, 29700}, 421, 298},
        {"Letter", {"na_letter_8.5x11in", 21590, 27940}, 396, 306},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::IppTestPrinter::Options options;
        options.media = {c.media};
        // 5 mm at the sides of the sheet, 8 mm at its top and bottom; the wide slide turns
        // the page, so the 5 mm margins are then at its top and bottom.
        options.left = options.right = 500;
        options.top = options.bottom = 800;
        kvtest::IppTestPrinter printer(options);
        ASSERT_TRUE(printer.Running()) << printer.Error();
        const kvtest::ToolRun run = Tool({"print", show_, "--time", "500", "--printer", printer.Uri()});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, "job 1 on " + printer.Uri() + "\n");
        const auto job = printer.WaitForJob(5000);
        ASSERT_TRUE(job);
        EXPECT_EQ(job->name, "Slideshow");
        EXPECT_EQ(job->format, "application/pdf");
        ASSERT_EQ(job->document.rfind("%PDF-", 0), 0u);
        TRef<TDirectBitmap> page = RenderPage(dir_, job->document);
        ASSERT_TRUE(page);
        EXPECT_NEAR(page->Width(), c.width, 1);
        EXPECT_NEAR(page->Height(), c.height, 1);
        // The green slide fitted into the printable area, the margins white: without them
        // it would reach the paper's edges (A4's top and bottom, Letter's sides).
        const int mid_x = page->Width() / 2, mid_y = page->Height() / 2;
        const TBgra8 centre = page->PixelAt(mid_x, mid_y);
        EXPECT_NEAR(centre.r, 32, 40);
        EXPECT_NEAR(centre.g, 192, 40);
        EXPECT_NEAR(centre.b, 32, 40);
        EXPECT_FALSE(IsWhite(page->PixelAt(mid_x, 16)));
        EXPECT_FALSE(IsWhite(page->PixelAt(mid_x, page->Height() - 17)));
        EXPECT_TRUE(IsWhite(page->PixelAt(mid_x, 3)));
        EXPECT_TRUE(IsWhite(page->PixelAt(mid_x, page->Height() - 4)));
        EXPECT_TRUE(IsWhite(page->PixelAt(4, mid_y)));
        EXPECT_TRUE(IsWhite(page->PixelAt(page->Width() - 5, mid_y)));
    }
}

// A queue of a print server, by its name: the job goes where the server says the queue is.
TEST_F(KvtoolPrint, PrintSendsAJobToAServersQueueByName) {
    kvtest::IppTestPrinter printer;
    ASSERT_TRUE(printer.Running()) << printer.Error();
    const kvtest::ScopedEnv server("CUPS_SERVER", printer.Server().c_str());
    const std::string queue = kvtest::IppTestPrinter::QueueName();
    const kvtest::ToolRun run = Tool({"print", show_, "--time", "2500", "--printer", queue});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "job 1 on " + queue + "\n");
    const auto job = printer.WaitForJob(5000);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->name, "Slideshow");
    EXPECT_EQ(job->document.rfind("%PDF-", 0), 0u);
    // Another name is still unknown, and says so.
    const kvtest::ToolRun unknown = Tool({"print", show_, "--time", "0", "--printer", "NoSuchQueue"});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_NE(unknown.err.find("NoSuchQueue"), std::string::npos) << unknown.err;
}

// A printer that refuses the job or its page, or that does not answer: a clear error that
// names the printer and the reason, and no job left behind as printed.
TEST_F(KvtoolPrint, ARefusedJobSaysWhy) {
    struct Case {
        const char* what;
        int create_status, document_status;
    };
    const Case cases[] = {
        {"the job", 0x0506, 0},       // not accepting jobs
        {"the document", 0, 0x040A},  // document format not supported
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kvtest::IppTestPrinter::Options options;
        options.create_status = c.create_status;
        options.document_status = c.document_status;
        options.refusal = "out of paper today";
        kvtest::IppTestPrinter printer(options);
        ASSERT_TRUE(printer.Running()) << printer.Error();
        const kvtest::ToolRun run = Tool({"print", show_, "--time", "500", "--printer", printer.Uri()});
        EXPECT_EQ(run.code, 1);
        EXPECT_NE(run.err.find(printer.Uri()), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("out of paper today"), std::string::npos) << run.err;
        for (const auto& job : printer.Jobs()) EXPECT_FALSE(job.complete);
    }
    // A port held by a socket that does not listen: connections to it are refused, and
    // nothing else can take it meanwhile.
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string gone = "ipp://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/ipp/print";
    const kvtest::ToolRun run = Tool({"print", show_, "--time", "500", "--printer", gone});
    ::close(silent);
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find(gone), std::string::npos) << run.err;
}

}  // namespace
}  // namespace kv
