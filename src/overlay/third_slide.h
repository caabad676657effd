#pragma once
// TThirdSlide: what is drawn over the slides: the open dialogs for now; the logo, the
// navigation bar and the volume come with the overlay's own part. Every open makes a new
// one; it is the root item's last child. The engine calls it (setup, time, hit tests,
// drawing) and hears back only through the hit results and the callbacks it gave; with no
// callbacks and nothing open it is the empty overlay: it draws nothing and hits nothing.
// Engine thread only.

#include <string>
#include <vector>

#include "model/kvl_slide.h"
#include "overlay/overlay_callbacks.h"

namespace kv {

struct TOverlayHit {
    bool consumed = false;         // the overlay took the event
    TKvlObject* object = nullptr;  // what it hit
    TKvlActionInfo action;         // the action to carry out
    bool over_navigation_bar = false;
};

class TThirdSlide : public TDrawItem {
public:
    struct TSetup {
        TRect slide_rect;
        int32_t window_width = 0, window_height = 0;
        int32_t slide_width = 0, slide_height = 0;
        bool no_controls = false;
        float volume = 0;
        int64_t duration_ms = 0;
    };
    explicit TThirdSlide(TSetup setup, TOverlayCallbacks callbacks = {})
        : setup_(setup), callbacks_(std::move(callbacks)) {}

    const TSetup& Setup() const { return setup_; }
    const TOverlayCallbacks& Callbacks() const { return callbacks_; }
    // The per-frame time.
    void SetTime(double t) { time_ = t; }
    bool HasPausingDialog() const;
    bool HasDialog() const { return !dialogs_.empty(); }
    // A dialog of the same name already open is closed instead.
    void OpenDialog(TRef<TKvlDialog> dialog);
    void CloseTopDialog();
    void ClosePausingDialogs();
    // While a frame is grabbed, the overlay's own pictures stay hidden.
    void SetHideOwnImages(bool hide) { hide_images_ = hide; }
    // Dialogs from the top.
    TOverlayHit HitTest(int event, double x, double y, int buttons);

    // Whether something the overlay shows changed since the last frame.
    bool TakeChanged();
    void Draw(TDeviceDrawer& drawer) override;

protected:
    void Dispose() override;

private:
    void MarkChanged();

    TSetup setup_;
    TOverlayCallbacks callbacks_;
    double time_ = 0;
    bool hide_images_ = false;
    bool changed_ = false;
    std::vector<TRef<TKvlDialog>> dialogs_;
};

}  // namespace kv
