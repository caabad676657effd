#pragma once
// Placeholder pictures for files that are missing or cannot be decoded: two text lines,
// the message and the file name without its folder, each with one blank on either side,
// light grey (230, 230, 230) on dark grey (100, 100, 100). The text is set in the
// machine's default sans font through fontconfig and FreeType; without a usable font the
// picture is the plain dark grey field.

#include <string>
#include <vector>

#include "image/bitmap_store.h"

namespace kv {

enum class TPlaceholderKind { ImageNotFound, ImageLoadError, VideoNotFound, VideoLoadError };

// "Image not found", "Image load error:", "Video not found", "Video load error:".
const char* PlaceholderMessage(TPlaceholderKind kind);

// An opaque "A8R8G8B8" picture with the two lines.
TRef<TDirectBitmap> RenderPlaceholder(TPlaceholderKind kind, const std::string& file_name);
// A store over RenderPlaceholder's picture, named after the file.
TRef<TBitmapStore> MakePlaceholderStore(TPlaceholderKind kind, const std::string& file_name);

// Renders lines of UTF-8 text in the default sans font at a pixel size, colour on
// background, each line as wide as its text; false when no font could be loaded (the
// bitmap is then background only). Shared by anything that needs quick captions.
TRef<TDirectBitmap> RenderTextLines(const std::vector<std::string>& lines, int pixel_size, TBgra8 color,
                                    TBgra8 background, bool* font_used = nullptr);

}  // namespace kv
