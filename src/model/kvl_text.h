#pragma once
// Text objects and buttons. Both are pictures: a text is rasterised from its glyph
// outlines, a button is composed from its theme's skin with a text caption.

#include <array>
#include <memory>
#include <vector>

#include "image/text_layout.h"
#include "model/kvl_image.h"
#include "model/text_name.h"

namespace kv {

struct TVectorText;
class TButtonProducer;

// The lines of a "Text" value: a leading and a trailing double quote removed (when the value
// is longer than one character), split at CR, LF, their pairs and U+2028; when no line holds
// a character, a line of one space is added.
std::vector<std::string> SplitTextValue(std::string_view value);

// A text object: its lines, after macro expansion, laid out from vector glyphs into one white
// coverage picture at the largest size it reaches on screen; the drawer colours the picture
// with the colour of the visual state. With "Rasterize" the picture named by "ImageName" (a
// text drawn beforehand) is shown instead.
class TKvlText : public TKvlImage {
public:
    const std::vector<std::string>& RawLines() const { return raw_lines_; }
    // The lines of the current picture, macros replaced (empty before the first build).
    const std::vector<std::string>& Lines() const { return lines_; }
    const std::string& FontName() const { return font_name_; }
    uint8_t Style() const { return style_; }
    int Align() const { return align_; }
    int32_t LineSpacing() const { return line_spacing_; }
    bool Rasterize() const { return rasterize_; }
    // Normal, hover and pressed colours (ARGB, opaque).
    uint32_t TextColor(int state) const { return colors_[size_t(std::clamp(state, 0, 2))]; }
    // The colour the picture is drawn with now.
    uint32_t ModulationColor() const { return TextColor(VisualState()); }
    // The raster parameters and name of the current picture.
    const TTextParams& Params() const { return params_; }
    const std::string& PictureName() const { return picture_name_; }
    // The line height of the picture in its pixels.
    double LineHeight() const { return line_height_; }
    // Where each line lies in the picture (its pixels).
    const std::vector<TTextBox>& LineBoxes() const { return line_boxes_; }
    // The first text child of a button is its caption.
    bool IsCaption() const;
    // How many times the picture was built.
    int BuildCount() const { return builds_; }
    // The picture's size at scale 1 (zero before the first build).
    TSizeD MeasuredSize() const { return measured_; }

    // Sets the three colours (the button theme sets a caption's).
    void SetTextColors(uint32_t normal, uint32_t hover, uint32_t pressed);

    void LoadTree(const TIniList& ini, bool build_children) override;
    void LoadFromIni(const TIniList& ini) override;
    void AfterCreate() override;
    void ResolveImage() override;
    TSizeD GetNaturalSize() const override;
    void UpdateLayout(bool recursive) override;
    bool HitTestSelf(double x, double y, bool full) const override;
    void DrawSelf(TDeviceDrawer& drawer) override;
    double GetDrawOpacity() const override;
    // Units of 3 % of the line height.
    double ShadowDistanceUnit() const override;

protected:
    void Dispose() override;
    double ShadowBlur(int level, double w, double h) const override;
    bool ShadowOfWholePicture() const override { return true; }
    void LargestSizeChanged() override { dirty_ = true; }
    void AncestorLargestSizeChanged() override {
        dirty_ = true;
        TKvlImage::AncestorLargestSizeChanged();
    }
    double FitFactorFor(TSizeD natural, TSizeD parent) const override;

private:
    // The parameter colour: the normal colour when all three agree, else opaque white.
    uint32_t ParamColor() const;
    void Rebuild();
    // Vector text and layout for the picture name; cached by the vector text's name.
    std::shared_ptr<const TVectorText> VectorTextFor(const TTextPictureFields& fields);
    TTextLayout LayoutAt(const TTextParams& params);

    std::vector<std::string> raw_lines_, lines_;
    std::string raw_text_, built_raw_text_;
    std::string font_name_;
    uint8_t style_ = 0;
    int align_ = kAlignCenter;
    int32_t line_spacing_ = 0;
    bool rasterize_ = false;
    std::array<uint32_t, 3> colors_{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};

    TTextParams params_;
    std::string picture_name_;
    std::string measure_name_;
    std::shared_ptr<const TVectorText> measure_text_;
    double previous_h1_ = 0;
    TSizeD bounds_;  // the picture at its raster scale
    TSizeD measured_;  // the picture at scale 1 (stands in while the slide measures)
    double line_height_ = 0;
    std::vector<TTextBox> line_boxes_;
    bool dirty_ = true;
    bool building_ = false;
    int builds_ = 0;
};

struct TKvlButtonSettings {
    std::string theme;
    double button_opacity = 100;
    double text_opacity = 100;
    int hue = 0, saturation = 0, lightness = 0;
    double min_width = -1;  // below 0: the theme's minimum width
    double offset_x = 100;
};

class TKvlButton : public TKvlImage {
public:
    const TKvlButtonSettings& Button() const { return button_; }
    // The theme the button is drawn from (its own, else "aqua"); null: none.
    const TButtonProducer* Producer() const { return producer_.get(); }
    // The caption: the first child when it is a text.
    TKvlText* Caption() const;
    // The width of the button's pictures (skin pixels); 0 without a theme.
    int PictureWidth() const { return width_; }
    // The "Button: " name of a state's picture now.
    std::string StatePictureName(int state) const;
    // A state's picture, when it has been made.
    TImage* StatePicture(int state) const { return states_[size_t(std::clamp(state, 0, 2))].get(); }
    // How many button pictures were asked for (a change of state that only swaps asks none).
    int PictureRequests() const { return requests_; }

    void LoadFromIni(const TIniList& ini) override;
    void ResolveImage() override;
    TSizeD GetNaturalSize() const override;
    void UpdateLayout(bool recursive) override;
    void SetVisualState(int state) override;
    void Preload(TDeviceDrawer& drawer) override;
    void ReleaseDeviceObjects(TDeviceDrawer& drawer) override;
    double GetDrawOpacity() const override;
    std::optional<TShadowParams> ShadowParams() const override;
    // Units of 3 % of the button's height.
    double ShadowDistanceUnit() const override;

protected:
    void Dispose() override;
    double ShadowBlur(int level, double w, double h) const override;
    bool ShadowOfWholePicture() const override { return true; }

private:
    void LoadTheme();
    void UpdateWidth();
    // The picture of a state for the current width and colours, asked for when missing.
    TImage* EnsureState(int state);

    TKvlButtonSettings button_;
    bool min_width_key_ = false;
    std::shared_ptr<const TButtonProducer> producer_;
    int width_ = 0;
    std::array<TRef<TImage>, 3> states_;
    std::string states_key_;
    int requests_ = 0;
};

}  // namespace kv
