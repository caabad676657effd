// The printer back ends: CUPS destinations through libcups, and the file printer.
#include <cups/cups.h>
#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "foundation/log.h"
#include "platform/printers.h"

namespace kv {

namespace {

// Values of TPrinterInfo::back_end; IsFile compares against the same "file".
constexpr const char* kCups = "cups";
constexpr const char* kFile = "file";
// How long a printer may take to answer a connection.
constexpr int kConnectMs = 15000;

// CUPS gives media sizes in hundredths of a millimetre, and 2540 of them make an inch of 72
// points. For example, an A4 width of 21000 becomes 595.28 points.
constexpr double kPointsPerHundredthMm = 72.0 / 2540.0;

// rfind from position 0 can only match at the start, so this is a prefix test for both schemes.
bool IsAddress(const std::string& text) {
    return text.rfind("ipp://", 0) == 0 || text.rfind("ipps://", 0) == 0;
}

// The CUPS destinations, freed with the holder.
class TDests {
public:
    // Asks the default CUPS server. On failure dests_ stays null, and Count then gives 0, so
    // callers simply loop over nothing.
    TDests() { count_ = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests_); }
    ~TDests() { cupsFreeDests(count_, dests_); }
    // Copies are barred because the destructor frees the array; a copy would free it twice.
    TDests(const TDests&) = delete;
    TDests& operator=(const TDests&) = delete;
    int Count() const { return dests_ ? count_ : 0; }
    cups_dest_t& operator[](int i) const { return dests_[i]; }

private:
    cups_dest_t* dests_ = nullptr;
    int count_ = 0;
};

// Builds "queue/instance" when an instance is set (queue "office" with instance "duplex" gives
// "office/duplex"); FindDest splits it back at the first slash.
std::string DestName(const cups_dest_t& d) {
    std::string name = d.name ? d.name : "";
    if (d.instance && *d.instance) name += "/" + std::string(d.instance);
    return name;
}

// The destination of a printer, owned by the holder.
struct TDestHolder {
    cups_dest_t* dest = nullptr;
    ~TDestHolder() {
        if (dest) cupsFreeDests(1, dest);
    }
};

// Leaves the destination in the holder, which frees it on every way out of the caller, including
// the throws that come after this call. Throws EPrinter when libcups finds nothing.
void FindDest(const TPrinterInfo& printer, TDestHolder& out) {
    if (IsAddress(printer.destination)) {
        out.dest = cupsGetDestWithURI(nullptr, printer.destination.c_str());
    } else {
        std::string name = printer.destination, instance;
        if (const size_t slash = name.find('/'); slash != std::string::npos) {
            instance = name.substr(slash + 1);
            name.resize(slash);
        }
        out.dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), instance.empty() ? nullptr : instance.c_str());
    }
    if (!out.dest) throw EPrinter("Printer \"" + printer.name + "\" not found: " + cupsLastErrorString());
}

// A printer given by its address is talked to directly. Without the flag libcups would
// ask the local print server to make a temporary queue for it, which fails where no
// server runs.
unsigned ConnectFlags(const TPrinterInfo& printer) {
    return IsAddress(printer.destination) ? CUPS_DEST_FLAGS_DEVICE : CUPS_DEST_FLAGS_NONE;
}

}  // namespace

// 210 and 297 mm at 72/25.4 points per mm give 595.28 × 841.89, the same as TPaper's defaults.
TPaper PaperA4() {
    TPaper p;
    p.name = "a4";
    p.width = 210 * 72 / 25.4;
    p.height = 297 * 72 / 25.4;
    return p;
}

TPaper PaperLetter() {
    TPaper p;
    p.name = "letter";
    p.width = 612;
    p.height = 792;
    return p;
}

// The #ifdef limits the LC_PAPER query to C libraries that define _NL_PAPER_WIDTH; everywhere
// else, and when newlocale fails, the result is A4.
TPaper LocalePaper() {
#ifdef _NL_PAPER_WIDTH
    // The locale's own paper, set for LC_PAPER without touching the program's locale.
    locale_t locale = newlocale(LC_PAPER_MASK, "", static_cast<locale_t>(0));
    if (locale) {
        // For the paper items, nl_langinfo_l hands back the size in millimetres packed into the
        // pointer value, so it is cast back to an integer rather than read as text.
        const auto width = static_cast<int>(reinterpret_cast<intptr_t>(nl_langinfo_l(_NL_PAPER_WIDTH, locale)));
        const auto height = static_cast<int>(reinterpret_cast<intptr_t>(nl_langinfo_l(_NL_PAPER_HEIGHT, locale)));
        freelocale(locale);
        if (width == 216 && height == 279) return PaperLetter();
    }
#endif
    return PaperA4();
}

TPrinterInfo FilePrinter() {
    TPrinterInfo p;
    p.name = kFilePrinterName;
    p.back_end = kFile;
    return p;
}

std::vector<TPrinterInfo> ListPrinters() {
    std::vector<TPrinterInfo> out;
    {
        // The inner scope frees the CUPS list before sorting, once its names have been copied.
        TDests dests;
        for (int i = 0; i < dests.Count(); ++i) {
            TPrinterInfo p;
            p.back_end = kCups;
            p.destination = DestName(dests[i]);
            p.name = p.destination;
            p.is_default = dests[i].is_default != 0;
            out.push_back(std::move(p));
        }
    }
    // stable_partition puts default destinations first and keeps CUPS's order among the rest; the
    // file printer is appended last, so the list is never empty.
    std::stable_partition(out.begin(), out.end(), [](const TPrinterInfo& p) { return p.is_default; });
    out.push_back(FilePrinter());
    return out;
}

std::optional<TPrinterInfo> FindPrinter(const std::string& name_or_uri) {
    // The file printer is checked first. An address is then accepted as it is, without asking any
    // server, so an unreachable address shows up only when it is used.
    if (name_or_uri == kFilePrinterName || name_or_uri == kFile) return FilePrinter();
    if (IsAddress(name_or_uri)) {
        TPrinterInfo p;
        p.back_end = kCups;
        p.destination = name_or_uri;
        p.name = name_or_uri;
        return p;
    }
    for (const TPrinterInfo& p : ListPrinters())
        if (p.name == name_or_uri || p.destination == name_or_uri) return p;
    return std::nullopt;
}

// Every failure here falls back to the locale's paper instead of raising: a destination that is
// not found, a connection that fails (both logged), or a printer with no usable default media.
TPaper PrinterPaper(const TPrinterInfo& printer) {
    if (printer.IsFile()) return LocalePaper();
    try {
        TDestHolder holder;
        FindDest(printer, holder);
        // The buffer exists only because cupsConnectDest requires one; its contents are not used.
        char resource[256];
        http_t* http = cupsConnectDest(holder.dest, ConnectFlags(printer), kConnectMs, nullptr, resource,
                                       sizeof resource, nullptr, nullptr);
        if (!http) throw EPrinter(cupsLastErrorString());
        cups_dinfo_t* info = cupsCopyDestInfo(http, holder.dest);
        cups_size_t size{};
        // The media is only asked for when info exists, and a zero width or length counts as
        // unknown.
        const bool known = info && cupsGetDestMediaDefault(http, holder.dest, info, 0, &size) && size.width > 0 &&
                           size.length > 0;
        if (info) cupsFreeDestInfo(info);
        httpClose(http);
        if (!known) return LocalePaper();
        TPaper p;
        p.name = size.media;
        p.width = size.width * kPointsPerHundredthMm;
        p.height = size.length * kPointsPerHundredthMm;
        // Negative margins count as 0. A left of 500 (5 mm) gives 14.17 points.
        p.left = std::max(0, size.left) * kPointsPerHundredthMm;
        p.right = std::max(0, size.right) * kPointsPerHundredthMm;
        p.top = std::max(0, size.top) * kPointsPerHundredthMm;
        p.bottom = std::max(0, size.bottom) * kPointsPerHundredthMm;
        // Margins that leave nothing to print on are not believed.
        if (p.left + p.right >= p.width || p.top + p.bottom >= p.height) p.left = p.right = p.top = p.bottom = 0;
        return p;
    } catch (const EPrinter& e) {
        LogMessage(std::string("Printer paper: ") + e.what());
        return LocalePaper();
    }
}

int SendPdfJob(const TPrinterInfo& printer, const std::string& title, const std::string& pdf) {
    if (printer.IsFile()) throw EPrinter("\"" + printer.name + "\" takes no jobs");
    TDestHolder holder;
    FindDest(printer, holder);
    char resource[256];
    http_t* http = cupsConnectDest(holder.dest, ConnectFlags(printer), kConnectMs, nullptr, resource, sizeof resource,
                                   nullptr, nullptr);
    // Builds the exception rather than throwing it, so each failure reads "throw fail(...)" and
    // carries the libcups error text.
    const auto fail = [&](const std::string& what) -> EPrinter {
        return EPrinter("Printer \"" + printer.name + "\": " + what + ": " + cupsLastErrorString());
    };
    if (!http) throw fail("cannot connect");
    // From here on, the connection and the destination info are closed on every throw.
    std::unique_ptr<http_t, void (*)(http_t*)> connection(http, httpClose);
    cups_dinfo_t* info = cupsCopyDestInfo(http, holder.dest);
    if (!info) throw fail("cannot be asked");
    std::unique_ptr<cups_dinfo_t, void (*)(cups_dinfo_t*)> info_holder(info, cupsFreeDestInfo);
    int job = 0;
    // Statuses above IPP_STATUS_OK_CONFLICTING are errors. A job number of 0 or less is also
    // treated as refused.
    if (cupsCreateDestJob(http, holder.dest, info, &job, title.c_str(), 0, nullptr) > IPP_STATUS_OK_CONFLICTING ||
        job <= 0)
        throw fail("the job was refused");
    // The final argument 1 marks this PDF as the job's last document.
    if (cupsStartDestDocument(http, holder.dest, info, job, title.c_str(), CUPS_FORMAT_PDF, 0, nullptr, 1) !=
        HTTP_STATUS_CONTINUE) {
        cupsCancelDestJob(http, holder.dest, job);
        throw fail("the document was refused");
    }
    if (cupsWriteRequestData(http, pdf.data(), pdf.size()) != HTTP_STATUS_CONTINUE) {
        // The open document request is finished before the job is cancelled on the same
        // connection.
        cupsFinishDestDocument(http, holder.dest, info);
        cupsCancelDestJob(http, holder.dest, job);
        throw fail("sending the page failed");
    }
    if (cupsFinishDestDocument(http, holder.dest, info) > IPP_STATUS_OK_CONFLICTING) throw fail("the page was refused");
    LogMessage("Printer: job " + std::to_string(job) + " on " + printer.name);
    return job;
}

}  // namespace kv
