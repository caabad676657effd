#pragma once
// Pictures the slide host makes from their names instead of reading a file: texts, masks,
// drop shadows (model/shadow_generator.h), button pictures of themes, the placeholder frames
// of "TextWithSize:" and blank effect buffers. The sizes inside a name are the author's: no
// name makes a picture wider or taller than kMaxGeneratedSide, or larger than
// kMaxGeneratedPixels; a name over the limits gives the small placeholder instead. (A mask
// has the size of the picture it is made from.)

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/bitmap_store.h"
#include "model/layout.h"

namespace kv {

class TButtonProducer;

inline constexpr int32_t kMaxGeneratedSide = 30000;
inline constexpr int64_t kMaxGeneratedPixels = 10000000;

// Whether a generated picture of w x h may be made (both sides at least 1).
bool GeneratedSizeAllowed(int64_t w, int64_t h);

enum class TGeneratedKind { kNone, kButton, kShadow, kText, kMask, kPresetedMask, kSlideEffectBuffer,
                            kEffectResource, kTextWithSize };

// The kind of a name, by its prefix; kNone for file names.
TGeneratedKind GeneratedKindOf(std::string_view name);

struct TPresetedMask {
    int32_t width = 512, height = 512;
    int32_t shape = 0;  // 0 rounded rectangle, 1 ellipse
    double feather = 0, radius = 0;  // percent
};
// The fields after "PresetedMask:"; nullopt when the size is over the limits.
std::optional<TPresetedMask> ParsePresetedMask(std::string_view rest);
TRef<TBitmap> MakePresetedMask(const TPresetedMask& mask);

struct TTextWithSize {
    int32_t width = 0, height = 0;
    std::string text;
};
// The fields after "TextWithSize:"; nullopt when a size is missing, not positive or over
// the limits.
std::optional<TTextWithSize> ParseTextWithSize(std::string_view rest);
TRef<TBitmap> MakeTextWithSize(const TTextWithSize& request);

// Any mask picture: each pixel's grey is its brightest colour channel times its alpha.
TRef<TBitmap> MakeMaskBitmap(TBitmapStore& source);

// What the generated names need from the show around them.
struct TGeneratedContext {
    // A picture of the show by name (for "Mask: "); null when missing.
    std::function<TRef<TBitmapStore>(const std::string& name)> open_picture;
    // The current slide size (for "SlideEffectBuffer").
    std::function<TSizeD()> slide_size;
    // The show's stream of a name as bytes, nullopt when missing (for "Text: ").
    std::function<std::optional<std::vector<uint8_t>>(const std::string& name)> read_stream;
    // The producer of a button theme by name, null when the show has no such theme (for
    // "Button: ").
    std::function<std::shared_ptr<const TButtonProducer>(const std::string& theme)> button_theme;
};

// The picture of a generated name; null for a file name. Never raises for a broken name:
// it gives a small transparent picture.
TRef<TBitmapStore> MakeGeneratedPicture(const std::string& name, const TGeneratedContext& context);

}  // namespace kv
