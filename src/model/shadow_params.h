#pragma once
// The parameters of a drop shadow picture and the "Shadow: " name that carries them, so that
// equal shadows share one picture in the image cache and a lost picture can be made again:
//   "Shadow: " left ":" top ":" right ":" bottom ":" margin x ":" margin y ":"
//   background alpha ":" blur ":" spread ":" fill mode ":" alpha 1 ":" alpha 2 ":" level ":"
//   source name
// The source name is the rest of the name (it may hold colons); "N\A" marks a plain shape.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

// The source name of shadows of plain shapes (boxes, videos).
inline constexpr std::string_view kShadowNoSource = "N\\A";

// Fill modes of plain shapes: 0..7 gradient directions, 8 solid.
enum TShadowFill : int {
    kShadowFillTopLeftToBottomRight = 0,
    kShadowFillTopRightToBottomLeft = 1,
    kShadowFillBottomRightToTopLeft = 2,
    kShadowFillBottomLeftToTopRight = 3,
    kShadowFillBottomToTop = 4,
    kShadowFillTopToBottom = 5,
    kShadowFillLeftToRight = 6,
    kShadowFillRightToLeft = 7,
    kShadowFillSolid = 8,
};

struct TShadowParams {
    std::string source{kShadowNoSource};
    float left = 0, top = 0, right = 0, bottom = 0;  // part of the source at its level
    float margin_x = 0, margin_y = 0;                // empty border around it
    int32_t background_alpha = 255;
    float blur = 0;          // in source pixels
    int32_t spread = 0;      // built-in tone curve 0..9; any other value: none
    uint8_t alpha1 = 255, alpha2 = 255;
    uint8_t fill_mode = kShadowFillSolid;
    int32_t level = 0;       // mip level of the source
    bool follow_3d = false;  // not part of the name
    bool atlas = false;      // not part of the name

    bool IsPlainShape() const { return source == kShadowNoSource; }
    // The shape with its margins: (right - left) + 2 margin x by (bottom - top) + 2 margin y.
    double FullWidth() const { return double(right) - left + 2.0 * margin_x; }
    double FullHeight() const { return double(bottom) - top + 2.0 * margin_y; }
};

// Every field of the name, the follows-3D and atlas fields, and the blur within 0.001.
bool SameShadow(const TShadowParams& a, const TShadowParams& b);

std::string ShadowPictureName(const TShadowParams& params);
// Reads a name back: a field that does not parse takes 0 for the numbers, 255 for the
// background alpha and 8 for the fill mode. nullopt without the prefix.
std::optional<TShadowParams> ParseShadowPictureName(std::string_view name);

// Shrinks a plain shape to about 40000 pixels: rectangle and margins scaled by
// sqrt(40000 / (full width x full height)) and rounded; blur = size x sqrt(reduced width x
// reduced height) / 400. Shapes with no area are left as they are.
void ReducePlainShape(TShadowParams& params, double shadow_size);

}  // namespace kv
