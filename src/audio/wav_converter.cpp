/*
 * Decodes WAV audio through two buffers: ReadRaw fills raw_ from the stream up to the end of the
 * audio data, Convert hands whole frames to Emit, which writes or resamples them into output_ and
 * advances time_, and Fill repeats this, flushing the resampler once at the end and padding with
 * silence. silence_ counts the padding at the tail of output_ so Consume and Fill can tell it from
 * decoded data. Open must run first, as it sets the chunk size, output format and start position.
 */
#include "audio/wav_converter.h"

#include <algorithm>
#include <cmath>

#include "audio/audio_stream_gate.h"

namespace kv {

TWavConverter::TWavConverter(TRef<TStream> stream) : stream_(TStreamWrapperClass::Wrap(std::move(stream))) {}

bool TWavConverter::Open(const TMediaInfo& info) {
    info_ = info;
    if (!stream_) return false;
    chunk_ = info.source.bits == 24 ? 12288 : 4096;
    const size_t block = size_t(std::max(1, info_.block_align));
    // Rounded down to whole blocks but never below one: a block_align of 3000 gives 3000, one of 6
    // leaves 12288.
    chunk_ = std::max(block, chunk_ - chunk_ % block);
    raw_.Grow(chunk_);
    output_.Grow(chunk_);
    // Set before Seek, whose dropping and timing read the output format.
    output_.format = OutputFormat();
    Seek(0);
    return true;
}

TAudioFormat TWavConverter::OutputFormat() const {
    if (target_) return *target_;
    const TAudioFormat decoded = DecodedFormat();
    // The output takes 8 and 16-bit mono or stereo as they are; the rest becomes the common format.
    if (!decoded.is_float && (decoded.bits == 8 || decoded.bits == 16) && decoded.channels <= 2) return decoded;
    return kCommonAudioFormat;
}

TAudioFormat TWavConverter::DecodedFormat() const {
    return info_.source;
}

bool TWavConverter::SetTargetFormat(const TAudioFormat& format) {
    if (format.bits != 16 || format.is_float || format.channels < 1 || format.channels > 2 || format.rate < 1 ||
        format.rate > 384000)
        return false;
    target_ = format;
    output_.format = format;
    // Output already decoded in the old format is discarded.
    ResetBuffers();
    return true;
}

double TWavConverter::SourceBytesPerSecond() const {
    return double(info_.source.BytesPerSecond());
}

double TWavConverter::CurrentTime() const {
    const int32_t bps = output_.format.BytesPerSecond();
    // time_ is at the end of output_, so the buffered bytes are taken back: 4410 bytes at 176400 a
    // second put a time_ of 1000 at 975.
    return bps > 0 ? time_ - double(output_.Size()) * 1000.0 / bps : time_;
}

void TWavConverter::ResetBuffers() {
    raw_.Clear();
    output_.Clear();
    resampler_.Reset();
    resampling_ = false;
    at_end_ = false;
    silence_ = 0;
}

void TWavConverter::Seek(double ms) {
    ResetBuffers();
    ms = std::max(0.0, ms);
    const int64_t block = std::max(1, info_.block_align);
    int64_t offset = int64_t(std::llround(ms / 1000.0 * SourceBytesPerSecond()));
    // Lands on a block boundary inside the audio data; past the end it clamps to audio_size.
    offset = std::clamp<int64_t>(offset - offset % block, 0, info_.audio_size);
    stream_->SetPosition(info_.audio_start + offset);
    const double bps = SourceBytesPerSecond();
    time_ = bps > 0 ? double(offset) * 1000.0 / bps : 0;
    // A block of compressed data starts before ms: what lies before it is dropped.
    if (block > info_.source.BytesPerFrame()) DropUntil(ms, 20);
}

void TWavConverter::DropUntil(double ms, int32_t fills) {
    const TAudioFormat out = output_.format;
    const size_t frame = size_t(std::max(1, out.BytesPerFrame()));
    const size_t tenth = size_t(std::max(1, out.rate / 10)) * frame;
    for (int32_t i = 0; i < fills; ++i) {
        const double behind = ms - CurrentTime();
        const size_t drop = size_t(std::llround(behind / 1000.0 * out.rate)) * frame;
        // Stops once the output's time reaches ms or the data runs out.
        if (behind <= 0 || drop == 0) break;
        const size_t piece = std::min(drop, tenth);
        const bool real = Fill(piece);
        Consume(piece);
        if (!real) break;
    }
}

void TWavConverter::Consume(size_t bytes) {
    // Silence at the end stays counted until it is consumed.
    const size_t real = output_.Size() - std::min(output_.Size(), silence_);
    // Output of 1000 bytes with 300 of silence, consuming 800: 700 are real, so silence_ drops by
    // 100 to 200.
    if (bytes > real) silence_ -= std::min(silence_, bytes - real);
    output_.Consume(bytes);
}

bool TWavConverter::ReadRaw() {
    raw_.Reserve(chunk_ > raw_.Size() ? chunk_ - raw_.Size() : 0);
    return raw_.ReadFrom(*stream_, AudioEnd());
}

bool TWavConverter::Convert() {
    const size_t frame = size_t(std::max(1, info_.source.BytesPerFrame()));
    const size_t whole = raw_.Size() - raw_.Size() % frame;
    const bool ok = Emit(raw_.Data(), whole, info_.source);
    // A partial frame stays in raw_ for the next read to complete.
    raw_.Consume(whole);
    return ok;
}

bool TWavConverter::Emit(const uint8_t* pcm, size_t count, const TAudioFormat& format) {
    const TAudioFormat out = output_.format;
    const size_t before = output_.Size();
    if (format == out) {
        output_.Write(pcm, count);
    } else {
        // The resampler is set up again only when a format changes, so its held-back frames carry
        // across calls.
        if (!resampling_ || !(resampler_.From() == format) || !(resampler_.To() == out)) {
            if (!resampler_.Setup(format, out)) return false;
            resampling_ = true;
        }
        resampler_.Process(pcm, count, output_);
    }
    time_ += double(output_.Size() - before) * 1000.0 / out.BytesPerSecond();
    return true;
}

void TWavConverter::Finish() {
    if (!resampling_) return;
    const size_t before = output_.Size();
    resampler_.Flush(output_);
    time_ += double(output_.Size() - before) * 1000.0 / output_.format.BytesPerSecond();
}

bool TWavConverter::Fill(size_t bytes) {
    // 8-bit PCM is unsigned, so its silence is 128.
    const uint8_t silence = output_.format.bits == 8 ? 128 : 0;
    while (output_.Size() < bytes) {
        if (!at_end_ && ReadRaw()) {
            if (!Convert()) {
                // A decoding error ends the data; what it made before the error stays.
                if (output_.Size() < bytes) {
                    silence_ += bytes - output_.Size();
                    output_.Pad(bytes - output_.Size(), silence);
                }
                at_end_ = true;
                return false;
            }
            continue;
        }
        if (!at_end_) {
            at_end_ = true;
            Finish();
            // Finish may supply enough by itself; the result is true if any decoded bytes are
            // held.
            if (output_.Size() >= bytes) return output_.Size() > silence_;
        }
        // Whether real data is held is judged before this padding is added.
        const bool real = output_.Size() > silence_;
        silence_ += bytes - output_.Size();
        output_.Pad(bytes - output_.Size(), silence);
        return real;
    }
    return output_.Size() > silence_;
}

}  // namespace kv
