/*
 * Keeps stream bytes in memory. TMemoryStream holds a vector whose length is its capacity, with
 * size_ and position_ marking the bytes in use, and grows it only through EnsureCapacity.
 * TStringStream keeps its bytes in a std::string whose length is the size. Reads stop at the size,
 * writes past it grow the stream, and positions are clamped to 0..size.
 */
#include "foundation/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/exceptions.h"

namespace kv {

bool TMemoryStream::EnsureCapacity(int64_t need) {
    if (need > kMaxSize) return false;
    int64_t capacity = int64_t(buffer_.size());
    if (capacity >= need) return true;
    while (capacity < need) {
        // Growing from 0 to a need of 100 runs 16, 32, 48 and then 112, because 48 is not under 33
        // and so adds 64.
        if (capacity < 257)
            capacity += capacity < 33 ? 16 : 64;
        else
            capacity *= 2;
    }
    // Doubling can pass the limit; need is at most kMaxSize, so the clipped capacity still covers
    // it.
    capacity = std::min(capacity, kMaxSize);
    try {
        buffer_.resize(size_t(capacity));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void TMemoryStream::SetPosition(int64_t position) {
    position_ = int32_t(std::clamp<int64_t>(position, 0, size_));
}

void TMemoryStream::SetSize(int64_t size) {
    if (size <= 0) {
        Clear();
        return;
    }
    // Capacity only ever grows here, so shrinking the size keeps the buffer for later writes.
    if (!EnsureCapacity(size)) throw EStreamError();
    size_ = int32_t(size);
    if (position_ > size_) position_ = size_;
}

void TMemoryStream::Clear() {
    buffer_.clear();
    buffer_.shrink_to_fit();
    size_ = 0;
    position_ = 0;
}

int32_t TMemoryStream::Read(void* buffer, int32_t count) {
    int32_t n = std::min(count, size_ - position_);
    if (n <= 0) return 0;
    std::memcpy(buffer, buffer_.data() + position_, size_t(n));
    position_ += n;
    return n;
}

int32_t TMemoryStream::Write(const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    int64_t end = int64_t(position_) + count;
    // A failed allocation also gives 0 instead of an exception.
    if (!EnsureCapacity(end)) return 0;
    std::memcpy(buffer_.data() + position_, buffer, size_t(count));
    position_ = int32_t(end);
    if (position_ > size_) size_ = position_;
    return count;
}

int64_t TMemoryStream::CopyFrom(TStream& source, int64_t count) {
    int64_t left = source.GetSize();
    if (left < 0) return TStream::CopyFrom(source, count);  // no size: copy until it ends
    left -= source.GetPosition();
    count = std::min(count, left);
    if (count <= 0) return 0;
    int64_t end = int64_t(position_) + count;
    if (!EnsureCapacity(end)) throw EStreamWriteError();
    // The read goes straight into the buffer at the position. count fits int32_t because end, and
    // with it count, is at most kMaxSize.
    if (source.Read(buffer_.data() + position_, int32_t(count)) != count) throw EStreamReadError();
    position_ = int32_t(end);
    if (position_ > size_) size_ = position_;
    return count;
}

void TMemoryStream::Load(std::string_view bytes) {
    Clear();
    if (bytes.empty()) return;
    if (!EnsureCapacity(int64_t(bytes.size()))) throw EStreamError();
    std::memcpy(buffer_.data(), bytes.data(), bytes.size());
    size_ = int32_t(bytes.size());
}

void TStringStream::SetPosition(int64_t position) {
    position_ = std::clamp<int64_t>(position, 0, int64_t(data_.size()));
}

void TStringStream::SetSize(int64_t size) {
    if (size < 0) size = 0;
    data_.resize(size_t(size));
    if (position_ > size) position_ = size;
}

int32_t TStringStream::Read(void* buffer, int32_t count) {
    int64_t n = std::min<int64_t>(count, int64_t(data_.size()) - position_);
    if (n <= 0) return 0;
    std::memcpy(buffer, data_.data() + position_, size_t(n));
    position_ += n;
    return int32_t(n);
}

int32_t TStringStream::Write(const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    size_t end = size_t(position_) + size_t(count);
    // The string grows only when the write passes its end; bytes before that are overwritten in
    // place.
    if (end > data_.size()) data_.resize(end);
    std::memcpy(data_.data() + position_, buffer, size_t(count));
    position_ = int64_t(end);
    return count;
}

}  // namespace kv
