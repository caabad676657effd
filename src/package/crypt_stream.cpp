#include "package/crypt_stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kv {

void XorWithKey(uint8_t* bytes, size_t count, int64_t position, std::string_view key) {
    const size_t n = key.size();
    if (n == 0 || count == 0) return;
    size_t k = size_t(((position % int64_t(n)) + int64_t(n)) % int64_t(n));
    // Byte by byte until the key lines up with its start, then whole keys a word at a time:
    // this runs at memory speed instead of a division per byte.
    while (count > 0 && k != 0) {
        *bytes++ ^= uint8_t(key[k]);
        --count;
        if (++k == n) k = 0;
    }
    if (n % 8 == 0) {
        while (count >= n) {
            for (size_t i = 0; i < n; i += 8) {
                uint64_t a, b;
                std::memcpy(&a, bytes + i, 8);
                std::memcpy(&b, key.data() + i, 8);
                a ^= b;
                std::memcpy(bytes + i, &a, 8);
            }
            bytes += n;
            count -= n;
        }
    }
    for (size_t i = 0; i < count; ++i) {
        bytes[i] ^= uint8_t(key[k]);
        if (++k == n) k = 0;
    }
}

TCryptStream::TCryptStream(TRef<TStream> base, std::string key)
    : base_(std::move(base)), key_(std::move(key)) {}

void TCryptStream::Dispose() {
    base_.reset();
    TStream::Dispose();
}

int32_t TCryptStream::Read(void* buffer, int32_t count) {
    int64_t at = base_->GetPosition();
    int32_t got = base_->Read(buffer, count);
    if (got > 0) XorWithKey(static_cast<uint8_t*>(buffer), size_t(got), at, key_);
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
        XorWithKey(copy.data(), size_t(piece), base_->GetPosition(), key_);
        int32_t put = base_->Write(copy.data(), piece);
        if (put > 0) done += put;
        if (put != piece) break;
    }
    return done;
}

}  // namespace kv
