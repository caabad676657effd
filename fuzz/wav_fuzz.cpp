// Our WAV reader on arbitrary bytes: the chunk walk takes the file or refuses it cleanly,
// and a taken file decodes (PCM, float or ADPCM, to the common format and in its own
// format), seeks and ends in silence without reading or writing out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "audio/adpcm_converter.h"
#include "audio/media_info.h"
#include "audio/wav_converter.h"
#include "foundation/exceptions.h"
#include "foundation/memory_stream.h"

namespace {

void Decode(kv::TRef<kv::TStream> stream, const kv::TMediaInfo& info, bool common) {
    std::unique_ptr<kv::TAudioDecoder> d;
    if (info.type == kv::TAudioFormatType::AdpcmWav) d.reset(new kv::TAdpcmConverter(stream));
    else d.reset(new kv::TWavConverter(stream));
    if (!d->Open(info)) return;
    if (common && !d->SetTargetFormat(kv::kCommonAudioFormat)) std::abort();
    for (int i = 0; i < 8; ++i) {
        const bool real = d->Fill(4096);
        if (d->Output().size() < 4096 || d->SilenceBytes() > d->Output().size()) std::abort();
        d->Consume(4096);
        if (!real) break;
    }
    d->Seek(info.duration / 2);
    d->Fill(1000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto stream = kv::MakeRef<kv::TStringStream>(std::string(reinterpret_cast<const char*>(data), size));
    kv::TMediaInfo info;
    try {
        if (!kv::ReadWavInfo(*stream, info)) return 0;
        if (info.audio_start < 0 || info.audio_size < 0 || info.audio_start + info.audio_size > int64_t(size))
            std::abort();
        if (info.type == kv::TAudioFormatType::Mpeg) return 0;  // the MPEG target's business
        Decode(stream, info, false);
        Decode(stream, info, true);
    } catch (const kv::Exception&) {
    }
    return 0;
}
