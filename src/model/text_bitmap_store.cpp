/*
 * Turns a "Text: " picture name into a rendered bitmap. The name is parsed into fields. The
 * laid-out vector text is read from the show's stream for those fields, or built from the
 * machine's fonts. Glyph outlines of fonts not yet in the font cache are loaded from the show's
 * glyph-cache streams. The text is then laid out and rendered, provided its size is allowed for
 * generated pictures. ReadStreamBytes and ReadExeGuid are byte-level helpers for show streams, and
 * LayoutOptionsOf supplies the one set of options that both layout and rendering use.
 */
#include "model/text_bitmap_store.h"

#include "foundation/log.h"
#include "foundation/stream.h"
#include "foundation/text_decode.h"
#include "image/machine_fonts.h"
#include "model/generated_images.h"

namespace kv {

std::optional<std::vector<uint8_t>> ReadStreamBytes(TStream& stream, int64_t limit) {
    try {
        // Only the bytes from the current position to the end are read; a negative remainder or
        // one above limit gives nullopt before anything is allocated.
        const int64_t size = stream.GetSize() - stream.GetPosition();
        if (size < 0 || size > limit) return std::nullopt;
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        size_t done = 0;
        while (done < bytes.size()) {
            // Each call asks for at most 1 MiB so the count fits the int32_t parameter; 3.5 MiB
            // remaining takes at least four calls.
            const int32_t n = stream.Read(bytes.data() + done, int32_t(std::min<size_t>(bytes.size() - done, 1 << 20)));
            // A read of zero or fewer bytes before the buffer is full gives nullopt rather than
            // partial data.
            if (n <= 0) return std::nullopt;
            done += size_t(n);
        }
        return bytes;
    } catch (const std::exception&) {
        // Exceptions from the stream end the same way as any other failed read.
        return std::nullopt;
    }
}

std::string ReadExeGuid(const TShowStreamReader& reader) {
    if (!reader) return {};
    const auto bytes = reader("ExeGUID");
    if (!bytes || bytes->size() < 4) return {};
    // Little-endian count of UTF-16 code units: bytes 05 00 00 00 mean 5 units, that is 10 bytes
    // of text after the 4-byte header.
    const uint32_t n = uint32_t((*bytes)[0]) | uint32_t((*bytes)[1]) << 8 | uint32_t((*bytes)[2]) << 16 |
                       uint32_t((*bytes)[3]) << 24;
    // The count must be nonzero and fit the bytes that follow: with 14 bytes in all, (14 - 4) / 2
    // = 5 units at most. Dividing the remainder keeps n * 2 out of the comparison.
    if (n == 0 || n > (bytes->size() - 4) / 2) return {};
    return Utf16LeToUtf8(std::string_view(reinterpret_cast<const char*>(bytes->data()) + 4, size_t(n) * 2));
}

TTextLayoutOptions LayoutOptionsOf(const TTextParams& p) {
    TTextLayoutOptions o;
    o.scale = p.raster_scale;
    o.line_spacing = p.line_spacing;
    o.align = p.align;
    o.style = p.style;
    o.offset_x = p.offset_x;
    o.offset_y = p.offset_y;
    return o;
}

std::shared_ptr<const TVectorText> TTextBitmapStore::VectorText(const TTextPictureFields& fields,
                                                                const TShowStreamReader& reader, TFontCache& fonts) {
    if (reader) {
        // The stream name is built from the font, style and lines fields exactly as written in the
        // picture name.
        if (auto bytes = reader(VectorTextName(fields))) {
            try {
                auto text = std::make_shared<TVectorText>(ReadVectorText(*bytes));
                // Glyph caches of fonts met for the first time; a missing one adds an empty
                // font so that it is not looked for again.
                for (const auto& line : text->lines)
                    for (const TVectorGlyph& g : line) {
                        // Fonts already in the cache, including the empty ones added below, are
                        // skipped.
                        if (fonts.HasFont(g.font_key)) continue;
                        std::vector<TGlyph> glyphs;
                        if (auto cache = reader(GlyphCacheName(g.font_key))) {
                            try {
                                glyphs = ReadGlyphCache(*cache).glyphs;
                            } catch (const std::exception& e) {
                                LogMessage("Glyph cache not read: " + g.font_key + ": " + e.what());
                            }
                        }
                        fonts.AddGlyphs(g.font_key, std::move(glyphs));
                    }
                return text;
            } catch (const std::exception& e) {
                LogMessage(std::string("Vector text not read, the machine's fonts stand in: ") + e.what());
            }
        }
    }
    // Reached when there is no reader, the show lacks the stream, or the stream failed to parse.
    return std::make_shared<TVectorText>(
        BuildMachineVectorText(fields.params.font_name, fields.params.style, fields.lines, fonts));
}

TRef<TBitmapStore> TTextBitmapStore::Make(const std::string& name, const TShowStreamReader& reader,
                                          TFontCache& fonts) {
    const auto fields = ParseTextPictureName(name);
    if (!fields) return nullptr;
    const auto text = VectorText(*fields, reader, fonts);
    const TTextLayoutOptions options = LayoutOptionsOf(fields->params);
    const TTextLayout layout = LayoutVectorText(*text, options, fonts);
    // The size is checked on the layout, before rendering, so an oversized text is never
    // rasterised.
    if (!GeneratedSizeAllowed(layout.width, layout.height)) return nullptr;
    return MakeRef<TSysBitmapStore>(RenderVectorText(*text, layout, options));
}

}  // namespace kv
