/*
 * Finds where the audio of a WAV or MPEG file lies, how long it plays and what format it decodes
 * to, and fills a TMediaInfo. ExtractMediaInfo first tries the RIFF chunk walk by content, then
 * MPEG measurement by extension; a WAV data chunk tagged as MPEG Layer III is passed to
 * MeasureMpeg over just that chunk. Every read goes through ReadAt, and a short count is how each
 * reader notices a truncated file. Info is written only on a path that returns true.
 */
#include "audio/media_info.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "audio/mpeg_header.h"

namespace kv {

namespace {

constexpr int32_t kMaxRate = 384000;
constexpr int32_t kMaxChannels = 8;
// How far past the start a frame sync is looked for.
constexpr int64_t kMaxSyncScan = 1 << 20;
// Bytes of the first frame searched for a Xing, "Info" or VBRI header.
constexpr int32_t kVbrHeaderBytes = 1729;

// Returns 0 when the seek does not land on position, else the bytes read, which are fewer than
// count only when Read returns 0 or less.
int32_t ReadAt(TStream& stream, int64_t position, void* buffer, int32_t count) {
    stream.SetPosition(position);
    if (stream.GetPosition() != position) return 0;
    int32_t total = 0;
    while (total < count) {
        const int32_t got = stream.Read(static_cast<uint8_t*>(buffer) + total, count - total);
        if (got <= 0) break;
        total += got;
    }
    return total;
}

// RIFF fields are little-endian; Be32 is for the MPEG VBR headers, which store their counts
// big-endian.
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]); }

constexpr uint16_t kTagPcm = 1, kTagAdpcm = 2, kTagFloat = 3, kTagMpegLayer3 = 85, kTagExtensible = 0xFFFE;

struct TWavFmt {
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint32_t byte_rate = 0;
    uint16_t block_align = 0;
    uint16_t bits = 0;
    TAdpcmFormat adpcm;
};

// Reads and checks the "fmt " chunk of size bytes at position. False for a format we do not
// decode ourselves or fields out of range.
bool ReadFmt(TStream& stream, int64_t position, uint32_t size, TWavFmt& fmt) {
    // Room for the 16 basic fields, the 2-byte extra size at 16 and the 22-byte extensible part,
    // whose sub-format GUID starts at 24.
    uint8_t b[40] = {};
    if (size < 16) return false;
    // A shorter chunk fills only size bytes and the rest of b stays zero; extra is taken only when
    // at least 18 bytes were read.
    const int32_t want = int32_t(std::min<uint32_t>(size, sizeof b));
    if (ReadAt(stream, position, b, want) != want) return false;
    fmt.tag = Le16(b);
    fmt.channels = Le16(b + 2);
    fmt.rate = Le32(b + 4);
    fmt.byte_rate = Le32(b + 8);
    fmt.block_align = Le16(b + 12);
    fmt.bits = Le16(b + 14);
    const uint16_t extra = want >= 18 ? Le16(b + 16) : 0;
    if (fmt.tag == kTagExtensible) {
        // The real tag is the first two bytes of the sub-format's GUID.
        if (extra < 22 || want < 40) return false;
        fmt.tag = Le16(b + 24);
    }
    // Channels and rate are checked before any of them is used as a divisor or multiplier below.
    if (fmt.channels < 1 || fmt.channels > kMaxChannels) return false;
    if (fmt.rate < 1 || fmt.rate > uint32_t(kMaxRate)) return false;
    switch (fmt.tag) {
    case kTagPcm:
        if (fmt.bits != 8 && fmt.bits != 16 && fmt.bits != 24 && fmt.bits != 32) return false;
        // PCM block_align and byte_rate are recomputed from channels and bits instead of taken
        // from the file: stereo 16-bit at 44100 Hz gives 4 and 176400.
        fmt.block_align = uint16_t(fmt.channels * fmt.bits / 8);
        fmt.byte_rate = fmt.rate * fmt.block_align;
        return true;
    case kTagFloat:
        if (fmt.bits != 32) return false;
        fmt.block_align = uint16_t(fmt.channels * 4);
        fmt.byte_rate = fmt.rate * fmt.block_align;
        return true;
    case kTagAdpcm: {
        if (fmt.channels > 2 || fmt.bits != 4) return false;
        if (fmt.block_align < 7 * fmt.channels) return false;
        // cbSize, samples per block, coefficient count, then the pairs.
        if (size < 22 || extra < 4) return false;
        uint8_t e[4 + 4 * kMaxAdpcmCoefficients];
        const int32_t head = ReadAt(stream, position + 18, e, 4);
        if (head != 4) return false;
        // Each block begins with a 7-byte header per channel carrying two samples, and every other
        // byte carries two 4-bit samples shared over the channels: block_align 1024 in stereo
        // gives (1024-14)*2/2+2 = 1012.
        const int32_t max_samples = (fmt.block_align - 7 * fmt.channels) * 2 / fmt.channels + 2;
        int32_t samples = Le16(e);
        const int32_t count = Le16(e + 2);
        // A stored count of 0 means a full block.
        if (samples == 0) samples = max_samples;
        if (samples < 2 || samples > max_samples) return false;
        if (count < 7 || count > kMaxAdpcmCoefficients) return false;
        // The pairs must fit both in the chunk and in the declared extra bytes: 7 pairs need a
        // chunk of at least 50 bytes and extra of at least 32.
        if (uint32_t(22 + 4 * count) > size || 4 + 4 * count > extra) return false;
        if (ReadAt(stream, position + 22, e + 4, 4 * count) != 4 * count) return false;
        fmt.adpcm.samples_per_block = samples;
        fmt.adpcm.coefficient_count = count;
        for (int32_t i = 0; i < count; ++i) {
            fmt.adpcm.coefficients[size_t(i)][0] = int16_t(Le16(e + 4 + 4 * i));
            fmt.adpcm.coefficients[size_t(i)][1] = int16_t(Le16(e + 6 + 4 * i));
        }
        // The rate of whole blocks; never divided by later.
        fmt.byte_rate = uint32_t(std::max<uint64_t>(1, uint64_t(fmt.rate) * fmt.block_align / uint32_t(samples)));
        return true;
    }
    case kTagMpegLayer3:
        // MPEG Layer III is accepted as it stands; only its byte_rate is used later, as the
        // bit-rate hint.
        return true;
    default:
        return false;
    }
}

}  // namespace

bool ReadWavInfo(TStream& stream, TMediaInfo& info) {
    const int64_t file_size = stream.GetSize();
    uint8_t head[12];
    // Fewer than 12 bytes, or no RIFF/WAVE signature, rejects the file before any chunk is read.
    if (ReadAt(stream, 0, head, 12) != 12) return false;
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return false;

    TWavFmt fmt;
    bool have_fmt = false;
    int64_t pos = 12;
    // Each pass reads an 8-byte chunk header (four-character id, little-endian size) and jumps
    // over the body; running out of whole headers without meeting a data chunk returns false.
    while (pos + 8 <= file_size) {
        uint8_t chunk[8];
        if (ReadAt(stream, pos, chunk, 8) != 8) return false;
        const uint32_t size = Le32(chunk + 4);
        const int64_t body = pos + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // A fmt chunk that fails its checks rejects the whole file; a later fmt chunk
            // overwrites an earlier one.
            if (!ReadFmt(stream, body, size, fmt)) return false;
            have_fmt = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // A data chunk before any fmt chunk cannot be interpreted, so the file is rejected.
            if (!have_fmt) return false;
            // A size past the file's end ends at the file.
            const int64_t data_size = std::min<int64_t>(size, file_size - body);
            if (fmt.tag == kTagMpegLayer3) {
                TMediaInfo mpeg;
                // The header's average bytes per second times 8 becomes the bit rate used if the
                // duration has to be computed from the size.
                if (!MeasureMpeg(stream, body, body + data_size, int64_t(fmt.byte_rate) * 8, mpeg)) return false;
                mpeg.skip_to_start = true;
                info = mpeg;
                return true;
            }
            info.type = fmt.tag == kTagPcm     ? TAudioFormatType::PcmWav
                        : fmt.tag == kTagFloat ? TAudioFormatType::FloatWav
                                               : TAudioFormatType::AdpcmWav;
            info.audio_start = body;
            info.audio_size = data_size;
            // byte_rate is at least 1 here for every accepted tag: 1,764,000 bytes at 176400
            // bytes/s give 10000 ms.
            info.duration = std::round(double(data_size) / fmt.byte_rate * 1000.0);
            // ADPCM decodes to 16-bit samples although the file stores 4 bits.
            info.source = {int32_t(fmt.rate), fmt.channels, fmt.tag == kTagAdpcm ? 16 : fmt.bits, fmt.tag == kTagFloat};
            info.block_align = fmt.block_align;
            if (fmt.tag == kTagAdpcm) {
                info.adpcm = fmt.adpcm;
                // Whole blocks give samples_per_block frames; a short last block its own count.
                const int64_t blocks = data_size / fmt.block_align;
                const int64_t rest = data_size % fmt.block_align;
                int64_t frames = blocks * fmt.adpcm.samples_per_block;
                // The rest counts only if it holds a whole header: 952 - 14 = 938 gives 940
                // frames, for 2964 in all, about 134 ms at 22050 Hz.
                if (rest >= 7 * fmt.channels)
                    frames += std::min<int64_t>((rest - 7 * fmt.channels) * 2 / fmt.channels + 2,
                                                fmt.adpcm.samples_per_block);
                info.duration = std::round(double(frames) * 1000.0 / fmt.rate);
            }
            return true;
        }
        // Odd-sized chunks carry a pad byte.
        pos = body + int64_t(size) + (size & 1);
    }
    return false;
}

bool MeasureMpeg(TStream& stream, int64_t start, int64_t end, int64_t bitrate_hint, TMediaInfo& info) {
    const int64_t file_size = stream.GetSize();
    // An end of -1, or one past the stream, becomes the stream's size.
    if (end < 0 || end > file_size) end = file_size;
    if (start < 0 || start >= end) return false;

    // An ID3v2 tag: 10-byte header, synchsafe size, 10 more bytes with a footer.
    uint8_t id3[10];
    // The tag is accepted only with version bytes other than 0xFF and with the high bit clear in
    // all four size bytes.
    if (ReadAt(stream, start, id3, 10) == 10 && std::memcmp(id3, "ID3", 3) == 0 && id3[3] != 0xFF &&
        id3[4] != 0xFF && ((id3[6] | id3[7] | id3[8] | id3[9]) & 0x80) == 0) {
        // The size stores 7 bits per byte: size bytes 00 00 02 01 give 2<<7 | 1 = 257, plus the
        // 10-byte header, so 267 bytes are skipped.
        const int64_t tag = (int64_t(id3[6]) << 21 | int64_t(id3[7]) << 14 | int64_t(id3[8]) << 7 | id3[9]) + 10 +
                            ((id3[5] & 0x10) ? 10 : 0);
        // A tag claiming more than the range stops at end, which leaves nothing to scan and
        // returns false.
        start = std::min(end, start + tag);
    }
    // An ID3v1 tag: the last 128 bytes begin "TAG".
    if (end - start >= 128) {
        uint8_t tag[3];
        if (ReadAt(stream, end - 128, tag, 3) == 3 && std::memcmp(tag, "TAG", 3) == 0) end -= 128;
    }

    // Two consecutive valid headers of one kind.
    const int64_t scan_end = std::min(end, start + kMaxSyncScan);
    std::vector<uint8_t> window;
    int64_t window_pos = -1;
    // Returns a pointer to count bytes at pos, refilling a 64 KiB window from pos when the request
    // falls outside it; null past end or on a short read. A pointer stays valid only until a call
    // that refills.
    auto bytes_at = [&](int64_t pos, int32_t count) -> const uint8_t* {
        if (pos < 0 || pos + count > end) return nullptr;
        if (window_pos < 0 || pos < window_pos || pos + count > window_pos + int64_t(window.size())) {
            window.resize(65536);
            const int32_t got = ReadAt(stream, pos, window.data(), int32_t(window.size()));
            window.resize(size_t(std::max(got, 0)));
            window_pos = pos;
            if (got < count) return nullptr;
        }
        return window.data() + (pos - window_pos);
    };
    TMpegHeader first;
    int64_t first_pos = -1;
    for (int64_t pos = start; pos + 4 <= scan_end; ++pos) {
        const uint8_t* p = bytes_at(pos, 4);
        if (!p) break;
        // The 0xFF test rejects most bytes before a full header parse.
        if (p[0] != 0xFF || !ParseMpegHeader(p, first)) continue;
        const uint8_t* q = bytes_at(pos + first.FrameLength(), 4);
        TMpegHeader next;
        // A second header of the same kind exactly one frame length later guards against a stray
        // sync pattern inside other data.
        if (q && ParseMpegHeader(q, next) && next.SameKind(first)) {
            first_pos = pos;
            break;
        }
    }
    if (first_pos < 0) return false;

    TMediaInfo out;
    out.audio_start = first_pos;
    out.audio_size = end - first_pos;
    const int32_t samples = first.SamplesPerFrame();

    // A Xing or "Info" header after the side information, or a VBRI header 32 bytes in.
    uint8_t vbr[kVbrHeaderBytes] = {};
    const int32_t got = ReadAt(stream, first_pos, vbr, int32_t(std::min<int64_t>(kVbrHeaderBytes, end - first_pos)));
    int64_t frames = 0;
    // Xing follows the 4-byte frame header and the side information; VBRI sits 36 bytes from the
    // frame start.
    const int32_t xing = 4 + first.SideInfoLength();
    const int32_t vbri = 36;
    // The bounds xing + 12 and vbri + 18 make sure the flags and frame count, or the VBRI frame
    // count at 14, lie within the bytes read.
    if (xing + 12 <= got && (std::memcmp(vbr + xing, "Xing", 4) == 0 || std::memcmp(vbr + xing, "Info", 4) == 0)) {
        out.has_vbr_header = true;
        // Flags, then the frame count when flag 1 is set (the byte count that may follow is
        // not used: the size is what the file has).
        if (Be32(vbr + xing + 4) & 1) frames = Be32(vbr + xing + 8);
    } else if (vbri + 18 <= got && std::memcmp(vbr + vbri, "VBRI", 4) == 0) {
        // Its byte count (at 10) is not used: the size is what the file has.
        out.has_vbr_header = true;
        frames = Be32(vbr + vbri + 14);
    }

    // From a frame count: 1000 frames of 1152 samples at 44100 Hz give 26122 ms, about 26.122 ms
    // per frame.
    if (frames > 0) {
        out.frame_count = frames;
        out.duration = std::round(double(frames) * samples / first.rate * 1000.0);
        out.ms_per_frame = float(out.duration / double(frames));
        out.largest_frame = first.FrameLength();
    } else {
        // Bit rate in kbit/s is bits per ms, so bytes times 8 over it is the duration in ms:
        // 4,000,000 bytes at 128 kbit/s give 250000 ms.
        const double kbps = bitrate_hint > 0 ? bitrate_hint / 1000.0 : first.bitrate;
        out.duration = std::round(double(out.audio_size) * 8.0 / kbps);
        // The frame count is estimated from the duration, rounded to the nearest whole frame.
        out.frame_count = int64_t(std::llround(out.duration / first.FrameMs()));
        // The longest of the first three frames.
        int64_t pos = first_pos;
        // Stops early at the range's end or a header that does not parse.
        for (int i = 0; i < 3; ++i) {
            TMpegHeader h;
            const uint8_t* p = bytes_at(pos, 4);
            if (!p || !ParseMpegHeader(p, h)) break;
            out.largest_frame = std::max(out.largest_frame, h.FrameLength());
            pos += h.FrameLength();
        }
    }
    out.type = TAudioFormatType::Mpeg;
    // The decoder delivers 16-bit integer samples whatever the layer.
    out.source = {first.rate, first.Channels(), 16, false};
    out.block_align = out.source.BytesPerFrame();
    info = out;
    return true;
}

// "song.wav?2" gives "song.wav"; a name without "?" is returned whole.
std::string_view StripStreamNumber(std::string_view name) {
    const size_t q = name.rfind('?');
    return q == std::string_view::npos ? name : name.substr(0, q);
}

// At most 6 digits, so n stays below 1,000,000: "a?12" gives 12, while "a?" and "a?1x" give 0.
int32_t StreamNumber(std::string_view name) {
    const size_t q = name.rfind('?');
    if (q == std::string_view::npos) return 0;
    int32_t n = 0;
    std::string_view digits = name.substr(q + 1);
    if (digits.empty() || digits.size() > 6) return 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

std::string AudioExtension(std::string_view name) {
    name = StripStreamNumber(name);
    const size_t dot = name.rfind('.');
    // A dot followed by a slash or backslash belongs to a directory: "dir.v2/file" has no
    // extension.
    if (dot == std::string_view::npos || name.find_first_of("/\\", dot) != std::string_view::npos) return {};
    std::string ext(name.substr(dot));
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext;
}

bool ExtractMediaInfo(TStream& stream, std::string_view name, TMediaInfo& info) {
    uint8_t head[8];
    if (ReadAt(stream, 0, head, 8) != 8) return false;
    // A RIFF file that fails the chunk walk still gets the extension check below.
    if (std::memcmp(head, "RIFF", 4) == 0 && ReadWavInfo(stream, info)) return true;
    const std::string ext = AudioExtension(name);
    // The whole stream, with no bit-rate hint.
    if (ext == ".mp3" || ext == ".mp2" || ext == ".mp1") return MeasureMpeg(stream, 0, -1, 0, info);
    return false;
}

}  // namespace kv
