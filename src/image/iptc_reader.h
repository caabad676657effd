#pragma once
// IPTC-IIM data as image editors store it in a JPEG: Photoshop resource blocks in APP13
// segments, one of which (resource 1028) holds the IPTC datasets. TIPTCData keeps every
// dataset of records 1 to 9, repeatable ones in stored order. All sizes are bounded by the
// segment they come from and a dataset by kMaxDatasetBytes; malformed data raises
// EInvalidIPTCData, which Load turns into empty data.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "foundation/stream.h"

namespace kv {

// One Photoshop resource block inside an APP13 segment.
struct TAdobeBlock {
    uint16_t id = 0;
    std::span<const uint8_t> data;  // within the segment's data
};

constexpr uint16_t kAdobeIptcResource = 1028;

// The resource blocks of the data of one APP13 segment.
class TAdobeApp13Enumerator {
public:
    // Valid() is false unless the data starts with "Photoshop 3.0" and a zero, or with
    // "Adobe_Photoshop2.5:", and is longer than 19 bytes.
    explicit TAdobeApp13Enumerator(std::span<const uint8_t> app13);
    bool Valid() const { return valid_; }
    // The next block; false when fewer than 12 bytes are left. Raises EInvalidIPTCData for a
    // block whose name or data runs past the segment.
    bool Next(TAdobeBlock& block);

private:
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    bool valid_ = false;
};

struct TIPTCTag {
    uint8_t record = 0;
    uint8_t dataset = 0;
    std::vector<uint8_t> data;
};

struct TIPTCSection {
    uint8_t record = 0;
    std::vector<TIPTCTag> tags;  // in stored order
};

class TIPTCData {
public:
    static constexpr uint32_t kMaxDatasetBytes = 65536;

    TIPTCData() { Clear(); }

    // Reads the datasets of the first APP13 segment of a JPEG stream (at its current
    // position, the file's start) that carries an IPTC resource block. Never raises: any
    // error leaves the data empty.
    void Load(TStream& stream);
    // Reads the datasets of one IPTC resource block (replacing what was read before).
    // Raises EInvalidIPTCData for a record number outside 1..9 or a bad size field.
    void Parse(std::span<const uint8_t> iptc);
    void Clear();

    bool Empty() const;
    // Dataset 1:90 holds ESC "%" "G": the text is UTF-8.
    bool IsUtf8() const { return utf8_; }
    // Records 1 to 9; an empty section for other numbers.
    const TIPTCSection& Section(int record) const;

    // The first value of a dataset of record 2 as text (UTF-8, up to a zero byte, not
    // trimmed); empty when there is none.
    std::string Text(int dataset) const;
    // Every value of a repeatable dataset of record 2, in stored order.
    std::vector<std::string> Texts(int dataset) const;

private:
    std::string TagText(const TIPTCTag& tag) const;

    std::array<TIPTCSection, 9> sections_{};
    bool utf8_ = false;
};

}  // namespace kv
