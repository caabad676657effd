#pragma once
// Writing RIFF WAV files of PCM or float samples (kvtool's decoded output, test fixtures).

#include <cstdint>
#include <string>
#include <string_view>

#include "audio/audio_format.h"
#include "foundation/stream.h"

namespace kv {

// The 44-byte header of a WAV file of format holding data_bytes bytes of samples.
std::string WavHeader(const TAudioFormat& format, uint32_t data_bytes);

// A whole WAV file: header and samples.
std::string MakeWavFile(const TAudioFormat& format, std::string_view samples);

// Writes samples to a stream whose header is written first and completed by Finish.
class TWavWriter {
public:
    TWavWriter(TStream& stream, const TAudioFormat& format);
    void Write(const void* bytes, size_t count);
    // Writes the final sizes into the header.
    void Finish();
    uint64_t DataBytes() const { return data_bytes_; }

private:
    TStream& stream_;
    TAudioFormat format_;
    int64_t start_;
    uint64_t data_bytes_ = 0;
};

}  // namespace kv
