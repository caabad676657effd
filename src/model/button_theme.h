#pragma once
// Button themes: a folder of skin pictures of one size and a description that cuts each
// picture into nine cells for each visual state (normal, hover, pressed). A button picture
// is composed at the skin's height and any width: the corners kept, single columns of the
// edges and the centre repeated, then hue, saturation and lightness shifted. Pictures are
// named "Button: " theme ":" state ":" width ":" hue ":" saturation ":" lightness and shared
// by that name.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "image/bitmap.h"
#include "image/bitmap_store.h"

namespace kv {

// The nine cells of a state, in the order of their keys.
enum TThemeCellIndex : int {
    kCellLeftTop, kCellTop, kCellRightTop, kCellRight, kCellRightBottom, kCellBottom, kCellLeftBottom, kCellLeft,
    kCellCenter, kThemeCellCount
};

struct TThemeCell {
    std::string file;
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

struct TButtonTheme {
    std::string name;
    std::array<std::array<TThemeCell, kThemeCellCount>, 3> cells;  // normal, hover, pressed
    uint32_t text_color = 0xFF000000;  // ARGB
    double btn_offset = 0;     // the caption's vertical margin, percent of the height
    double btn_min_width = 0;  // percent of the height
    int filtering = 0;         // 0 default, 1 nearest, 2 bilinear
    // The skin size: the right of the normal "Right" cell, the bottom of the normal "Bottom".
    int skin_width = 0, skin_height = 0;
};

// Reads a description ("NormalState", "HoverState", "ClickState", "TextParams"); numbers
// that do not parse are 0.
TButtonTheme ReadButtonTheme(std::string_view text, std::string name);

struct TButtonRequest {
    std::string theme;
    int state = 0;  // 0 normal, 1 hover, 2 pressed
    int width = 0;
    int hue = 0, saturation = 0, lightness = 0;
};
std::string ButtonPictureName(const TButtonRequest& request);
// nullopt without the prefix; numbers that do not parse are 0.
std::optional<TButtonRequest> ParseButtonPictureName(std::string_view name);

// The width of a button of skin height h: at least h and the minimum width, else the
// caption's share of the height times the caption's aspect a, widened by offset_x percent
// of the height. o: 100 minus the caption's scale (0 without a caption keyframe).
int ButtonWidth(int h, double min_width, double o, double a, double offset_x);

// One theme of one show: its description and its cell pictures, composed on request.
class TButtonProducer {
public:
    // A cell picture by file name (relative to the theme's folder); null when missing.
    using TCellOpener = std::function<TRef<TBitmapStore>(const std::string& file)>;

    TButtonProducer(TButtonTheme theme, TCellOpener open_cell);
    const TButtonTheme& Theme() const { return theme_; }

    // The picture of a state at a width; the "Incorrect Image: " picture when a cell picture
    // is missing or not of the skin size, or the cells leave no room. Null when the size
    // passes the limits of generated pictures.
    TRef<TDirectBitmap> Make(const TButtonRequest& request) const;

    // The player's own "aqua": a small glossy skin drawn here, for shows without one.
    static std::shared_ptr<TButtonProducer> BuiltinAqua();

private:
    TButtonTheme theme_;
    TCellOpener open_cell_;
};

// The error picture: the text in yellow on blue, w x h.
TRef<TDirectBitmap> IncorrectImagePicture(const std::string& file, int width, int height);

// Shifts every pixel (B, G, R, A) by the button's Hue (degrees), Saturation and Lightness
// (percent): steps of 256 / 360 and 256 / 100 by integer division. All three 0 leave the
// pixels untouched.
void ShiftButtonColours(TDirectBitmap& bitmap, int hue, int saturation, int lightness);

}  // namespace kv
