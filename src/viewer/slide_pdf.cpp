/*
 * Builds a one-page PDF by hand. The bitmap, converted to 8-bit RGB when needed, is JPEG-encoded
 * and embedded as a DCTDecode image, and a content stream scales and places it in PDF points.
 * Objects are numbered in the order they are appended, and each one's byte offset is recorded for
 * the cross-reference table written at the end. The object numbers written into the references (2
 * to 6) hold only while the append order stays the same.
 */
#include "viewer/slide_pdf.h"

#include <cstdio>
#include <vector>

#include "image/jpeg_decoder.h"
#include "image/pixel_format.h"

namespace kv {

namespace {

std::string Number(double v) {
    char text[32];
    // Fixed three decimals: 595.2756 becomes "595.276".
    std::snprintf(text, sizeof text, "%.3f", v);
    return text;
}

}  // namespace

std::string MakeSlidePdf(const TBitmap& picture, const TPageLayout& page, int dpi) {
    // Always three components: the image is declared as RGB.
    TRef<TDirectBitmap> rgb;
    const TBitmap* source = &picture;
    if (picture.Format().Id() != TPixelFormatId::R8G8B8) {
        rgb = ConvertBitmap(picture, PfR8G8B8());
        if (!rgb) throw EBitmapError("The picture cannot be printed");
        source = rgb.get();
    }
    const std::vector<uint8_t> jpeg = EncodeJpeg(*source, kPrintJpegQuality);

    // The layout is in pixels at dpi, and PDF points are 1/72 inch: at 300 dpi a 1200-pixel-wide
    // picture is 288 points wide.
    const double scale = 72.0 / dpi;
    const double w = page.picture.Width() * scale, h = page.picture.Height() * scale;
    // The PDF origin is the page's bottom-left corner, so y counts up from the bottom:
    // paper_height minus the picture's bottom edge.
    const double x = page.picture.left * scale, y = page.paper_height - page.picture.bottom * scale;
    // The cm matrix stretches the unit square that the image is drawn into to w by h and moves it
    // to (x, y).
    const std::string content = "q " + Number(w) + " 0 0 " + Number(h) + " " + Number(x) + " " + Number(y) +
                                " cm /Im0 Do Q\n";

    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    const auto object = [&](const std::string& body) {
        offsets.push_back(pdf.size());
        // Numbers are 1-based counts: the first object appended becomes "1 0 obj".
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Number(page.paper_width) + " " +
           Number(page.paper_height) + "] /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>");
    object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
    // The picture's bytes go straight in, copied once.
    offsets.push_back(pdf.size());
    pdf.reserve(pdf.size() + jpeg.size() + 1024);
    pdf += std::to_string(offsets.size()) + " 0 obj\n<< /Type /XObject /Subtype /Image /Width " +
           std::to_string(source->Width()) + " /Height " + std::to_string(source->Height()) +
           " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode /Length " + std::to_string(jpeg.size()) +
           " >>\nstream\n";
    pdf.append(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
    pdf += "\nendstream\nendobj\n";
    object("<< /Title (Slideshow) /Producer (kvplayer) >>");
    const size_t xref = pdf.size();
    // Entry 0 is the free-list head, so the table has one entry more than there are objects; each
    // entry is exactly 20 bytes.
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[24];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf += line;
    }
    // startxref gives the byte offset of the "xref" keyword recorded above.
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R /Info 6 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

}  // namespace kv
