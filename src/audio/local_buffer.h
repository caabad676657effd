#pragma once
// TLocalBuffer: the growable block of bytes that carries audio between a decoder, the
// soundtrack's mixer and the output, with the format of what it holds.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "audio/audio_format.h"
#include "foundation/stream.h"

namespace kv {

class TLocalBuffer {
public:
    // Capacity += bytes (the first allocation is exactly bytes).
    void Grow(size_t bytes);
    // Grows so that at least bytes bytes are free.
    void Reserve(size_t bytes);
    size_t Capacity() const { return data_.size(); }
    size_t Size() const { return fill_; }
    size_t FreeSpace() const { return data_.size() - fill_; }
    bool Empty() const { return fill_ == 0; }

    // Reads min(free space, end - stream position) bytes at the fill point. False when the
    // stream is already at or past end, or nothing was read.
    bool ReadFrom(TStream& stream, int64_t end);
    // Moves all of other's bytes in at the fill point and empties other. When they do not
    // fit, raises EStreamError "Buffer overrun" and moves nothing.
    void Append(TLocalBuffer& other);
    // Copies bytes in at the fill point, growing as needed.
    void Write(const void* bytes, size_t count);
    // Bytes written straight at End(): the caller reserves first, then commits what it wrote.
    void Commit(size_t count);
    // Drops count bytes (at most the fill) from the front and moves the rest down.
    void Consume(size_t count);
    // Appends count bytes of value (silence: 0, or 128 for 8-bit data).
    void Pad(size_t count, uint8_t value);
    void Clear() { fill_ = 0; }

    uint8_t* Data() { return data_.data(); }
    const uint8_t* Data() const { return data_.data(); }
    uint8_t* End() { return data_.data() + fill_; }
    std::span<const uint8_t> Bytes() const { return {data_.data(), fill_}; }

    TAudioFormat format;

private:
    std::vector<uint8_t> data_;
    size_t fill_ = 0;
};

}  // namespace kv
