// The picture metadata readers on arbitrary bytes: as a JPEG file (segment walk, EXIF,
// Photoshop blocks and IPTC), as the data of one APP1 segment, and as one IPTC block; then
// every text macro over a main image made of the same bytes. Nothing may read outside the
// input, raise anything but the readers' own errors, or return values above their caps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "foundation/exceptions.h"
#include "foundation/memory_stream.h"
#include "image/exif_reader.h"
#include "image/iptc_reader.h"
#include "model/text_macros.h"

namespace {

class BytesContext : public kv::TTextMacroContext {
public:
    explicit BytesContext(std::span<const uint8_t> data) : data_(data) {}
    int32_t SlideIndex() const override { return 1; }
    int32_t SlidesCount() const override { return 1; }
    std::optional<std::string> MainImageName() const override {
        // The name from the first bytes, so the path macros see backslashes and dots too.
        return std::string(reinterpret_cast<const char*>(data_.data()), std::min<size_t>(data_.size(), 40));
    }
    int32_t MainImageWidth() const override { return 1; }
    int32_t MainImageHeight() const override { return 1; }
    kv::TRef<kv::TStream> OpenMainImage() override {
        auto s = kv::MakeRef<kv::TMemoryStream>();
        if (!data_.empty()) s->WriteExact(data_.data(), int64_t(data_.size()));
        s->SetPosition(0);
        return s;
    }

private:
    std::span<const uint8_t> data_;
};

void CheckExif(const kv::TExif& exif) {
    // A value is at most 10000 bytes, which UTF-8 may make three times longer.
    constexpr size_t kMax = 3 * kv::TExif::kMaxValueBytes;
    if (exif.DateTime().size() > kMax || exif.Description().size() > kMax || exif.Comment().size() > kMax)
        std::abort();
}

void CheckIptc(const kv::TIPTCData& iptc) {
    for (int record = 1; record <= 9; ++record)
        for (const kv::TIPTCTag& tag : iptc.Section(record).tags)
            if (tag.data.size() > kv::TIPTCData::kMaxDatasetBytes || tag.record != record) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    BytesContext context(bytes);

    kv::TRef<kv::TStream> file = context.OpenMainImage();
    kv::TExif exif;
    exif.Load(*file);
    CheckExif(exif);
    file->SetPosition(0);
    kv::TIPTCData iptc;
    iptc.Load(*file);
    CheckIptc(iptc);

    exif.LoadSegment(bytes);
    CheckExif(exif);
    try {
        iptc.Parse(bytes);
        CheckIptc(iptc);
    } catch (const kv::EInvalidIPTCData&) {
    }

    const std::vector<std::string> lines = kv::ExpandTextLines(
        {"<%MainImg.Exif.Date%> <%MainImg.Exif.Time%> <%MainImg.Exif.Comment%> <%MainImg.Exif.Description%>",
         "<%MainImg.IPTC.AuthorByline%> <%MainImg.IPTC.City%> <%MainImg.IPTC.CaptionWriter%> "
         "<%MainImg.IPTC.Headline%>",
         "<%MainImg.FileName%> <%MainImg.FolderName%> <%MainImg.FolderPath%> <%MainImg.PathName%>"},
        context);
    for (const std::string& line : lines)
        if (line.empty() || line.size() > kv::kMaxExpandedLine) std::abort();
    return 0;
}
