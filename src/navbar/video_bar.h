#pragma once
// TVideoNavBar: the video-style navigation bar, as wide as its area and fixed to its
// bottom: a play/pause button, the shown "backward" and "forward" buttons, a time track
// with a slider that seeks, the elapsed and total time, a sound button that mutes and
// restores, and a volume slider; with the exit button wanted, a separate square picture
// with the exit button for the area's top-right corner. Its size follows a scale: from the
// wanted height, or from the display's pixel density; a bar whose track would be too short
// halves the scale until it fits, and one that cannot fit at all is never shown.

#include <array>
#include <string>

#include "navbar/nav_bar.h"
#include "navbar/nav_pixels.h"
#include "navbar/time_glyphs.h"

namespace kv {

// The video bar's layout in its image's pixels.
struct TVideoNavLayout {
    int32_t width = 0, height = 0;                // W, H
    int32_t button_width = 0, button_height = 0;  // bw, bh
    int32_t digit_width = 0, digit_height = 0;    // dw, dh
    int32_t track_height = 0, volume_length = 0;  // th, vl
    int32_t slider_width = 0, slider_height = 0;  // sw, sh
    int32_t t0 = 0, t1 = 0, d1 = 0, v0 = 0, v1 = 0;
    int32_t play_left = 0, sound_left = 0;
};

// "MM:SS / MM:SS" of the elapsed time (repeats of the duration folded) and the duration;
// with the long format each half starts with "HH:". Negative times show 0.
std::string VideoNavTimeText(double time_ms, double duration_ms, bool long_format);

class TVideoNavBar : public TCustomNavBar {
public:
    enum TState : int { kNormal = 0, kHover = 1, kClick = 2 };
    // The smallest scale the halving goes down to; below it the bar is too narrow.
    static constexpr double kMinScale = 1.0 / 64;

    explicit TVideoNavBar(TNavBarCallbacks callbacks, bool builtin_digits = false);

    void LoadDescription(const TIniFile& description, const std::string& folder) override;
    void SetShownButtons(const std::vector<std::string>& names) override;
    void PointerEvent(int button, int kind, int32_t x, int32_t y, bool exit_image) override;
    void TimeUpdate(double ms) override;
    void VolumeUpdate(float volume) override;
    void SetWidth(int32_t width) override;
    void SetHeight(int32_t height) override;
    void SetScale(double scale) override;
    TBitmap* ExitImage() const override { return exit_.get(); }
    bool Usable() const override { return !too_narrow_ && image_ != nullptr; }
    TRect ButtonRect(int shown_index) const override;

    double Scale() const { return scale_; }
    bool TooNarrow() const { return too_narrow_; }
    bool LongFormat() const { return long_format_; }
    const TVideoNavLayout& Layout() const { return layout_; }
    // The layout at the current scale for n shown buttons and a format.
    TVideoNavLayout LayoutFor(int shown, bool long_format) const;
    int32_t TimeSliderCentre() const;
    int32_t VolumeSliderCentre() const;
    double Time() const { return time_; }
    float Volume() const { return volume_; }
    bool Paused() const { return paused_; }
    TRect PlayRect() const;
    TRect SoundRect() const;
    TRect TimeTextRect() const;
    // The exit picture's rectangle in the exit image.
    TRect ExitButtonRect() const;

private:
    struct TSize {
        int32_t w = 0, h = 0;
    };
    int32_t Scaled(double v) const;
    void CheckScale();
    void DrawAll();
    void Draw(const TRect& clip);
    void Update(const TRect& clip);
    void DrawExit();
    void DrawButton(TBitmap& target, int state, int picture, int32_t left, int32_t top,
                    const TRect& clip) const;
    int32_t TextWidth() const;
    TRect TrackRect() const { return {layout_.t0, 0, layout_.t1, layout_.height}; }
    TRect VolumeRect() const { return {layout_.v0, 0, layout_.v1, layout_.height}; }
    TRect ShownRect(size_t k) const;
    void FollowTime(int32_t x);
    void FollowVolume(int32_t x);
    void SetStates(int play, int sound, const std::vector<int>& shown);
    bool PlayPictureIsPlay() const { return time_drag_ ? paused_before_drag_ : paused_; }

    bool builtin_digits_;
    std::string folder_;
    double scale_ = 1;
    int32_t width_ = 0;
    TSize bar_size_, button_size_, digit_size_;
    int32_t track_height_ = 0, volume_length_ = 0;
    int32_t left_space_ = 0, buttons_track_space_ = 0, track_digits_space_ = 0, digits_sound_space_ = 0,
            sound_track_space_ = 0, right_space_ = 0;
    int32_t bg_left_ = 0, bg_right_ = 0, line_left_ = 0, line_right_ = 0;
    TRef<TBitmap> back_, line_, slider_;
    std::array<TRef<TBitmap>, 3> strips_;
    TVideoNavLayout layout_;
    TTimeGlyphs glyphs_;
    int32_t glyph_height_ = -1;
    int play_state_ = kNormal, sound_state_ = kNormal, exit_state_ = kNormal;
    std::vector<int> shown_states_;
    bool paused_ = false;
    double time_ = -1, duration_ = 0;
    bool long_format_ = false;
    float volume_ = -1, saved_volume_ = 0;
    bool time_drag_ = false, volume_drag_ = false;
    int32_t time_grab_ = 0, volume_grab_ = 0;
    bool paused_before_drag_ = false;
    bool too_narrow_ = false;
    bool laid_out_ = false;
    TRef<TDirectBitmap> exit_;
};

}  // namespace kv
