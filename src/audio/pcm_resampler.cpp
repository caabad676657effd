/*
 * Converts PCM a frame at a time: ReadFrame folds one input frame into a clamped 16-bit stereo
 * pair, Push keeps the last three and writes every output sample now due between the middle and
 * newest, and Process and Flush feed Push. Setup must succeed first, as it sets every size used
 * here.
 */
#include "audio/pcm_resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kv {

namespace {

int32_t Clamp16(int64_t v) { return int32_t(std::clamp<int64_t>(v, -32768, 32767)); }

}  // namespace

bool TPcmResampler::Setup(const TAudioFormat& from, const TAudioFormat& to) {
    const bool bits_ok = from.is_float ? from.bits == 32
                                       : (from.bits == 8 || from.bits == 16 || from.bits == 24 || from.bits == 32);
    // On failure, from_ and to_ keep their previous setup.
    if (!bits_ok || from.channels < 1 || from.rate < 1) return false;
    if (to.bits != 16 || to.is_float || (to.channels != 1 && to.channels != 2) || to.rate < 1) return false;
    from_ = from;
    to_ = to;
    Reset();
    return true;
}

void TPcmResampler::Reset() {
    history_ = {};
    frames_in_ = 0;
    k_ = 0;
    frac_ = 0;
}

TPcmResampler::Frame TPcmResampler::ReadFrame(const uint8_t* p) const {
    int64_t sum[2] = {0, 0};
    for (int32_t c = 0; c < from_.channels; ++c) {
        int32_t s = 0;
        if (from_.is_float) {
            float f;
            std::memcpy(&f, p, 4);
            if (!(f == f)) f = 0;  // NaN
            // Floats are clamped to ±2 before scaling so the rounding stays in range; 1.0 gives
            // 32767.
            s = Clamp16(std::lround(std::clamp(f, -2.0f, 2.0f) * 32767.0f));
            p += 4;
        } else {
            switch (from_.bits) {
            case 8: s = (int32_t(p[0]) - 128) * 256; break;
            case 16: s = int16_t(uint16_t(p[0] | p[1] << 8)); break;
            // 24 and 32-bit samples keep only their top two bytes: 24-bit bytes 00 34 12 give
            // 0x1234.
            case 24: s = int16_t(uint16_t(p[1] | p[2] << 8)); break;
            default: s = int16_t(uint16_t(p[2] | p[3] << 8)); break;
            }
            p += from_.bits / 8;
        }
        sum[c & 1] += s;
    }
    if (from_.channels == 1) sum[1] = sum[0];
    return {Clamp16(sum[0]), Clamp16(sum[1])};
}

void TPcmResampler::Push(const Frame& f, TLocalBuffer& out) {
    // The first frame also fills the two slots before it, standing in for frames before the data.
    if (frames_in_ == 0) history_ = {f, f, f};
    else history_ = {history_[1], history_[2], f};
    ++frames_in_;
    // Every output whose following frame has now arrived.
    // Frames come one at a time, so the frame after k is always the newest when it is due.
    while (k_ + 1 == frames_in_ - 1) {
        const double t = double(frac_) / to_.rate;
        // The quadratic's weights for frames k-1, k, k+1, doubled: 0, 2, 0 at t = 0 and -0.25,
        // 1.5, 0.75 at t = 0.5.
        const double w0 = t * (t - 1), w1 = -2 * (1 + t) * (t - 1), w2 = (1 + t) * t;
        int16_t s[2];
        for (int c = 0; c < 2; ++c) {
            const double twice = w0 * history_[0][size_t(c)] + w1 * history_[1][size_t(c)] + w2 * history_[2][size_t(c)];
            s[c] = int16_t(Clamp16(std::llround(twice / 2)));
        }
        if (to_.channels == 1) {
            const int16_t m = int16_t((int32_t(s[0]) + s[1]) / 2);
            out.Write(&m, 2);
        } else {
            out.Write(s, 4);
        }
        // frac_ counts in 1/to.rate steps; at 22050 to 44100 each input frame gives two outputs,
        // at t = 0 and t = 0.5.
        frac_ += from_.rate;
        while (frac_ >= to_.rate) {
            frac_ -= to_.rate;
            ++k_;
        }
    }
}

void TPcmResampler::Process(const uint8_t* bytes, size_t count, TLocalBuffer& out) {
    const size_t frame = size_t(from_.BytesPerFrame());
    if (frame == 0) return;
    const size_t frames = count / frame;
    out.Reserve(size_t(double(frames) * to_.rate / from_.rate + 2) * size_t(to_.BytesPerFrame()));
    for (size_t i = 0; i < frames; ++i) Push(ReadFrame(bytes + i * frame), out);
}

void TPcmResampler::Flush(TLocalBuffer& out) {
    if (frames_in_ == 0) return;
    const Frame last = history_[2];
    // Pushing the last frame again makes due the outputs whose k is that last real frame.
    Push(last, out);
    // The repeated frame is not data: what it made possible is all that was owed.
    k_ = 0;
    frac_ = 0;
    frames_in_ = 0;
}

}  // namespace kv
