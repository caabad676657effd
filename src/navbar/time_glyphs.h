#pragma once
// The glyphs of the video bar's time text: "0" to "9", ":" and " / ", white on transparent,
// each as high as the digit height. They come from the machine's default sans font; a
// small set of block digits drawn here stands in when there is no font (or when asked, so
// that pictures of the bar are the same on every machine).

#include <array>

#include "image/bitmap.h"

namespace kv {

inline constexpr int kTimeGlyphColon = 10;
inline constexpr int kTimeGlyphSlash = 11;
using TTimeGlyphs = std::array<TRef<TBitmap>, 12>;

// Empty glyphs (nullptr) for a height below 1 or above the bars' limit. The built-in
// digits are digit_width wide (":" half of it, " / " twice it).
TTimeGlyphs MakeTimeGlyphs(int32_t height, int32_t digit_width, bool builtin);

}  // namespace kv
