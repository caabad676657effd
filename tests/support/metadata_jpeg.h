#pragma once
// JPEG files written byte by byte for the metadata tests: an APP1 "Exif" segment with a
// TIFF block in either byte order, APP13 segments of Photoshop resource blocks with IPTC
// datasets, and a stub of image data after them.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvtest {

using Bytes = std::vector<uint8_t>;

inline Bytes ToBytes(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

inline void PutBE(Bytes& out, uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
}

// One IFD entry; `bytes` is the value (count = bytes / type size unless `count` is set).
struct ExifEntry {
    uint16_t tag;
    uint16_t type;
    Bytes bytes;
    int64_t count = -1;
    int64_t offset = -1;  // a value offset to write instead of the real one
};

inline ExifEntry AsciiEntry(uint16_t tag, std::string_view text) {
    Bytes b(text.size() + 1, 0);  // with its terminating zero
    std::copy(text.begin(), text.end(), b.begin());
    return {tag, 2, std::move(b)};
}

inline ExifEntry UndefinedEntry(uint16_t tag, Bytes value) {
    return {tag, 7, std::move(value)};
}

// The TIFF block: header, IFD0 (plus the EXIF sub-IFD pointer when sub has entries), the
// sub-IFD, then the values that do not fit in an entry.
class TiffWriter {
public:
    explicit TiffWriter(bool big_endian) : big_(big_endian) {}

    Bytes Build(const std::vector<ExifEntry>& ifd0_in, const std::vector<ExifEntry>& sub) const {
        std::vector<ExifEntry> ifd0 = ifd0_in;
        const size_t ifd0_at = 8;
        if (!sub.empty()) ifd0.push_back({34665, 4, {}, 1});
        const size_t ifd0_size = 2 + 12 * ifd0.size() + 4;
        const size_t sub_at = ifd0_at + ifd0_size;
        const size_t sub_size = sub.empty() ? 0 : 2 + 12 * sub.size() + 4;
        size_t data_at = sub_at + sub_size;

        Bytes out = big_ ? Bytes{'M', 'M', 0, 42} : Bytes{'I', 'I', 42, 0};
        Put(out, uint32_t(ifd0_at), 4);
        Bytes data;
        auto write_ifd = [&](const std::vector<ExifEntry>& entries) {
            Put(out, uint32_t(entries.size()), 2);
            for (const ExifEntry& e : entries) {
                Put(out, e.tag, 2);
                Put(out, e.type, 2);
                const size_t unit = e.type == 3 ? 2 : e.type == 4 ? 4 : 1;
                Put(out, uint32_t(e.count >= 0 ? e.count : int64_t(e.bytes.size() / unit)), 4);
                if (e.tag == 34665 && e.bytes.empty()) {
                    Put(out, uint32_t(sub_at), 4);
                } else if (e.offset >= 0) {
                    Put(out, uint32_t(e.offset), 4);
                } else if (e.bytes.size() <= 4) {
                    Bytes v = e.bytes;
                    v.resize(4, 0);
                    out.insert(out.end(), v.begin(), v.end());
                } else {
                    Put(out, uint32_t(data_at + data.size()), 4);
                    data.insert(data.end(), e.bytes.begin(), e.bytes.end());
                    if (data.size() & 1) data.push_back(0);
                }
            }
            Put(out, 0, 4);  // no next IFD
        };
        write_ifd(ifd0);
        if (!sub.empty()) write_ifd(sub);
        out.insert(out.end(), data.begin(), data.end());
        return out;
    }

    // A UTF-16 text in this block's byte order.
    Bytes Utf16(std::u16string_view text) const {
        Bytes out;
        for (char16_t c : text) Put(out, c, 2);
        return out;
    }

private:
    void Put(Bytes& out, uint32_t v, int n) const {
        if (big_) {
            PutBE(out, v, n);
        } else {
            for (int i = 0; i < n; ++i) out.push_back(uint8_t(v >> (8 * i)));
        }
    }
    bool big_;
};

// A segment: FF marker, the 16-bit length, the data.
inline Bytes Segment(uint8_t marker, const Bytes& data) {
    Bytes out{0xFF, marker};
    PutBE(out, uint32_t(data.size() + 2), 2);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

inline Bytes ExifApp1(const Bytes& tiff) {
    Bytes data = ToBytes(std::string_view("Exif\0\0", 6));
    data.insert(data.end(), tiff.begin(), tiff.end());
    return Segment(0xE1, data);
}

// One IPTC dataset with a standard size field.
inline Bytes Dataset(uint8_t record, uint8_t dataset, std::string_view value) {
    Bytes out{0x1C, record, dataset};
    PutBE(out, uint32_t(value.size()), 2);
    out.insert(out.end(), value.begin(), value.end());
    return out;
}

// A Photoshop resource block: "8BIM", id, empty name (padded to 2 bytes), size, data.
inline Bytes ResourceBlock(uint16_t id, const Bytes& data, std::string_view name = {}) {
    Bytes out = ToBytes("8BIM");
    PutBE(out, id, 2);
    out.push_back(uint8_t(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    if ((1 + name.size()) & 1) out.push_back(0);
    PutBE(out, uint32_t(data.size()), 4);
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1) out.push_back(0);
    return out;
}

inline Bytes PhotoshopApp13(const Bytes& blocks) {
    Bytes data = ToBytes(std::string_view("Photoshop 3.0\0", 14));
    data.insert(data.end(), blocks.begin(), blocks.end());
    return Segment(0xED, data);
}

// SOI, a JFIF APP0, the given segments, then a stub of image data and EOI.
inline Bytes Jpeg(const std::vector<Bytes>& segments) {
    Bytes out{0xFF, 0xD8};
    const Bytes jfif = Segment(0xE0, ToBytes(std::string_view("JFIF\0\1\1\0\0\1\0\1\0\0", 14)));
    out.insert(out.end(), jfif.begin(), jfif.end());
    for (const Bytes& s : segments) out.insert(out.end(), s.begin(), s.end());
    const Bytes sos = Segment(0xDA, Bytes(10, 0));
    out.insert(out.end(), sos.begin(), sos.end());
    for (int i = 0; i < 64; ++i) out.push_back(uint8_t(i * 37));
    out.push_back(0xFF);
    out.push_back(0xD9);
    return out;
}

}  // namespace kvtest
