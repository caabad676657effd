/*
 * Reads little-endian integers and byte runs from an in-memory span, moving a position forward as
 * it goes. Before each read it checks that enough bytes remain, and otherwise throws EInvalidImage
 * with the context text. The span and the context string are held as views, not copies, so both
 * must outlive the reader.
 */
#pragma once
// Bounds-checked little-endian reading of a picture file held in memory. Running past
// the end raises EInvalidImage with the reader's context text.

#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "image/bitmap.h"

namespace kv {

class TByteReader {
public:
    TByteReader(std::span<const uint8_t> data, const char* context) : data_(data), context_(context) {}

    size_t Position() const { return pos_; }
    size_t Size() const { return data_.size(); }
    size_t Remaining() const { return data_.size() - pos_; }
    bool AtEnd() const { return pos_ >= data_.size(); }
    // Seeking exactly to the end is allowed and leaves AtEnd true; only a position beyond the end
    // throws.
    void Seek(size_t pos) {
        if (pos > data_.size()) Truncated();
        pos_ = pos;
    }
    void Skip(size_t n) {
        if (n > Remaining()) Truncated();
        pos_ += n;
    }
    uint8_t U8() {
        if (pos_ >= data_.size()) Truncated();
        return data_[pos_++];
    }
    uint16_t U16() {
        Need(2);
        // Low byte first: bytes 0x34 0x12 give 0x1234.
        uint16_t v = uint16_t(data_[pos_] | data_[pos_ + 1] << 8);
        pos_ += 2;
        return v;
    }
    uint32_t U32() {
        Need(4);
        uint32_t v = uint32_t(data_[pos_]) | uint32_t(data_[pos_ + 1]) << 8 | uint32_t(data_[pos_ + 2]) << 16 |
                     uint32_t(data_[pos_ + 3]) << 24;
        pos_ += 4;
        return v;
    }
    int32_t I32() { return int32_t(U32()); }
    std::span<const uint8_t> Bytes(size_t n) {
        Need(n);
        auto s = data_.subspan(pos_, n);
        pos_ += n;
        return s;
    }
    // Points at the current byte without a bounds check; at the end it points one past the data,
    // so callers check Remaining first.
    const uint8_t* Here() const { return data_.data() + pos_; }

    [[noreturn]] void Truncated() const { throw EInvalidImage(std::string(context_) + ": file is truncated"); }

private:
    void Need(size_t n) const {
        if (n > Remaining()) Truncated();
    }

    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    const char* context_;
};

}  // namespace kv
