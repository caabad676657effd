#pragma once
// TNavPanel: one show's navigation bar as the overlay sees it. It reads the bar's options
// and description, builds the bar of the chosen style, sizes it for the area (the window,
// or the slide area), places its images in window pixels, turns pointer events into the
// bar's pixels and the bar's reports into actions, and fades the bar out while the pointer
// rests. It hands the overlay copies of the bar's images whenever they change. Engine
// thread only.

#include <functional>
#include <memory>
#include <string>

#include "model/action.h"
#include "navbar/nav_bar.h"
#include "navbar/nav_hider.h"
#include "navbar/nav_options.h"

namespace kv {

class TStream;

struct TNavPanelSetup {
    TNavOptions options;
    int32_t window_width = 0, window_height = 0;
    TRect slide_rect;  // the slide area in the window
    double duration_ms = 0;
    double dpi = 96;  // the display's vertical pixel density
    float volume = 0;
    bool no_controls = false;
    // The show's file by its path (the description); nullptr when it cannot be opened.
    std::function<TRef<TStream>(const std::string& path)> open_file;
    // A picture of the show by its path, or nullptr.
    std::function<TRef<TBitmap>(const std::string& path)> load_picture;
    std::function<bool()> is_playing;
    std::function<void(double ms)> go_to_time;
    std::function<void(float volume)> set_volume;
    // The bar's and the exit button's pictures changed (a new copy each time) or moved.
    std::function<void(TRef<TBitmap> image, const TRect&rect)> place_bar, place_exit;
    // Milliseconds of the clock the hiding runs on.
    std::function<double()> clock;
    // The time text from the built-in digits, never from the machine's fonts (tests).
    bool builtin_digits = false;
};

// How building a panel went.
enum class TNavBuildResult {
    kBuilt,
    kNoBar,        // the options ask for none (no opt_fcp, no description, no controls)
    kUnreadable,   // the description cannot be opened or read
    kAuthorError,  // a mistake in the description (the error text says which)
    kTooNarrow,    // the video-style bar does not fit its area
    kNoSize,       // the bar's picture or its place on the screen is empty
};

struct TNavPointerResult {
    TKvlActionInfo action;  // kind 0: none
    bool taken = false;     // no slide object sees the event
};

class TNavPanel : public TRefObject {
public:
    // The panel of a show, or nullptr when it has no bar: no opt_fcp, the no-controls flag,
    // a description that cannot be opened, or a bar that cannot be shown. An author's
    // mistake in the description also gives none, with its text in *error.
    static TRef<TNavPanel> Build(TNavPanelSetup setup, std::string* error = nullptr,
                                 TNavBuildResult* result = nullptr);

    TCustomNavBar& Bar() const { return *bar_; }
    bool VideoStyle() const { return video_; }
    const TNavPanelSetup& Setup() const { return setup_; }
    // The area the bar is placed in.
    const TRect& Area() const { return area_; }
    // The bar's and the exit picture's rectangles in the window (empty: not shown).
    const TRect& BarRect() const { return bar_rect_; }
    const TRect& ExitRect() const { return exit_rect_; }

    // The show time, every frame.
    void TimeUpdate(double ms);
    void VolumeUpdate(float volume);
    // kind: TNavPointerKind; button: the button pressed or released (TNavButton); held:
    // whether the left button is held; x, y in window pixels.
    TNavPointerResult PointerEvent(int kind, int button, bool left_held, int32_t x, int32_t y);
    // Inside the bar's rectangle, or the video style's exit picture.
    bool HitTest(int32_t x, int32_t y) const;
    bool PointerInside() const { return inside_; }

    // The automatic hiding: the opacity (0..100) for this frame, and whether a fade runs.
    double UpdateOpacity();
    bool Fading() const;
    // 2 the pointer is inside; 1 it moved within the rest limit; 0 it rests.
    int State() const;
    // Milliseconds until the automatic hiding must be looked at again without a pointer
    // event (UpdateOpacity): 0 when due, infinity while only the pointer can change it.
    double NextChangeIn() const;

    // Classic placement of an image of the given size in an area (window pixels).
    static TRect ClassicPlacement(const TNavOptions& options, const TRect& area, int32_t image_width,
                                  int32_t image_height);

protected:
    void Dispose() override;

private:
    explicit TNavPanel(TNavPanelSetup setup);
    TNavBuildResult Load(std::string* error);
    double Now() const;
    void BarChanged();
    void ExitChanged();
    void Pressed(int button);

    TNavPanelSetup setup_;
    TRect area_;
    TRef<TCustomNavBar> bar_;
    bool video_ = false;
    TRect bar_rect_, exit_rect_;
    std::unique_ptr<TNavHider> hider_;
    bool pressed_ = false, inside_ = false;
    TKvlActionInfo action_;
    bool building_ = true;
};

}  // namespace kv
