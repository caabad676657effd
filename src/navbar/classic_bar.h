#pragma once
// TNavBar: the classic skinned navigation bar. Its background is a grid of cells, each a
// rectangle of a texture repeated to fill the cell; one cell holds the buttons, and its
// column and row grow to fit them. Every button has four looks (normal, hover, pressed,
// disabled; the player uses the first three), each a button picture centred on a
// background picture, and optionally "play" pictures that stand in while the show is
// paused. Only the dirty rectangle is drawn again; the whole image is turned in hue when
// the project asks for it.

#include <array>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "navbar/nav_bar.h"
#include "navbar/nav_pixels.h"

namespace kv {

class TIniSection;

// One state's look as the description writes it.
struct TNavLookText {
    std::string button_bounds, button_file, play_file, background_bounds, background_file;
};

// A rectangle value "left,top,width,height" of a description as (left, top, right, bottom).
// A "," between double quotation marks does not split; parts are trimmed; a part that is not
// a number counts as 0. An empty value is the empty rectangle; another count of parts than 4
// raises ENavDescriptionError naming the count.
TRect ParseNavBounds(const std::string& value);

class TNavBar : public TCustomNavBar {
public:
    enum TState : int { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3 };
    static constexpr int kMaxCells = 64;  // columns and rows, each

    explicit TNavBar(TNavBarCallbacks callbacks, bool show_background = false, int32_t hue = 0);

    void LoadDescription(const TIniFile& description, const std::string& folder) override;
    void SetShownButtons(const std::vector<std::string>& names) override;
    void PointerEvent(int button, int kind, int32_t x, int32_t y, bool exit_image) override;
    void TimeUpdate(double ms) override;
    TRect ButtonRect(int shown_index) const override;

    int ColsCount() const { return cols_; }
    int RowsCount() const { return rows_; }
    // A cell's rectangle in the image (col, row from 1).
    TRect CellRect(int col, int row) const;
    int ButtonState(int shown_index) const;
    int PressedButton() const { return pressed_; }

private:
    struct TCell {
        TRef<TBitmap> picture;  // the cut rectangle of its texture
        int32_t left = 0, top = 0, width = 0, height = 0;
    };
    struct TObjectSettings {
        int32_t shift_pressed = 0, space = 0;
        bool gray_normal = false, gray_disabled = false;
    };
    struct TButton {
        int32_t shift_pressed = 0, space = 0;
        int state = kNormal;
        int32_t left = 0, top = 0, width = 0, height = 0;
        int32_t button_width = 0, button_height = 0;  // of the normal button rectangle
        bool play_look = false;
        std::array<TRef<TBitmap>, 4> button, play, background;
    };

    std::string Join(const std::string& file) const { return file.empty() ? file : folder_ + file; }
    TRef<TBitmap> Texture(const std::string& file);
    // The rectangle of a texture (cut once per file, rectangle and grey mode).
    TRef<TBitmap> Cut(const std::string& file, const TRect& rect, int gray);
    void BuildButton(size_t k, int supported_index);
    void Layout();
    void SetState(size_t k, int state);
    void ApplyMove(int32_t x, int32_t y, bool inside);
    TRect DirtyRectOf(const TButton& b) const;
    void Invalidate(const TRect& r) { dirty_ = UniteNavRects(dirty_, r); }
    void Redraw();

    bool show_background_;
    int32_t hue_;
    std::string folder_;
    int cols_ = 0, rows_ = 0;
    int object_col_ = 1, object_row_ = 1;
    int32_t left_offset_ = 0, top_offset_ = 0, right_offset_ = 0, bottom_offset_ = 0;
    int32_t objects_count_ = 0;
    std::vector<TCell> cells_;  // row by row
    std::vector<TObjectSettings> objects_;
    std::map<std::string, std::array<TNavLookText, 4>> looks_;  // by supported name
    std::vector<TButton> buttons_;
    std::map<std::string, TRef<TBitmap>> textures_;  // by folded file name
    std::map<std::tuple<std::string, int32_t, int32_t, int32_t, int32_t, int>, TRef<TBitmap>> cuts_;
    TRect dirty_;
    int pressed_ = -1;
    bool pressing_ = false, hovering_ = false;
    bool playing_ = true;
};

}  // namespace kv
