// The rows of our own decoders in the program's table: WAV (PCM, float, ADPCM), MPEG
// audio, and the media layer for everything else. Decoder libraries a show carries are
// never loaded, so their formats (".ogg", ".wma", ".aac", ".ape") reach the media layer.
#include "audio/decoder_rows.h"

#include <memory>

#include "audio/adpcm_converter.h"
#include "audio/composite_converter.h"
#include "audio/ffmpeg_converter.h"
#include "audio/media_info.h"
#include "audio/mpeg_converter.h"
#include "audio/wav_converter.h"

namespace kv {

namespace {

bool NoDetect(TStream*, std::string_view, TMediaInfo&) {
    return false;
}

}  // namespace

void RegisterDecoderRows(TAudioDecoderRegistry& registry) {
    using T = TAudioFormatType;
    // Composite descriptions: recognised by their name, members opened through the opener
    // of whoever creates the decoder.
    registry.Register({"composite", {T::Composite}, false,
                       [](TStream*, std::string_view name, TMediaInfo& info) { return DetectComposite(name, info); },
                       [](TRef<TStream>, std::string_view name, const TMediaInfo&) {
                           return std::unique_ptr<TAudioDecoder>(
                               new TCompositeConverter(std::string(name), TCompositeOpenerScope::Current()));
                       }});
    registry.Register({"wav", {T::PcmWav, T::FloatWav}, true,
                       [](TStream* s, std::string_view, TMediaInfo& info) { return s && ReadWavInfo(*s, info); },
                       [](TRef<TStream> s, std::string_view, const TMediaInfo&) {
                           return std::unique_ptr<TAudioDecoder>(new TWavConverter(std::move(s)));
                       }});
    // Detected by the "wav" row.
    registry.Register({"adpcm", {T::AdpcmWav}, true, &NoDetect,
                       [](TRef<TStream> s, std::string_view, const TMediaInfo&) {
                           return std::unique_ptr<TAudioDecoder>(new TAdpcmConverter(std::move(s)));
                       }});
    registry.Register({"mpeg", {T::Mpeg}, true,
                       [](TStream* s, std::string_view name, TMediaInfo& info) {
                           const std::string ext = AudioExtension(name);
                           if (!s || (ext != ".mp3" && ext != ".mp2" && ext != ".mp1")) return false;
                           return MeasureMpeg(*s, 0, -1, 0, info);
                       },
                       [](TRef<TStream> s, std::string_view, const TMediaInfo&) {
                           return std::unique_ptr<TAudioDecoder>(new TMpegConverter(std::move(s)));
                       }});
    registry.Register({"media", {T::Media}, true,
                       [](TStream* s, std::string_view name, TMediaInfo& info) {
                           return s && DetectMediaAudio(*s, name, info);
                       },
                       [](TRef<TStream> s, std::string_view name, const TMediaInfo&) {
                           return std::unique_ptr<TAudioDecoder>(new TFFMpegConverter(std::move(s), name));
                       }});
}

}  // namespace kv
