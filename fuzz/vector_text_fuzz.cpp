// The show's text streams on arbitrary bytes: a vector text ("VectTxt2: ") and a glyph
// cache ("VectTextCache: ") read, laid out and, when the picture is small, rendered. Every
// input is refused cleanly or drawn; nothing reads past its bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "image/text_layout.h"
#include "image/vector_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1 << 16)) return 0;
    // The first two bytes split the input into the text and the glyph cache.
    const size_t split = std::min<size_t>(size - 2, size_t(data[0]) | size_t(data[1]) << 8);
    const std::span<const uint8_t> text_bytes(data + 2, split), cache_bytes(data + 2 + split, size - 2 - split);
    kv::TFontCache fonts;
    kv::TVectorText text;
    try {
        text = kv::ReadVectorText(text_bytes);
    } catch (const kv::EVectorTextError&) {
        return 0;
    }
    try {
        kv::TGlyphCacheData cache = kv::ReadGlyphCache(cache_bytes);
        // The glyphs serve every font key the text names.
        for (const auto& line : text.lines)
            for (const auto& g : line) fonts.AddGlyphs(g.font_key, cache.glyphs);
    } catch (const kv::EVectorTextError&) {
    }
    for (double scale : {0.01, 0.5}) {
        kv::TTextLayoutOptions o;
        o.scale = scale;
        o.style = kv::kTextUnderline | kv::kTextStrikeOut;
        const kv::TTextLayout layout = kv::LayoutVectorText(text, o, fonts);
        // As the picture's maker does, only pictures within the limits are drawn.
        if (layout.width > 30000 || layout.height > 30000 || int64_t(layout.width) * layout.height > (1 << 18))
            continue;
        kv::RenderVectorText(text, layout, o);
    }
    return 0;
}
