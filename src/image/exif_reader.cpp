/*
 * Pulls the date, description and user comment out of EXIF data. Load walks a JPEG's segments
 * through TJPEGHeaderParser and gives each APP1 segment's data to LoadSegment until one is
 * accepted; if the walk ends before the image, it searches the head of the file instead.
 * LoadSegment wraps the TIFF block after the six-byte header in TTiffView, which reads big-endian
 * only for an "MM" mark. It then scans IFD0 with ForEachEntry, followed by the EXIF sub-IFD that
 * IFD0 points to. ValueBytes finds each value inline or at its offset, and AsText and
 * ExifCommentText turn the bytes into strings.
 */
#include "image/exif_reader.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "foundation/exceptions.h"
#include "foundation/text_decode.h"
#include "image/jpeg_segments.h"
#include "image/metadata_text.h"

namespace kv {

namespace {

// TIFF tag numbers: ImageDescription, DateTime, the pointer to the EXIF sub-IFD, and UserComment.
constexpr uint16_t kTagDescription = 270;
constexpr uint16_t kTagDateTime = 306;
constexpr uint16_t kTagExifIfd = 34665;
constexpr uint16_t kTagUserComment = 37510;

// Bytes per value of the TIFF field types (0 for unknown types).
uint32_t TypeSize(uint16_t type) {
    // TIFF types: 1, 2, 6 and 7 are byte, ASCII, signed byte and undefined; 3 and 8 are shorts; 4,
    // 9, 11 and 13 are long, signed long, float and IFD; 5, 10 and 12 are the rationals and
    // double. An unknown type makes ValueBytes give nothing.
    switch (type) {
        case 1:
        case 2:
        case 6:
        case 7:
            return 1;
        case 3:
        case 8:
            return 2;
        case 4:
        case 9:
        case 11:
        case 13:
            return 4;
        case 5:
        case 10:
        case 12:
            return 8;
        default:
            return 0;
    }
}

// The TIFF block of one APP1 segment; every read is checked against its size.
class TTiffView {
public:
    TTiffView(std::span<const uint8_t> data, bool big_endian) : data_(data), big_(big_endian) {}

    size_t Size() const { return data_.size(); }
    bool BigEndian() const { return big_; }
    // Written as a subtraction so that a huge offset or count taken from the file cannot overflow
    // the sum.
    bool Has(uint64_t offset, uint64_t count) const {
        return offset <= data_.size() && count <= data_.size() - offset;
    }
    uint16_t U16(size_t at) const {
        // These reads do not check their position; callers make sure of the range through Has or
        // through a known minimum block size.
        return big_ ? uint16_t(data_[at] << 8 | data_[at + 1]) : uint16_t(data_[at] | data_[at + 1] << 8);
    }
    uint32_t U32(size_t at) const {
        const uint32_t a = data_[at], b = data_[at + 1], c = data_[at + 2], d = data_[at + 3];
        return big_ ? (a << 24 | b << 16 | c << 8 | d) : (d << 24 | c << 16 | b << 8 | a);
    }
    std::span<const uint8_t> Bytes(size_t at, size_t count) const { return data_.subspan(at, count); }

private:
    std::span<const uint8_t> data_;
    bool big_;
};

struct TIfdEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    size_t at = 0;  // of the entry in the TIFF block
};

// The bytes of an entry's value, inline or at its offset; nullopt when they do not lie
// inside the segment or are longer than the cap.
std::optional<std::span<const uint8_t>> ValueBytes(const TTiffView& tiff, const TIfdEntry& e) {
    // Example: type 2 with count 20 is 20 bytes, too long for the entry, so the 4-byte field at
    // entry + 8 holds an offset to the bytes; type 3 with count 2 is 4 bytes and is read from that
    // field itself. The product is 64-bit, so a huge count cannot wrap around below the cap.
    const uint64_t size = uint64_t(TypeSize(e.type)) * e.count;
    if (TypeSize(e.type) == 0 || size > TExif::kMaxValueBytes) return std::nullopt;
    uint64_t at = e.at + 8;
    if (size > 4) at = tiff.U32(e.at + 8);
    if (!tiff.Has(at, size)) return std::nullopt;
    return tiff.Bytes(size_t(at), size_t(size));
}

std::string AsText(std::span<const uint8_t> bytes) {
    return MetadataText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Reads the entries of the IFD at offset, handing each to take.
template <typename F>
void ForEachEntry(const TTiffView& tiff, uint32_t offset, F take) {
    // An offset with no room for the 2-byte count reads nothing, so a bad sub-IFD pointer is
    // harmless.
    if (!tiff.Has(offset, 2)) return;
    uint32_t count = tiff.U16(offset);
    if (count == 0) count = TExif::kEntriesOfEmptyIfd;
    // Entries are 12 bytes each after the 2-byte count, and only whole entries inside the block
    // are read: an IFD at offset 8 in a 100-byte block fits (100 - 8 - 2) / 12 = 7 entries.
    const size_t fit = (tiff.Size() - offset - 2) / 12;
    count = uint32_t(std::min<size_t>(count, fit));
    for (uint32_t i = 0; i < count; ++i) {
        TIfdEntry e;
        e.at = offset + 2 + size_t(i) * 12;
        e.tag = tiff.U16(e.at);
        e.type = tiff.U16(e.at + 2);
        e.count = tiff.U32(e.at + 4);
        take(e);
    }
}

// Finds an APP1 "Exif" segment where the chain of segments is broken: searches the head
// of the file for its marker, as older readers did.
std::vector<uint8_t> SearchExifSegment(TStream& stream, int64_t start) {
    // The window covers 2068 bytes from start; a short read shrinks it, and a failed (negative)
    // read empties it.
    constexpr size_t kWindow = 2048 + 20;
    std::vector<uint8_t> head(kWindow);
    stream.SetPosition(start);
    head.resize(size_t(std::max(0, stream.Read(head.data(), int32_t(head.size())))));
    for (size_t i = 2; i + 10 <= head.size(); ++i) {
        if (head[i] != 0xFF || head[i + 1] != kJpegApp1 || std::memcmp(&head[i + 4], "Exif\0", 5) != 0)
            continue;
        // The segment length is big-endian and counts its own two bytes, so the data is length - 2
        // bytes beginning with "Exif". It is read from the stream, so it may reach past the
        // window.
        const int32_t length = head[i + 2] << 8 | head[i + 3];
        if (length < 2) continue;
        std::vector<uint8_t> data(size_t(length - 2));
        stream.SetPosition(start + int64_t(i) + 4);
        if (stream.Read(data.data(), int32_t(data.size())) != int32_t(data.size())) return {};
        return data;
    }
    return {};
}

}  // namespace

std::string ExifCommentText(std::span<const uint8_t> value, bool big_endian) {
    // Compares a fixed count of bytes, so prefixes with embedded zeros match by length rather than
    // as C strings.
    auto starts = [&](const char* code, size_t n) {
        return value.size() >= n && std::memcmp(value.data(), code, n) == 0;
    };
    std::string text;
    if (starts("ASCII\0\0\0", 8) || starts("\0\0\0\0\0\0\0\0", 8)) {
        text = AsText(value.subspan(8));
    } else if (starts("UNICODE\0", 8)) {
        std::u16string units;
        // UTF-16 units after the prefix, in the file's byte order, stopping at a zero unit; an odd
        // last byte is dropped.
        for (size_t i = 8; i + 1 < value.size(); i += 2) {
            const char16_t u =
                big_endian ? char16_t(value[i] << 8 | value[i + 1]) : char16_t(value[i] | value[i + 1] << 8);
            if (u == 0) break;
            units.push_back(u);
        }
        text = Utf16ToUtf8(units);
    } else if (starts("JIS\0\0\0\0\0", 8)) {
        return {};  // JIS X 0208 text, which no font table here maps
    } else {
        // Without a recognised 8-byte prefix the whole value is text; a leading "ASCII" followed
        // by shorter padding loses only those five letters.
        text = AsText(value);
        if (text.rfind("ASCII", 0) == 0) text.erase(0, 5);
    }
    return TrimSpaces(text);
}

void TExif::Clear() {
    date_time_.clear();
    description_.clear();
    comment_.clear();
}

bool TExif::LoadSegment(std::span<const uint8_t> app1) {
    Clear();
    // Needs the six-byte "Exif" header plus the 8-byte TIFF header, which holds the byte-order
    // mark at 0 and the IFD0 offset at 4.
    if (app1.size() < 6 + 8 || std::memcmp(app1.data(), "Exif\0", 5) != 0) return false;
    const std::span<const uint8_t> block = app1.subspan(6);
    const TTiffView tiff(block, block[0] == 'M' && block[1] == 'M');
    std::optional<uint32_t> sub_ifd;
    std::string ifd0_comment;
    // IFD0 gives the description and the date; its comment is set aside so that the sub-IFD's
    // comment wins. Among duplicate tags the first comment is kept, while a later description or
    // date overwrites the earlier one.
    ForEachEntry(tiff, tiff.U32(4), [&](const TIfdEntry& e) {
        if (e.tag == kTagExifIfd) {
            // The sub-IFD pointer counts only as a LONG or IFD type with at least one value, and
            // its inline field is the offset.
            if ((e.type == 4 || e.type == 13) && e.count >= 1) sub_ifd = tiff.U32(e.at + 8);
            return;
        }
        if (e.tag != kTagDescription && e.tag != kTagDateTime && e.tag != kTagUserComment) return;
        const auto bytes = ValueBytes(tiff, e);
        if (!bytes) return;
        if (e.tag == kTagDescription) description_ = AsText(*bytes);
        if (e.tag == kTagDateTime) date_time_ = AsText(*bytes);
        if (e.tag == kTagUserComment && ifd0_comment.empty())
            ifd0_comment = ExifCommentText(*bytes, tiff.BigEndian());
    });
    if (sub_ifd) {
        ForEachEntry(tiff, *sub_ifd, [&](const TIfdEntry& e) {
            if (e.tag != kTagUserComment || !comment_.empty()) return;
            if (const auto bytes = ValueBytes(tiff, e)) comment_ = ExifCommentText(*bytes, tiff.BigEndian());
        });
    }
    if (comment_.empty()) comment_ = std::move(ifd0_comment);
    return true;
}

void TExif::Load(TStream& stream) {
    Clear();
    try {
        // Remembered so that the fallback search starts from the same place after the walk has
        // moved the stream.
        const int64_t start = stream.GetPosition();
        TJPEGHeaderParser walker(stream);
        if (!walker.Valid()) return;
        while (walker.Next()) {
            // Segments shorter than the 6-byte header are skipped unread; the first APP1 segment
            // that LoadSegment accepts ends the search, so any later ones are ignored.
            if (walker.Marker() != kJpegApp1 || walker.DataSize() < 6) continue;
            TUserJPEGSegment segment;
            // A failed read of a segment's data ends the whole load with empty values.
            if (!walker.ReadData(segment)) return;
            if (LoadSegment(segment.data)) return;
        }
        // The byte search runs only when the walk ends without the parser reporting that it
        // reached the image data.
        if (walker.ReachedImage()) return;
        const std::vector<uint8_t> found = SearchExifSegment(stream, start);
        if (!found.empty()) LoadSegment(found);
    } catch (const Exception&) {
        Clear();
    }
}

}  // namespace kv
