#pragma once
// The sample formats of the sound path and the media information record a decoder's
// detector fills. Everything the output mixes is in the common format: PCM, 2 channels,
// 44 100 Hz, 16 bits (4 bytes a frame, 176 400 bytes a second).

#include <array>
#include <cstdint>

namespace kv {

struct TAudioFormat {
    int32_t rate = 44100;
    int32_t channels = 2;
    int32_t bits = 16;
    bool is_float = false;

    int32_t BytesPerFrame() const { return channels * bits / 8; }
    int32_t BytesPerSecond() const { return rate * BytesPerFrame(); }
    bool operator==(const TAudioFormat&) const = default;
};

// The format of the output and of the soundtrack's mixer.
inline constexpr TAudioFormat kCommonAudioFormat{};

// What a decoder's detector recognised. The numbers are the show's own format codes.
enum class TAudioFormatType : int32_t {
    Unknown = 0,
    PcmWav = 1,
    AdpcmWav = 2,
    FloatWav = 3,
    Mpeg = 4,
    LibraryWma = 5,
    LibraryOgg = 6,
    LibraryApe = 7,
    LibraryAac = 8,
    Composite = 9,
    Media = 10,  // anything the media library decodes
};

// The extra format of a Microsoft ADPCM source: samples per block and its predictor
// coefficient pairs (seven in every file seen; up to kMaxAdpcmCoefficients are kept).
inline constexpr int32_t kMaxAdpcmCoefficients = 32;
struct TAdpcmFormat {
    int32_t samples_per_block = 0;
    int32_t coefficient_count = 0;
    std::array<std::array<int16_t, 2>, kMaxAdpcmCoefficients> coefficients{};
};

// Media information of one source, filled by a detector (zeroed first).
struct TMediaInfo {
    TAudioFormatType type = TAudioFormatType::Unknown;
    int64_t audio_start = 0;  // byte offset of the first audio data
    int64_t audio_size = 0;   // bytes of audio data
    double duration = 0;      // ms
    int64_t frame_count = 0;  // MPEG: frames
    int32_t largest_frame = 0;
    float ms_per_frame = 0;
    bool skip_to_start = false;  // reach the audio by opening the stream at audio_start
    bool has_vbr_header = false;
    TAudioFormat source;  // the source's own format
    int32_t block_align = 0;  // WAV: bytes of one block (a frame for PCM, an ADPCM block)
    TAdpcmFormat adpcm;       // type AdpcmWav only
};

}  // namespace kv
