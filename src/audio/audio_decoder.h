#pragma once
// Audio decoders: what one implements, and the one table that recognises a source and makes
// its decoder (as the picture decoders have theirs in image/image_loader.h).
//
// A row is {name, the format types it decodes, detect, create}. Detect looks at a stream
// (or, for a row that needs none, at the name alone: the composite descriptions of a
// soundtrack) and fills the media information; create makes a decoder for what was
// detected. Rows are asked in order; the first that recognises the source wins.
//
// Threads: a decoder is used by one thread at a time (the pipeline that owns it, or the
// thread that prefills it before the pipeline starts). Detect functions may run on any
// thread at once and keep no state between calls.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/audio_format.h"
#include "foundation/ref_ptr.h"
#include "foundation/stream.h"

namespace kv {

class TAudioDecoder {
public:
    virtual ~TAudioDecoder() = default;
    // Prepares decoding of what detect found; false when the source cannot be decoded.
    virtual bool Open(const TMediaInfo& info) = 0;
    // The format Fill delivers (the common format, or the source's own PCM format).
    virtual TAudioFormat OutputFormat() const = 0;
    // Moves to ms from the start of the audio.
    virtual void Seek(double ms) = 0;
    // Makes at least bytes bytes ready in Output, padding with silence at the end; true
    // while real data was among them.
    virtual bool Fill(size_t bytes) = 0;
    // The decoded bytes ready; Consume drops bytes of them from the front.
    virtual std::span<const uint8_t> Output() const = 0;
    virtual void Consume(size_t bytes) = 0;

    // Asks for output in format (16-bit PCM, mono or stereo, any rate) from now on, as the
    // soundtrack's mixer and the output do; false when the decoder cannot deliver it.
    virtual bool SetTargetFormat(const TAudioFormat& format) {
        (void)format;
        return false;
    }
    // Bytes of silence at the end of Output() that Fill added because the data ran out.
    virtual size_t SilenceBytes() const { return 0; }
    // The time, ms from the start of the audio, of the first byte of Output().
    virtual double CurrentTime() const { return 0; }
};

// Fills info (zeroed by the caller) for the source; stream is null for rows that need none.
using TAudioDetectFunc = std::function<bool(TStream* stream, std::string_view name, TMediaInfo& info)>;
using TAudioCreateFunc = std::function<std::unique_ptr<TAudioDecoder>(
    TRef<TStream> stream, std::string_view name, const TMediaInfo& info)>;

class TAudioDecoderRegistry {
public:
    struct TRow {
        std::string name;
        std::vector<TAudioFormatType> types;
        bool needs_stream = true;
        TAudioDetectFunc detect;
        TAudioCreateFunc create;
    };

    void Register(TRow row) { rows_.push_back(std::move(row)); }
    const std::vector<TRow>& Rows() const { return rows_; }

    // Whether some row that needs no stream recognises name (a composite description).
    bool IsStreamless(std::string_view name) const;
    // The media information of a source, from the first row that recognises it; Unknown
    // when none does. A row that throws counts as not recognising it.
    TMediaInfo Detect(TStream* stream, std::string_view name) const;
    // A decoder for what Detect found, opened; null when no row decodes info.type or the
    // decoder does not open.
    std::unique_ptr<TAudioDecoder> Create(TRef<TStream> stream, std::string_view name,
                                          const TMediaInfo& info) const;

    // The table of the program: the audio output and the soundtrack register their rows
    // here as they are built.
    static TAudioDecoderRegistry& Default();

private:
    std::vector<TRow> rows_;
};

}  // namespace kv
