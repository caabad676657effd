/*
 * Implements the buffer as a vector whose size is the capacity and whose first fill_ bytes hold
 * data: writers reserve, put bytes at End() and advance fill_, and readers take bytes from the
 * front with Consume.
 */
#include "audio/local_buffer.h"

#include <algorithm>
#include <cstring>

#include "foundation/exceptions.h"

namespace kv {

void TLocalBuffer::Grow(size_t bytes) {
    data_.resize(data_.size() + bytes);
}

void TLocalBuffer::Reserve(size_t bytes) {
    // Grows only by the shortfall: with capacity 100, fill 70 and 50 asked, FreeSpace is 30, so
    // capacity rises by 20 to 120.
    if (FreeSpace() < bytes) Grow(bytes - FreeSpace());
}

bool TLocalBuffer::ReadFrom(TStream& stream, int64_t end) {
    const int64_t position = stream.GetPosition();
    if (end <= position) return false;
    const int64_t want = std::min<int64_t>({int64_t(FreeSpace()), end - position, INT32_MAX});
    if (want <= 0) return false;
    const int32_t got = stream.Read(End(), int32_t(want));
    if (got <= 0) return false;
    fill_ += size_t(got);
    return true;
}

void TLocalBuffer::Append(TLocalBuffer& other) {
    if (other.fill_ > FreeSpace()) throw EStreamError("Buffer overrun");
    if (other.fill_) std::memcpy(End(), other.data_.data(), other.fill_);
    fill_ += other.fill_;
    other.fill_ = 0;
}

void TLocalBuffer::Write(const void* bytes, size_t count) {
    Reserve(count);
    if (count) std::memcpy(End(), bytes, count);
    fill_ += count;
}

void TLocalBuffer::Commit(size_t count) {
    // Clamped to the capacity, so committing more than was reserved leaves fill_ at the vector's
    // size.
    fill_ = std::min(data_.size(), fill_ + count);
}

void TLocalBuffer::Consume(size_t count) {
    count = std::min(count, fill_);
    if (count < fill_) std::memmove(data_.data(), data_.data() + count, fill_ - count);
    fill_ -= count;
}

void TLocalBuffer::Pad(size_t count, uint8_t value) {
    if (count == 0) return;
    Reserve(count);
    std::memset(End(), value, count);
    fill_ += count;
}

}  // namespace kv
