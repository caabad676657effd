#include "overlay/third_slide.h"

#include <algorithm>
#include <utility>

namespace kv {

bool TThirdSlide::HasPausingDialog() const {
    return std::any_of(dialogs_.begin(), dialogs_.end(),
                       [](const TRef<TKvlDialog>& d) { return d->Pausing(); });
}

void TThirdSlide::MarkChanged() {
    changed_ = true;
    callbacks_.RequestFrame();
}

void TThirdSlide::OpenDialog(TRef<TKvlDialog> dialog) {
    if (!dialog) return;
    MarkChanged();
    auto same = std::find_if(dialogs_.begin(), dialogs_.end(),
                             [&](const TRef<TKvlDialog>& d) { return d->Name() == dialog->Name(); });
    if (same != dialogs_.end()) {
        dialogs_.erase(same);
        return;
    }
    dialogs_.push_back(std::move(dialog));
}

void TThirdSlide::CloseTopDialog() {
    if (dialogs_.empty()) return;
    dialogs_.pop_back();
    MarkChanged();
}

void TThirdSlide::ClosePausingDialogs() {
    const size_t before = dialogs_.size();
    std::erase_if(dialogs_, [](const TRef<TKvlDialog>& d) { return d->Pausing(); });
    if (dialogs_.size() != before) MarkChanged();
}

TOverlayHit TThirdSlide::HitTest(int event, double x, double y, int buttons) {
    TOverlayHit hit;
    for (size_t i = dialogs_.size(); i-- > 0;) {
        TKvlHitResult r = dialogs_[i]->HitTestAt(event, x, y, buttons);
        if (r.changed) MarkChanged();
        if (r.object) {
            hit.consumed = true;
            hit.object = r.object;
            hit.action = r.action;
            return hit;
        }
    }
    return hit;
}

bool TThirdSlide::TakeChanged() {
    bool changed = std::exchange(changed_, false);
    for (const TRef<TKvlDialog>& d : dialogs_) changed |= d->HasChanged();
    return changed;
}

void TThirdSlide::Draw(TDeviceDrawer& drawer) {
    for (const TRef<TKvlDialog>& d : dialogs_) {
        d->SetTime(true, 0);
        drawer.Draw(*d);
    }
}

void TThirdSlide::Dispose() {
    dialogs_.clear();
    TDrawItem::Dispose();
}

}  // namespace kv
