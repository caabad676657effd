/*
 * Decodes Microsoft ADPCM WAV data into 16-bit PCM on top of the WAV converter. DecodeAdpcmBlock
 * reads one block's per-channel header into a TChannelState and then steps that state once per
 * 4-bit code. Open checks the format and sizes chunk_ and pcm_, so it must run before the other
 * methods. ReadRaw buffers about chunk_ bytes of raw data, never reading past AudioEnd. Convert
 * cuts raw_ into whole blocks, decodes each one into pcm_ and passes the result to Emit in
 * DecodedFormat.
 */
#include "audio/adpcm_converter.h"

#include <algorithm>
#include <cstdint>

namespace kv {

namespace {

// Indexed by the unsigned 4-bit code, in 1/256 units: 230 shrinks the step to about 90% and 768
// triples it (delta 256, code 8 gives 768).
constexpr int32_t kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614,
                                     768, 614, 512, 409, 307, 230, 230, 230};

struct TChannelState {
    int32_t c1 = 0, c2 = 0;
    int32_t delta = 0;
    int32_t s1 = 0, s2 = 0;  // latest and the one before

    int16_t Next(int32_t code) {
        // The code is read as 4-bit two's complement, so 8..15 become -8..-1 (13 becomes -3).
        const int32_t signed_code = code >= 8 ? code - 16 : code;
        // The coefficients are in 1/256 units: s1 1000, c1 256 and s2 0 predict 1000. The sum is
        // done in 64 bits.
        const int64_t predicted = (int64_t(s1) * c1 + int64_t(s2) * c2) >> 8;
        // Predicted 32000 with code 7 and delta 200 gives 33400, which is clamped to 32767.
        const int32_t sample = int32_t(std::clamp<int64_t>(predicted + int64_t(signed_code) * delta, -32768, 32767));
        // A damaged block can make the step grow without end: it is held where the
        // product with the largest factor still fits.
        delta = std::clamp((kAdaptation[code] * delta) >> 8, 16, INT32_MAX / 768);
        s2 = s1;
        s1 = sample;
        return int16_t(sample);
    }
};

// Little-endian signed 16-bit value.
int16_t S16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

}  // namespace

int32_t DecodeAdpcmBlock(const uint8_t* block, size_t bytes, int32_t channels, const TAdpcmFormat& format,
                         int16_t* out) {
    // The header is grouped by field across channels. For stereo: predictors at bytes 0-1, deltas
    // at 2 and 4, latest samples at 6 and 8, older samples at 10 and 12, making 14 bytes, which is
    // 7 x 2.
    if (channels < 1 || channels > 2 || bytes < size_t(7 * channels)) return -1;
    TChannelState state[2];
    for (int32_t c = 0; c < channels; ++c) {
        const int32_t predictor = block[c];
        // An index at or past coefficient_count makes the whole block fail with -1.
        if (predictor >= format.coefficient_count) return -1;
        state[c].c1 = format.coefficients[size_t(predictor)][0];
        state[c].c2 = format.coefficients[size_t(predictor)][1];
        state[c].delta = S16(block + channels + 2 * c);
        state[c].s1 = S16(block + 3 * channels + 2 * c);
        state[c].s2 = S16(block + 5 * channels + 2 * c);
    }
    // The header's samples come first, the older one before the latest.
    const int32_t limit = format.samples_per_block;
    int32_t frames = 0;
    // The two header samples are the first two frames of the output.
    for (int32_t c = 0; c < channels; ++c) out[c] = int16_t(state[c].s2);
    if (++frames >= limit) return frames;
    for (int32_t c = 0; c < channels; ++c) out[channels + c] = int16_t(state[c].s1);
    ++frames;
    int16_t* o = out + 2 * channels;
    const uint8_t* p = block + 7 * channels;
    const uint8_t* end = block + bytes;
    // Mono packs two frames per byte. The inner break stops halfway through a byte when the limit
    // is odd: with limit 5, the header gives frames 1-2, the next byte gives 3-4, and the byte
    // after that gives only 5.
    if (channels == 1) {
        for (; p < end && frames < limit; ++p) {
            *o++ = state[0].Next(*p >> 4);
            ++frames;
            if (frames >= limit) break;
            *o++ = state[0].Next(*p & 15);
            ++frames;
        }
    } else {
        // Stereo packs one frame per byte.
        for (; p < end && frames < limit; ++p, ++frames) {
            *o++ = state[0].Next(*p >> 4);
            *o++ = state[1].Next(*p & 15);
        }
    }
    // The count is below the limit when the block was short.
    return frames;
}

// The base Open runs only after the checks pass. At least 2 samples per block are required because
// the header alone holds two.
bool TAdpcmConverter::Open(const TMediaInfo& info) {
    if (info.source.channels < 1 || info.source.channels > 2 || info.block_align < 7 * info.source.channels ||
        info.adpcm.samples_per_block < 2 || info.adpcm.coefficient_count < 1)
        return false;
    if (!TWavConverter::Open(info)) return false;
    // Whole blocks, at least one, about 2 KB at a time.
    const size_t block = size_t(info.block_align);
    // chunk_ is the largest multiple of the block size not above 2048, or one block when a block
    // is bigger. Block 700 gives 1400; block 4096 gives 4096.
    chunk_ = std::max(block, 2048 - 2048 % block);
    // Holds one block's interleaved output.
    pcm_.resize(size_t(info.adpcm.samples_per_block) * size_t(info.source.channels));
    return true;
}

TAudioFormat TAdpcmConverter::DecodedFormat() const {
    // The output is always 16-bit integer PCM at the source's rate and channel count, whatever bit
    // depth the source records.
    return {info_.source.rate, info_.source.channels, 16, false};
}

double TAdpcmConverter::SourceBytesPerSecond() const {
    // Blocks per second times bytes per block. At 22050 Hz with 256-byte blocks of 500 samples
    // this is 11289.6. The max guards against division by zero.
    return double(info_.source.rate) * info_.block_align / std::max(1, info_.adpcm.samples_per_block);
}

bool TAdpcmConverter::ReadRaw() {
    // Reserves only the room still missing to reach chunk_ buffered bytes.
    raw_.Reserve(chunk_ > raw_.Size() ? chunk_ - raw_.Size() : 0);
    return raw_.ReadFrom(*stream_, AudioEnd());
}

bool TAdpcmConverter::Convert() {
    const size_t block = size_t(info_.block_align);
    const int32_t channels = info_.source.channels;
    const TAudioFormat format = DecodedFormat();
    size_t used = 0;
    // Whole blocks; a short block only once the data has ended.
    const bool data_ended = stream_->GetPosition() >= AudioEnd();
    // A partial trailing block is decoded only once the stream has reached AudioEnd. Until then it
    // waits in raw_ for the next ReadRaw.
    while (raw_.Size() - used >= block || (data_ended && raw_.Size() > used)) {
        const size_t bytes = std::min(block, raw_.Size() - used);
        // A tail too short to hold a header is dropped whole.
        if (bytes < size_t(7 * channels)) {
            used = raw_.Size();
            break;
        }
        const int32_t frames = DecodeAdpcmBlock(raw_.Data() + used, bytes, channels, info_.adpcm, pcm_.data());
        // A bad header discards everything buffered.
        if (frames < 0) {
            raw_.Consume(raw_.Size());
            return false;
        }
        // Bytes = frames x 2 x channels, so 500 stereo frames give 2000 bytes.
        if (!Emit(reinterpret_cast<const uint8_t*>(pcm_.data()), size_t(frames) * 2 * size_t(channels), format))
            return false;
        used += bytes;
    }
    // Only the decoded blocks are removed, so an undecoded partial block stays at the front.
    raw_.Consume(used);
    return true;
}

}  // namespace kv
