#pragma once
// Drop shadow pictures. TShadowGenerator makes the picture a "Shadow: " name describes: the
// alpha shape of the source (or of a plain shape), blurred by TDropShadow, stored as white
// with the blurred alpha; the drawer tints it with the shadow colour.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/geometry.h"
#include "image/bitmap.h"
#include "image/bitmap_store.h"
#include "model/curves.h"
#include "model/shadow_params.h"

namespace kv {

// An 8-bit plane, rows top to bottom without padding.
struct TAlphaPlane {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;

    TAlphaPlane() = default;
    TAlphaPlane(int w, int h, uint8_t fill = 0) : width(w), height(h), pixels(size_t(w) * size_t(h), fill) {}
    uint8_t* Row(int y) { return pixels.data() + size_t(y) * size_t(width); }
    const uint8_t* Row(int y) const { return pixels.data() + size_t(y) * size_t(width); }
};

// The blur: the plane padded with ceil(2.5 f) zeros on each side (f = blur + 1), scaled down
// by 1 / f and back up to the padded size with the cubic B-spline filter; the spread curve,
// when set, reshapes the result through a 4096-entry table.
class TDropShadow {
public:
    // The padding of a blur.
    static int Padding(double blur);
    // A built-in tone curve 0..9; any other number sets none.
    void SetSpread(int32_t spread);
    bool HasSpread() const { return has_spread_; }
    // Entry i: the curve at x = i * 255 / 4095, between its values at round(x) and the next.
    const std::array<uint8_t, 4096>& SpreadTable() const { return table_; }

    // nullopt when the padded plane would pass the size limits of generated pictures.
    std::optional<TAlphaPlane> Blur(const TAlphaPlane& shape, double blur) const;

private:
    bool has_spread_ = false;
    TCurvesData curve_;
    std::array<uint8_t, 4096> table_{};
};

class TShadowGenerator {
public:
    // The source picture of a shadow by name; null when it cannot be opened.
    using TPictureOpener = std::function<TRef<TBitmapStore>(const std::string& name)>;

    // Largest shape blurred at full size, and the largest side.
    static constexpr double kMaxShapePixels = 700000;
    static constexpr double kMaxShapeSide = 10000;

    // The size of the shape bitmap, halved (s doubled) while it holds more than 700000
    // pixels and then while a side passes 10000; nullopt for a shape with no area.
    static std::optional<std::pair<int, int>> ShapeSize(const TShadowParams& params, double* reduction);
    // The shape before blurring (step by step, for tests): background alpha, the source's
    // alpha cut and reduced, or the plain shape. `reduction` receives s. nullopt for a
    // shape with no area or a source that cannot be opened.
    static std::optional<TAlphaPlane> MakeShape(const TShadowParams& params, const TPictureOpener& open,
                                                double* reduction = nullptr);
    // The shadow picture (A8R8G8B8, white with the blurred alpha); null when there is no
    // shadow to make (empty shape, missing source) or it would pass the size limits.
    static TRef<TDirectBitmap> Make(const TShadowParams& params, const TPictureOpener& open);
    // The coarsest mip level the picture of these parameters can be drawn from without
    // losing anything: its blur still spans kLevelBlurTexels texels there, so bilinear
    // filtering brings back what halving took away. Drawing from it fills the same pixels
    // from a far smaller texture. 0 when a spread curve may have steepened the edges.
    static constexpr double kLevelBlurTexels = 3;
    static int DrawLevel(const TShadowParams& params);
    // Alpha that does not show once drawn: at most this share of 255 moves a drawn pixel by
    // less than one step, whatever the shadow's colour and opacity.
    static constexpr uint8_t kHiddenAlpha = 1;
    // The smallest rectangle of a shadow picture that holds every pixel whose alpha is above
    // `hidden`: drawing the rest (most of the blur's padding) shows nothing. Empty when no
    // pixel is.
    static TRect VisibleBounds(const TBitmap& picture, uint8_t hidden = kHiddenAlpha);
};

}  // namespace kv
