/*
 * Exposes a byte range of a base stream as a stream of its own: positions are shifted by the
 * offset, and reads and writes are clipped to the window and moved in pieces, with an optional
 * progress call after each piece.
 */
#include "foundation/partial_stream.h"

#include <algorithm>
#include <utility>

#include "foundation/exceptions.h"

namespace kv {

TPartialStream::TPartialStream(TStream* base, bool owns_base, int64_t offset, int64_t size, Progress progress,
                               int32_t piece_size)
    : base_(base), owns_base_(owns_base), offset_(offset), size_(size), progress_(std::move(progress)) {
    // With a progress callback the piece is clamped to 1..256 bytes so reports come often; without
    // one the argument is ignored and 32768 is used.
    piece_size_ = progress_ ? std::clamp<int32_t>(piece_size, 1, kMaxProgressPieceSize) : kPieceSize;
    try {
        // Negative values and an end beyond INT64_MAX would make a window that reaches
        // outside the base; refuse them like a window that is too long.
        if (!base_ || offset < 0 || size < 0 || offset > INT64_MAX - size || offset + size > base_->GetSize())
            throw EStreamError("Insufficient Source Size");
        SetPosition(0);
    } catch (...) {
        // The destructor does not run when a constructor throws, so an owned base has to be freed
        // here.
        if (owns_base_ && base_) base_->Free();
        throw;
    }
}

void TPartialStream::Dispose() {
    if (owns_base_ && base_) std::exchange(base_, nullptr)->Free();
    TStream::Dispose();
}

int64_t TPartialStream::GetPosition() { return base_->GetPosition() - offset_; }

void TPartialStream::SetPosition(int64_t position) {
    // Keep offset + position inside int64; the base decides what a far position means.
    position = std::clamp<int64_t>(position, -offset_, INT64_MAX - offset_);
    base_->SetPosition(offset_ + position);
}

void TPartialStream::SetSize(int64_t) { throw EStreamError("Stream Cannot be resized"); }

int32_t TPartialStream::Available(int32_t count) {
    int64_t pos = GetPosition();
    // A base position before the offset gives a negative window position and nothing to move;
    // position 90 in a window of 100 with count 50 gives 10.
    if (count <= 0 || pos < 0 || pos >= size_) return 0;
    return int32_t(std::min<int64_t>(count, size_ - pos));
}

int32_t TPartialStream::Read(void* buffer, int32_t count) {
    int32_t total = Available(count);
    auto* p = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < total) {
        int32_t piece = std::min(piece_size_, total - done);
        int32_t got = base_->Read(p + done, piece);
        if (got > 0) done += got;
        if (progress_) progress_(GetPosition(), size_);
        // A short piece from the base ends the transfer; the bytes it did move are still counted.
        if (got != piece) break;
    }
    return done;
}

int32_t TPartialStream::Write(const void* buffer, int32_t count) {
    int32_t total = Available(count);
    auto* p = static_cast<const uint8_t*>(buffer);
    int32_t done = 0;
    while (done < total) {
        int32_t piece = std::min(piece_size_, total - done);
        int32_t put = base_->Write(p + done, piece);
        if (put > 0) done += put;
        if (progress_) progress_(GetPosition(), size_);
        if (put != piece) break;
    }
    return done;
}

}  // namespace kv
