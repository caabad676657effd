#pragma once
// Our own decoder rows, in the order they are asked.

#include "audio/audio_decoder.h"

namespace kv {

// Adds the rows "composite" (soundtrack descriptions, by name), "wav" (PCM and float WAV; it also recognises ADPCM WAV and MPEG audio in
// WAV), "adpcm", "mpeg" (".mp3", ".mp2", ".mp1") and "media" (everything FFmpeg reads).
void RegisterDecoderRows(TAudioDecoderRegistry& registry);

}  // namespace kv
