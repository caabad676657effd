#pragma once
// Volumes as the output applies them. A volume is a linear amplitude 0..1; it is held as a
// level in hundredths of a decibel (-10000 silent .. 0 full), 600 of them per halving, so
// 0.5 is the level -600 and 0.25 the level -1200. The mixer multiplies by the level's
// amplitude, which is the volume itself but for the rounding of the level.

#include <cstdint>

namespace kv {

inline constexpr int32_t kSilentLevel = -10000;

// -10000 for 0 and below; round(-600 x log2(1 / volume)) clamped to -10000..0 otherwise.
int32_t VolumeToLevel(float volume);
// 0 gives 1, -10000 (or below) gives 0, any other level v gives 2^(v / 600).
float LevelToVolume(int32_t level);
// The amplitude the mixer applies for a volume.
inline float VolumeGain(float volume) { return LevelToVolume(VolumeToLevel(volume)); }

}  // namespace kv
