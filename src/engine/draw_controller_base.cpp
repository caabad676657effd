/*
 * Holds the flags shared by every controller and a plain controller with no device. The refresh
 * and loss flags are atomic because RequestRefresh and DeviceLost may come from any thread while
 * GetState reads and clears them.
 */
#include "engine/draw_controller_base.h"

#include "engine/loop_rules.h"
#include "foundation/log.h"

namespace kv {

uint32_t TKvlDrawController::GetState() {
    uint32_t state = 0;
    if (IsWindowActive()) state |= kDrawWindowActive;
    // exchange clears the request as it is read, so one request gives one redraw; a size change is
    // not stored.
    if (refresh_.exchange(false) || SizeChanged()) state |= kDrawRedrawNeeded;
    if (lost_.load()) state |= kDrawDeviceWasLost;
    if (IsScreenReady()) {
        state |= kDrawDeviceReady;
        // The loss is reported in the same call that clears it: that call returns both 2 and 1.
        if (lost_.exchange(false)) LogMessage("TKvlDrawController.GetState: Inited, not Reinited");
    }
    return state;
}

void TKvlDrawController::RequestRefresh() {
    refresh_.store(true);
    LogMessage("TKvlDrawController.DeviceRefresh: DrawDevice Refresh!");
    if (on_state_changed_) on_state_changed_();
}

void TKvlDrawController::DeviceLost() {
    lost_.store(true);
    LogMessage("TKvlDrawController.RndLost");
    if (on_state_changed_) on_state_changed_();
}

void TPlainDrawController::ClientSize(int32_t& width, int32_t& height) {
    width = width_.load();
    height = height_.load();
}

bool TPlainDrawController::DrawFrame(TDrawItem& root, const TRect& slide_rect, uint32_t background) {
    drawer_.SetViewport(slide_rect);
    // The alpha is forced opaque: 0x123456 clears to 0xFF123456.
    drawer_.Clear(0xFF000000 | background);
    return drawer_.Draw(root);
}

TRef<TImage> TPlainDrawController::GrabFrame(TDrawItem& root, const TRect& slide_rect, uint32_t background) {
    DrawFrame(root, slide_rect, background);
    return nullptr;
}

void TPlainDrawController::DeclareLost(int32_t width, int32_t height) {
    // A zero or negative size keeps the old one.
    if (width > 0 && height > 0) {
        width_.store(width);
        height_.store(height);
    }
    DeviceLost();
}

}  // namespace kv
