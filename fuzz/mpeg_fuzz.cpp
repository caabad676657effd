// MPEG audio on arbitrary bytes: the measurement (ID3 tags, frame sync, Xing, "Info" and
// VBRI headers) takes the stream or refuses it cleanly, and a taken stream decodes through
// libmpg123, seeks by its frames or by its size, and ends in silence.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "audio/media_info.h"
#include "audio/mpeg_converter.h"
#include "foundation/exceptions.h"
#include "foundation/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto stream = kv::MakeRef<kv::TStringStream>(std::string(reinterpret_cast<const char*>(data), size));
    kv::TMediaInfo info;
    try {
        if (!kv::MeasureMpeg(*stream, 0, -1, 0, info)) return 0;
        if (info.audio_start < 0 || info.audio_size < 0 || info.audio_start + info.audio_size > int64_t(size) ||
            !(info.duration >= 0))
            std::abort();
        kv::TMpegConverter d(stream);
        if (!d.Open(info) || !d.SetTargetFormat(kv::kCommonAudioFormat)) return 0;
        for (int i = 0; i < 6; ++i) {
            const bool real = d.Fill(8192);
            if (d.Output().size() < 8192) std::abort();
            d.Consume(8192);
            if (!real) break;
        }
        d.Seek(info.duration * 0.6);
        d.Fill(4096);
    } catch (const kv::Exception&) {
    }
    return 0;
}
