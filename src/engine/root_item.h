#pragma once
// TRootItem: the frame as the drawer sees it: the slide that shows, the slide coming in
// through its transition, and the overlay on top as the last child. Composed again for
// every frame from the engine's slide list. Engine thread only.

#include <span>
#include <vector>

#include "engine/draw_container.h"
#include "overlay/third_slide.h"

namespace kv {

// Transitions and the unsharp pass go through the drawer the item is drawn with, so
// whatever draws the frame (the render back end, a recording drawer) sees all of them.
class TRootItem : public TDrawItem {
public:
    // Fills the children from the slide list at a show time. Result: something to draw.
    bool Compose(std::span<const TRef<TDrawContainer>> slides, double time, TThirdSlide* overlay);
    // Whether the frame differs from the last one drawn (takes the overlay's change mark).
    bool Changed();
    // The containers of the frame, outgoing first (one, or two during a transition).
    const std::vector<TDrawContainer*>& Shown() const { return shown_; }
    bool InTransition() const { return transition_ != nullptr; }

    void SetUnsharpAmount(double amount) { unsharp_ = amount; }
    // The slide area and the colour of the bands around it, for the frames to come.
    void SetFrameArea(const TRect& slide_rect, uint32_t rgb) {
        slide_rect_ = slide_rect;
        background_ = rgb;
    }
    // The bands around the slide area, inside a frame. The overlay asks for them where they
    // belong among its pictures; without an overlay they come last.
    void DrawBackgroundBars(TDeviceDrawer& drawer);
    void Draw(TDeviceDrawer& drawer) override;
    // After a frame was drawn: what it showed is the new "last frame".
    void Snapshot();

protected:
    void Dispose() override;

private:
    std::vector<TDrawItem*> children_;
    std::vector<TDrawContainer*> shown_;
    TDrawContainer* transition_ = nullptr;
    TThirdSlide* overlay_ = nullptr;
    // The last frame drawn: its children and the transition's progress.
    std::vector<TDrawItem*> drawn_children_;
    double drawn_elapsed_ = -1;
    bool changed_ = true;
    double unsharp_ = 0;
    TRect slide_rect_;
    uint32_t background_ = 0;
};

}  // namespace kv
