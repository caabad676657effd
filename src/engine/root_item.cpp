/*
 * Builds each frame's draw list from the slide list. ChooseFrameSlides picks one slide or an
 * outgoing and incoming pair for the time, each chosen container gets its show time, and the
 * overlay is appended last. Changed compares the result against what Snapshot recorded after the
 * previous drawing. Draw sends a pair through the drawer's transition and wraps the slides in the
 * unsharp pass when an amount is set.
 */
#include "engine/root_item.h"

#include <algorithm>
#include <memory>
#include <string>

#include "engine/loop_rules.h"
#include "foundation/log.h"

namespace kv {

bool TRootItem::Compose(std::span<const TRef<TDrawContainer>> slides, double time, TThirdSlide* overlay) {
    children_.clear();
    shown_.clear();
    transition_ = nullptr;
    overlay_ = overlay;
    std::vector<TSlideSpan> spans;
    std::unique_ptr<bool[]> filtered(new bool[slides.size() + 1]);
    for (size_t i = 0; i < slides.size(); ++i) {
        spans.push_back(slides[i]->Span());
        filtered[i] = slides[i]->HasTransition();
    }
    const TFrameSlides f = ChooseFrameSlides(spans, std::span<const bool>(filtered.get(), slides.size()), time);
    if (!f.any) return false;
    for (size_t i = f.first; i <= f.last; ++i) {
        TDrawContainer& c = *slides[i];
        // The incoming slide stands still once its span is over.
        c.SetShowTime(i == f.last ? std::min(time, c.Span().visible_end) : time);
        shown_.push_back(&c);
    }
    // When more than one slide is chosen, only the first and the last become children, and the
    // last supplies the transition.
    if (f.first < f.last) {
        transition_ = shown_.back();
        children_ = {shown_.front()->Slide(), shown_.back()->Slide()};
    } else {
        children_ = {shown_.front()->Slide()};
    }
    if (overlay_) children_.push_back(overlay_);
    return true;
}

bool TRootItem::Changed() {
    // Taken first: the frame about to be drawn shows the overlay's change.
    const bool overlay_changed = overlay_ && overlay_->TakeChanged();
    // Checked in order: overlay change, explicit mark, a different child list, then transition
    // progress, then each shown slide's own change.
    if (overlay_changed || changed_ || children_ != drawn_children_) return true;
    if (transition_ && transition_->Elapsed() != drawn_elapsed_) return true;
    for (TDrawContainer* c : shown_)
        if (c->Slide()->HasChanged()) return true;
    return false;
}

void TRootItem::Snapshot() {
    drawn_children_ = children_;
    drawn_elapsed_ = transition_ ? transition_->Elapsed() : -1;
    changed_ = false;
    for (TDrawContainer* c : shown_) c->Slide()->Snapshot(true);
}

void TRootItem::Draw(TDeviceDrawer& drawer) {
    if (children_.empty()) return;
    const bool post = unsharp_ > 0;
    if (post) drawer.BeginPostPass();
    // The overlay, when present, is the last child and is drawn after EndPostPass, so the unsharp
    // pass touches only the slides.
    size_t slides = children_.size() - (overlay_ ? 1 : 0);
    size_t i = 0;
    if (transition_ && slides >= 2) {
        drawer.DrawTransition(*children_[0], *children_[1], transition_->Filter(),
                              transition_->TransitionFrame());
        // The two slides drawn by the transition are skipped in the loop below.
        i = 2;
    }
    for (; i < slides; ++i) {
        try {
            drawer.Draw(*children_[i]);
        } catch (const std::exception& e) {
            // A slide that fails to draw leaves its part of the frame empty.
            LogMessage(std::string("TRootItem: slide not drawn: ") + e.what());
        }
    }
    if (post) drawer.EndPostPass(unsharp_);
    if (overlay_)
        drawer.Draw(*overlay_);
    else
        DrawBackgroundBars(drawer);
}

void TRootItem::DrawBackgroundBars(TDeviceDrawer& drawer) {
    if (!slide_rect_.IsEmpty()) drawer.DrawBackgroundBars(slide_rect_, background_);
}

void TRootItem::Dispose() {
    children_.clear();
    shown_.clear();
    drawn_children_.clear();
    transition_ = nullptr;
    overlay_ = nullptr;
    TDrawItem::Dispose();
}

}  // namespace kv
