#pragma once
// TCacheStream: a read-through memory cache of a partial stream. Bytes are fetched from
// the source in blocks at the end of what is already cached, so the source is read once,
// front to back, however the cache is read.

#include <cstdint>

#include "foundation/memory_stream.h"
#include "foundation/partial_stream.h"

namespace kv {

class TCacheStream : public TMemoryStream {
public:
    static constexpr int32_t kBlockSize = 4096;

    // With owns_source the source is freed with the cache.
    TCacheStream(TPartialStream* source, bool owns_source);

    using TStream::Read;
    using TStream::Write;

    int64_t GetPosition() override { return position_; }
    // Clamped to [0, size].
    void SetPosition(int64_t position) override;
    // The source's size.
    int64_t GetSize() override { return source_size_; }
    // The cache mirrors its source: EStreamError "Stream Cannot be resized".
    void SetSize(int64_t size) override;
    void Clear() override { SetPosition(0); }
    int64_t CopyFrom(TStream& source, int64_t count) override { return TStream::CopyFrom(source, count); }

    int32_t Read(void* buffer, int32_t count) override;
    // Read-only: writes move nothing.
    int32_t Write(const void*, int32_t) override { return 0; }

    // Bytes fetched from the source so far.
    int64_t FilledLength() const { return size_; }

protected:
    void Dispose() override;

private:
    // Fetches blocks until the cache covers end (at most the source size).
    void Fill(int64_t end);

    TPartialStream* source_;
    bool owns_source_;
    int64_t source_size_;
};

}  // namespace kv
