#pragma once
// Media information of our own formats: the RIFF WAV chunk walk and the measurement of MPEG
// audio (frame sync, ID3 tags, Xing, "Info" and VBRI headers). Library formats are
// recognised by the chained rows of the decoder table (audio/audio_decoder.h).
//
// Every field read from a file is checked before it is used: a reader never divides by a
// file's value, and a chunk or tag that claims more bytes than the file has ends at the
// file's end.

#include <cstdint>
#include <string>
#include <string_view>

#include "audio/audio_format.h"
#include "foundation/stream.h"

namespace kv {

// A RIFF WAV file: PCM (8, 16, 24, 32 bits), IEEE float (32 bits), Microsoft ADPCM, or MPEG
// audio in WAV (measured as MPEG, the skip flag set). False, and info left as it was, for
// anything else or for fields out of range.
bool ReadWavInfo(TStream& stream, TMediaInfo& info);

// MPEG audio from byte start to byte end (-1: the stream's end). bitrate_hint (bit/s, 0 for
// none) replaces the bit rate of the first frame when the duration is computed from the
// size. False when no two consecutive frames are found near the start.
bool MeasureMpeg(TStream& stream, int64_t start, int64_t end, int64_t bitrate_hint, TMediaInfo& info);

// The extractor of our own formats: a RIFF WAV by content, else MPEG audio when the name
// ends in ".mp3", ".mp2" or ".mp1" (ignoring case; a "?n" suffix is not part of it).
bool ExtractMediaInfo(TStream& stream, std::string_view name, TMediaInfo& info);

// A name may end in "?n" to choose audio stream n of a media file. The name without it
// (the text before the last "?"), and n (0 when the name has none or it is not a number).
std::string_view StripStreamNumber(std::string_view name);
int32_t StreamNumber(std::string_view name);
// The extension of a name without its "?n", lower case, with its dot (".mp3"), or "".
std::string AudioExtension(std::string_view name);

}  // namespace kv
