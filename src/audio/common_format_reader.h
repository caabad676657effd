#pragma once
// TCommonFormatReader: takes a decoder's output in whatever PCM format it delivers and
// hands out frames of the common format, which is all the mixer plays: 8, 16, 24 and
// 32-bit integer or 32-bit float samples become 16-bit, mono plays on both sides at full
// level (beyond two channels the first two are heard), and other rates are resampled
// linearly. Decoders in the common format pass straight through.
//
// Threads: used by whoever owns the decoder at the time, never by two at once.

#include <cstdint>
#include <vector>

#include "audio/audio_decoder.h"

namespace kv {

class TCommonFormatReader {
public:
    // Whether a decoder's output format can be read.
    static bool CanRead(const TAudioFormat& format);

    explicit TCommonFormatReader(TAudioDecoder& decoder);

    // Writes frames x 2 samples; true while real data was among them (at the end the
    // decoder pads with silence).
    bool Read(int16_t* out, int64_t frames);
    // Forgets what was read ahead (after the decoder was sought).
    void Reset();

private:
    bool Pull();

    TAudioDecoder& decoder_;
    const TAudioFormat format_;
    const bool direct_;
    const double step_;             // source frames per output frame
    std::vector<int16_t> pending_;  // source frames in 16-bit stereo
    double phase_ = 0;              // where the next output frame lies in pending_
    bool last_real_ = true;
};

}  // namespace kv
