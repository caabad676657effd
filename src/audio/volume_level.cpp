/*
 * Converts between linear volumes and the mixer's hundredths of a decibel.
 */
#include "audio/volume_level.h"

#include <algorithm>
#include <cmath>

namespace kv {

int32_t VolumeToLevel(float volume) {
    if (!(volume > 0)) return kSilentLevel;  // NaN too
    // 0.25 gives -1200; volumes above 1 give positive levels, clamped to 0.
    const double level = std::nearbyint(-600.0 * std::log2(1.0 / double(volume)));
    return int32_t(std::clamp(level, double(kSilentLevel), 0.0));
}

float LevelToVolume(int32_t level) {
    if (level >= 0) return 1.0f;
    if (level <= kSilentLevel) return 0.0f;
    return float(std::exp2(double(level) / 600.0));
}

}  // namespace kv
