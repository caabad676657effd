// kvtool print SHOW --time MS [--main-image] [--size WxH] [--paper a4|letter]
//                  (-o OUT.pdf | --printer NAME_OR_URI)
// kvtool save SHOW --time MS [--main-image] [--size WxH] -o PATH
// What the print dialog's Print and Save do with the slide shown at show time MS: the
// frame grabbed at the window size (default the design size), or with --main-image the
// slide's main picture when it has one. print writes the one-page PDF into a file or sends
// it to a CUPS queue or ipp:// address (printing the file, or "job N on NAME"); save writes
// the BMP of the frame or the main picture's file (a JPEG byte for byte), into PATH or,
// when PATH is a folder, under the proposed name in it (printing the path).

#include <sys/stat.h>

#include <iostream>
#include <string>
#include <vector>

#include "color_options.h"
#include "commands.h"
#include "png_out.h"
#include "show_frame.h"
#include "effects/show_source.h"
#include "foundation/exceptions.h"
#include "image/bitmap.h"
#include "image/bitmap_store.h"
#include "image/image.h"
#include "model/kvl_source.h"
#include "package/show_locator.h"
#include "platform/printers.h"
#include "viewer/navigation_times.h"
#include "viewer/print_dialog.h"
#include "viewer/print_request.h"
#include "viewer/slide_files.h"

namespace kvtool {

kv::TRef<kv::TKvlShowLocator> OpenShowOrFail(const std::string& path);

namespace {

struct PrintArgs {
    std::string show_path, out, printer, paper;
    double time = 0;
    bool has_time = false, has_size = false, main_image = false;
    int32_t width = 0, height = 0;
    ColorOptions colors;
};

PrintArgs ParseArgs(const std::vector<std::string>& args, bool print) {
    PrintArgs a;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (TakeColorOption(args, i, a.colors)) {
        } else if (arg == "--time") {
            a.has_time = ParseNumber(TakeValue(args, i), a.time);
            if (!a.has_time) throw UsageError("--time needs a number of milliseconds");
        } else if (arg == "--size") {
            a.has_size = ParseSize(TakeValue(args, i), a.width, a.height);
            if (!a.has_size) throw UsageError("--size needs WxH, each from 1 to " + std::to_string(kMaxSide));
        } else if (arg == "--main-image") {
            a.main_image = true;
        } else if (arg == "-o") {
            a.out = TakeValue(args, i);
        } else if (print && arg == "--printer") {
            a.printer = TakeValue(args, i);
        } else if (print && arg == "--paper") {
            a.paper = TakeValue(args, i);
            if (a.paper != "a4" && a.paper != "letter") throw UsageError("--paper is a4 or letter");
        } else {
            TakeShowPath(arg, a.show_path);
        }
    }
    if (a.show_path.empty()) throw UsageError("SHOW is missing");
    if (!a.has_time) throw UsageError("--time is missing");
    if (print && a.out.empty() == a.printer.empty()) throw UsageError("give one of -o OUT.pdf and --printer NAME_OR_URI");
    if (!print && a.out.empty()) throw UsageError("-o PATH is missing");
    return a;
}

// The request the print dialog would get for that time: the frame as grabbed, the slide
// at the time (modulo the count).
kv::TCallBackClass Request(const PrintArgs& a, kv::TRef<kv::TKvlShowLocator>& show) {
    ApplyColorOptions(a.colors);
    show = OpenShowOrFail(a.show_path);
    kv::TRef<kv::TKvlSource> source = kv::OpenKvlSource(*show);
    const int32_t count = source->SlideCount();
    if (count <= 0) throw kv::Exception("No Slides in Presentation");
    int32_t index = kv::SlideIndexAt(kv::TNavigationShow::Of(*source), a.time);
    index = ((index % count) + count) % count;
    const kv::TPixelBuffer px = DrawShowFrame(*show, a.time, a.has_size, a.width, a.height);
    kv::TRef<kv::TDirectBitmap> frame = RgbBitmap(px);
    auto store = kv::MakeRef<kv::TSysBitmapStore>(kv::TRef<kv::TBitmap>(frame));
    auto image = kv::MakeRef<kv::TImage>(kv::TRef<kv::TBitmapStore>(store), "grabbed");
    return kv::TCallBackClass(show, image, index);
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int RunPrint(const std::vector<std::string>& args) {
    const PrintArgs a = ParseArgs(args, true);
    kv::TRef<kv::TKvlShowLocator> show;
    const kv::TCallBackClass request = Request(a, show);
    kv::TRef<kv::TBitmap> picture = kv::PictureToPrint(request, a.main_image);
    if (!picture) throw kv::Exception("Nothing to print");
    std::optional<kv::TPrinterInfo> printer = a.printer.empty() ? kv::FilePrinter() : kv::FindPrinter(a.printer);
    if (!printer) throw kv::EPrinter("Printer \"" + a.printer + "\" not found");
    kv::TPaper paper = a.paper == "a4"       ? kv::PaperA4()
                       : a.paper == "letter" ? kv::PaperLetter()
                                             : kv::PrinterPaper(*printer);
    const std::string pdf = kv::PrintedPdf(*picture, paper);
    if (printer->IsFile()) {
        kv::WriteFileReplacing(a.out, pdf);
        std::cout << a.out << "\n";
    } else {
        const int job = kv::SendPdfJob(*printer, "Slideshow", pdf);
        std::cout << "job " << job << " on " << printer->name << "\n";
    }
    return kExitOk;
}

int RunSave(const std::vector<std::string>& args) {
    const PrintArgs a = ParseArgs(args, false);
    kv::TRef<kv::TKvlShowLocator> show;
    const kv::TCallBackClass request = Request(a, show);
    std::optional<kv::TSlideFile> file = kv::FileToSave(request, a.main_image);
    if (!file) throw kv::Exception("Nothing to save");
    const std::string path = IsFolder(a.out) ? (a.out.back() == '/' ? a.out : a.out + "/") + file->name : a.out;
    kv::WriteFileReplacing(path, file->bytes);
    std::cout << path << "\n";
    return kExitOk;
}

}  // namespace kvtool
