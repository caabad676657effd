/*
 * Answers the registry's queries by walking its rows in registration order. A row that throws
 * counts as a miss. Detect and Create log the exception; IsStreamless ignores it silently. Default
 * builds the program's table once, on first use.
 */
#include "audio/audio_decoder.h"

#include <algorithm>

#include "audio/decoder_rows.h"
#include "foundation/log.h"

namespace kv {

bool TAudioDecoderRegistry::IsStreamless(std::string_view name) const {
    for (const TRow& row : rows_) {
        if (row.needs_stream) continue;
        TMediaInfo info;
        try {
            // The name alone decides, since the stream is null.
            if (row.detect(nullptr, name, info)) return true;
        } catch (const std::exception&) {
        }
    }
    return false;
}

TMediaInfo TAudioDecoderRegistry::Detect(TStream* stream, std::string_view name) const {
    for (const TRow& row : rows_) {
        if (row.needs_stream && !stream) continue;
        TMediaInfo info;
        try {
            // Rewinds before each row so that an earlier row's reads do not move where the next
            // row looks.
            if (stream) stream->SetPosition(0);
            // A row that returns true but leaves the type Unknown is passed over.
            if (row.detect(row.needs_stream ? stream : nullptr, name, info) &&
                info.type != TAudioFormatType::Unknown)
                return info;
        } catch (const std::exception& e) {
            LogMessage("TAudioDecoderRegistry.Detect: " + row.name + ": " + e.what());
        }
    }
    return {};
}

std::unique_ptr<TAudioDecoder> TAudioDecoderRegistry::Create(TRef<TStream> stream, std::string_view name,
                                                             const TMediaInfo& info) const {
    for (const TRow& row : rows_) {
        if (std::find(row.types.begin(), row.types.end(), info.type) == row.types.end()) continue;
        if (row.needs_stream && !stream) continue;
        try {
            std::unique_ptr<TAudioDecoder> decoder = row.create(stream, name, info);
            // A decoder that fails Open is destroyed, and the later rows are tried.
            if (decoder && decoder->Open(info)) return decoder;
        } catch (const std::exception& e) {
            LogMessage("TAudioDecoderRegistry.Create: " + row.name + ": " + e.what());
        }
    }
    return nullptr;
}

TAudioDecoderRegistry& TAudioDecoderRegistry::Default() {
    // A function-local static is initialised only once, even when several threads call at once.
    static TAudioDecoderRegistry registry = [] {
        TAudioDecoderRegistry r;
        RegisterDecoderRows(r);
        return r;
    }();
    return registry;
}

}  // namespace kv
