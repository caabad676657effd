#pragma once
// Sound files for the tests in the common format (44.1 kHz, stereo, 16-bit PCM), and the
// left channel of what a sound card was given in that format.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace kvtest {

inline uint32_t FramesOfMs(int ms) {
    return uint32_t(ms) * 441 / 10;
}

// A WAV of `frames` frames; sample(i) is frame i's value on both channels.
template <class Sample>
std::string StereoWav(uint32_t frames, Sample sample) {
    std::string b = "RIFF";
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [&](uint16_t v) {
        b += char(v & 0xFF);
        b += char(v >> 8);
    };
    u32(36 + frames * 4);
    b += "WAVEfmt ";
    u32(16);
    u16(1), u16(2), u32(44100), u32(176400), u16(4), u16(16);
    b += "data";
    u32(frames * 4);
    for (uint32_t i = 0; i < frames; ++i) {
        const auto v = uint16_t(int16_t(sample(i)));
        u16(v), u16(v);
    }
    return b;
}

// ms milliseconds at a constant level.
inline std::string LevelWav(int ms, int16_t level) {
    return StereoWav(FramesOfMs(ms), [level](uint32_t) { return level; });
}

// The left channel of raw frames in the common format, from byte `from` on.
inline std::vector<int16_t> LeftChannel(const std::string& raw, size_t from = 0) {
    std::vector<int16_t> left;
    for (size_t at = from; at + 4 <= raw.size(); at += 4) {
        int16_t v;
        std::memcpy(&v, raw.data() + at, 2);
        left.push_back(v);
    }
    return left;
}

}  // namespace kvtest
