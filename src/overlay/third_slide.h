#pragma once
// TThirdSlide: what is drawn over the slides of every frame: the stack of the show's
// dialogs with their fades, the sprites (the show's logo; the navigation bar and its exit
// button once the bar reports them) and the background bars that frame the slide area.
// Every open makes a new one; it is the root item's last child. The engine calls it (time,
// hit tests, drawing) and hears back only through the hit results and the callbacks it
// gave; with no callbacks, no logo and nothing open it is the empty overlay: it draws
// nothing and hits nothing. Engine thread only.
//
// Dialogs fade in and out over 200 ms of the system clock (the show clock stands under a
// pausing dialog). Each dialog keeps its own fade, starting once the dialog was drawn:
// absent -> opening (0 to 100) -> open -> closing (100 to 0) -> removed. While a dialog
// closes, requests to open or close one are dropped, not queued.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "model/kvl_slide.h"
#include "model/show_options.h"
#include "navbar/nav_options.h"
#include "overlay/overlay_callbacks.h"

namespace kv {

class TImageSource;
class TNavPanel;

// What a pointer event is besides its kind, position and held buttons.
struct TOverlayPointer {
    int button = 1;             // pressed or released: 1 left, 4 right, 5 middle, 0 none
    bool double_click = false;  // the second press of a double click
    bool repeat = false;        // the last event again, after a frame (hover states only)
};

struct TOverlayHit {
    bool consumed = false;         // the overlay took the event
    TKvlObject* object = nullptr;  // what it hit
    TKvlActionInfo action;         // the action to carry out
    bool over_navigation_bar = false;
};

// A picture the overlay draws in window pixels over the slides.
struct TOverlaySprite {
    TRef<TImage> image;  // none: not drawn
    TImageDrawParams params;
    TRect rect;  // where, in window pixels
};

class TThirdSlide : public TDrawItem {
public:
    static constexpr double kFadeMs = 200;

    struct TSetup {
        TRect slide_rect;  // the slide area in the window
        int32_t window_width = 0, window_height = 0;
        int32_t slide_width = 0, slide_height = 0;  // the slides' design size
        bool no_controls = false;
        float volume = 0;
        int64_t duration_ms = 0;
        // The logo's options (opt_logo...), and where its picture comes from (none: no logo).
        TShowOptions options;
        TImageSource* pictures = nullptr;
        // Milliseconds of the clock the fades run on; empty: the system's tick count.
        std::function<double()> clock;
        // The navigation bar's options (read from the project), the display's vertical
        // pixel density, and whether its time text uses the built-in digits only.
        TNavOptions navigation;
        double dpi = 96;
        bool builtin_digits = false;
    };
    explicit TThirdSlide(TSetup setup, TOverlayCallbacks callbacks = {});

    const TSetup& Setup() const { return setup_; }
    const TOverlayCallbacks& Callbacks() const { return callbacks_; }
    // How much wider the slide area is drawn than the slides' own proportions.
    double AspectCorrection() const;

    // The per-frame time update: advances the fades.
    void SetTime(double t);
    // Whether a fade runs or waits to start (frames must go on being drawn).
    bool IsFading() const;
    // Every fade as it ends: opening dialogs fully shown, closing ones gone (a still
    // picture of the overlay, as in a preview).
    void FinishFades();

    // ---- dialogs
    bool HasDialog() const { return !dialogs_.empty(); }
    bool HasPausingDialog() const;
    bool IsClosing() const;
    // Pushed on top, fading in. Dropped while a dialog closes; when a dialog of the same
    // name is open, that one closes instead (so a button toggles its dialog).
    void OpenDialog(TRef<TKvlDialog> dialog);
    // Starts the closing fade of the dialog at index (-1 or out of range: the top one).
    // Ignored while a dialog closes, and when none is open.
    void CloseDialog(int index = -1);
    void CloseTopDialog() { CloseDialog(-1); }
    // Every pausing dialog goes: the topmost fades out, the ones below it at once.
    void ClosePausingDialogs();
    // The dialogs, bottom first.
    std::vector<TKvlDialog*> Dialogs() const;

    // ---- sprites
    const std::vector<TOverlaySprite>& Sprites() const { return sprites_; }
    int LogoIndex() const { return logo_; }
    // The navigation bar's pictures: the first call makes the sprite and gives its index;
    // later calls replace its picture and rectangle and keep its draw parameters.
    int PlaceBarPicture(TRef<TImage> image, const TRect& rect) {
        return PlaceSprite(bar_, std::move(image), rect);
    }
    int PlaceExitPicture(TRef<TImage> image, const TRect& rect) {
        return PlaceSprite(exit_, std::move(image), rect);
    }
    // 0 no bar; 2 the pointer is inside the bar; else 1 while the pointer moves, 0 at rest.
    int NavigationState() const;
    // Milliseconds until the bar's automatic hiding must be looked at again by SetTime
    // although no pointer event came (the rest ran out): 0 when due, infinity while there
    // is nothing to wait for (no bar, no hiding, at rest, hovered). Running fades: IsFading.
    double NavigationChangeIn() const;
    // The volume the show plays at now (0..1), whoever set it: the bar shows it.
    void VolumeUpdate(float volume);
    // The navigation bar, or nullptr when the show has none.
    TNavPanel* Navigation() const { return nav_.get(); }
    // While a frame is grabbed the navigation bar stays out of the picture; the logo stays.
    void SetHideOwnImages(bool hide) { hide_navigation_ = hide; }

    // The navigation bar first (it lies on top), then the dialogs from the top, stopping at
    // the first object hit.
    TOverlayHit HitTest(int event, double x, double y, int buttons, const TOverlayPointer& pointer = {});

    // Whether something the overlay shows changed since the last frame (clears the marks).
    bool TakeChanged();
    // Dialogs bottom to top, then the sprites; the bars just before the navigation bar, or
    // last.
    void Draw(TDeviceDrawer& drawer) override;
    // Gives back the textures of the overlay's pictures.
    void ReleaseDeviceObjects(TDeviceDrawer& drawer);

protected:
    void Dispose() override;

private:
    struct TEntry {
        TRef<TKvlDialog> dialog;
        bool closing = false;
        bool restart = true;  // the fade starts at the next update after the dialog was drawn
        double start = 0, end = 0;
        double from = 0;  // the fade value the closing fade starts at
    };

    double Now() const;
    void LoadLogo();
    void BuildNavigation();
    void UpdateNavigationOpacity();
    int PlaceSprite(int& index, TRef<TImage> image, const TRect& rect);
    void StartClosing(TEntry& entry);
    void Remove(size_t index);
    void MarkDialogs();
    void MarkSprites();
    void DrawBars(TDeviceDrawer& drawer);
    bool IsNavigationSprite(size_t index) const { return int(index) == bar_ || int(index) == exit_; }

    TSetup setup_;
    TOverlayCallbacks callbacks_;
    std::vector<TEntry> dialogs_;
    // Removed dialogs whose textures go back at the next frame (the drawer is needed).
    std::vector<TRef<TKvlDialog>> retired_;
    std::vector<TOverlaySprite> sprites_;
    // Pictures the navigation bar replaced; their textures go back at the next frame.
    std::vector<TRef<TImage>> retired_images_;
    TRef<TNavPanel> nav_;
    int logo_ = -1, bar_ = -1, exit_ = -1;
    bool hide_navigation_ = false;
    bool dialogs_changed_ = false;
    bool sprites_changed_ = false;
};

}  // namespace kv
