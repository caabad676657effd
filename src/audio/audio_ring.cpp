/*
 * Keeps a fixed circular store of stereo frames indexed by counters that only grow, with slot =
 * counter modulo frames_. Write appends up to the free space. MixInto consumes frames from read_
 * up to the end of valid data, the lower of written_ and end_. FadeInPlace rewrites buffered
 * frames and may pull end_ back. Every method takes lock_.
 */
#include "audio/audio_ring.h"

#include <algorithm>
#include <cstring>

namespace kv {

// At least one frame, so the modulo below never divides by zero.
TAudioRing::TAudioRing(int64_t frames) : frames_(std::max<int64_t>(frames, 1)), samples_(size_t(frames_) * 2, 0) {}

int64_t TAudioRing::FreeFrames() {
    std::lock_guard<std::mutex> guard(lock_);
    // Write's clamp keeps the unread count, written_ - read_, at or below frames_.
    return frames_ - (written_ - read_);
}

int64_t TAudioRing::Write(const int16_t* samples, int64_t n) {
    std::lock_guard<std::mutex> guard(lock_);
    // A negative n writes nothing.
    n = std::clamp<int64_t>(n, 0, frames_ - (written_ - read_));
    int64_t done = 0;
    while (done < n) {
        const int64_t at = (written_ + done) % frames_;
        // The copy splits at the end of storage: with frames_ 10, written_ 8 and n 5, two frames
        // go to slots 8-9 and three to slots 0-2.
        const int64_t piece = std::min(n - done, frames_ - at);
        std::memcpy(&samples_[size_t(at) * 2], samples + done * 2, size_t(piece) * 2 * sizeof(int16_t));
        done += piece;
    }
    written_ += n;
    return n;
}

int64_t TAudioRing::FadeInPlace(int64_t lead, const TFadeFunc& fade) {
    std::lock_guard<std::mutex> guard(lock_);
    const int64_t from = read_ + std::max<int64_t>(lead, 0);
    // The later of the pending next frame and start_at_, plus the lead: next 1000, start 0 and
    // lead 50 give 1050.
    const int64_t heard_at = std::max(next_mixer_frame_, start_at_) + (from - read_);
    int64_t at = from;
    const int64_t end = EndOfData();
    while (at < end) {
        const int64_t slot = at % frames_;
        const int64_t piece = std::min(end - at, frames_ - slot);
        // When fade keeps fewer frames than the piece, end_ is fixed right after the last kept
        // frame.
        const int64_t kept = std::clamp<int64_t>(fade(&samples_[size_t(slot) * 2], piece), 0, piece);
        at += kept;
        if (kept < piece) {
            end_ = at;
            break;
        }
    }
    return heard_at;
}

void TAudioRing::EndAtWritePoint() {
    std::lock_guard<std::mutex> guard(lock_);
    end_ = written_;
}

int64_t TAudioRing::Written() {
    std::lock_guard<std::mutex> guard(lock_);
    return written_;
}

int64_t TAudioRing::ReadPoint() {
    std::lock_guard<std::mutex> guard(lock_);
    return read_;
}

int64_t TAudioRing::Remaining() {
    std::lock_guard<std::mutex> guard(lock_);
    return std::max<int64_t>(0, EndOfData() - read_);
}

void TAudioRing::SetGain(float gain) {
    std::lock_guard<std::mutex> guard(lock_);
    gain_ = gain;
}

float TAudioRing::Gain() {
    std::lock_guard<std::mutex> guard(lock_);
    return gain_;
}

void TAudioRing::SetStartAt(int64_t mixer_frame) {
    std::lock_guard<std::mutex> guard(lock_);
    start_at_ = mixer_frame;
}

void TAudioRing::SetNextMixerFrame(int64_t mixer_frame) {
    std::lock_guard<std::mutex> guard(lock_);
    next_mixer_frame_ = mixer_frame;
}

void TAudioRing::MixInto(float* mix, size_t frames, int64_t first) {
    std::lock_guard<std::mutex> guard(lock_);
    const int64_t count = int64_t(frames);
    next_mixer_frame_ = first + count;
    // Frames before start_at_ stay silent: with first 100, start_at_ 130 and 64 frames, 30 are
    // skipped and up to 34 are added at offset 30.
    const int64_t skip = std::clamp<int64_t>(start_at_ - first, 0, count);
    // Never reads past valid data. A shortfall stays silent, and read_ stops where the data ends.
    int64_t n = std::min(count - skip, EndOfData() - read_);
    if (n <= 0) return;
    float* out = mix + skip * 2;
    const float gain = gain_;
    while (n > 0) {
        const int64_t slot = read_ % frames_;
        const int64_t piece = std::min(n, frames_ - slot);
        const int16_t* in = &samples_[size_t(slot) * 2];
        // A zero gain still advances read_, so a muted ring keeps time.
        if (gain != 0.0f)
            for (int64_t i = 0; i < piece * 2; ++i) out[i] += float(in[i]) * gain;
        out += piece * 2;
        read_ += piece;
        n -= piece;
    }
}

}  // namespace kv
