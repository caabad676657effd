#include "viewer/mouse_monitor.h"

#include <algorithm>
#include <cstdlib>

namespace kv {

namespace {

bool Contains(const TRect& r, const TPoint& p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

}  // namespace

void TMouseMonitor::HideNow(int32_t interval, uint64_t now, const TPoint& position) {
    hide_interval_ = interval;
    SetHidden(interval >= 0, position, now);
}

void TMouseMonitor::ShowNow(uint64_t now, const TPoint& position) { SetHidden(false, position, now); }

void TMouseMonitor::Track(const TPoint& position, const TRect& client, uint64_t now) {
    const bool inside = Contains(client, position);
    if (inside == inside_) return;
    inside_ = inside;
    if (inside) {
        last_activity_ = now;
        // Where a hidden pointer comes in is where a move is measured from: the report of
        // its place on entering (a window that appears under it) is no move.
        if (hidden_) last_position_ = position;
        if (OnEnter) OnEnter();
    } else {
        if (OnLeave) OnLeave();
    }
}

void TMouseMonitor::Activity(const TPoint& position, uint64_t now) {
    last_activity_ = now;
    if (!hidden_ || hide_interval_ == 0) return;
    // 64-bit differences: coordinates far apart must not overflow.
    const int64_t dx = std::llabs(int64_t{position.x} - last_position_.x);
    const int64_t dy = std::llabs(int64_t{position.y} - last_position_.y);
    if (dx > kWakeDistance || dy > kWakeDistance) SetHidden(false, position, now);
}

void TMouseMonitor::Tick(const TPoint& position, const TRect& client, uint64_t now) {
    Track(position, client, now);
    if (!inside_) return;
    // A tick source that went backwards counts as no rest at all.
    if (!hidden_ && hide_interval_ >= 1 && now > last_activity_ &&
        now - last_activity_ > static_cast<uint64_t>(hide_interval_))
        SetHidden(true, position, now);
    if (!hidden_ && OnTick) OnTick();
}

int32_t TMouseMonitor::NextTickIn(uint64_t now) const {
    if (!inside_) return -1;
    const uint64_t since = now > last_activity_ ? now - last_activity_ : 0;
    if (!hidden_ && since < static_cast<uint64_t>(kBusyMs)) return kTickMs;
    if (hidden_ || hide_interval_ < 1) return -1;
    const uint64_t interval = static_cast<uint64_t>(hide_interval_);
    if (since > interval) return kTickMs;
    return static_cast<int32_t>(std::max<uint64_t>(interval - since + 1, kTickMs));
}

void TMouseMonitor::SetHidden(bool hidden, const TPoint& position, uint64_t now) {
    if (hidden == hidden_) return;
    // State first: the handler may turn it straight back (a pointer over the navigation
    // bar stays visible).
    hidden_ = hidden;
    last_position_ = position;
    last_activity_ = now;
    if (OnHiddenChanged) OnHiddenChanged(hidden);
}

}  // namespace kv
