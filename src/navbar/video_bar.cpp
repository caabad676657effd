/*
 * Lays out, draws and drives the video navigation bar: a play/pause button, extra shown buttons, a
 * time track with its slider, the time text, a sound button and a volume track, plus a separate
 * square exit image. LoadDescription reads sizes, spaces and pictures; SetHeight or SetScale fix
 * the scale and may mark the bar too narrow; SetShownButtons then builds the layout, the bitmap
 * and the glyphs, and until it has, updates and pointer events are ignored. Each change gathers a
 * dirty rectangle, redraws it into image_ through Draw and reports it through callbacks_. Pointer
 * events keep hover and click states and the two slider drags.
 */
#include "navbar/video_bar.h"

#include <algorithm>
#include <cmath>

#include "config/ini.h"

namespace kv {

namespace {

// Strip pictures, left to right.
enum : int { kPicPlay = 0, kPicPause = 1, kPicSoundOn = 2, kPicSoundOff = 3, kPicBackward = 4, kPicExit = 6 };

// Every read value is held to ±kMaxNavImageSide, so later sums of coordinates stay well inside
// int32.
int32_t Held(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, -kMaxNavImageSide, kMaxNavImageSide));
}

int32_t ReadSpace(const TIniSection* s, const char* key) {
    // A missing section reads as 0, and so does a missing key by the default.
    return s ? Held(s->ReadInteger(key, 0)) : 0;
}

// "width,height": exactly two parts, else 0 and 0; a part that is not a number is 0.
std::pair<int32_t, int32_t> ReadPair(const TIniSection* s, const char* key) {
    if (!s) return {0, 0};
    // E.g. "32, 24" gives {32, 24}, while "32" or "1,2,3" gives {0, 0}.
    const TCommaList parts(s->ReadText(key), ',');
    if (parts.Count() != 2) return {0, 0};
    auto number = [&](int i) {
        std::string_view t = parts.Text(i);
        while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
        while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
        // Spaces are trimmed first; a part ParseIniInteger rejects gives 0.
        return Held(ParseIniInteger(t).value_or(0));
    };
    return {number(0), number(1)};
}

bool Between(int32_t v, int32_t lo, int32_t hi) {
    return v >= lo && v <= hi;
}

// The time with whole repeats of the duration taken off; negative times are 0. The end of
// a run is its end, not the start of the next: a show that stopped at its end shows it.
double Folded(double time, double duration) {
    // Zero, negative and NaN times fail the first test; an infinite time is caught by the second.
    if (!(time > 0) || !std::isfinite(time)) return 0;
    if (duration > 0) {
        // E.g. time 25000, duration 10000 gives 5000; time 20000 folds to 0 and so returns the
        // duration, 10000.
        const double folded = time - std::floor(time / duration) * duration;
        return folded > 0 ? folded : duration;
    }
    // Without a positive duration the time is shown as it is.
    return time;
}

void Two(std::string& out, int64_t v) {
    // Values beyond two digits are held to 99, never widened.
    v = std::clamp<int64_t>(v, 0, 99);
    out += char('0' + v / 10);
    out += char('0' + v % 10);
}

}  // namespace

std::string VideoNavTimeText(double time_ms, double duration_ms, bool long_format) {
    std::string out;
    auto half = [&](double ms) {
        // Whole seconds, truncated; non-finite or non-positive ms gives 0, and the min keeps the
        // cast within int64.
        const int64_t s = std::isfinite(ms) && ms > 0 ? int64_t(std::min(ms, 1e15) / 1000) : 0;
        if (long_format) {
            // Long form hh:mm:ss with hours wrapped at 100; e.g. 3725000 ms is 3725 s, shown as
            // "01:02:05".
            Two(out, (s / 3600) % 100);
            out += ':';
            Two(out, (s / 60) % 60);
        } else {
            // Short form mm:ss with all the minutes, held at 99 by Two; e.g. 125 s gives "02:05".
            Two(out, s / 60);
        }
        out += ':';
        Two(out, s % 60);
    };
    // Only the current time is folded; e.g. time 65000 of duration 125000 in short form gives
    // "01:05 / 02:05".
    half(Folded(time_ms, duration_ms));
    out += " / ";
    half(duration_ms);
    return out;
}

TVideoNavBar::TVideoNavBar(TNavBarCallbacks callbacks, bool builtin_digits)
    : TCustomNavBar(std::move(callbacks)), builtin_digits_(builtin_digits) {
    supported_ = {"backward", "forward"};
}

// ---- description and scale

void TVideoNavBar::LoadDescription(const TIniFile& d, const std::string& folder) {
    // The folder ends with a delimiter, or is empty: the show's root.
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
        throw ENavDescriptionError("Path delimiter nof found!");
    // Kept for the picture loader below; file names from the description are appended to it as
    // they are.
    folder_ = folder;
    // A missing section is null, and every reader below then yields 0 or no picture.
    const TIniSection* common = d.Section("Common");
    bg_left_ = ReadSpace(common, "BgLeft");
    bg_right_ = ReadSpace(common, "BgRight");
    line_left_ = ReadSpace(common, "TrackLineLeft");
    line_right_ = ReadSpace(common, "TrackLineRight");
    auto picture = [&](const TIniSection* s, const char* key) -> TRef<TBitmap> {
        const std::string file = s ? s->ReadText(key) : std::string();
        // An empty key means no picture; a loaded one is converted at once, so drawing can read it
        // as B, G, R, A.
        return file.empty() ? nullptr : ToNavFormat(callbacks_.LoadPicture(folder_ + file));
    };
    back_ = picture(common, "flnm_back");
    const TIniSection* px = d.Section("Pixel positions");
    auto size = [&](const char* key) {
        const auto [w, h] = ReadPair(px, key);
        return TSize{w, h};
    };
    bar_size_ = size("BarSize");
    button_size_ = size("BtnSize");
    digit_size_ = size("DigitSize");
    track_height_ = ReadSpace(px, "TrackHeight");
    volume_length_ = ReadSpace(px, "VolumeControlLength");
    left_space_ = ReadSpace(px, "LeftSpace");
    buttons_track_space_ = ReadSpace(px, "ButtonsTrackSpace");
    track_digits_space_ = ReadSpace(px, "TrackDigitsSpace");
    digits_sound_space_ = ReadSpace(px, "DigitsSoundBtnSpace");
    sound_track_space_ = ReadSpace(px, "SoundBtnTrackSpace");
    right_space_ = ReadSpace(px, "RightSpace");
    const TIniSection* track = d.Section("Trackbar");
    line_ = picture(track, "flnm_Line");
    slider_ = picture(track, "flnm_Polzun");
    const TIniSection* buttons = d.Section("Buttons");
    // Three strips in the order DrawButton indexes by button state, which it clamps to 0..2.
    strips_ = {picture(buttons, "flnm_Normal"), picture(buttons, "flnm_Hover"),
               picture(buttons, "flnm_Click")};
}

int32_t TVideoNavBar::Scaled(double v) const {
    // Rounded to nearest; a non-finite result gives 0, and the clamp keeps the cast to int64
    // defined before Held limits it.
    const double r = std::nearbyint(v * scale_);
    return std::isfinite(r) ? Held(int64_t(std::clamp(r, -1e9, 1e9))) : 0;
}

TVideoNavLayout TVideoNavBar::LayoutFor(int n, bool long_format) const {
    TVideoNavLayout l;
    l.width = width_;
    // The description's sizes are scaled; the spaces used below (left_space_ and the rest) are
    // used unscaled.
    l.height = Scaled(bar_size_.h);
    l.button_width = Scaled(button_size_.w);
    l.button_height = Scaled(button_size_.h);
    l.digit_width = Scaled(digit_size_.w);
    l.digit_height = Scaled(digit_size_.h);
    l.track_height = Scaled(track_height_);
    l.volume_length = Scaled(volume_length_);
    l.slider_width = slider_ ? Scaled(slider_->Width()) : 0;
    l.slider_height = slider_ ? Scaled(slider_->Height()) : 0;
    const int64_t bw = l.button_width;
    l.play_left = left_space_;
    // The time track starts after the play button and n shown buttons; e.g. left space 4, button
    // 20, n 2, gap 6 give t0 = 4 + 60 + 6 = 70.
    l.t0 = Held(left_space_ + bw * (n + 1) + buttons_track_space_);
    // d1, the right end of the text area, is worked back from the bar's right end past the right
    // space, the volume track, its gap, the sound button and the digits-to-sound gap.
    l.d1 = Held(int64_t(width_) - right_space_ - l.volume_length - sound_track_space_ - bw -
                digits_sound_space_);
    // The text area is 18 digit widths in long form and 12 in short; t1, the time track's right
    // end, lies that far left of d1.
    l.t1 = Held(int64_t(l.d1) - int64_t(l.digit_width) * (long_format ? 18 : 12));
    l.sound_left = Held(int64_t(l.d1) + digits_sound_space_);
    // The volume track runs from v0 to v1, which ends at the right space.
    l.v0 = Held(int64_t(width_) - right_space_ - l.volume_length);
    l.v1 = Held(int64_t(width_) - right_space_);
    return l;
}

void TVideoNavBar::SetWidth(int32_t width) {
    // Nothing in these methods clears too_narrow_; once set, every sizing call returns at once.
    if (too_narrow_) return;
    width_ = std::clamp(width, 0, kMaxNavImageSide);
}

void TVideoNavBar::SetHeight(int32_t height) {
    if (too_narrow_) return;
    // A bar without a height has no scale: it is never shown.
    scale_ = bar_size_.h > 0 ? double(height) / bar_size_.h : 0;
    CheckScale();
}

void TVideoNavBar::SetScale(double scale) {
    if (too_narrow_) return;
    // A non-finite scale becomes 0, which CheckScale then marks too narrow.
    scale_ = std::isfinite(scale) ? scale : 0;
    CheckScale();
}

void TVideoNavBar::CheckScale() {
    auto fits = [&](int extra) {
        // Measured with no shown buttons and the short form: the longest time track the bar can
        // have at this scale.
        const TVideoNavLayout l = LayoutFor(0, false);
        return int64_t(l.slider_width) + l.t0 + extra < l.t1;
    };
    // Not even a bare slider fits between t0 and t1 at this scale, so the bar gives up.
    if (!(scale_ > 0) || bar_size_.h <= 0 || !fits(0)) {
        too_narrow_ = true;
        return;
    }
    // Halves the scale until the track has 100 pixels more than the slider needs.
    while (!fits(100)) {
        scale_ /= 2;
        // The spaces are not scaled: a track that stays short however small the rest gets
        // would halve for ever.
        if (scale_ < kMinScale) {
            too_narrow_ = true;
            return;
        }
    }
}

// ---- shown buttons and drawing

void TVideoNavBar::SetShownButtons(const std::vector<std::string>& names) {
    if (too_narrow_) return;
    ChooseShown(names, supported_.size() * 64);
    // Every button restarts as normal, with one state per shown button.
    play_state_ = sound_state_ = exit_state_ = kNormal;
    shown_states_.assign(shown_.size(), kNormal);
    duration_ = std::max(0.0, callbacks_.Duration());
    // A duration of an hour (3600000 ms) or more selects the hh:mm:ss form and the wider text
    // area.
    long_format_ = duration_ >= 3600000;
    layout_ = LayoutFor(int(shown_.size()), long_format_);
    // A size the limits of NewNavBitmap reject also makes the bar too narrow.
    image_ = NewNavBitmap(layout_.width, layout_.height);
    if (!image_) {
        too_narrow_ = true;
        return;
    }
    // Glyphs are rebuilt only when the digit height changes; with the same height the ones already
    // made are kept.
    if (layout_.digit_height != glyph_height_) {
        glyph_height_ = layout_.digit_height;
        glyphs_ = MakeTimeGlyphs(glyph_height_, layout_.digit_width, builtin_digits_);
    }
    // Set before drawing, so updates and pointer events from here on are handled.
    laid_out_ = true;
    DrawAll();
    if (callbacks_.exit_button) {
        // A square as high as the bar, with the exit button centred in it.
        exit_ = NewNavBitmap(layout_.height, layout_.height);
        DrawExit();
    }
}

TRect TVideoNavBar::PlayRect() const {
    // Buttons are centred vertically; e.g. bar 40 and button 24 give top 8.
    const int32_t top = (layout_.height - layout_.button_height) / 2;
    return {layout_.play_left, top, layout_.play_left + layout_.button_width, top + layout_.button_height};
}

TRect TVideoNavBar::SoundRect() const {
    const int32_t top = (layout_.height - layout_.button_height) / 2;
    return {layout_.sound_left, top, layout_.sound_left + layout_.button_width, top + layout_.button_height};
}

TRect TVideoNavBar::ShownRect(size_t k) const {
    // Shown button k follows the play button without gaps: left space plus k + 1 button widths,
    // the same sum t0 starts from.
    const int32_t left = Held(left_space_ + int64_t(layout_.button_width) * int64_t(k + 1));
    const int32_t top = (layout_.height - layout_.button_height) / 2;
    return {left, top, left + layout_.button_width, top + layout_.button_height};
}

TRect TVideoNavBar::ButtonRect(int k) const {
    // An index outside the shown buttons gives an empty rectangle.
    return k < 0 || size_t(k) >= shown_.size() ? TRect{} : ShownRect(size_t(k));
}

TRect TVideoNavBar::ExitButtonRect() const {
    const int32_t h = layout_.height;
    const int32_t left = (h - layout_.button_width) / 2, top = (h - layout_.button_height) / 2;
    return {left, top, left + layout_.button_width, top + layout_.button_height};
}

int32_t TVideoNavBar::TimeSliderCentre() const {
    const TVideoNavLayout& l = layout_;
    const int32_t start = l.t0 + l.slider_width / 2;
    const double span = double(l.t1) - l.t0 - l.slider_width;
    // No duration, a negative time or no room to move: the slider stays at the track's start.
    if (!(duration_ > 0) || time_ < 0 || span <= 0) return start;
    // The offset is truncated; e.g. span 200 and time 2500 of 10000 ms put the centre 50 pixels
    // past start.
    return start + int32_t(std::trunc(span * Folded(time_, duration_) / duration_));
}

int32_t TVideoNavBar::VolumeSliderCentre() const {
    const TVideoNavLayout& l = layout_;
    const int32_t start = l.v0 + l.slider_width / 2;
    // A volume outside 0..1, or NaN, leaves the slider at the start.
    if (!(volume_ >= 0 && volume_ <= 1)) return start;
    return start + int32_t(std::nearbyint((double(l.v1) - l.v0 - l.slider_width) * volume_));
}

int32_t TVideoNavBar::TextWidth() const {
    int64_t w = 0;
    for (char c : VideoNavTimeText(time_, duration_, long_format_)) {
        // Digits map by c − '0'; spaces take no width, as the " / " glyph already holds its
        // spacing.
        const int i = c == ':' ? kTimeGlyphColon : c == ' ' ? -1 : c == '/' ? kTimeGlyphSlash : c - '0';
        if (i >= 0 && glyphs_[size_t(i)]) w += glyphs_[size_t(i)]->Width();
    }
    return int32_t(std::min<int64_t>(w, kMaxNavImageSide));
}

TRect TVideoNavBar::TimeTextRect() const {
    const int32_t from = layout_.t1 + track_digits_space_, to = layout_.d1;
    const int32_t w = TextWidth();
    // Centred between the track gap and d1, then cut to the text area t1..d1.
    const int32_t left = from + (to - from - w) / 2;
    const int32_t top = (layout_.height - layout_.digit_height) / 2;
    return TRect{left, top, left + w, top + layout_.digit_height}.Intersect(
        {layout_.t1, 0, layout_.d1, layout_.height});
}

void TVideoNavBar::DrawButton(TBitmap& target, int state, int picture, int32_t left, int32_t top,
                              const TRect& clip) const {
    const TBitmap* strip = strips_[size_t(std::clamp(state, 0, 2))].get();
    if (!strip || button_size_.w <= 0 || button_size_.h <= 0) return;
    // Pictures sit side by side in the strip, each button_size_.w wide in the description's
    // pixels; picture 4 starts at 4·w.
    const double sx = double(picture) * button_size_.w;
    StretchNavBitmap(target, *strip, {sx, 0, sx + button_size_.w, double(button_size_.h)},
                     {left, top, left + layout_.button_width, top + layout_.button_height}, clip);
}

void TVideoNavBar::Draw(const TRect& area) {
    TBitmap& t = *image_;
    const TVideoNavLayout& l = layout_;
    // Drawing is limited to the part of area inside the bar; each layer below is blended over the
    // ones before it.
    const TRect clip = area.Intersect({0, 0, l.width, l.height});
    if (clip.IsEmpty()) return;
    // Cleared first because every later layer is blended, not copied.
    ClearNavRect(t, clip);
    if (back_) StretchNavEdges(t, *back_, bg_left_, bg_right_, {0, 0, l.width, l.height}, clip);
    const int32_t line_top = (l.height - l.track_height) / 2;
    if (line_) {
        // The one line picture serves both tracks, its edges kept and its middle stretched.
        StretchNavEdges(t, *line_, line_left_, line_right_, {l.t0, line_top, l.t1, line_top + l.track_height},
                        clip);
        StretchNavEdges(t, *line_, line_left_, line_right_, {l.v0, line_top, l.v1, line_top + l.track_height},
                        clip);
    }
    if (slider_) {
        const int32_t top = (l.height - l.slider_height) / 2;
        const TNavRectF all{0, 0, double(slider_->Width()), double(slider_->Height())};
        // Both sliders use one picture, placed on their own centres.
        for (int32_t centre : {TimeSliderCentre(), VolumeSliderCentre()}) {
            const int32_t left = centre - l.slider_width / 2;
            StretchNavBitmap(t, *slider_, all, {left, top, left + l.slider_width, top + l.slider_height},
                             clip);
        }
    }
    const TRect play = PlayRect();
    DrawButton(t, play_state_, PlayPictureIsPlay() ? kPicPlay : kPicPause, play.left, play.top, clip);
    for (size_t k = 0; k < shown_.size(); ++k) {
        const TRect r = ShownRect(k);
        DrawButton(t, shown_states_[k], kPicBackward + shown_[k], r.left, r.top, clip);
    }
    const TRect sound = SoundRect();
    // Only a volume of exactly 0 shows the sound-off picture.
    DrawButton(t, sound_state_, volume_ == 0 ? kPicSoundOff : kPicSoundOn, sound.left, sound.top, clip);
    const TRect text = TimeTextRect();
    // The text never reaches into the track or the sound button, however wide its font.
    const TRect text_clip = clip.Intersect({l.t1, 0, l.d1, l.height});
    // Glyphs are skipped when the text lies outside what is redrawn.
    if (!text.Intersect(text_clip).IsEmpty()) {
        const int32_t from = l.t1 + track_digits_space_;
        // The same start as TimeTextRect, before that rectangle's cutting, so the glyphs land
        // where the dirty rectangles expect them.
        int32_t x = from + (l.d1 - from - TextWidth()) / 2;
        for (char c : VideoNavTimeText(time_, duration_, long_format_)) {
            const int i = c == ':' ? kTimeGlyphColon : c == ' ' ? -1 : c == '/' ? kTimeGlyphSlash : c - '0';
            if (i < 0 || !glyphs_[size_t(i)]) continue;
            // The glyphs are drawn from the text's top, and text_clip keeps them inside t1..d1.
            BlendNavBitmap(t, *glyphs_[size_t(i)], x, text.top, text_clip);
            x += glyphs_[size_t(i)]->Width();
        }
    }
}

void TVideoNavBar::Update(const TRect& r) {
    // An empty rectangle redraws nothing and reports nothing.
    if (!image_ || r.IsEmpty()) return;
    Draw(r);
    // The report is cut to the bitmap, just as Draw cuts its redraw.
    callbacks_.ImageChanged(r.Intersect({0, 0, image_->Width(), image_->Height()}));
}

void TVideoNavBar::DrawAll() {
    if (image_) Update({0, 0, image_->Width(), image_->Height()});
}

void TVideoNavBar::DrawExit() {
    if (!exit_) return;
    const TRect all{0, 0, exit_->Width(), exit_->Height()};
    ClearNavRect(*exit_, all);
    const TRect r = ExitButtonRect();
    DrawButton(*exit_, exit_state_, kPicExit, r.left, r.top, all);
    // The exit image is always reported whole.
    callbacks_.ExitImageChanged();
}

// ---- updates

void TVideoNavBar::TimeUpdate(double ms) {
    if (too_narrow_ || !laid_out_) return;
    const bool paused = !callbacks_.IsPlaying();
    // Nothing changed, or the time slider is being dragged: time_ then stays as the drag set it.
    if ((ms == time_ && paused == paused_) || time_drag_) return;
    // Old slider place, text and text rectangle are taken before time_ changes, so the dirty area
    // covers both old and new.
    const int32_t old_centre = TimeSliderCentre();
    const std::string old_text = VideoNavTimeText(time_, duration_, long_format_);
    const TRect old_text_rect = TimeTextRect();
    const bool paused_changed = paused != paused_;
    time_ = ms;
    paused_ = paused;
    TRect dirty;
    if (TimeSliderCentre() != old_centre) dirty = TrackRect();
    if (VideoNavTimeText(time_, duration_, long_format_) != old_text)
        dirty = UniteNavRects(dirty, UniteNavRects(old_text_rect, TimeTextRect()));
    if (paused_changed) dirty = UniteNavRects(dirty, PlayRect());
    Update(dirty);
}

void TVideoNavBar::VolumeUpdate(float volume) {
    // Ignored while the volume slider is dragged, so playback reports do not pull it away.
    if (too_narrow_ || !laid_out_ || volume == volume_ || volume_drag_) return;
    const int32_t old_centre = VolumeSliderCentre();
    const bool was_mute = volume_ == 0;
    volume_ = volume;
    TRect dirty;
    // Crossing zero either way changes the sound button's picture.
    if ((volume_ == 0) != was_mute) dirty = SoundRect();
    if (VolumeSliderCentre() != old_centre) dirty = UniteNavRects(dirty, VolumeRect());
    Update(dirty);
}

// ---- pointer

void TVideoNavBar::FollowTime(int32_t x) {
    const TVideoNavLayout& l = layout_;
    const int32_t half = l.slider_width / 2;
    // The grab offset keeps the slider under the same point of the pointer; an offset wider than
    // half the slider (a press on the track away from it) is dropped and the slider centres on the
    // pointer.
    int32_t centre = std::abs(time_grab_) <= half ? x - time_grab_ : x;
    centre = std::max(l.t0 + half, std::min(centre, l.t1 - half));
    const double span = double(l.t1) - l.t0 - l.slider_width;
    const TRect old_text = TimeTextRect();
    // With an odd slider width the far end lies one pixel past the span: held to the show.
    time_ = span > 0 ? std::clamp(duration_ * (centre - l.t0 - half) / span, 0.0, duration_) : 0;
    Update(UniteNavRects(TrackRect(), UniteNavRects(old_text, TimeTextRect())));
    // The new time is sent after the bar is redrawn.
    callbacks_.GoToTime(time_);
}

void TVideoNavBar::FollowVolume(int32_t x) {
    const TVideoNavLayout& l = layout_;
    const int32_t half = l.slider_width / 2;
    int32_t centre = std::abs(volume_grab_) <= half ? x - volume_grab_ : x;
    centre = std::max(l.v0 + half, std::min(centre, l.v1 - half));
    const double span = double(l.v1) - l.v0 - l.slider_width;
    const bool was_mute = volume_ == 0;
    // Linear from v0 + half to v1 − half onto 0..1.
    volume_ = float(std::clamp(span > 0 ? (centre - l.v0 - half) / span : 0.0, 0.0, 1.0));
    Update(UniteNavRects(VolumeRect(), (volume_ == 0) != was_mute ? SoundRect() : TRect{}));
    callbacks_.SetVolume(volume_);
}

void TVideoNavBar::SetStates(int play, int sound, const std::vector<int>& shown) {
    TRect dirty;
    if (play != play_state_) dirty = PlayRect();
    if (sound != sound_state_) dirty = UniteNavRects(dirty, SoundRect());
    // Compared over the shorter of the two lists; shown then replaces the states whole.
    for (size_t k = 0; k < shown_states_.size() && k < shown.size(); ++k)
        if (shown[k] != shown_states_[k]) dirty = UniteNavRects(dirty, ShownRect(k));
    play_state_ = play;
    sound_state_ = sound;
    shown_states_ = shown;
    Update(dirty);
}

void TVideoNavBar::PointerEvent(int button, int kind, int32_t x, int32_t y, bool exit_image) {
    if (too_narrow_ || !laid_out_) return;
    // Presses and releases count only for the left button; moves pass for any.
    if ((kind == kNavDown || kind == kNavUp) && button != kNavLeft) return;
    if (exit_image) {
        if (!exit_) return;
        const TRect r = ExitButtonRect();
        const bool over = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        int state = exit_state_;
        // A press on the button clicks it, a move switches hover only while it is not clicked, and
        // a release returns it to normal.
        if (kind == kNavDown && over)
            state = kClick;
        else if (kind == kNavMove && state != kClick)
            state = over ? kHover : kNormal;
        else if (kind == kNavUp)
            state = kNormal;
        if (state != exit_state_) {
            exit_state_ = state;
            DrawExit();
        }
        // The exit action fires on the press, not on the release.
        if (kind == kNavDown && over) callbacks_.ButtonPressed(kNavExit);
        return;
    }
    // Leaving the exit image's half: its button returns to normal.
    if (exit_state_ != kNormal && exit_) {
        exit_state_ = kNormal;
        DrawExit();
    }
    const TVideoNavLayout& l = layout_;
    // Bands are closed ranges centred in the bar; e.g. bar 40 and track 8 give rows 16 to 20
    // inclusive.
    const bool track_band = Between(y, (l.height - l.track_height) / 2, (l.height + l.track_height) / 2);
    const bool button_band = Between(y, (l.height - l.button_height) / 2, (l.height + l.button_height) / 2);
    auto in = [&](const TRect& r) { return x >= r.left && x < r.right; };
    std::vector<int> normal(shown_.size(), kNormal);
    if (kind == kNavDown) {
        // A press on the time track starts a drag and pauses the bar; the play/pause callback is
        // sent only if it was playing.
        if (track_band && Between(x, l.t0, l.t1)) {
            time_drag_ = true;
            paused_before_drag_ = paused_;
            paused_ = true;
            // Offset from the slider's centre, so FollowTime keeps the slider under the pointer.
            time_grab_ = x - TimeSliderCentre();
            if (!paused_before_drag_) callbacks_.ButtonPressed(kNavPlayPause);
            // The time does not jump on the press; it moves on drag moves or on the release.
            return;
        }
        if (track_band && Between(x, l.v0, l.v1)) {
            volume_drag_ = true;
            volume_grab_ = x - VolumeSliderCentre();
            return;
        }
        if (!button_band) return;
        if (in(PlayRect())) {
            paused_ = !paused_;
            play_state_ = kClick;
            Update(PlayRect());
            callbacks_.ButtonPressed(kNavPlayPause);
        } else if (in(SoundRect())) {
            sound_state_ = kClick;
            // The first press mutes and saves the volume, the next restores it; a volume below 0
            // changes nothing.
            if (volume_ > 0) {
                saved_volume_ = volume_;
                volume_ = 0;
            } else if (volume_ == 0) {
                volume_ = saved_volume_;
            }
            Update(UniteNavRects(SoundRect(), VolumeRect()));
            // The callback never gets a negative volume.
            callbacks_.SetVolume(std::max(0.0f, volume_));
        } else {
            for (size_t k = 0; k < shown_.size(); ++k)
                if (in(ShownRect(k))) {
                    shown_states_[k] = kClick;
                    Update(ShownRect(k));
                    callbacks_.ButtonPressed(int(k));
                    break;
                }
        }
    } else if (kind == kNavMove) {
        // While any button is held down, moves change no hover state.
        if (play_state_ == kClick || sound_state_ == kClick ||
            std::find(shown_states_.begin(), shown_states_.end(), int(kClick)) != shown_states_.end())
            return;
        if (time_drag_) {
            // Moves outside the track's columns leave the slider where it was.
            if (Between(x, l.t0, l.t1)) FollowTime(x);
        } else if (volume_drag_) {
            if (Between(x, l.v0, l.v1)) FollowVolume(x);
        } else {
            std::vector<int> shown = normal;
            for (size_t k = 0; k < shown_.size(); ++k)
                if (button_band && in(ShownRect(k))) shown[k] = kHover;
            SetStates(button_band && in(PlayRect()) ? kHover : kNormal,
                      button_band && in(SoundRect()) ? kHover : kNormal, shown);
        }
    } else if (kind == kNavUp) {
        // The drag flags are read before clearing, so the release below still knows which drag
        // ended.
        const bool ended_time = time_drag_, ended_volume = volume_drag_;
        time_drag_ = volume_drag_ = false;
        SetStates(kNormal, kNormal, normal);
        if (ended_time) {
            // The pause state returns to what it was before the drag; playback resumes if it was
            // playing.
            paused_ = paused_before_drag_;
            Update(PlayRect());
            if (!paused_before_drag_) callbacks_.ButtonPressed(kNavPlayPause);
        }
        // A release on the track, or the end of a drag over its columns, moves the slider there
        // and sends the time.
        if ((track_band || ended_time) && Between(x, l.t0, l.t1)) FollowTime(x);
        if ((track_band || ended_volume) && Between(x, l.v0, l.v1)) FollowVolume(x);
        // Grab offsets reset, so the next press starts from its own point.
        time_grab_ = volume_grab_ = 0;
    }
}

}  // namespace kv
