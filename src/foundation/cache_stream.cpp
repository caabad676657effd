/*
 * Caches a partial stream in memory, filling the cache only as far as reads reach. The source size
 * is read once at construction; reads clamp to that size, fetch whole blocks up to the needed end,
 * then copy from the memory buffer.
 */
#include "foundation/cache_stream.h"

#include <algorithm>
#include <utility>

#include "foundation/exceptions.h"

namespace kv {

TCacheStream::TCacheStream(TPartialStream* source, bool owns_source)
    : source_(source), owns_source_(owns_source), source_size_(source ? source->GetSize() : 0) {
    // The cache lives in one memory buffer; a larger source could never be cached whole.
    if (source_size_ > kMaxSize) {
        // The constructor throws, so Dispose never runs; an owned source is freed here instead.
        if (owns_source_ && source_) source_->Free();
        throw EStreamError();
    }
}

void TCacheStream::Dispose() {
    if (owns_source_ && source_) std::exchange(source_, nullptr)->Free();
    TMemoryStream::Dispose();
}

void TCacheStream::SetPosition(int64_t position) {
    // Positions past the source size stop at the size, so a later read returns 0.
    position_ = int32_t(std::clamp<int64_t>(position, 0, source_size_));
}

void TCacheStream::SetSize(int64_t) { throw EStreamError("Stream Cannot be resized"); }

void TCacheStream::Fill(int64_t end) {
    end = std::min(end, source_size_);
    while (size_ < end) {
        // Example: for a 10000-byte source, Fill(5000) reads two blocks of 4096 and stops at 8192.
        int32_t want = int32_t(std::min<int64_t>(kBlockSize, source_size_ - size_));
        if (!EnsureCapacity(int64_t(size_) + want)) throw EStreamReadError();
        source_->SetPosition(size_);
        int32_t got = source_->Read(buffer_.data() + size_, want);
        // A read that makes no progress is an error, not a short read.
        if (got <= 0) throw EStreamReadError();  // the source is shorter than it says
        size_ += got;
    }
}

int32_t TCacheStream::Read(void* buffer, int32_t count) {
    // The count is cut to the bytes left before the source's end.
    int32_t n = int32_t(std::min<int64_t>(count, source_size_ - position_));
    if (n <= 0) return 0;
    Fill(int64_t(position_) + n);
    return TMemoryStream::Read(buffer, n);
}

}  // namespace kv
