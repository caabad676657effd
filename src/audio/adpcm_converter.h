#pragma once
// TAdpcmConverter: Microsoft ADPCM WAV data, decoded block by block to 16-bit PCM of the
// source's channels and rate.
//
// A block starts with a header per channel (predictor index, delta, the two latest samples)
// and goes on with 4-bit codes, high nibble first; in stereo the high nibble is the left
// channel. Each code adds code x delta to the prediction from the two latest samples with
// the block's coefficient pair, and the delta adapts by a fixed table.

#include <cstddef>
#include <cstdint>

#include "audio/wav_converter.h"

namespace kv {

// Decodes one block of bytes bytes (a short last block gives fewer samples) of channels
// (1 or 2) channels into out, interleaved; out holds format.samples_per_block frames.
// Result: frames decoded, or -1 when the header is short or names a coefficient pair the
// format does not have.
int32_t DecodeAdpcmBlock(const uint8_t* block, size_t bytes, int32_t channels, const TAdpcmFormat& format,
                         int16_t* out);

class TAdpcmConverter : public TWavConverter {
public:
    using TWavConverter::TWavConverter;
    bool Open(const TMediaInfo& info) override;

protected:
    bool ReadRaw() override;
    bool Convert() override;
    double SourceBytesPerSecond() const override;
    TAudioFormat DecodedFormat() const override;

private:
    std::vector<int16_t> pcm_;
};

}  // namespace kv
