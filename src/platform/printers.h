#pragma once
// Printers: the destinations a page can go to and the paper each takes, over a table of
// back ends chosen by name. "cups" lists the CUPS destinations (the default first) and
// sends a finished PDF to one as a job; "file" is the one printer that always exists,
// "Print to File (PDF)", whose job is the PDF written to a file the user names.
//
//   for (const TPrinterInfo& p : ListPrinters()) ...
//   TPaper paper = PrinterPaper(printer);
//   int job = SendPdfJob(printer, "Slideshow", pdf_bytes);   // EPrinter on failure
//
// User-interface thread (or a tool's one thread).

#include <optional>
#include <string>
#include <vector>

#include "foundation/exceptions.h"

namespace kv {

// Printer failures raise EPrinter (foundation/exceptions.h); the message names the printer
// and the reason.

inline constexpr const char* kFilePrinterName = "Print to File (PDF)";

struct TPrinterInfo {
    std::string name;         // what the user sees
    std::string back_end;     // "cups" or "file"
    std::string destination;  // the CUPS queue's name, or an ipp:// address
    bool is_default = false;

    bool IsFile() const { return back_end == "file"; }
};

// A sheet of paper in points (1/72 inch), portrait, with the margins the printer cannot
// print on.
struct TPaper {
    std::string name;  // "a4", "letter" or the media name the printer gave
    double width = 595.276, height = 841.89;
    double left = 0, top = 0, right = 0, bottom = 0;
};

// A4 and Letter, without margins.
TPaper PaperA4();
TPaper PaperLetter();
// The paper of the locale (LC_PAPER): Letter where it measures 216 × 279 mm, else A4.
TPaper LocalePaper();

// Every destination: the CUPS ones (the default first), then the file printer. Where no
// CUPS server answers, the file printer alone.
std::vector<TPrinterInfo> ListPrinters();
TPrinterInfo FilePrinter();
// A destination by its name, its CUPS queue, or an ipp:// or ipps:// address; the file
// printer by its name or "file". Nothing when unknown.
std::optional<TPrinterInfo> FindPrinter(const std::string& name_or_uri);

// The default paper of a destination with its printable area; the file printer's is the
// locale's paper without margins. A destination that tells nothing gives the locale's
// paper.
TPaper PrinterPaper(const TPrinterInfo& printer);

// Sends a one-page PDF as a job titled `title`. Result: the job's number. The file
// printer takes no jobs (the caller writes the file). Raises EPrinter.
int SendPdfJob(const TPrinterInfo& printer, const std::string& title, const std::string& pdf);

}  // namespace kv
