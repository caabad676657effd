/*
 * Finds and parses IPTC-IIM datasets stored in JPEG APP13 segments. Load walks the JPEG markers
 * and hands each long-enough APP13 payload to TAdobeApp13Enumerator, which steps through Photoshop
 * resource blocks; the first IPTC resource goes to Parse. Parse clears the nine record sections
 * and appends each dataset to the section of its record, noting whether dataset 1:90 announces
 * UTF-8. Text and Texts then read record 2 through the shared metadata text conversion.
 */
#include "image/iptc_reader.h"

#include <cstring>

#include "foundation/exceptions.h"
#include "image/jpeg_segments.h"
#include "image/metadata_text.h"

namespace kv {

namespace {

// Big-endian unsigned value of the given bytes; for example {0x01, 0x02} gives 258.
uint32_t BigEndian(std::span<const uint8_t> b) {
    uint32_t v = 0;
    for (uint8_t c : b) v = v << 8 | c;
    return v;
}

[[noreturn]] void Invalid(const std::string& message) {
    throw EInvalidIPTCData(message);
}

bool StartsWith(std::span<const uint8_t> data, const char* prefix, size_t n) {
    return data.size() >= n && std::memcmp(data.data(), prefix, n) == 0;
}

}  // namespace

TAdobeApp13Enumerator::TAdobeApp13Enumerator(std::span<const uint8_t> app13) : data_(app13) {
    // Data of nineteen bytes or fewer leaves the enumerator invalid, even when the shorter 14-byte
    // prefix matches.
    if (app13.size() <= 19) return;
    if (StartsWith(app13, "Photoshop 3.0\0", 14)) {
        pos_ = 14;
        valid_ = true;
    } else if (StartsWith(app13, "Adobe_Photoshop2.5:", 19)) {
        pos_ = 19;
        valid_ = true;
    }
}

bool TAdobeApp13Enumerator::Next(TAdobeBlock& block) {
    // Twelve bytes is the smallest block: a 4-byte signature, a 2-byte id, a padded empty name of
    // 2 bytes and a 4-byte size.
    if (!valid_ || data_.size() - pos_ < 12) return false;
    size_t at = pos_ + 4;  // the signature ("8BIM") is not checked
    block.id = uint16_t(BigEndian(data_.subspan(at, 2)));
    at += 2;
    // The name: a length byte and its characters, padded to an even total.
    const size_t name = data_[at];
    size_t name_total = 1 + name;
    // The length byte plus the name is rounded up to an even count: an empty name takes 2 bytes, a
    // 3-character name takes 4.
    name_total += name_total & 1;
    if (name_total > data_.size() - at) Invalid("Photoshop resource name runs past its segment");
    at += name_total;
    if (data_.size() - at < 4) Invalid("Photoshop resource size runs past its segment");
    const int32_t signed_size = int32_t(BigEndian(data_.subspan(at, 4)));
    at += 4;
    // Sizes with the top bit set count as empty data.
    const size_t size = signed_size < 0 ? 0 : size_t(signed_size);
    if (size > data_.size() - at) Invalid("Photoshop resource data runs past its segment");
    block.data = data_.subspan(at, size);
    // Data is padded to an even length. The padding byte of the last block may lie past the
    // segment, so the position is clamped to its end.
    at += size + (size & 1);
    pos_ = std::min(at, data_.size());
    return true;
}

void TIPTCData::Clear() {
    for (size_t i = 0; i < sections_.size(); ++i) {
        // Section i always holds record i + 1, even when it has no tags.
        sections_[i].record = uint8_t(i + 1);
        sections_[i].tags.clear();
    }
    utf8_ = false;
}

bool TIPTCData::Empty() const {
    for (const TIPTCSection& s : sections_)
        if (!s.tags.empty()) return false;
    return true;
}

const TIPTCSection& TIPTCData::Section(int record) const {
    static const TIPTCSection kNone;
    // Numbers outside 1..9 share one static empty section instead of raising.
    return record >= 1 && record <= 9 ? sections_[size_t(record - 1)] : kNone;
}

void TIPTCData::Parse(std::span<const uint8_t> iptc) {
    Clear();
    size_t pos = 0;
    // Each dataset has a 5-byte header: the 0x1C marker, the record, the dataset and a 2-byte
    // size. Any other byte ends parsing without an error.
    while (iptc.size() - pos >= 5 && iptc[pos] == 0x1C) {
        const uint8_t record = iptc[pos + 1];
        const uint8_t dataset = iptc[pos + 2];
        uint32_t size = uint32_t(BigEndian(iptc.subspan(pos + 3, 2)));
        pos += 5;
        if (record < 1 || record > 9) Invalid("Invalid IPTC record number (" + std::to_string(record) + ")");
        // Example: a size field of 0x8004 means the next 4 bytes hold the real size, read
        // big-endian.
        if (size & 0x8000) {
            // An extended dataset: the low bits give the length of the size field.
            const uint32_t field = size & 0x7FFF;
            if (field != 1 && field != 2 && field != 4)
                Invalid("Invalid IPTC tag size field (" + std::to_string(field) + ")");
            if (field > iptc.size() - pos) Invalid("IPTC size field runs past its block");
            size = BigEndian(iptc.subspan(pos, field));
            pos += field;
        }
        // This check comes before the bounds test, so an oversized dataset raises this message
        // even when the block holds it.
        if (size > kMaxDatasetBytes) Invalid("IPTC dataset too large (" + std::to_string(size) + ")");
        if (size > iptc.size() - pos) Invalid("IPTC dataset runs past its block");
        TIPTCTag tag;
        tag.record = record;
        tag.dataset = dataset;
        tag.data.assign(iptc.begin() + std::ptrdiff_t(pos), iptc.begin() + std::ptrdiff_t(pos + size));
        pos += size;
        // Dataset 1:90 holding ESC % G sets the UTF-8 flag for the whole data, wherever it
        // appears.
        if (record == 1 && dataset == 90 && tag.data.size() == 3 && tag.data[0] == 0x1B &&
            tag.data[1] == '%' && tag.data[2] == 'G')
            utf8_ = true;
        sections_[size_t(record - 1)].tags.push_back(std::move(tag));
    }
}

void TIPTCData::Load(TStream& stream) {
    Clear();
    try {
        TJPEGHeaderParser walker(stream);
        if (!walker.Valid()) return;
        while (walker.Next()) {
            // Segments of 19 bytes or fewer cannot pass the enumerator's prefix check, so they are
            // skipped unread.
            if (walker.Marker() != kJpegApp13 || walker.DataSize() <= 19) continue;
            TUserJPEGSegment segment;
            // A segment whose data cannot be read stops the search and leaves the data empty.
            if (!walker.ReadData(segment)) return;
            TAdobeApp13Enumerator blocks(segment.data);
            TAdobeBlock block;
            while (blocks.Next(block)) {
                if (block.id != kAdobeIptcResource) continue;
                Parse(block.data);
                // Only the first IPTC block is used; any later ones are ignored.
                return;
            }
        }
    } catch (const Exception&) {
        // Parse may raise after storing some datasets; clearing makes Load keep either all of them
        // or none.
        Clear();
    }
}

std::string TIPTCData::TagText(const TIPTCTag& tag) const {
    // Text marked as UTF-8 and text that happens to be valid UTF-8 pass as they are; other
    // bytes are read as Windows-1252 so that the result is always UTF-8.
    return MetadataText(std::string_view(reinterpret_cast<const char*>(tag.data.data()), tag.data.size()));
}

std::string TIPTCData::Text(int dataset) const {
    for (const TIPTCTag& tag : Section(2).tags)
        if (tag.dataset == dataset) return TagText(tag);
    return {};
}

std::vector<std::string> TIPTCData::Texts(int dataset) const {
    std::vector<std::string> out;
    for (const TIPTCTag& tag : Section(2).tags)
        if (tag.dataset == dataset) out.push_back(TagText(tag));
    return out;
}

}  // namespace kv
