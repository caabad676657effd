#pragma once
// Vector texts from the machine's fonts, for a show that does not carry the laid-out text:
// fontconfig chooses the font file for the family, weight and slant (the default sans when
// the family is not installed), HarfBuzz shapes each line, characters the font lacks come
// from the fallback fonts fontconfig offers for them, and FreeType gives the outlines and
// metrics. The glyphs go into the font cache under keys that carry the font file, so that
// they never mix with the glyph indices of a show's own glyph caches.

#include <cstdint>
#include <string>
#include <vector>

#include "image/vector_text.h"

namespace kv {

// Font units of a machine-made vector text per em.
inline constexpr int kMachineEm = 2048;

struct TMachineFontChoice {
    std::string file;
    int index = 0;
    bool bold = false, italic = false;  // what the face lacks and outlines must fake
    bool family_found = false;          // false: the default sans stands in
};

// The font file for a family and style (style flags of text_layout.h). Empty file when
// the machine has no usable font at all.
TMachineFontChoice ChooseMachineFont(const std::string& family, uint8_t style);

// The lines laid out in the machine's fonts; every glyph used is added to `fonts`.
TVectorText BuildMachineVectorText(const std::string& family, uint8_t style, const std::vector<std::string>& lines,
                                   TFontCache& fonts = TFontCache::Global());

}  // namespace kv
