#pragma once
// TTextBitmapStore: the pictures behind "Text: " names. The laid-out glyphs come from the
// show's "VectTxt2: " stream of the text, or from the machine's fonts when the show lacks
// it (or it is broken); the glyph outlines of a show's font come from its "VectTextCache: "
// streams into the process-wide font cache. The picture is white, its alpha the coverage.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/bitmap_store.h"
#include "image/text_layout.h"
#include "image/vector_text.h"
#include "model/text_name.h"

namespace kv {

class TStream;

// The show's stream of a name as bytes; nullopt when the show does not have it.
using TShowStreamReader = std::function<std::optional<std::vector<uint8_t>>(const std::string& name)>;

// Streams larger than this are not read (no text needs more).
inline constexpr int64_t kMaxTextStreamBytes = 64 << 20;

// All bytes of a stream up to `limit`; nullopt when it is larger or does not read.
std::optional<std::vector<uint8_t>> ReadStreamBytes(TStream& stream, int64_t limit = kMaxTextStreamBytes);
// The font cache's tag from the show's "ExeGUID" stream (32-bit length, UTF-16 units);
// empty when the stream is missing or broken.
std::string ReadExeGuid(const TShowStreamReader& reader);

TTextLayoutOptions LayoutOptionsOf(const TTextParams& params);

class TTextBitmapStore {
public:
    // The vector text of a picture, with its glyph caches loaded into `fonts`.
    static std::shared_ptr<const TVectorText> VectorText(const TTextPictureFields& fields, const TShowStreamReader& reader,
                                                         TFontCache& fonts = TFontCache::Global());
    // The picture of a "Text: " name; nullptr when the name is not one or the picture
    // would be larger than generated pictures may be.
    static TRef<TBitmapStore> Make(const std::string& name, const TShowStreamReader& reader,
                                   TFontCache& fonts = TFontCache::Global());
};

}  // namespace kv
