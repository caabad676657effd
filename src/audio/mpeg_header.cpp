/*
 * Decodes the fixed fields of a 4-byte MPEG audio frame header into a TMpegHeader and derives the
 * frame's sample count, byte length and side-information size from those fields. ParseMpegHeader
 * fills the struct, and the member functions compute from it alone, so they expect a header that
 * parsed (rate is then never 0).
 */
#include "audio/mpeg_header.h"

namespace kv {

namespace {

// kbit/s by bit rate index 0..14 (0 is free format, refused).
constexpr int16_t kBitrates[5][15] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 layer I
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 layer II
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 layer III
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2/2.5 layer I
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2/2.5 layers II, III
};

constexpr int32_t kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

}  // namespace

bool ParseMpegHeader(const uint8_t* p, TMpegHeader& h) {
    // The first 11 bits must all be set.
    if (p[0] != 0xFF || p[1] < 0xE0) return false;
    const int version_bits = (p[1] >> 3) & 3;
    const int layer_bits = (p[1] >> 1) & 3;
    const int bitrate_index = p[2] >> 4;
    const int rate_index = (p[2] >> 2) & 3;
    if (version_bits == 1 || layer_bits == 0) return false;
    if (bitrate_index == 0 || bitrate_index == 15 || rate_index == 3) return false;
    if ((p[3] & 3) == 2) return false;
    // Version bits 3, 2 and 0 give MPEG-1, MPEG-2 and MPEG-2.5; 1 was refused above.
    h.version = version_bits == 3 ? 1 : version_bits == 2 ? 2 : 25;
    // Layer bits 3, 2 and 1 give layers I, II and III; 0 was refused above.
    h.layer = 4 - layer_bits;
    const int table = h.version == 1 ? h.layer - 1 : (h.layer == 1 ? 3 : 4);
    h.bitrate = kBitrates[table][bitrate_index];
    h.rate = kRates[h.version == 1 ? 0 : h.version == 2 ? 1 : 2][rate_index];
    h.padding = (p[2] >> 1) & 1;
    h.channel_mode = p[3] >> 6;
    return true;
}

int32_t TMpegHeader::SamplesPerFrame() const {
    if (layer == 1) return 384;
    if (layer == 2 || version == 1) return 1152;
    return 576;
}

int32_t TMpegHeader::FrameLength() const {
    // Layer I counts in 4-byte slots; the others in bytes.
    if (layer == 1) return (12 * bitrate * 1000 / rate + padding) * 4;
    // MPEG-1 layer III at 128 kbit/s and 44100 Hz without padding: 1152 / 8 = 144, 144 * 128000 /
    // 44100 = 417 bytes (integer division).
    return SamplesPerFrame() / 8 * bitrate * 1000 / rate + padding;
}

int32_t TMpegHeader::SideInfoLength() const {
    if (layer != 3) return 0;
    if (version == 1) return channel_mode == 3 ? 17 : 32;
    return channel_mode == 3 ? 9 : 17;
}

}  // namespace kv
