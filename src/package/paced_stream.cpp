/*
 * Wraps a base stream and splits each read or write into pieces of at most kPieceSize bytes. After
 * every piece it calls the throttle callback, which may pause or throw EAbort. On reads it also
 * calls the progress callback with the base's position and size.
 */
#include "package/paced_stream.h"

#include <algorithm>

#include "package/load_throttle.h"

namespace kv {

TPacedStream::TPacedStream(TRef<TStream> base, Progress progress)
    : base_(std::move(base)), progress_(std::move(progress)) {}

void TPacedStream::Dispose() {
    base_.reset();
    TStream::Dispose();
}

int32_t TPacedStream::Read(void* buffer, int32_t count) {
    auto* p = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count) {
        int32_t piece = std::min(kPieceSize, count - done);
        int32_t got = base_->Read(p + done, piece);
        if (got > 0) done += got;
        LoadThrottleCallback();
        if (progress_) progress_(GetPosition(), GetSize());
        // A short piece means the base gave all it could, so the loop stops. A read of 70000 bytes
        // takes pieces of 32768, 32768 and 4464.
        if (got != piece) break;
    }
    return done;
}

int32_t TPacedStream::Write(const void* buffer, int32_t count) {
    auto* p = static_cast<const uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count) {
        int32_t piece = std::min(kPieceSize, count - done);
        int32_t put = base_->Write(p + done, piece);
        if (put > 0) done += put;
        LoadThrottleCallback();
        if (put != piece) break;
    }
    return done;
}

}  // namespace kv
