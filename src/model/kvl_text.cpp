/*
 * Implements slide text objects and themed buttons. A text splits its Text value into lines.
 * Unless rasterized, it rebuilds a generated picture whenever its lines or parameters change: it
 * expands macros, lays the lines out at scale 1, chooses a raster scale from the largest on-screen
 * height it can reach, then asks the host for a picture by a name that encodes the parameters and
 * adopts the parameters parsed back from that name. A text that is the first child of a button's
 * properties is its caption: it keeps one line, takes its colours from the button's theme and
 * multiplies its opacity by the button's. A button with a theme draws one of three state pictures,
 * sized from the theme's skin height and the caption's measured aspect, and caches them until the
 * normal picture's name changes.
 */
#include "color/convert_color.h"
#include "model/kvl_text.h"

#include <algorithm>
#include <cmath>

#include "config/case_fold.h"
#include "config/encoding.h"
#include "config/ini.h"
#include "foundation/log.h"
#include "foundation/stream.h"
#include "image/vector_text.h"
#include "model/button_theme.h"
#include "model/color_value.h"
#include "model/generated_images.h"
#include "model/kvl_slide.h"
#include "model/slide_host.h"
#include "model/text_bitmap_store.h"
#include "model/text_macros.h"

namespace kv {

namespace {

// A missing key and any value other than Left or Right centre the text.
int ReadAlign(const TIniList& ini) {
    const std::string v = ini.ReadText("TextAlign", "Center");
    if (SameName(v, "Left")) return kAlignLeft;
    if (SameName(v, "Right")) return kAlignRight;
    return kAlignCenter;
}

// Wraps the host's file opening as a reader for the vector text store; a null host gives an empty
// reader, and a file the host cannot open yields nullopt.
TShowStreamReader HostReader(TKvlSlideHost* host) {
    if (!host) return {};
    return [host](const std::string& name) -> std::optional<std::vector<uint8_t>> {
        TRef<TStream> stream = host->OpenFile(name);
        if (!stream) return std::nullopt;
        return ReadStreamBytes(*stream);
    };
}

}  // namespace

std::vector<std::string> SplitTextValue(std::string_view value) {
    // One pair of surrounding quotes is stripped only from values of two or more characters, and
    // each end on its own, so "\"ab" loses only its leading quote.
    if (value.size() > 1) {
        if (value.front() == '"') value.remove_prefix(1);
        if (!value.empty() && value.back() == '"') value.remove_suffix(1);
    }
    std::vector<std::string> lines(1);
    bool any = false;
    for (size_t i = 0; i < value.size();) {
        const char c = value[i];
        // CR LF and LF CR count as one break, and a lone CR or LF as one each: "a\r\n\nb" gives
        // "a", "", "b".
        if (c == '\r' || c == '\n') {
            const char other = c == '\r' ? '\n' : '\r';
            i += (i + 1 < value.size() && value[i + 1] == other) ? 2 : 1;
            lines.emplace_back();
            continue;
        }
        // U+2028 LINE SEPARATOR: a line break an INI value can hold.
        if (value.compare(i, 3, "\xE2\x80\xA8") == 0) {
            i += 3;
            lines.emplace_back();
            continue;
        }
        lines.back() += c;
        any = true;
        ++i;
    }
    // With no ordinary character the list ends in a single-space line: an empty value or "\"\""
    // gives just [" "], while "\n" keeps its two empty lines and gives ["", "", " "].
    if (!any) {
        if (value.empty()) lines.clear();
        lines.push_back(" ");
    }
    return lines;
}

void TKvlText::Dispose() {
    measure_text_.reset();
    TKvlImage::Dispose();
}

// A caption only when the parent is a Button and this text's props are the first of the parent's
// prop children; missing props on either side mean no.
bool TKvlText::IsCaption() const {
    const TKvlObject* p = Parent();
    if (!p || p->Kind() != TKvlObjectKind::Button || !p->Props() || !props_) return false;
    const auto& children = p->Props()->Children();
    return !children.empty() && children.front().get() == props_.get();
}

void TKvlText::LoadTree(const TIniList& ini, bool build_children) {
    raw_text_ = ini.ReadText("Text");
    raw_lines_ = SplitTextValue(raw_text_);
    if (IsCaption() && raw_lines_.size() > 1) raw_lines_.resize(1);
    // The picture is dropped only when the text differs from the one it was built from. dirty_
    // still forces a rebuild, and previous_h1_ = 0 makes that rebuild use ratio 1.
    if (raw_text_ != built_raw_text_) image_.reset();
    previous_h1_ = 0;
    dirty_ = true;
    TKvlImage::LoadTree(ini, build_children);
}

void TKvlText::LoadFromIni(const TIniList& ini) {
    TKvlImage::LoadFromIni(ini);
    // TextColor defaults to opaque white and the hover and click colours default to the written
    // TextColor; each is forced opaque before colour management.
    const uint32_t written = ParseColorValue(ini.ReadText("TextColor"), 0xFFFFFFFF) | 0xFF000000;
    const uint32_t normal = ManagedColor(written);
    const uint32_t hover = ManagedColor(ParseColorValue(ini.ReadText("TextColorHover"), written) | 0xFF000000);
    const uint32_t pressed = ManagedColor(ParseColorValue(ini.ReadText("TextColorClick"), written) | 0xFF000000);
    // Captions skip this, because LoadTheme sets their colours from the button's theme.
    if (!IsCaption()) SetTextColors(normal, hover, pressed);
    font_name_ = ini.ReadText("FontName");
    style_ = ParseTextStyle(ini.ReadText("FontStyle"));
    align_ = ReadAlign(ini);
    line_spacing_ = ini.ReadInteger("LineSpacing", 0);
    rasterize_ = ini.ReadFlag("Rasterize", false);
    antialiased_ = false;
}

void TKvlText::AfterCreate() {
    // A rendered text builds its picture when it is first laid out, once its slide is whole.
    if (rasterize_) TKvlImage::ResolveImage();
}

// One colour only when all three state colours match; otherwise the picture is made in white.
uint32_t TKvlText::ParamColor() const {
    return colors_[0] == colors_[1] && colors_[0] == colors_[2] ? colors_[0] : 0xFFFFFFFF;
}

// Only a change of ParamColor marks the text dirty: changing just the hover colour of a text with
// distinct colours keeps the picture, since ParamColor stays white.
void TKvlText::SetTextColors(uint32_t normal, uint32_t hover, uint32_t pressed) {
    const uint32_t before = ParamColor();
    colors_ = {normal | 0xFF000000, hover | 0xFF000000, pressed | 0xFF000000};
    if (ParamColor() != before) dirty_ = true;
    MarkChanged();
}

double TKvlText::GetDrawOpacity() const {
    const double own = GetOpacity();
    // Own 80, button opacity 50 and text opacity 100 give 80 * 50 / 100 * 100 / 100 = 40;
    // IsCaption guarantees the parent exists.
    if (IsCaption()) {
        const auto* button = dynamic_cast<const TKvlButton*>(Parent());
        const double text = button ? button->Button().text_opacity : 100;
        return own * Parent()->Opacity() / 100 * text / 100;
    }
    return own;
}

std::shared_ptr<const TVectorText> TKvlText::VectorTextFor(const TTextPictureFields& fields) {
    const std::string name = VectorTextName(fields);
    // One vector text is cached by its name, so repeated layouts with the same font fields reuse
    // it.
    if (measure_text_ && name == measure_name_) return measure_text_;
    measure_text_ = TTextBitmapStore::VectorText(fields, HostReader(GetHost()));
    measure_name_ = name;
    return measure_text_;
}

TTextLayout TKvlText::LayoutAt(const TTextParams& params) {
    // The name's round trip gives the same fields the picture's maker reads.
    auto fields = ParseTextPictureName(TextPictureName(params, lines_));
    // A name that does not parse back gives an empty layout.
    if (!fields) return {};
    return LayoutVectorText(*VectorTextFor(*fields), LayoutOptionsOf(fields->params));
}

void TKvlText::ResolveImage() {
    if (rasterize_) {
        if (!image_) TKvlImage::ResolveImage();
        if (image_) {
            const double n = double(raw_lines_.size());
            // The picture height is shared among the lines and the gaps: 3 lines with LineSpacing
            // 50 give k = 3 + 2 * 50 / 200 = 3.5, so a 350-pixel picture yields a line height of
            // 100.
            const double k = n + (n - 1) * line_spacing_ / 200.0;
            line_height_ = k > 0 ? image_->Height() / k : image_->Height();
        }
        return;
    }
    // Compared with the parameters adopted by the last rebuild.
    const bool params_differ = params_.font_name != font_name_ || params_.style != style_ ||
                               params_.align != align_ || params_.line_spacing != line_spacing_ ||
                               params_.colour != ParamColor();
    if (image_ && !dirty_ && !params_differ) return;
    // A call reached again while Rebuild runs returns at once instead of recursing.
    if (building_) return;
    // The measuring pass lays the slide out many times: the size at scale 1 serves it.
    const TKvlSlide* slide = GetSlide();
    if (slide && slide->Measuring() && measured_.h > 0) {
        // The scale-1 size stands in only when no bounds exist yet.
        if (!(bounds_.h > 0)) bounds_ = measured_;
        return;
    }
    building_ = true;
    try {
        Rebuild();
    } catch (const std::exception& e) {
        LogMessage("Text not built: " + std::string(e.what()));
    }
    // Cleared after the catch, so a failed build allows a later attempt; a throw from Rebuild also
    // leaves dirty_ set.
    building_ = false;
}

void TKvlText::Rebuild() {
    TKvlSlide* slide = GetSlide();
    // Lines and parameters at scale 1.
    try {
        TObjectMacroContext context(*this);
        lines_ = ExpandTextLines(raw_lines_, context);
    } catch (const std::exception& e) {
        LogMessage("Text macros not expanded: " + std::string(e.what()));
        // A macro failure falls back to the unexpanded lines.
        lines_ = raw_lines_;
    }
    for (std::string& line : lines_)
        if (line.empty()) line = " ";
    TTextParams p;
    p.font_name = font_name_;
    p.style = style_;
    p.align = uint8_t(align_);
    p.line_spacing = line_spacing_;
    p.colour = ParamColor();
    const TTextLayout one = LayoutAt(p);
    const double w1 = one.width, h1 = one.height;
    measured_ = {w1, h1};
    // While the slide measures, the size at scale 1 stands in: the fit by height makes the
    // on-screen size independent of the raster scale.
    if (!(bounds_.h > 0) || (slide && slide->Measuring())) bounds_ = measured_;
    // While measuring, only the scale-1 size is recorded and no picture is requested.
    if (slide && slide->Measuring()) return;
    // The slide is asked to measure its largest sizes first if it has not, which the raster scale
    // below reads.
    if (slide && !slide->Measured()) slide->MeasureLargestSizes(false);

    const bool caption = IsCaption();
    // The ratio of the new scale-1 height to the previous one: a height growing from 40 to 60
    // gives 1.5. Captions and the first build after LoadTree use 1.
    const double ratio = previous_h1_ > 0 && !caption ? h1 / previous_h1_ : 1.0;
    previous_h1_ = h1;

    // The raster scale from the largest size the text reaches on screen. The Scale keys
    // are about to grow by the ratio, so the largest scale does too.
    const TKvlObject* owner = caption ? Parent() : this;
    double m = owner->Props() ? owner->Props()->LargestScaleKey() : 0;
    // Without a positive Scale key, the current scale's larger magnitude is used.
    if (!(m > 0)) m = std::max(std::fabs(owner->ScaleX()), std::fabs(owner->ScaleY()));
    if (!caption) m *= ratio;
    // A caption's frame is the button's parent; any other text's frame is its own parent.
    const TKvlObject* frame = caption ? (Parent() ? Parent()->Parent() : nullptr) : Parent();
    // The slide is measured by its size on the screen.
    const auto* frame_slide = dynamic_cast<const TKvlSlide*>(frame);
    double parent_h = frame_slide ? frame_slide->ScreenSize().h : frame ? frame->LargestScreenSize().h : 0;
    // Falls back from screen size to the frame's size, then to the slide's design size.
    if (!(parent_h > 0) && frame) parent_h = frame->Size().h;
    if (!(parent_h > 0) && slide) parent_h = slide->DesignSize().h;
    // Scale keys are percentages of the frame height: largest scale 50 in a frame 1080 high with
    // h1 = 27 gives s = 50 * 1080 / 100 / 27 = 20. A caption multiplies its own ScaleY by the
    // button's percentage, hence 10000.
    double s = caption ? ScaleY() * m * parent_h / 10000 / h1 : m * parent_h / 100 / h1;
    if (!std::isfinite(s) || !(s > 0)) s = 1;
    s = std::min(s, 1e6);
    // Halves until both sides and the pixel count fit the generated-picture limits.
    while (s * h1 > kMaxGeneratedSide || s * w1 > kMaxGeneratedSide || w1 * h1 * s * s > double(kMaxGeneratedPixels))
        s /= 2;
    p.raster_scale = s;
    TTextLayout at = LayoutAt(p);
    // The picture's rounding and margins may still pass a limit by a pixel.
    for (int i = 0; i < 64 && !GeneratedSizeAllowed(at.width, at.height); ++i) {
        p.raster_scale /= 2;
        at = LayoutAt(p);
    }

    // Sub-pixel phase: the picture's pixels fall on the screen's.
    if (slide) {
        const double pw = at.width, ph = at.height;
        // ox is -pw/2 for CenterX 0 and -pw for CenterX 100; the fractional parts of the projected
        // origin minus these offsets become the picture's sub-pixel offsets.
        const double ox = -(CenterX() * 0.005 + 0.5) * pw, oy = -(CenterY() * 0.005 + 0.5) * ph;
        const TPointF screen = kv::ProjectPoint(view_.origin, slide->CurrentEye());
        const double fx = screen.x - ox, fy = screen.y - oy;
        if (std::isfinite(fx) && std::isfinite(fy)) {
            p.offset_x = float(fx - std::floor(fx));
            p.offset_y = float(fy - std::floor(fy));
        }
    }
    p.size_ratio = ratio;
    picture_name_ = TextPictureName(p, lines_);
    // Remembered so LoadTree can keep this picture when the same text is loaded again.
    built_raw_text_ = raw_text_;
    TKvlSlideHost* host = GetHost();
    // Without a host there is no picture.
    image_ = host ? host->OpenImage(picture_name_, 0) : nullptr;

    // Adopt: the parameters as the name gives them back.
    if (auto fields = ParseTextPictureName(picture_name_)) params_ = fields->params;
    // The colour is kept from p, not from the parsed name.
    params_.colour = p.colour;
    const TTextLayout final_layout = LayoutAt(params_);
    // Bounds, line height and hit boxes come from the adopted parameters, so they match the
    // picture the name describes.
    bounds_ = {double(final_layout.width), double(final_layout.height)};
    line_height_ = final_layout.line_height;
    line_boxes_ = final_layout.line_boxes;
    ++builds_;
    dirty_ = false;
    // FitFactorFor fits by height, so a text that gains lines would shrink on screen. Multiplying
    // the Scale keys by the ratio counters this; the properties are then re-evaluated at their
    // last time, or 0 if none, and read back.
    if (ratio != 1 && props_) {
        props_->MultiplyScaleKeys(ratio);
        props_->Evaluate(false, props_->LastTime() < 0 ? 0 : props_->LastTime());
        ReadValues();
    }
    MarkChanged();
}

TSizeD TKvlText::GetNaturalSize() const {
    if (rasterize_) return TKvlImage::GetNaturalSize();
    return bounds_;
}

double TKvlText::FitFactorFor(TSizeD natural, TSizeD parent) const {
    if (rasterize_) return TKvlImage::FitFactorFor(natural, parent);
    // Fitted by height, whatever the fit mode.
    return natural.h > 0 && parent.h > 0 ? parent.h / natural.h : 1;
}

void TKvlText::UpdateLayout(bool recursive) {
    // Resolved first, so the base layout sees the fresh bounds.
    ResolveImage();
    TKvlImage::UpdateLayout(recursive);
}

bool TKvlText::HitTestSelf(double x, double y, bool full) const {
    if (!TKvlImage::HitTestSelf(x, y, full)) return false;
    if (rasterize_ || line_boxes_.empty()) return true;
    const auto p = ProjectPoint(x, y);
    // A point that cannot be projected onto the text is not a hit.
    if (!p) return false;
    // Between lines or beside a short line the text is not hit.
    for (const TTextBox& b : line_boxes_)
        if (p->x >= b.left && p->x < b.right && p->y >= b.top && p->y < b.bottom) return true;
    return false;
}

void TKvlText::DrawSelf(TDeviceDrawer& drawer) {
    if (!image_) return;
    TImageDrawParams params = DrawParams();
    params.modulation = ModulationColor();
    // A NaN or non-positive opacity draws nothing.
    if (!(params.opacity > 0)) return;
    GradeDrawParams(drawer, params);
    TVec3 pos, ax, ay;
    EdgeVectors(pos, ax, ay);
    drawer.DrawImage(*image_, pos, params, ax, ay);
}

double TKvlText::ShadowBlur(int level, double, double) const {
    const int64_t line = std::max<int64_t>(0, std::llround(std::min(line_height_, 1e9)));
    return shadow_.size * 1.1 * double(line >> std::clamp(level, 0, 62)) / 400;
}

double TKvlText::ShadowDistanceUnit() const {
    // round(3 x line height) picture pixels, on screen.
    if (!(size_.h > 0)) return 0;
    const double on_screen = Distance(corners_[0], corners_[3]) / size_.h;
    // Line height 33.4 gives round(100.2) / 100 = 1 times the on-screen pixel size.
    return std::nearbyint(3 * line_height_) / 100 * on_screen;
}

void TKvlButton::Dispose() {
    producer_.reset();
    for (auto& state : states_) state.reset();
    TKvlImage::Dispose();
}

void TKvlButton::LoadFromIni(const TIniList& ini) {
    TKvlImage::LoadFromIni(ini);
    TKvlButtonSettings b;
    b.theme = ini.ReadText("Theme");
    // Non-finite reals fall back to the defaults.
    b.button_opacity = FiniteOr(ini.ReadReal("BtnOpacity", 100), 100);
    b.text_opacity = FiniteOr(ini.ReadReal("TxtOpacity", 100), 100);
    b.hue = ini.ReadInteger("Hue", 0);
    b.saturation = ini.ReadInteger("Saturation", 0);
    b.lightness = ini.ReadInteger("Lightness", 0);
    b.min_width = FiniteOr(ini.ReadReal("BtnMinWidth", -1), -1);
    b.offset_x = FiniteOr(ini.ReadReal("BtnOffsetX", 100), 100);
    // Records whether BtnMinWidth was given, so LoadTheme only then keeps it instead of the
    // theme's.
    min_width_key_ = b.min_width >= 0;
    button_ = b;
    // Dropping the producer makes the next ResolveImage reload the theme with the new settings.
    producer_.reset();
}

TKvlText* TKvlButton::Caption() const {
    return ChildCount() > 0 ? dynamic_cast<TKvlText*>(Child(0)) : nullptr;
}

void TKvlButton::LoadTheme() {
    TKvlSlideHost* host = GetHost();
    if (!host || button_.theme.empty()) return;
    producer_ = host->ButtonTheme(button_.theme);
    // An unknown theme falls back to "aqua"; if that is missing too, the button stays a plain
    // image.
    if (!producer_) producer_ = host->ButtonTheme("aqua");
    if (!producer_) return;
    const TButtonTheme& theme = producer_->Theme();
    // Filtering values other than 1 and 2 leave the current filtering.
    if (theme.filtering == 1) filtering_ = TFiltering::Nearest;
    if (theme.filtering == 2) filtering_ = TFiltering::Bilinear;
    if (!min_width_key_) button_.min_width = theme.btn_min_width;
    if (TKvlText* caption = Caption()) {
        // A button without a picture of its own gives its caption the theme's height share.
        if (image_name_.empty() && caption->Props()) {
            const auto& keys = caption->Props()->KeyFrames();
            const double share = 100 - theme.btn_offset;
            // The share is written only when the first key's ScaleX differs and SetFirstScaleKey
            // reports a change; only then are the properties re-evaluated at their last time, or
            // 0.
            if (!keys.empty() && keys.front()->Value(kPropScaleX) != share && caption->Props()->SetFirstScaleKey(share)) {
                caption->Props()->Evaluate(false, caption->Props()->LastTime() < 0 ? 0 : caption->Props()->LastTime());
            }
        }
        // All three caption colours become the theme's text colour, so the caption's ParamColor is
        // that single colour.
        caption->SetTextColors(theme.text_color, theme.text_color, theme.text_color);
    }
}

void TKvlButton::ResolveImage() {
    if (!producer_) LoadTheme();
    // No theme set, no host, or neither theme found: the base image path applies.
    if (!producer_) {
        TKvlImage::ResolveImage();
        return;
    }
    UpdateWidth();
}

void TKvlButton::UpdateWidth() {
    if (!producer_) return;
    const int h = producer_->Theme().skin_height;
    double a = 0, o = 0;
    if (const TKvlText* caption = Caption()) {
        const TSizeD m = caption->MeasuredSize();
        // The caption's aspect comes from its scale-1 size, and its offset from the first key's
        // ScaleX.
        if (m.w > 0 && m.h > 0) a = m.w / m.h;
        if (caption->Props() && !caption->Props()->KeyFrames().empty())
            o = 100 - caption->Props()->KeyFrames().front()->Value(kPropScaleX);
    }
    const int width = ButtonWidth(h, button_.min_width, o, a, button_.offset_x);
    if (width != width_) {
        width_ = width;
        MarkChanged();
    }
    // The normal picture's name covers theme, width and colour shifts; when it changes, all three
    // cached pictures are stale and are dropped.
    const std::string key = StatePictureName(0);
    if (key != states_key_) {
        states_key_ = key;
        for (auto& state : states_) state.reset();
    }
}

std::string TKvlButton::StatePictureName(int state) const {
    TButtonRequest r;
    r.theme = producer_ ? producer_->Theme().name : button_.theme;
    // States outside 0..2 are clamped.
    r.state = std::clamp(state, 0, 2);
    r.width = width_;
    r.hue = button_.hue;
    r.saturation = button_.saturation;
    r.lightness = button_.lightness;
    return ButtonPictureName(r);
}

TImage* TKvlButton::EnsureState(int state) {
    state = std::clamp(state, 0, 2);
    TRef<TImage>& picture = states_[size_t(state)];
    // Pictures are opened lazily, only with a theme and a positive width; requests_ counts the
    // openings.
    if (!picture && producer_ && width_ > 0) {
        if (TKvlSlideHost* host = GetHost()) {
            ++requests_;
            picture = host->OpenImage(StatePictureName(state), 0);
        }
    }
    return picture.get();
}

TSizeD TKvlButton::GetNaturalSize() const {
    if (!producer_) return TKvlImage::GetNaturalSize();
    return {double(width_), double(producer_->Theme().skin_height)};
}

void TKvlButton::UpdateLayout(bool recursive) {
    if (producer_) {
        UpdateWidth();
        // Pictures are made once the slide knows its sizes.
        const TKvlSlide* slide = GetSlide();
        if (!slide || (slide->Measured() && !slide->Measuring())) EnsureState(VisualState());
        // Before the slide has measured, the state picture may still be null, and image_ follows
        // it.
        TImage* current = states_[size_t(std::clamp(VisualState(), 0, 2))].get();
        if (current != image_.get()) image_ = TRef<TImage>::Share(current);
    }
    TKvlImage::UpdateLayout(recursive);
}

void TKvlButton::SetVisualState(int state) {
    TKvlImage::SetVisualState(state);
    if (!producer_) return;
    // Preloaded pictures only swap.
    TImage* picture = EnsureState(state);
    if (picture != image_.get()) image_ = TRef<TImage>::Share(picture);
}

void TKvlButton::Preload(TDeviceDrawer& drawer) {
    if (!producer_) {
        TKvlImage::Preload(drawer);
        return;
    }
    // All three states are prepared; the TKvlObject call skips TKvlImage::Preload, whose single
    // picture the state pictures replace.
    for (int state : {kStateHover, kStatePressed, kStateNormal})
        if (TImage* picture = EnsureState(state)) drawer.PrepareImage(*picture, DrawParams());
    TKvlObject::Preload(drawer);
}

void TKvlButton::ReleaseDeviceObjects(TDeviceDrawer& drawer) {
    if (!producer_) {
        TKvlImage::ReleaseDeviceObjects(drawer);
        return;
    }
    // All cached state pictures are released; TKvlImage's release is skipped, as in Preload.
    for (auto& picture : states_)
        if (picture) drawer.ReleaseImage(*picture);
    TKvlObject::ReleaseDeviceObjects(drawer);
}

double TKvlButton::GetDrawOpacity() const {
    // Opacity 80 with BtnOpacity 50 draws at 40.
    return GetOpacity() * button_.button_opacity / 100;
}

std::optional<TShadowParams> TKvlButton::ShadowParams() const {
    std::optional<TShadowParams> p = TKvlImage::ShadowParams();
    // The normal picture's shape serves every state: a change of state keeps the shadow.
    if (p && producer_) p->source = StatePictureName(kStateNormal);
    return p;
}

double TKvlButton::ShadowBlur(int level, double, double h) const {
    // Each level halves the blur: size 10, level 1 and height 40 give 10 * 1.1 * 0.5 * 40 / 400 =
    // 0.55.
    return shadow_.size * 1.1 * std::ldexp(1.0, -level) * h / 400;
}

double TKvlButton::ShadowDistanceUnit() const {
    // Three percent of the edge from corner 0 to corner 3.
    return 0.03 * Distance(corners_[0], corners_[3]);
}

}  // namespace kv
