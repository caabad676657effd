#pragma once
// Sound fixtures made at test time: tones as 16-bit samples, and files encoded from them
// by libavcodec's encoders (no media is kept in the tree).

#include <cstdint>
#include <string>
#include <vector>

namespace kvtest {

// Interleaved 16-bit samples: a sine of hz at amplitude (0..1) on every channel, for ms.
// With hz2 > 0 the tone changes to hz2 halfway.
std::vector<int16_t> Tone(int rate, int channels, int ms, double hz, double amplitude, double hz2 = 0);

struct EncodedStream {
    std::string codec;  // encoder name ("libmp3lame", "flac"...)
    std::vector<int16_t> samples;
    int rate = 44100;
    int channels = 2;
    int64_t bit_rate = 0;  // 0: the encoder's default; -1 with "libmp3lame": VBR
};

// A file in container muxer ("mp3", "ogg", "flac", "wav", "asf", "adts", "matroska"...)
// with one audio stream per entry, and the muxer's options ("write_xing=0"). Empty on
// failure (with the reason on stderr).
std::string EncodeFile(const std::string& muxer, const std::vector<EncodedStream>& streams,
                       const std::string& options = {});

// Decodes bytes with libavcodec alone (for comparison): interleaved 16-bit samples of the
// first audio stream in its own rate and channels.
std::vector<int16_t> ReferenceDecode(const std::string& bytes, const std::string& name);

// Measures of a run of interleaved 16-bit samples of one channel.
double Rms(const std::vector<int16_t>& samples, int channels, int channel, size_t from = 0, size_t to = SIZE_MAX);
// Zero crossings a second (twice the frequency of a tone).
double Crossings(const std::vector<int16_t>& samples, int channels, int rate, size_t from = 0, size_t to = SIZE_MAX);

}  // namespace kvtest
