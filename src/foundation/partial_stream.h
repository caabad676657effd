#pragma once
// TPartialStream: a window (offset, size) onto another stream, such as one entry of the
// show container inside the container file.

#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/stream.h"

namespace kv {

class TPartialStream : public TStream {
public:
    // Called after every piece moved, with the window position and the window size.
    using Progress = std::function<void(int64_t position, int64_t size)>;

    static constexpr int32_t kPieceSize = 32768;
    static constexpr int32_t kMaxProgressPieceSize = 256;

    // Raises EStreamError "Insufficient Source Size" unless 0 <= offset, 0 <= size and
    // offset + size <= the base's size (without 64-bit overflow). With owns_base the base
    // is freed with this stream, and also when creation fails. Position starts at 0.
    TPartialStream(TStream* base, bool owns_base, int64_t offset, int64_t size, Progress progress = {},
                   int32_t piece_size = kMaxProgressPieceSize);

    using TStream::Read;
    using TStream::Write;

    // The base's position minus the offset.
    int64_t GetPosition() override;
    void SetPosition(int64_t position) override;
    int64_t GetSize() override { return size_; }
    // A window cannot change its size: EStreamError "Stream Cannot be resized".
    void SetSize(int64_t size) override;

    // Move at most the bytes left in the window, in pieces, reporting progress after each.
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;

    TStream& Base() const { return *base_; }
    int64_t Offset() const { return offset_; }

protected:
    void Dispose() override;

private:
    // Bytes of the window left from the position, clipped to count (0 outside the window).
    int32_t Available(int32_t count);

    TStream* base_;
    bool owns_base_;
    int64_t offset_;
    int64_t size_;
    Progress progress_;
    int32_t piece_size_;
};

}  // namespace kv
