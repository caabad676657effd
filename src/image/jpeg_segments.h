#pragma once
// The segments at the head of a JPEG file (markers FF xx with their 16-bit big-endian
// length), walked up to the image data. The metadata readers take their APP1 and APP13
// segments from here; nothing is decoded.

#include <cstdint>
#include <span>
#include <vector>

#include "foundation/stream.h"

namespace kv {

// One segment: its marker (the xx of FF xx) and the data after its length field.
struct TUserJPEGSegment {
    uint8_t marker = 0;
    int64_t offset = 0;  // of the data in the stream
    std::vector<uint8_t> data;
};

constexpr uint8_t kJpegApp1 = 0xE1;
constexpr uint8_t kJpegApp13 = 0xED;

// Walks the segments of a JPEG stream, front to back, reading only the data that is asked
// for. The walk ends at the start of the image data (SOS), at the end of the image, at the
// end of the stream, after kMaxSegments segments, or where the chain of segments is broken;
// a broken chain is not an error, the segments before it stay valid.
class TJPEGHeaderParser {
public:
    static constexpr int kMaxSegments = 4096;

    // Reads the start-of-image marker at the stream's current position; Valid() is false
    // when the stream does not start with FF D8.
    explicit TJPEGHeaderParser(TStream& stream);

    bool Valid() const { return valid_; }
    // Moves to the next segment that has a length; false when the walk has ended.
    bool Next();
    // The current segment.
    uint8_t Marker() const { return marker_; }
    int64_t DataOffset() const { return data_offset_; }
    int32_t DataSize() const { return data_size_; }
    // Reads the current segment's data; false (and nothing read) when the stream holds
    // less than the segment's length.
    bool ReadData(TUserJPEGSegment& segment);
    // True once the walk reached the image data or the end-of-image marker cleanly.
    bool ReachedImage() const { return reached_image_; }

private:
    bool ReadByte(uint8_t& b);

    TStream& stream_;
    bool valid_ = false;
    bool ended_ = false;
    bool reached_image_ = false;
    int segments_ = 0;
    uint8_t marker_ = 0;
    int64_t data_offset_ = 0;
    int32_t data_size_ = 0;
};

// The data of every segment with the given marker before the image data, in file order;
// at most max_count of them. Empty for a stream that is not a JPEG.
std::vector<TUserJPEGSegment> ReadJpegSegments(TStream& stream, uint8_t marker, size_t max_count = 64);

}  // namespace kv
