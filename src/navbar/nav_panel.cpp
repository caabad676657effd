/*
 * Builds a show's navigation bar and stands between it and the overlay. Load reads the
 * description, picks the classic or video bar and sizes it, and only then clears building_.
 * Because of that, change callbacks fired during setup do nothing until the placement at the end.
 * BarChanged and ExitChanged place the images in window pixels and hand copies to the overlay.
 * PointerEvent maps window points into the bar's image and returns the bar's reports, which
 * Pressed gathers in action_ during the call.
 */
#include "navbar/nav_panel.h"

#include <algorithm>
#include <cmath>

#include "config/ini.h"
#include "foundation/clock.h"
#include "foundation/stream.h"
#include "navbar/classic_bar.h"
#include "navbar/video_bar.h"

namespace kv {

namespace {

// Rounds with the current rounding mode (to nearest, ties to even, by default). NaN and infinities
// give 0, and the clamp to ±1e9 keeps the cast from overflowing.
int32_t Round(double v) {
    if (!std::isfinite(v)) return 0;
    return int32_t(std::clamp(std::nearbyint(v), -1e9, 1e9));
}

// The screen point and the bar point of an anchor, in percent of the half-extent.
struct TAnchorPoints {
    double px, py, qx, qy;
};

// The offset o pulls the screen point in from the edge. Example: kRightBottom with o 10 puts the
// bar's bottom-right corner at screen point (90, 90).
TAnchorPoints AnchorPoints(TNavAnchor anchor, double o) {
    switch (anchor) {
        case TNavAnchor::kLeftTop:
            return {o - 100, o - 100, -100, -100};
        case TNavAnchor::kTop:
            return {0, o - 100, 0, -100};
        case TNavAnchor::kRightTop:
            return {100 - o, o - 100, 100, -100};
        case TNavAnchor::kRight:
            return {100 - o, 0, 100, 0};
        case TNavAnchor::kRightBottom:
            return {100 - o, 100 - o, 100, 100};
        case TNavAnchor::kBottom:
            return {0, 100 - o, 0, 100};
        case TNavAnchor::kLeftBottom:
            return {o - 100, 100 - o, -100, 100};
        case TNavAnchor::kLeft:
            return {o - 100, 0, -100, 0};
        case TNavAnchor::kCenter:
            break;
    }
    return {0, 0, 0, 0};
}

}  // namespace

TNavPanel::TNavPanel(TNavPanelSetup setup) : setup_(std::move(setup)) {
    const TNavOptions& o = setup_.options;
    area_ = o.window_area ? TRect{0, 0, setup_.window_width, setup_.window_height} : setup_.slide_rect;
    // Seconds become ms in 64 bits and are clamped to the int32 range, so a negative or huge
    // interval cannot overflow.
    hider_ = std::make_unique<TNavHider>(
        o.hide, int32_t(std::clamp<int64_t>(int64_t(o.hide_interval_s) * 1000, 0, INT32_MAX)), o.show_fade_ms,
        o.hide_fade_ms);
}

double TNavPanel::Now() const {
    return setup_.clock ? setup_.clock() : double(TickCount());
}

TRef<TNavPanel> TNavPanel::Build(TNavPanelSetup setup, std::string* error, TNavBuildResult* result) {
    TNavBuildResult outcome = TNavBuildResult::kNoBar;
    TRef<TNavPanel> panel;
    if (setup.options.enabled && !setup.no_controls && !setup.options.description.empty()) {
        panel = TRef<TNavPanel>::Adopt(new TNavPanel(std::move(setup)));
        try {
            outcome = panel->Load(error);
        } catch (const ENavDescriptionError& e) {
            if (error) *error = e.what();
            outcome = TNavBuildResult::kAuthorError;
        }
        // Any failed outcome drops the panel, so the caller gets nullptr with the reason in
        // *result.
        if (outcome != TNavBuildResult::kBuilt) panel.reset();
    }
    if (result) *result = outcome;
    return panel;
}

TNavBuildResult TNavPanel::Load(std::string* error) {
    const TNavOptions& o = setup_.options;
    TRef<TStream> stream = setup_.open_file ? setup_.open_file(o.description) : nullptr;
    auto doc = MakeRef<TIniFile>();
    // A missing opener, a file that will not open and a stream that fails to load all give
    // kUnreadable.
    if (!stream || !doc->LoadFromStream(*stream)) {
        if (error) *error = "The navigation bar's description \"" + o.description + "\" cannot be read.";
        return TNavBuildResult::kUnreadable;
    }
    video_ = doc->ReadFlag("Common", "VideoStyle", false);

    TNavBarCallbacks c;
    c.load_picture = setup_.load_picture;
    c.is_playing = setup_.is_playing;
    // Bar reports go through Pressed, which records them in action_ for PointerEvent to return.
    c.button_pressed = [this](int button) { Pressed(button); };
    c.go_to_time = setup_.go_to_time;
    c.set_volume = setup_.set_volume;
    const double duration = setup_.duration_ms;
    c.duration = [duration] { return duration; };
    c.exit_button = video_ && o.video_exit;
    c.image_changed = [this](const TRect&) { BarChanged(); };
    c.exit_image_changed = [this] { ExitChanged(); };
    if (video_)
        bar_ = MakeRef<TVideoNavBar>(std::move(c), setup_.builtin_digits);
    else
        bar_ = MakeRef<TNavBar>(std::move(c), o.show_background, o.hue);

    bar_->LoadDescription(*doc, NavDescriptionFolder(o.description));
    bar_->SetWidth(area_.Width());
    // The video bar takes either a height of view_scale percent of the area, or a scale of dpi/96
    // (1 for a bad dpi). For example, 144 dpi gives a scale of 1.5.
    if (video_) {
        if (o.use_video_scale)
            bar_->SetHeight(Round(area_.Height() * o.view_scale * 0.01));
        else
            bar_->SetScale(std::isfinite(setup_.dpi) && setup_.dpi > 0 ? setup_.dpi / 96 : 1);
    }
    bar_->SetShownButtons(o.buttons);
    bar_->TimeUpdate(0);
    bar_->VolumeUpdate(setup_.volume);
    // From here on the change callbacks place images; during the steps above they returned early.
    building_ = false;
    if (!bar_->Usable()) {
        // Only the video bar can report being too narrow; a classic bar without an image counts as
        // no size.
        const bool narrow = video_ && static_cast<TVideoNavBar&>(*bar_).TooNarrow();
        if (error)
            *error =
                narrow ? "The navigation bar does not fit its area." : "The navigation bar has no picture.";
        return narrow ? TNavBuildResult::kTooNarrow : TNavBuildResult::kNoSize;
    }
    BarChanged();
    if (bar_rect_.IsEmpty()) {
        if (error) *error = "The navigation bar has no size on the screen.";
        return TNavBuildResult::kNoSize;
    }
    if (bar_->ExitImage()) ExitChanged();
    return TNavBuildResult::kBuilt;
}

TRect TNavPanel::ClassicPlacement(const TNavOptions& o, const TRect& area, int32_t iw, int32_t ih) {
    if (iw <= 0 || ih <= 0 || !(o.view_scale > 0) || area.IsEmpty()) return {};
    // The height is view_scale percent of the area's height, and the width keeps the image's
    // aspect. Example: area 1000x800 at the origin, view_scale 10, image 200x50 gives h 80 and w
    // 320.
    const int32_t h = Round(area.Height() * o.view_scale / 100);
    const int32_t w = Round(double(h) * iw / ih);
    if (h <= 0 || w <= 0) return {};
    const TAnchorPoints a = AnchorPoints(o.anchor, std::isfinite(o.offset) ? o.offset : 0);
    // The screen point lies at (p/100+1)*extent/2 from the area's origin, and the bar shifts so
    // its own point q lands there. The example with kBottom and offset 0 gives left 500-160=340
    // and top 800-80=720.
    const int32_t left =
        Round((a.px / 100 + 1) * area.Width() / 2) + area.left - Round(w * (a.qx + 100) / 200);
    const int32_t top =
        Round((a.py / 100 + 1) * area.Height() / 2) + area.top - Round(h * (a.qy + 100) / 200);
    return {left, top, left + w, top + h};
}

void TNavPanel::BarChanged() {
    if (building_ || !bar_) return;
    TBitmap* image = bar_->Image();
    if (!image) return;
    if (video_) {
        const int32_t w = image->Width(), h = image->Height();
        const int32_t left = Round(area_.Width() / 2.0) + area_.left - Round(w / 2.0);
        bar_rect_ = {left, area_.bottom - h, left + w, area_.bottom};
    } else {
        bar_rect_ = ClassicPlacement(setup_.options, area_, image->Width(), image->Height());
    }
    // Nothing is placed while the rectangle is empty; otherwise the overlay receives a copy of the
    // image.
    if (setup_.place_bar && !bar_rect_.IsEmpty()) setup_.place_bar(CopyBitmap(*image), bar_rect_);
}

void TNavPanel::ExitChanged() {
    if (building_ || !bar_) return;
    TBitmap* image = bar_->ExitImage();
    if (!image) return;
    // The exit picture sits at its own size in the area's top-right corner.
    exit_rect_ = {area_.right - image->Width(), area_.top, area_.right, area_.top + image->Height()};
    if (setup_.place_exit) setup_.place_exit(CopyBitmap(*image), exit_rect_);
}

void TNavPanel::Pressed(int button) {
    if (button == kNavPlayPause) {
        action_ = {kActionPause, 0, {}};
    } else if (button == kNavExit) {
        action_ = {kActionExit, 0, {}};
    } else if (button >= 0 && size_t(button) < bar_->Shown().size()) {
        const int supported = bar_->Shown()[size_t(button)];
        action_ = NavButtonAction(bar_->SupportedNames()[size_t(supported)]);
    }
}

void TNavPanel::TimeUpdate(double ms) {
    bar_->TimeUpdate(ms);
}

void TNavPanel::VolumeUpdate(float volume) {
    bar_->VolumeUpdate(volume);
}

bool TNavPanel::HitTest(int32_t x, int32_t y) const {
    auto in = [&](const TRect& r) {
        // Half-open test: the right and bottom edges lie outside.
        return !r.IsEmpty() && x >= r.left && x < r.right && y >= r.top && y < r.bottom;
    };
    return in(bar_rect_) || (video_ && in(exit_rect_));
}

TNavPointerResult TNavPanel::PointerEvent(int kind, int button, bool left_held, int32_t x, int32_t y) {
    // Cleared first, so only reports the bar makes during this call reach the result.
    action_ = {};
    if (hider_) hider_->Pointer(x, y, Now());
    const bool inside = HitTest(x, y);
    bool pass = false;
    // inside_ still holds the previous event's hit, so a press or release made just as the pointer
    // leaves still reaches the bar. While a press is held, moves keep being passed even outside,
    // so a drag goes on.
    switch (kind) {
        case kNavDown:
            pass = button == kNavLeft && (inside || inside_);
            break;
        case kNavMove:
            pass = inside || inside_ || pressed_;
            break;
        case kNavUp:
            pass = button == kNavLeft && (inside || inside_ || pressed_);
            break;
        default:
            break;  // double clicks are not passed on
    }
    if (pass) {
        // In video style, a point in the area's upper half goes to the exit picture; top+bottom >
        // 2y compares it with the middle in 64 bits.
        const bool exit_mode =
            video_ && bar_->ExitImage() && int64_t(area_.top) + area_.bottom > 2 * int64_t(y);
        const TRect& r = exit_mode ? exit_rect_ : bar_rect_;
        const TBitmap* image = exit_mode ? bar_->ExitImage() : bar_->Image();
        int32_t bx = 0, by = 0;
        if (image && !r.IsEmpty()) {
            // The window offset is scaled into the image's pixels, in case the placed rectangle
            // and the image differ in size.
            bx = Round(double(x - r.left) / r.Width() * image->Width());
            by = Round(double(y - r.top) / r.Height() * image->Height());
        }
        const int bar_button = kind == kNavMove ? (left_held ? kNavLeft : kNavNoButton) : button;
        bar_->PointerEvent(bar_button, kind, bx, by, exit_mode);
        if (kind == kNavDown) pressed_ = true;
        if (kind == kNavUp) pressed_ = false;
    }
    inside_ = inside;
    // A hit with no action reports kActionConsumed, so slide objects do not see the event.
    if (inside && action_.IsNone()) action_ = {kActionConsumed, 0, {}};
    TNavPointerResult result;
    result.action = action_;
    result.taken = inside || !action_.IsNone();
    return result;
}

double TNavPanel::UpdateOpacity() {
    return hider_->Update(Now(), inside_);
}

bool TNavPanel::Fading() const {
    return hider_->Fading(Now());
}

int TNavPanel::State() const {
    if (inside_) return 2;
    return hider_->Moving(Now()) ? 1 : 0;
}

double TNavPanel::NextChangeIn() const {
    return hider_->NextChangeIn(Now(), inside_);
}

void TNavPanel::Dispose() {
    bar_.reset();
    TRefObject::Dispose();
}

}  // namespace kv
