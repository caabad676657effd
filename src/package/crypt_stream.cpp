#include "package/crypt_stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kv {

TCryptStream::TCryptStream(TRef<TStream> base, std::string key)
    : base_(std::move(base)), key_(std::move(key)) {}

void TCryptStream::Dispose() {
    base_.reset();
    TStream::Dispose();
}

void TCryptStream::Apply(uint8_t* bytes, int32_t count, int64_t position) const {
    if (key_.empty() || count <= 0) return;
    const int64_t n = int64_t(key_.size());
    size_t k = size_t(((position % n) + n) % n);
    for (int32_t i = 0; i < count; ++i) {
        bytes[i] ^= uint8_t(key_[k]);
        if (++k == key_.size()) k = 0;
    }
}

int32_t TCryptStream::Read(void* buffer, int32_t count) {
    int64_t at = base_->GetPosition();
    int32_t got = base_->Read(buffer, count);
    Apply(static_cast<uint8_t*>(buffer), got, at);
    return got;
}

int32_t TCryptStream::Write(const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    // Piecewise so that a large write does not double its memory.
    constexpr int32_t kPiece = 65536;
    std::vector<uint8_t> copy(size_t(std::min(count, kPiece)));
    auto* src = static_cast<const uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count) {
        int32_t piece = std::min(count - done, kPiece);
        std::memcpy(copy.data(), src + done, size_t(piece));
        Apply(copy.data(), piece, base_->GetPosition());
        int32_t put = base_->Write(copy.data(), piece);
        if (put > 0) done += put;
        if (put != piece) break;
    }
    return done;
}

}  // namespace kv
