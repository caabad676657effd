/*
 * Turns picture names that begin with a known prefix into pictures drawn in memory.
 * MakeGeneratedPicture picks the kind with GeneratedKindOf and reads the fields after the prefix
 * through NextField, ParseWhole and ParseNumber. It checks sizes with GeneratedSizeAllowed, then
 * draws with the matching maker and wraps the result with Store. Masks, texts, shadows and buttons
 * reach the show through the callbacks of TGeneratedContext. Most rejected names, failed makers
 * and thrown exceptions end in a 1 x 1 transparent picture; names with no known prefix give null.
 */
#include "model/generated_images.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/log.h"
#include "image/bitmap.h"
#include "image/pixel_format.h"
#include "image/placeholder.h"
#include "model/button_theme.h"
#include "model/shadow_generator.h"
#include "model/text_bitmap_store.h"

namespace kv {

namespace {

struct TPrefix {
    std::string_view text;
    TGeneratedKind kind;
};
// "PresetedMask:" and "TextWithSize:" are each 13 characters long with no trailing space, and
// MakeGeneratedPicture cuts off exactly that count. A prefix without a colon matches any name that
// merely starts with that word.
constexpr TPrefix kPrefixes[] = {
    {"Button: ", TGeneratedKind::kButton},
    {"Shadow: ", TGeneratedKind::kShadow},
    {"Text: ", TGeneratedKind::kText},
    {"Mask: ", TGeneratedKind::kMask},
    {"PresetedMask:", TGeneratedKind::kPresetedMask},
    {"SlideEffectBuffer", TGeneratedKind::kSlideEffectBuffer},
    {"EffectResource", TGeneratedKind::kEffectResource},
    {"TextWithSize:", TGeneratedKind::kTextWithSize},
};

// The next ":"-separated field, spaces before it skipped.
std::string_view NextField(std::string_view& rest, bool last = false) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    // With last set, the rest is returned whole, colons included, so "TextWithSize:300:100:a:b"
    // gives the text "a:b".
    if (last) {
        std::string_view all = rest;
        rest = {};
        return all;
    }
    const size_t colon = rest.find(':');
    std::string_view field = rest.substr(0, colon);
    // With no colon left, the whole remainder is the field and rest becomes empty, so every later
    // field is empty and fails to parse.
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    return field;
}

// A whole number, or nullopt (also for values beyond 64 bits).
std::optional<int64_t> ParseWhole(std::string_view text) {
    if (text.empty() || text.size() > 19) return std::nullopt;
    std::string s(text);
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    // strtoll stops at the first character it cannot use; anything left over, such as "12px" or a
    // trailing space, rejects the field.
    if (*end != 0) return std::nullopt;
    return int64_t(v);
}

std::optional<double> ParseNumber(std::string_view text) {
    if (text.empty() || text.size() > 64) return std::nullopt;
    std::string s(text);
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (*end != 0 || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Grey of a point at distance d for radius r and soft band f: 255 inside r - f, 0 beyond r, and an
// ease-in-out fall between them. With r = 10, f = 4, d = 7: x = 0.25, e = 0.125, giving 255 - 32 =
// 223.
uint8_t Feathered(double d, double r, double f) {
    if (d < r - f) return 255;
    if (d > r) return 0;
    if (f <= 0) return 255;
    const double x = (f - r + d) / f;
    const double e = x < 0.5 ? 2 * x * x : 1 - 2 * (1 - x) * (1 - x);
    return uint8_t(std::clamp(255.0 - std::nearbyint(e * 255), 0.0, 255.0));
}

void SetGrey(TBitmap& bitmap, int x, int y, uint8_t v) {
    bitmap.SetPixel(x, y, TBgra8{v, v, v, 255});
}

TRef<TBitmapStore> Store(TRef<TBitmap> bitmap) {
    return bitmap ? TRef<TBitmapStore>(MakeRef<TSysBitmapStore>(std::move(bitmap))) : nullptr;
}

// What a generated name gives until its maker exists, or when it cannot be made.
TRef<TBitmapStore> Transparent(int w = 1, int h = 1) {
    return Store(MakeRef<TDirectBitmap>(w, h, PfA8R8G8B8()));
}

}  // namespace

bool GeneratedSizeAllowed(int64_t w, int64_t h) {
    // The side limits are tested first, so the product of two sides of at most 30000 cannot
    // overflow int64.
    return w >= 1 && h >= 1 && w <= kMaxGeneratedSide && h <= kMaxGeneratedSide && w * h <= kMaxGeneratedPixels;
}

TGeneratedKind GeneratedKindOf(std::string_view name) {
    for (const TPrefix& p : kPrefixes)
        if (name.substr(0, p.text.size()) == p.text) return p.kind;
    return TGeneratedKind::kNone;
}

std::optional<TPresetedMask> ParsePresetedMask(std::string_view rest) {
    TPresetedMask m;
    // A field that is missing or does not parse keeps the TPresetedMask default. Sizes are clamped
    // to int32 before the size check, which then rejects them. "PresetedMask: 200:100:1:20" gives
    // a 200 x 100 ellipse with feather 20 and radius 0.
    if (auto v = ParseWhole(NextField(rest))) m.width = int32_t(std::clamp<int64_t>(*v, INT32_MIN, INT32_MAX));
    if (auto v = ParseWhole(NextField(rest))) m.height = int32_t(std::clamp<int64_t>(*v, INT32_MIN, INT32_MAX));
    if (auto v = ParseWhole(NextField(rest))) m.shape = *v == 1 ? 1 : 0;
    if (auto v = ParseNumber(NextField(rest))) m.feather = *v;
    if (auto v = ParseNumber(NextField(rest))) m.radius = *v;
    if (!GeneratedSizeAllowed(m.width, m.height)) return std::nullopt;
    return m;
}

TRef<TBitmap> MakePresetedMask(const TPresetedMask& m) {
    const int w = m.width, h = m.height;
    auto bitmap = MakeRef<TDirectBitmap>(w, h, PfA8R8G8B8());
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
    const int half = std::min(w / 2, h / 2);
    if (m.shape == 1) {
        const double f = half * m.feather / 100;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Scaling dy by w / h stretches vertical distances to the width's scale, so one
                // distance test against cx covers the whole ellipse.
                const double dy = (y - cy) * w / h;
                SetGrey(*bitmap, x, y, Feathered(std::sqrt((x - cx) * (x - cx) + dy * dy), cx, f));
            }
        return bitmap;
    }
    // The corner radius is radius percent of half the shorter side, rounded and kept within 0 ...
    // half. With radius 0 no pixel is in a corner or side band, and the mask is all 255.
    const int r = int(std::clamp(std::nearbyint(half * m.radius / 100), 0.0, double(half)));
    // The + 1 keeps the soft band at least one pixel wide even with feather 0.
    const double f = r * m.feather / 100 + 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool left = x < r, right = x >= w - r, top = y < r, bottom = y >= h - r;
            uint8_t v = 255;
            if ((left || right) && (top || bottom)) {
                // The corner circle's centre.
                const double ccx = left ? r : w - 1 - r, ccy = top ? r : h - 1 - r;
                // Corners fade by distance to a circle centre r pixels in from both edges; w = 100
                // and r = 10 put the right-hand centres at x = 89.
                v = Feathered(std::hypot(x - ccx, y - ccy), r, f);
            } else if (left || right) {
                // Side bands compare the distance from the centre line with cx, so only the
                // outermost columns fall in the soft band, and the edge column itself gets 0.
                v = Feathered(std::fabs(x - cx), cx, f);
            } else if (top || bottom) {
                v = Feathered(std::fabs(y - cy), cy, f);
            }
            SetGrey(*bitmap, x, y, v);
        }
    return bitmap;
}

std::optional<TTextWithSize> ParseTextWithSize(std::string_view rest) {
    TTextWithSize t;
    const auto w = ParseWhole(NextField(rest));
    const auto h = ParseWhole(NextField(rest));
    if (!w || !h || !GeneratedSizeAllowed(*w, *h)) return std::nullopt;
    t.width = int32_t(*w);
    t.height = int32_t(*h);
    t.text = std::string(NextField(rest, true));
    return t;
}

TRef<TBitmap> MakeTextWithSize(const TTextWithSize& request) {
    const int w = request.width, h = request.height;
    auto bitmap = MakeRef<TDirectBitmap>(w, h, PfA8R8G8B8());
    const TBgra8 light{170, 170, 170, 255}, dark{100, 100, 100, 255};
    // The frame is 2 % of the height, rounded: h = 100 draws a two-pixel light border around a
    // dark fill, while a height of 24 or less rounds to no frame.
    const int frame = int(std::nearbyint(h * 0.02));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool edge = x < frame || y < frame || x >= w - frame || y >= h - frame;
            bitmap->SetPixel(x, y, edge ? light : dark);
        }
    if (request.text.empty()) return bitmap;
    // The text at a size that fits 90 % of the width or 20 % of the height.
    const int pixel = std::clamp(int(h * 0.2), 4, 512);
    TRef<TDirectBitmap> text = RenderTextLines({request.text}, pixel, light, dark);
    if (!text || text->Width() <= 0 || text->Height() <= 0) return bitmap;
    // k is the smaller ratio, so both limits hold. With w = 400, h = 100 and a 200 x 40 rendering,
    // k = min(1.8, 0.5) = 0.5, which gives a 100 x 20 block placed at (150, 40).
    const double k = std::min(w * 0.9 / text->Width(), h * 0.2 / text->Height());
    const int tw = std::max(1, int(text->Width() * k)), th = std::max(1, int(text->Height() * k));
    const int ox = (w - tw) / 2, oy = (h - th) / 2;
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) {
            // Nearest-neighbour sampling reads the source at x / k, clamped to the last column and
            // row so rounding never reads past the text bitmap.
            const int sx = std::min(text->Width() - 1, int(x / k)), sy = std::min(text->Height() - 1, int(y / k));
            if (ox + x >= 0 && oy + y >= 0 && ox + x < w && oy + y < h)
                bitmap->SetPixel(ox + x, oy + y, text->PixelAt(sx, sy));
        }
    return bitmap;
}

TRef<TBitmap> MakeMaskBitmap(TBitmapStore& source) {
    TRef<TBitmap> level = source.GetMipLevel(0, &PfA8R8G8B8());
    if (!level) return nullptr;
    const int w = level->Width(), h = level->Height();
    auto mask = MakeRef<TDirectBitmap>(w, h, PfA8R8G8B8());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const TBgra8 p = level->PixelAt(x, y);
            // Brightest channel scaled by alpha: r 200, g 100, b 50 at alpha 128 give 200 * 128 /
            // 255 = 100.
            const int grey = std::max({p.r, p.g, p.b}) * p.a / 255;
            SetGrey(*mask, x, y, uint8_t(grey));
        }
    return mask;
}

TRef<TBitmapStore> MakeGeneratedPicture(const std::string& name, const TGeneratedContext& context) {
    const TGeneratedKind kind = GeneratedKindOf(name);
    if (kind == TGeneratedKind::kNone) return nullptr;
    try {
        switch (kind) {
            case TGeneratedKind::kPresetedMask:
                if (auto m = ParsePresetedMask(std::string_view(name).substr(13))) return Store(MakePresetedMask(*m));
                break;
            case TGeneratedKind::kTextWithSize:
                if (auto t = ParseTextWithSize(std::string_view(name).substr(13))) return Store(MakeTextWithSize(*t));
                break;
            case TGeneratedKind::kText:
                if (auto text = TTextBitmapStore::Make(name, context.read_stream)) return text;
                break;
            case TGeneratedKind::kMask: {
                std::string inner = name.substr(6);
                // Masks of masks are the same mask.
                while (GeneratedKindOf(inner) == TGeneratedKind::kMask) inner = inner.substr(6);
                TRef<TBitmapStore> picture = context.open_picture ? context.open_picture(inner) : nullptr;
                // The picture's own size: the decoder's limits already hold for it.
                if (picture) return Store(MakeMaskBitmap(*picture));
                break;
            }
            case TGeneratedKind::kSlideEffectBuffer: {
                const TSizeD size = context.slide_size ? context.slide_size() : TSizeD{1, 1};
                // Each side is clamped to 1 ... 1e9 before the integer cast, so the cast cannot
                // overflow. A 1920 x 1080 slide (2,073,600 pixels) passes, while 4000 x 3000
                // (12,000,000) is over the pixel limit and falls back to 1 x 1.
                const int64_t w = int64_t(std::max(1.0, std::min(size.w, 1e9)));
                const int64_t h = int64_t(std::max(1.0, std::min(size.h, 1e9)));
                if (GeneratedSizeAllowed(w, h)) return Transparent(int(w), int(h));
                break;
            }
            case TGeneratedKind::kShadow:
                if (auto params = ParseShadowPictureName(name)) {
                    // An empty shape or a missing source casts no shadow: the small
                    // transparent picture stands in.
                    if (TRef<TDirectBitmap> shadow = TShadowGenerator::Make(*params, context.open_picture))
                        return Store(std::move(shadow));
                }
                break;
            case TGeneratedKind::kButton:
                if (auto request = ParseButtonPictureName(name)) {
                    auto producer = context.button_theme ? context.button_theme(request->theme) : nullptr;
                    if (producer)
                        if (TRef<TDirectBitmap> button = producer->Make(*request)) return Store(std::move(button));
                }
                break;
            default:
                // Effect-resource pictures are drawn by the effects; until then they are
                // transparent.
                break;
        }
    } catch (const std::exception& e) {
        // Exceptions from parsing or drawing are logged with the name cut to 200 characters and
        // end in the same transparent fallback.
        LogMessage("Generated picture not made: " + name.substr(0, 200) + ": " + e.what());
    }
    return Transparent();
}

}  // namespace kv
