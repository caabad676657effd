#pragma once
// MPEG audio frame headers (layers I to III of MPEG-1, MPEG-2 and MPEG-2.5): parsing one
// header and the length and duration of its frame.

#include <cstdint>

namespace kv {

struct TMpegHeader {
    int32_t version = 0;   // 1 MPEG-1, 2 MPEG-2, 25 MPEG-2.5
    int32_t layer = 0;     // 1, 2 or 3
    int32_t bitrate = 0;   // kbit/s
    int32_t rate = 0;      // Hz
    int32_t padding = 0;   // 0 or 1 (a slot: 4 bytes in layer I, 1 byte otherwise)
    int32_t channel_mode = 0;  // 3 is mono

    int32_t Channels() const { return channel_mode == 3 ? 1 : 2; }
    // Samples of one frame: 384 in layer I, 1152 in layer II and in MPEG-1 layer III, 576 in
    // layer III of MPEG-2 and 2.5.
    int32_t SamplesPerFrame() const;
    // Bytes of the frame, header included.
    int32_t FrameLength() const;
    double FrameMs() const { return SamplesPerFrame() * 1000.0 / rate; }
    // Bytes of side information after the 4-byte header (where a Xing header begins).
    int32_t SideInfoLength() const;
    // Same stream: version, layer and sampling rate agree.
    bool SameKind(const TMpegHeader& o) const {
        return version == o.version && layer == o.layer && rate == o.rate;
    }
};

// Parses the 4 bytes at p; false when they are not a valid header (free-format and the
// reserved bit rate, version, layer, sampling rate and emphasis are refused).
bool ParseMpegHeader(const uint8_t* p, TMpegHeader& header);

}  // namespace kv
