#pragma once
// TWavConverter: the base of our decoders and the decoder of PCM and float WAV data.
//
// A decoder reads raw bytes of its stream into the raw buffer (ReadRaw), turns them into
// PCM (Convert, which hands the PCM to Emit) and keeps the result in the output buffer.
// Fill, shared by all, repeats that until enough is there and pads with silence after the
// data. Emit passes PCM through the resampler when it differs from the output format.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "audio/audio_decoder.h"
#include "audio/local_buffer.h"
#include "audio/pcm_resampler.h"

namespace kv {

class TWavConverter : public TAudioDecoder {
public:
    // stream is read through the stream gate.
    explicit TWavConverter(TRef<TStream> stream);

    bool Open(const TMediaInfo& info) override;
    TAudioFormat OutputFormat() const override;
    bool SetTargetFormat(const TAudioFormat& format) override;
    void Seek(double ms) override;
    bool Fill(size_t bytes) override;
    std::span<const uint8_t> Output() const override { return output_.Bytes(); }
    void Consume(size_t bytes) override;
    size_t SilenceBytes() const override { return silence_; }
    double CurrentTime() const override;

protected:
    // Reads the next chunk of raw bytes; false at the end of the audio data.
    virtual bool ReadRaw();
    // Turns the raw bytes into PCM through Emit; false on a decoding error.
    virtual bool Convert();
    // Called once when the data has ended: whatever is still held back (a resampler's
    // last frames) goes to the output.
    virtual void Finish();
    // Bytes of the source a second, for seeking (the raw data's rate).
    virtual double SourceBytesPerSecond() const;
    // The format of the PCM the decoder makes before any resampling.
    virtual TAudioFormat DecodedFormat() const;
    // Empties both buffers and the resampler's memory.
    void ResetBuffers();
    // Appends count bytes of PCM in format to the output (through the resampler when the
    // format is not the output's); advances the time. False when the format is unreadable.
    bool Emit(const uint8_t* pcm, size_t count, const TAudioFormat& format);
    int64_t AudioEnd() const { return info_.audio_start + info_.audio_size; }
    // Decodes and drops the output before ms (after landing before it), in at most fills
    // fills of a tenth of a second.
    void DropUntil(double ms, int32_t fills);

    TRef<TStream> stream_;
    TMediaInfo info_;
    TLocalBuffer raw_;
    TLocalBuffer output_;
    size_t chunk_ = 4096;
    double time_ = 0;  // ms at the end of the output buffer

private:
    std::optional<TAudioFormat> target_;
    TPcmResampler resampler_;
    bool resampling_ = false;
    bool at_end_ = false;
    size_t silence_ = 0;
};

}  // namespace kv
