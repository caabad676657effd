/*
 * Converts a decoder's PCM output to interleaved 16-bit stereo at the common rate. In direct mode
 * Read copies decoder bytes straight through. Otherwise Pull decodes up to kPullFrames source
 * frames into pending_, and Read interpolates linearly between neighbouring pending frames at a
 * fractional phase_ that advances by step_ per output frame. Source frames already passed are
 * dropped at the end of each Read, and Reset clears them after a seek.
 */
#include "audio/common_format_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kv {

namespace {

// Source frames taken from the decoder at a time when converting.
constexpr int64_t kPullFrames = 4096;

// Reads one little-endian sample as 16 bits. Unsigned 8-bit is centred on 128 and scaled by 256
// (200 becomes 18432). 24- and 32-bit integers keep their top two bytes. Float is scaled by 32767,
// clamped and rounded, and NaN or infinity becomes 0.
int16_t SampleAt(const uint8_t* p, const TAudioFormat& f) {
    switch (f.bits) {
        case 8: return int16_t((int(p[0]) - 128) * 256);
        case 16: return int16_t(uint16_t(p[0] | (p[1] << 8)));
        case 24: return int16_t(uint16_t(p[1] | (p[2] << 8)));
        default: break;
    }
    uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    if (!f.is_float) return int16_t(uint16_t(v >> 16));
    float x;
    std::memcpy(&x, &v, sizeof x);
    if (!std::isfinite(x)) return 0;
    return int16_t(std::lrint(std::clamp(x * 32767.0f, -32768.0f, 32767.0f)));
}

}  // namespace

bool TCommonFormatReader::CanRead(const TAudioFormat& f) {
    // Up to 32 channels are accepted, because only the first two are read.
    if (f.rate < 1 || f.rate > 384000 || f.channels < 1 || f.channels > 32) return false;
    if (f.is_float) return f.bits == 32;
    return f.bits == 8 || f.bits == 16 || f.bits == 24 || f.bits == 32;
}

TCommonFormatReader::TCommonFormatReader(TAudioDecoder& decoder)
    : decoder_(decoder),
      format_(decoder.OutputFormat()),
      direct_(format_ == kCommonAudioFormat),
      step_(double(format_.rate) / double(kCommonAudioFormat.rate)) {}

void TCommonFormatReader::Reset() {
    pending_.clear();
    phase_ = 0;
    last_real_ = true;
}

bool TCommonFormatReader::Pull() {
    const size_t frame_bytes = size_t(format_.BytesPerFrame());
    // The fill's real-or-padded result becomes last_real_, which Read returns when it needed no
    // pull.
    const bool real = decoder_.Fill(size_t(kPullFrames) * frame_bytes);
    std::span<const uint8_t> got = decoder_.Output();
    const size_t frames = got.size() / frame_bytes;
    const size_t sample_bytes = size_t(format_.bits / 8);
    pending_.reserve(pending_.size() + frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        const uint8_t* p = got.data() + i * frame_bytes;
        const int16_t left = SampleAt(p, format_);
        // Mono repeats its one sample on both sides; with more channels only the first two are
        // taken.
        const int16_t right = format_.channels > 1 ? SampleAt(p + sample_bytes, format_) : left;
        pending_.push_back(left);
        pending_.push_back(right);
    }
    // Only whole frames are consumed; a trailing partial frame stays in the decoder for the next
    // pull.
    decoder_.Consume(frames * frame_bytes);
    last_real_ = real;
    return real;
}

bool TCommonFormatReader::Read(int16_t* out, int64_t frames) {
    if (frames <= 0) return last_real_;
    if (direct_) {
        const size_t bytes = size_t(frames) * 4;
        last_real_ = decoder_.Fill(bytes);
        std::span<const uint8_t> got = decoder_.Output();
        const size_t have = std::min(bytes, got.size());
        std::memcpy(out, got.data(), have);
        // A short decoder output is padded with zeros so out is always fully written.
        if (have < bytes) std::memset(reinterpret_cast<uint8_t*>(out) + have, 0, bytes - have);
        decoder_.Consume(have);
        return last_real_;
    }
    bool real = false;
    bool pulled = false;
    for (int64_t i = 0; i < frames; ++i) {
        size_t at = size_t(phase_);
        // Interpolation needs frames at and at+1, so pulling continues until pending_ holds at
        // least at+2 frames.
        while (at + 1 >= pending_.size() / 2) {
            const size_t before = pending_.size();
            real = Pull() || real;
            pulled = true;
            if (pending_.size() == before) {  // a decoder that gives nothing: silence
                std::fill(out + i * 2, out + frames * 2, int16_t(0));
                return real;
            }
        }
        // t is the fraction between frames at and at+1; e.g. phase_ 3.25 gives 0.75 of frame 3
        // plus 0.25 of frame 4.
        const double t = phase_ - double(at);
        for (int c = 0; c < 2; ++c) {
            const double a = pending_[at * 2 + size_t(c)];
            const double b = pending_[(at + 1) * 2 + size_t(c)];
            out[i * 2 + c] = int16_t(std::lrint(a + (b - a) * t));
        }
        phase_ += step_;
    }
    // Whole frames behind phase_ are dropped and phase_ is rebased by the same amount, so both
    // stay small across reads; the fractional part carries into the next Read.
    const size_t drop = std::min(size_t(phase_), pending_.size() / 2);
    pending_.erase(pending_.begin(), pending_.begin() + long(drop * 2));
    phase_ -= double(drop);
    // Reports whether any pull in this call delivered real data, or the previous state when no
    // pull was needed.
    return pulled ? real : last_real_;
}

}  // namespace kv
