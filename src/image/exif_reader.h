#pragma once
// TExif: the three EXIF values texts show of a picture: the date and time and the
// description from IFD0, and the user comment from the EXIF sub-IFD (IFD0's when the
// sub-IFD has none). Read from the APP1 "Exif" segment of a JPEG, in either byte order;
// every offset and count is bounded by the segment, and damaged data leaves values empty.

#include <cstdint>
#include <span>
#include <string>

#include "foundation/stream.h"

namespace kv {

class TExif {
public:
    // Values longer than this many bytes are ignored.
    static constexpr uint32_t kMaxValueBytes = 10000;
    // An IFD that claims 0 entries is read as if it had this many (writers that leave the
    // count out); as always no further than the segment holds.
    static constexpr uint32_t kEntriesOfEmptyIfd = 100;

    // Reads the values from a JPEG stream at its current position (the file's start).
    // Never raises: a stream that is not a JPEG, or has no EXIF data, gives empty values.
    void Load(TStream& stream);
    // Reads the values from the data of an APP1 segment ("Exif", two zeros, the TIFF
    // header and its IFDs). False when it is not EXIF data.
    bool LoadSegment(std::span<const uint8_t> app1);
    void Clear();

    // Tag 306, as stored ("2010:05:01 12:30:00").
    const std::string& DateTime() const { return date_time_; }
    // Tag 270.
    const std::string& Description() const { return description_; }
    // Tag 37510 without its character-code prefix, trimmed of spaces.
    const std::string& Comment() const { return comment_; }

private:
    std::string date_time_;
    std::string description_;
    std::string comment_;
};

// The text of a UserComment value: the 8-byte character code ("ASCII", "UNICODE" as UTF-16
// in the file's byte order, or eight zeros for undefined) is removed; a value that starts
// with "ASCII" without the padding zeros loses those 5 letters; other JIS-coded comments
// give nothing. Up to the first zero, trimmed of spaces.
std::string ExifCommentText(std::span<const uint8_t> value, bool big_endian);

}  // namespace kv
