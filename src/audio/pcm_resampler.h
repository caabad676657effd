#pragma once
// TPcmResampler: our decoders' PCM (8, 16, 24 or 32-bit integers, 32-bit float; any number
// of channels) to 16-bit PCM of another rate, mono or stereo. Each output sample is the
// quadratic through the three input frames around its place. Mono becomes both channels
// at full level; more than two channels fold onto two (the even ones left, the odd ones
// right, summed and clamped).
//
// The output lags the input by one frame: Flush gives the rest at the end of the data.

#include <array>
#include <cstdint>

#include "audio/audio_format.h"
#include "audio/local_buffer.h"

namespace kv {

class TPcmResampler {
public:
    // False (and nothing set up) for a format it cannot read: bits other than 8, 16, 24 or
    // 32, float other than 32 bits, no channels, or a target that is not 16-bit mono or
    // stereo.
    bool Setup(const TAudioFormat& from, const TAudioFormat& to);
    // Forgets the frames seen (after a seek).
    void Reset();
    // Converts whole frames of bytes (a partial frame at the end is ignored), appending
    // to out.
    void Process(const uint8_t* bytes, size_t count, TLocalBuffer& out);
    // The output still owed for the frames seen, as if the last one repeated.
    void Flush(TLocalBuffer& out);

    const TAudioFormat& From() const { return from_; }
    const TAudioFormat& To() const { return to_; }

private:
    using Frame = std::array<int32_t, 2>;
    Frame ReadFrame(const uint8_t* p) const;
    void Push(const Frame& f, TLocalBuffer& out);

    TAudioFormat from_, to_;
    std::array<Frame, 3> history_{};  // frames k-1, k, k+1 of the next output
    int64_t frames_in_ = 0;           // frames seen
    int64_t k_ = 0;                   // input frame at or before the next output
    int64_t frac_ = 0;                // its fraction, in 1/to_.rate
};

}  // namespace kv
