#pragma once
// TLocalBuffer: the growable byte block through which decoders, pipelines and the output
// hand audio to each other. It has a capacity, a fill count (the bytes held, from the
// front) and the format of what it holds (unset until someone sets it). Growing keeps the
// content; nothing shrinks the capacity but Clear.
//
// Threads: none of its own; the owner serialises use.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "audio/audio_format.h"
#include "foundation/stream.h"

namespace kv {

class TLocalBuffer {
public:
    // Capacity += n (the first allocation is exactly n).
    void Grow(size_t n);
    // Grows so that at least n bytes are free.
    void Reserve(size_t n);
    size_t FreeSpace() const { return data_.size() - fill_; }
    size_t Capacity() const { return data_.size(); }
    size_t Size() const { return fill_; }
    bool Empty() const { return fill_ == 0; }

    // Reads min(free space, end - stream position) bytes at the fill point. False when end
    // is at or before the stream's position, or when nothing was read.
    bool ReadFrom(TStream& stream, int64_t end);
    // Copies n bytes in at the fill point, growing as needed.
    void Write(const void* bytes, size_t n);
    // Moves all of other's content in at the fill point and empties other. When it does
    // not fit the free space, raises "Buffer overrun" and moves nothing.
    void Append(TLocalBuffer& other);
    // Drops n bytes (at most the fill) from the front; the rest moves down.
    void Consume(size_t n);
    // Empties the buffer and gives its memory back.
    void Clear();

    uint8_t* Data() { return data_.data(); }
    const uint8_t* Data() const { return data_.data(); }
    // The fill point.
    uint8_t* End() { return data_.data() + fill_; }
    const uint8_t* End() const { return data_.data() + fill_; }

    const std::optional<TAudioFormat>& Format() const { return format_; }
    void SetFormat(const TAudioFormat& format) { format_ = format; }

private:
    std::vector<uint8_t> data_;
    size_t fill_ = 0;
    std::optional<TAudioFormat> format_;
};

}  // namespace kv
