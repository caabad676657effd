#pragma once
// TMouseMonitor: follows the pointer over the main window. It notices the pointer entering
// and leaving the client area, hides the pointer after a rest (or at once, for good) and
// shows it again when the mouse moves, and asks for the pointer's shape on every tick
// while the pointer is inside.
//
// The decisions are made from what the caller feeds in (the tick count, the pointer's
// position, the client rectangle), so that they can be tested without a window; the main
// window drives it from a 20 ms timer and its form's mouse notifications.
//
// User-interface thread only.

#include <cstdint>
#include <functional>

#include "foundation/geometry.h"
#include "foundation/ref_object.h"

namespace kv {

class TMouseMonitor : public TRefObject {
public:
    // The period of the timer that drives Tick while the pointer is inside.
    static constexpr int32_t kTickMs = 20;
    // After mouse activity the timer ticks every kTickMs for this long; then only when the
    // pointer is due to be hidden.
    static constexpr int32_t kBusyMs = 1000;
    // A move of more than this many pixels in x or in y shows a hidden pointer.
    static constexpr int32_t kWakeDistance = 4;

    std::function<void()> OnEnter;
    std::function<void()> OnLeave;
    // The pointer became hidden (true) or visible (false).
    std::function<void(bool hidden)> OnHiddenChanged;
    // Every tick while the pointer is inside and visible: time to refresh its shape.
    std::function<void()> OnTick;

    // Hides the pointer now. interval 0: it stays hidden; above 0: a move shows it and a
    // rest of interval ms hides it again. Below 0: never hide (shows it now).
    void HideNow(int32_t interval, uint64_t now, const TPoint& position);
    void ShowNow(uint64_t now, const TPoint& position);

    // The pointer is at position (client coordinates) at tick now; client: the client
    // rectangle (right and bottom exclusive). Reports entering or leaving; entering counts
    // as activity, so a pointer that comes back after a long time outside is not hidden at
    // once.
    void Track(const TPoint& position, const TRect& client, uint64_t now);
    // Mouse activity (a move, a button) at position: restarts the rest, and shows a
    // hidden pointer that moved more than kWakeDistance in x or y from where it was when
    // it was last hidden or shown (never when HideInterval is 0). A mouse move is fed to
    // Track and then to Activity.
    void Activity(const TPoint& position, uint64_t now);
    // The timer's tick: Track, and while inside: hides after more than HideInterval ms of
    // rest (HideInterval >= 1), then OnTick while the pointer is visible.
    void Tick(const TPoint& position, const TRect& client, uint64_t now);

    // Milliseconds until the timer must tick next at tick now: kTickMs for a while after
    // activity, then when the pointer is due to be hidden; -1 when no tick is needed until
    // the pointer moves (outside, hidden, or never hidden).
    int32_t NextTickIn(uint64_t now) const;

    bool Inside() const { return inside_; }
    bool Hidden() const { return hidden_; }
    int32_t HideInterval() const { return hide_interval_; }

private:
    void SetHidden(bool hidden, const TPoint& position, uint64_t now);

    bool inside_ = false;
    bool hidden_ = false;
    int32_t hide_interval_ = -1;
    TPoint last_position_;
    uint64_t last_activity_ = 0;
};

}  // namespace kv
