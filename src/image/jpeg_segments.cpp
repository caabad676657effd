/*
 * Walks the marker segments at the head of a JPEG stream, starting from the stream's current
 * position. The constructor checks for FF D8. Each Next seeks past the previous segment, then
 * reads the next marker and its length. ReadData reads the bytes of the segment found by the last
 * successful Next, using the marker, offset and size that Next stored. ReadJpegSegments drives
 * this walk and keeps the segments with one marker. Any Exception the stream throws ends the walk
 * with a false result instead of propagating.
 */
#include "image/jpeg_segments.h"

#include "foundation/exceptions.h"

namespace kv {

namespace {

// Markers that stand alone, without a length: TEM, RST0..7 and SOI.
bool HasNoLength(uint8_t m) {
    // D8 is in this range so that a repeated start marker is skipped instead of being read as a
    // length.
    return m == 0x01 || (m >= 0xD0 && m <= 0xD8);
}

}  // namespace

TJPEGHeaderParser::TJPEGHeaderParser(TStream& stream) : stream_(stream) {
    uint8_t a = 0, b = 0;
    // If a read fails, the short-circuit leaves valid_ false, and ended_ then makes every Next
    // return false at once.
    valid_ = ReadByte(a) && ReadByte(b) && a == 0xFF && b == 0xD8;
    ended_ = !valid_;
}

bool TJPEGHeaderParser::ReadByte(uint8_t& b) {
    try {
        return stream_.Read(&b, 1) == 1;
    } catch (const Exception&) {
        return false;
    }
}

bool TJPEGHeaderParser::Next() {
    if (ended_) return false;
    try {
        // Skip what is left of the current segment.
        if (data_size_ > 0) {
            const int64_t next = data_offset_ + data_size_;
            // A length that runs past the stream's end ends the walk instead of seeking beyond it.
            if (next > stream_.GetSize()) return ended_ = true, false;
            stream_.SetPosition(next);
            data_size_ = 0;
        }
        while (segments_ < kMaxSegments) {
            uint8_t b = 0;
            if (!ReadByte(b) || b != 0xFF) break;
            // Fill bytes: any number of FF before the marker, bounded by the segment cap.
            int fill = 0;
            do {
                if (!ReadByte(b)) return ended_ = true, false;
            } while (b == 0xFF && ++fill < 65536);
            ++segments_;
            // Reaching SOS or EOI still makes Next return false; only ReachedImage tells a clean
            // end from a broken chain.
            if (b == 0xDA || b == 0xD9) {
                reached_image_ = true;
                break;
            }
            if (b == 0x00 || b == 0xFF) break;  // a stuffed zero or endless fill: not a header
            if (HasNoLength(b)) continue;
            uint8_t hi = 0, lo = 0;
            if (!ReadByte(hi) || !ReadByte(lo)) break;
            // For example, the bytes 00 10 give 16, which is two for the length field and 14 bytes
            // of data.
            const int32_t length = hi << 8 | lo;
            if (length < 2) break;
            marker_ = b;
            data_offset_ = stream_.GetPosition();
            data_size_ = length - 2;
            return true;
        }
    } catch (const Exception&) {
    }
    data_size_ = 0;
    ended_ = true;
    return false;
}

bool TJPEGHeaderParser::ReadData(TUserJPEGSegment& segment) {
    segment.marker = marker_;
    segment.offset = data_offset_;
    segment.data.clear();
    if (ended_ || data_size_ < 0) return false;
    try {
        if (stream_.GetSize() - data_offset_ < data_size_) return false;
        stream_.SetPosition(data_offset_);
        segment.data.resize(size_t(data_size_));
        if (data_size_ > 0 && stream_.Read(segment.data.data(), data_size_) != data_size_) {
            segment.data.clear();
            return false;
        }
        return true;
    } catch (const Exception&) {
        segment.data.clear();
        return false;
    }
}

std::vector<TUserJPEGSegment> ReadJpegSegments(TStream& stream, uint8_t marker, size_t max_count) {
    std::vector<TUserJPEGSegment> out;
    TJPEGHeaderParser walker(stream);
    // Next seeks past segments with other markers without reading their data.
    while (out.size() < max_count && walker.Next()) {
        if (walker.Marker() != marker) continue;
        TUserJPEGSegment segment;
        // A truncated segment ends the collection, and the segments already gathered are returned.
        if (!walker.ReadData(segment)) break;
        out.push_back(std::move(segment));
    }
    return out;
}

}  // namespace kv
