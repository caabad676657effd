#pragma once
// The bytes of the built-in profiles, made with Little CMS as version 2.1 matrix-shaper
// display profiles. The bytes are the same in every run (the creation date is fixed).

#include <cstdint>
#include <vector>

namespace kv {

enum class TBuiltInSpace { Srgb, AdobeRgb, FunkyRgb };

std::vector<uint8_t> MakeBuiltInProfileBytes(TBuiltInSpace space);

}  // namespace kv
