#include "audio/local_buffer.h"

#include <algorithm>
#include <cstring>

#include "foundation/exceptions.h"

namespace kv {

void TLocalBuffer::Grow(size_t n) {
    data_.resize(data_.size() + n);
}

void TLocalBuffer::Reserve(size_t n) {
    if (FreeSpace() < n) Grow(n - FreeSpace());
}

bool TLocalBuffer::ReadFrom(TStream& stream, int64_t end) {
    const int64_t position = stream.GetPosition();
    if (end <= position) return false;
    // One read moves at most 2^31-1 bytes.
    const int64_t want = std::min<int64_t>({int64_t(FreeSpace()), end - position, int64_t(0x7FFFFFFF)});
    if (want <= 0) return false;
    const int32_t got = stream.Read(End(), int32_t(want));
    if (got <= 0) return false;
    fill_ += size_t(got);
    return true;
}

void TLocalBuffer::Write(const void* bytes, size_t n) {
    if (n == 0) return;
    Reserve(n);
    std::memcpy(End(), bytes, n);
    fill_ += n;
}

void TLocalBuffer::Append(TLocalBuffer& other) {
    if (&other == this || other.fill_ == 0) return;
    if (other.fill_ > FreeSpace()) throw TPlainException("Buffer overrun");
    std::memcpy(End(), other.Data(), other.fill_);
    fill_ += other.fill_;
    other.fill_ = 0;
}

void TLocalBuffer::Consume(size_t n) {
    n = std::min(n, fill_);
    if (n == 0) return;
    std::memmove(data_.data(), data_.data() + n, fill_ - n);
    fill_ -= n;
}

void TLocalBuffer::Clear() {
    std::vector<uint8_t>().swap(data_);
    fill_ = 0;
}

}  // namespace kv
