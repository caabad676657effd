/*
 * Builds RIFF WAV headers and files for PCM or float samples, either whole in memory or streamed.
 * TWavWriter writes a header with zero sizes at the stream's current position and appends samples
 * through Write. Finish then pads the data to an even length and rewrites the header in place with
 * the counted size.
 */
#include "audio/wav_writer.h"

#include <algorithm>

namespace kv {

namespace {

void Put16(std::string& s, uint32_t v) {
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

}  // namespace

std::string WavHeader(const TAudioFormat& format, uint32_t data_bytes) {
    std::string h = "RIFF";
    // The RIFF size counts the 36 header bytes after this field, plus the data and its pad byte:
    // 1001 data bytes give 36 + 1001 + 1 = 1038.
    Put32(h, 36 + data_bytes + (data_bytes & 1));
    h += "WAVEfmt ";
    Put32(h, 16);
    Put16(h, format.is_float ? 3 : 1);
    Put16(h, uint32_t(format.channels));
    Put32(h, uint32_t(format.rate));
    Put32(h, uint32_t(format.BytesPerSecond()));
    Put16(h, uint32_t(format.BytesPerFrame()));
    Put16(h, uint32_t(format.bits));
    h += "data";
    Put32(h, data_bytes);
    return h;
}

std::string MakeWavFile(const TAudioFormat& format, std::string_view samples) {
    std::string out = WavHeader(format, uint32_t(samples.size()));
    out += samples;
    if (samples.size() & 1) out += '\0';
    return out;
}

TWavWriter::TWavWriter(TStream& stream, const TAudioFormat& format)
    : stream_(stream), format_(format), start_(stream.GetPosition()) {
    stream_.WriteString(WavHeader(format_, 0));
}

void TWavWriter::Write(const void* bytes, size_t count) {
    stream_.WriteExact(bytes, int64_t(count));
    data_bytes_ += count;
}

void TWavWriter::Finish() {
    // The size is clamped so that 36 plus the size plus a pad byte stays within 32 bits;
    // afterwards the stream is left at its end again.
    const uint32_t size = uint32_t(std::min<uint64_t>(data_bytes_, 0xFFFFFFFFu - 44));
    if (size & 1) stream_.WriteByte(0);
    const int64_t end = stream_.GetPosition();
    stream_.SetPosition(start_);
    stream_.WriteString(WavHeader(format_, size));
    stream_.SetPosition(end);
}

}  // namespace kv
