/*
 * Implements TThirdSlide, the overlay drawn over the slides: a logo sprite, a navigation bar built
 * by TNavPanel whose bar and exit pictures become sprites, and a stack of dialogs that fade in and
 * out. SetTime drives the bar and the dialog fades. HitTest offers pointer events to the bar
 * first, then to the dialogs from the top down. TakeChanged tells whether a frame is due, and Draw
 * paints dialogs, sprites and the background bands. Replaced images and removed dialogs wait in
 * retired lists until Draw or ReleaseDeviceObjects frees their device objects with a drawer, and
 * every visible change sets a flag and asks the player for a frame.
 */
#include "overlay/third_slide.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <utility>

#include "foundation/clock.h"
#include "foundation/log.h"
#include "image/image_cache.h"
#include "model/logo_placement.h"
#include "navbar/nav_panel.h"

namespace kv {

namespace {

// A fade value moves on only by more than this.
constexpr double kFadeStep = 0.001;

}  // namespace

// The logo is placed before the navigation bar, so it takes the first sprite slot and Draw, which
// walks sprites in order, paints it under the bar.
TThirdSlide::TThirdSlide(TSetup setup, TOverlayCallbacks callbacks)
    : setup_(std::move(setup)), callbacks_(std::move(callbacks)) {
    LoadLogo();
    BuildNavigation();
}

double TThirdSlide::AspectCorrection() const {
    // The ratio of the horizontal to the vertical scale of the slide into its window rectangle.
    // For example, a 1000x500 slide in an 800x500 rectangle gives 0.8 / 1 = 0.8. Any non-positive
    // size gives 1.
    const double aw = setup_.slide_rect.Width(), ah = setup_.slide_rect.Height();
    if (setup_.slide_width <= 0 || setup_.slide_height <= 0 || aw <= 0 || ah <= 0) return 1;
    return (aw / setup_.slide_width) / (ah / setup_.slide_height);
}

double TThirdSlide::Now() const {
    // The clock from the setup wins; without it the system tick count is used.
    return setup_.clock ? setup_.clock() : double(TickCount());
}

// ---- logo

void TThirdSlide::LoadLogo() {
    const TShowOptions& o = setup_.options;
    if (!o.logo || o.logo_file.empty() || !setup_.pictures) return;
    // A target under one pixel shows nothing: the picture is not even read.
    if (!ReduceLogo(o, setup_.slide_rect.Height(), 1, 1).shown) return;
    try {
        TRef<TCachedImage> picture = TImageCache::Global().OpenImage(*setup_.pictures, o.logo_file);
        if (!picture || picture->IsPlaceholder()) {
            LogMessage("TThirdSlide: logo not loaded: " + o.logo_file +
                       (picture ? " " + picture->Handle()->LoadError() : std::string()));
            return;
        }
        const int32_t pw = picture->Width(), ph = picture->Height();
        // The reduction is computed again with the picture's real size; the probe above only
        // answered whether any logo can show at this height.
        const TLogoReduction r = ReduceLogo(o, setup_.slide_rect.Height(), pw, ph);
        if (!r.shown) return;
        TRef<TImage> image = picture;
        // A reduced copy that fails to open leaves no logo at all rather than falling back to the
        // full-size picture.
        if (r.levels > 0) {
            // One resample of the picture to the halved size: the cache's reduced copy.
            TImageCache::TOpenOptions reduced;
            reduced.reduction_level = r.levels;
            TRef<TCachedImage> copy = TImageCache::Global().OpenImage(*setup_.pictures, o.logo_file, reduced);
            if (!copy || copy->IsPlaceholder()) return;
            image = std::move(copy);
        }
        // The rectangle comes from the full picture size, not the reduced one, so a halved copy is
        // drawn stretched over the same area.
        const TRect rect = LogoRect(o, setup_.slide_rect, setup_.slide_width, setup_.slide_height, pw, ph);
        if (rect.IsEmpty()) return;
        TOverlaySprite sprite;
        sprite.image = std::move(image);
        sprite.rect = rect;
        sprite.params.opacity = std::clamp(FiniteOr(o.logo_opacity, 100), 0.0, 100.0);
        sprite.params.antialias = false;
        // With a colour table the logo is graded through it, with the same table at both ends and
        // t = 0. Without one it is drawn as it is.
        if (TColorGradeTable* table =
                callbacks_.logo_color_table ? callbacks_.logo_color_table(*sprite.image) : nullptr) {
            sprite.params.grade_mode = kGradeVolume;
            sprite.params.grade_a = table;
            sprite.params.grade_b = table;
            sprite.params.grade_t = 0;
        }
        // The index is taken before the push, so it names the new slot.
        logo_ = int(sprites_.size());
        sprites_.push_back(std::move(sprite));
        sprites_changed_ = true;
    } catch (const std::exception& e) {
        // A logo that cannot be read leaves none; the show plays on.
        LogMessage(std::string("TThirdSlide: logo not loaded: ") + e.what());
    }
}

// ---- navigation bar

void TThirdSlide::BuildNavigation() {
    // There is no bar when navigation is off, controls are suppressed or there is no picture
    // source.
    if (!setup_.navigation.enabled || setup_.no_controls || !setup_.pictures) return;
    TImageSource* pictures = setup_.pictures;
    TNavPanelSetup p;
    p.options = setup_.navigation;
    p.window_width = setup_.window_width;
    p.window_height = setup_.window_height;
    p.slide_rect = setup_.slide_rect;
    p.duration_ms = double(setup_.duration_ms);
    p.dpi = setup_.dpi;
    p.volume = setup_.volume;
    p.builtin_digits = setup_.builtin_digits;
    p.open_file = [pictures](const std::string& path) { return pictures->OpenImageStream(path); };
    // A failed picture is logged and returned as null, so the panel decides what a missing picture
    // means. Pictures are handed over as 32-bit A8R8G8B8 mip level 0.
    p.load_picture = [pictures](const std::string& path) -> TRef<TBitmap> {
        try {
            TRef<TCachedImage> picture = TImageCache::Global().OpenImage(*pictures, path);
            if (!picture || picture->IsPlaceholder()) {
                LogMessage("TThirdSlide: navigation bar picture not loaded: " + path);
                return nullptr;
            }
            return picture->GetMipLevel(0, &PfA8R8G8B8());
        } catch (const std::exception& e) {
            LogMessage("TThirdSlide: navigation bar picture not loaded: " + path + ": " + e.what());
            return nullptr;
        }
    };
    // These lambdas capture this, so the panel must not outlive the overlay; Dispose resets nav_
    // for that reason.
    p.is_playing = [this] { return callbacks_.IsPlaying(); };
    p.go_to_time = [this](double ms) { callbacks_.GoToTime(ms); };
    p.set_volume = [this](float volume) { callbacks_.SetVolume(volume); };
    auto image = [](TRef<TBitmap> bitmap) {
        return MakeRef<TImage>(MakeRef<TSysBitmapStore>(std::move(bitmap)), "navigation bar");
    };
    // The panel may call these while Build is still running, so bar and exit sprites can already
    // exist when Build fails.
    p.place_bar = [this, image](TRef<TBitmap> bitmap, const TRect& rect) {
        PlaceBarPicture(image(std::move(bitmap)), rect);
    };
    p.place_exit = [this, image](TRef<TBitmap> bitmap, const TRect& rect) {
        PlaceExitPicture(image(std::move(bitmap)), rect);
    };
    p.clock = [this] { return Now(); };
    std::string error;
    try {
        nav_ = TNavPanel::Build(std::move(p), &error);
    } catch (const std::exception& e) {
        nav_.reset();
        error = e.what();
    }
    // An error text is logged even when a panel was returned.
    if (!error.empty()) LogMessage("TThirdSlide: the show plays without a navigation bar: " + error);
    if (!nav_) {
        // Whatever was placed while the bar was being built goes.
        for (int index : {bar_, exit_})
            if (index >= 0) sprites_[size_t(index)].image.reset();
        return;
    }
    // The sprites take the panel's opacity at once instead of waiting for the first SetTime.
    UpdateNavigationOpacity();
}

void TThirdSlide::UpdateNavigationOpacity() {
    if (!nav_) return;
    // The bar and exit sprites share one opacity from the panel. A change of kFadeStep or less is
    // ignored so tiny fade steps request no frame: 0.5 to 0.5005 differs by 0.0005 and is skipped.
    const double opacity = nav_->UpdateOpacity();
    for (int index : {bar_, exit_}) {
        if (index < 0) continue;
        TImageDrawParams& params = sprites_[size_t(index)].params;
        params.antialias = false;
        if (std::fabs(params.opacity - opacity) > kFadeStep) {
            params.opacity = opacity;
            MarkSprites();
        }
    }
}

int TThirdSlide::NavigationState() const {
    // Without a bar the state is 0, and the next change is infinitely far away, so no timed frame
    // is asked for.
    return nav_ ? nav_->State() : 0;
}

double TThirdSlide::NavigationChangeIn() const {
    return nav_ ? nav_->NextChangeIn() : std::numeric_limits<double>::infinity();
}

void TThirdSlide::VolumeUpdate(float volume) {
    // The bar replaces its picture through PlaceBarPicture when its slider or sound button
    // moved; an unchanged volume changes nothing.
    if (nav_) nav_->VolumeUpdate(volume);
}

// ---- sprites

int TThirdSlide::PlaceSprite(int& index, TRef<TImage> image, const TRect& rect) {
    // index is a reference: a negative one gets a new slot, and its number is written back into
    // the caller's field.
    if (index < 0) {
        index = int(sprites_.size());
        sprites_.push_back({});
    }
    TOverlaySprite& s = sprites_[size_t(index)];
    // A different previous image is retired, not dropped, so Draw can free its device object with
    // a drawer. Placing the same image again keeps it.
    if (s.image && s.image != image) retired_images_.push_back(std::move(s.image));
    s.image = std::move(image);
    s.rect = rect;
    MarkSprites();
    return index;
}

// ---- dialogs

bool TThirdSlide::HasPausingDialog() const {
    return std::any_of(dialogs_.begin(), dialogs_.end(), [](const TEntry& e) { return e.dialog->Pausing(); });
}

bool TThirdSlide::IsClosing() const {
    return std::any_of(dialogs_.begin(), dialogs_.end(), [](const TEntry& e) { return e.closing; });
}

bool TThirdSlide::IsFading() const {
    // Fading lasts while the bar fades or any dialog is closing, waits for its fade to be timed,
    // or is not fully shown.
    if (nav_ && nav_->Fading()) return true;
    for (const TEntry& e : dialogs_)
        if (e.closing || e.restart || e.dialog->Fade() < 100) return true;
    return false;
}

void TThirdSlide::FinishFades() {
    // The walk runs backwards because Remove erases entries. Closing dialogs go at once and the
    // rest jump to full fade.
    for (size_t i = dialogs_.size(); i-- > 0;) {
        TEntry& e = dialogs_[i];
        if (e.closing) {
            Remove(i);
            continue;
        }
        e.restart = false;
        if (e.dialog->Fade() != 100) {
            e.dialog->SetFade(100);
            MarkDialogs();
        }
    }
}

std::vector<TKvlDialog*> TThirdSlide::Dialogs() const {
    std::vector<TKvlDialog*> out;
    for (const TEntry& e : dialogs_) out.push_back(e.dialog.get());
    return out;
}

void TThirdSlide::MarkDialogs() {
    dialogs_changed_ = true;
    callbacks_.RequestFrame();
}

void TThirdSlide::MarkSprites() {
    sprites_changed_ = true;
    callbacks_.RequestFrame();
}

void TThirdSlide::OpenDialog(TRef<TKvlDialog> dialog) {
    // Every open request is dropped while any dialog closes. Opening a dialog whose name is
    // already open closes that one instead, so the same request toggles it.
    if (!dialog || IsClosing()) return;
    for (size_t i = 0; i < dialogs_.size(); ++i)
        if (dialogs_[i].dialog->Name() == dialog->Name()) {
            StartClosing(dialogs_[i]);
            return;
        }
    // A new dialog starts invisible; SetTime fades it in once it has been drawn.
    dialog->SetFade(0);
    TEntry entry;
    entry.dialog = std::move(dialog);
    dialogs_.push_back(std::move(entry));
    MarkDialogs();
}

void TThirdSlide::CloseDialog(int index) {
    if (dialogs_.empty() || IsClosing()) return;
    // An out-of-range index, including a negative one, closes the topmost dialog.
    if (index < 0 || size_t(index) >= dialogs_.size()) index = int(dialogs_.size()) - 1;
    StartClosing(dialogs_[size_t(index)]);
}

void TThirdSlide::StartClosing(TEntry& entry) {
    if (!entry.dialog->DrawnOnce()) {
        // Never drawn (the window hidden, the device lost): its fade would never start.
        for (size_t i = 0; i < dialogs_.size(); ++i)
            if (&dialogs_[i] == &entry) Remove(i);
        return;
    }
    // The fade-out runs from the current fade down to 0. restart makes the next SetTime stamp its
    // start and end times.
    entry.closing = true;
    entry.restart = true;
    entry.from = entry.dialog->Fade();
    MarkDialogs();
}

void TThirdSlide::ClosePausingDialogs() {
    // From the top down: the topmost pausing dialog stays to fade out, the ones below go.
    bool topmost = true;
    // This walk runs backwards too because Remove erases entries.
    for (size_t i = dialogs_.size(); i-- > 0;) {
        if (!dialogs_[i].dialog->Pausing()) continue;
        if (topmost) {
            topmost = false;
            continue;
        }
        Remove(i);
    }
    // Unlike a close request, this one is not dropped while another dialog closes: a
    // navigation action must not leave the show standing under a pausing dialog.
    for (TEntry& e : dialogs_)
        if (e.dialog->Pausing() && !e.closing) {
            StartClosing(e);
            break;
        }
}

void TThirdSlide::Remove(size_t index) {
    // The dialog moves to retired_ so its device objects are freed by the next Draw or
    // ReleaseDeviceObjects.
    retired_.push_back(std::move(dialogs_[index].dialog));
    dialogs_.erase(dialogs_.begin() + std::ptrdiff_t(index));
    MarkDialogs();
}

// t goes only to the bar; dialog fades run on Now(), not on the show time.
void TThirdSlide::SetTime(double t) {
    if (nav_) {
        nav_->TimeUpdate(t);
        UpdateNavigationOpacity();
    }
    if (dialogs_.empty()) return;
    const double now = Now();
    for (size_t i = 0; i < dialogs_.size();) {
        TEntry& e = dialogs_[i];
        TKvlDialog& d = *e.dialog;
        // An undrawn dialog's fade clock does not start until it has been drawn once.
        if (!d.DrawnOnce()) {
            ++i;
            continue;
        }
        if (e.restart) {
            e.restart = false;
            e.start = now;
            e.end = now + kFadeMs;
        }
        // g is the fade progress from 0 to 100. Halfway through kFadeMs, g = 50, so a fading-in
        // dialog shows 50 and one closing from 80 shows 80 * 50 / 100 = 40.
        double g = now >= e.end ? 100 : (now - e.start) / (e.end - e.start) * 100;
        g = std::clamp(FiniteOr(g, 100), 0.0, 100.0);
        const double value = e.closing ? e.from * (100 - g) / 100 : g;
        if (std::fabs(value - d.Fade()) > kFadeStep) {
            d.SetFade(value);
            MarkDialogs();
        }
        // A closing dialog goes once it is below 1 or its time is up.
        if (e.closing && (d.Fade() < 1 || g >= 100)) {
            Remove(i);
            continue;
        }
        ++i;
    }
}

// ---- pointer

TOverlayHit TThirdSlide::HitTest(int event, double x, double y, int buttons, const TOverlayPointer& pointer) {
    TOverlayHit hit;
    // Only first, non-repeated mouse events from move to up with finite coordinates reach the bar.
    // Flooring and clamping to ±1e9 keeps the int32 conversion in range: 12.7 gives 12 and -0.2
    // gives -1.
    if (nav_ && !pointer.repeat && event >= kMouseMove && event <= kMouseUp && std::isfinite(x) && std::isfinite(y)) {
        const int kind = pointer.double_click ? kNavDoubleClick : event;
        const auto px = int32_t(std::clamp(std::floor(x), -1e9, 1e9)), py = int32_t(std::clamp(std::floor(y), -1e9, 1e9));
        const TNavPointerResult r = nav_->PointerEvent(kind, pointer.button, (buttons & 16) != 0, px, py);
        hit.over_navigation_bar = nav_->PointerInside();
        // An event the bar takes ends the test, and the dialogs never see it.
        if (r.taken) {
            hit.action = r.action;
            hit.consumed = true;
            return hit;
        }
    } else if (nav_) {
        hit.over_navigation_bar = nav_->PointerInside();
    }
    // Dialogs are asked from the top down, and the first with an object under the pointer wins.
    for (size_t i = dialogs_.size(); i-- > 0;) {
        TKvlHitResult r = dialogs_[i].dialog->HitTestAt(event, x, y, buttons);
        if (r.changed) MarkDialogs();
        if (r.object) {
            hit.object = r.object;
            hit.action = r.action;
            break;
        }
    }
    // The pointer over the bar consumes the event even when the bar did not take it, so slides
    // below never get it.
    hit.consumed = hit.object != nullptr || hit.over_navigation_bar;
    return hit;
}

// ---- frames

bool TThirdSlide::TakeChanged() {
    // The flags are cleared as they are read. Every dialog is snapshotted even after a change has
    // been found, because |= does not short-circuit.
    bool changed = std::exchange(dialogs_changed_, false);
    changed |= std::exchange(sprites_changed_, false);
    for (const TEntry& e : dialogs_) {
        changed |= e.dialog->HasChanged();
        e.dialog->Snapshot(true);
    }
    return changed;
}

void TThirdSlide::DrawBars(TDeviceDrawer& drawer) {
    // A failing band painter is logged so the rest of the frame is still drawn.
    try {
        callbacks_.DrawBackgroundBars(drawer);
    } catch (const std::exception& e) {
        LogMessage(std::string("TThirdSlide: bars not drawn: ") + e.what());
    }
}

void TThirdSlide::Draw(TDeviceDrawer& drawer) {
    // Retired dialogs and images are freed first, while a drawer is at hand.
    for (const TRef<TKvlDialog>& d : retired_) d->ReleaseDeviceObjects(drawer);
    retired_.clear();
    for (const TRef<TImage>& image : retired_images_) drawer.ReleaseImage(*image);
    retired_images_.clear();
    for (const TEntry& e : dialogs_) {
        // Dialogs are drawn in list order, so the newest lies on top.
        e.dialog->SetTime(true, 0);
        drawer.Draw(*e.dialog);
    }
    bool bars = false;
    if (!sprites_.empty()) {
        // Sprites are placed in window pixels: the whole window is the view.
        drawer.SetViewport({});
        for (size_t i = 0; i < sprites_.size(); ++i) {
            const bool navigation = IsNavigationSprite(i);
            if (navigation && hide_navigation_) continue;
            // The bands are painted just before the first navigation sprite, over the logo and
            // under the bar. With no navigation sprite drawn, they come after all sprites.
            if (navigation && !bars) {
                DrawBars(drawer);
                bars = true;
            }
            const TOverlaySprite& s = sprites_[i];
            // Empty slots, empty rectangles and navigation sprites at zero opacity are skipped.
            if (!s.image || s.rect.IsEmpty() || (navigation && s.params.opacity <= 0)) continue;
            drawer.DrawImage(*s.image, {float(s.rect.left), float(s.rect.top), 0}, s.params,
                             {float(s.rect.Width()), 0, 0}, {0, float(s.rect.Height()), 0});
        }
        drawer.SetViewport(setup_.slide_rect);
    }
    if (!bars) DrawBars(drawer);
}

// Device objects of every kind are released, but live dialogs and sprites keep their images for
// later frames.
void TThirdSlide::ReleaseDeviceObjects(TDeviceDrawer& drawer) {
    for (const TRef<TKvlDialog>& d : retired_) d->ReleaseDeviceObjects(drawer);
    retired_.clear();
    for (const TEntry& e : dialogs_) e.dialog->ReleaseDeviceObjects(drawer);
    for (const TOverlaySprite& s : sprites_)
        if (s.image) drawer.ReleaseImage(*s.image);
    for (const TRef<TImage>& image : retired_images_) drawer.ReleaseImage(*image);
    retired_images_.clear();
}

// nav_ is reset here so the panel's lambdas, which capture this, cannot be called afterwards.
void TThirdSlide::Dispose() {
    dialogs_.clear();
    retired_.clear();
    sprites_.clear();
    retired_images_.clear();
    nav_.reset();
    TDrawItem::Dispose();
}

}  // namespace kv
