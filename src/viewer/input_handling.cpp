#include "viewer/input_handling.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "foundation/frame_log.h"
#include "model/kvl_source.h"
#include "platform/virtual_keys.h"
#include "viewer/navigation_times.h"

namespace kv {

namespace {

// Keys that let a show waiting at a barrier go on when the show gives the user no
// navigation keys of its own.
bool IsGoOnKey(uint16_t key) {
    switch (key) {
        case vk::Pause:
        case vk::Space:
        case vk::PageDown:
        case vk::Right:
        case vk::BrowserForward:
        case vk::MediaNextTrack:
        case vk::MediaPlayPause:
            return true;
        default:
            return false;
    }
}

}  // namespace

void TInputHandler::Key(const TKeyEvent& event) {
    const bool pressed = event.kind == TKeyEventKind::Pressed;
    if (pressed && FrameLogOn()) FrameLogLine("key " + std::to_string(event.key));
    if (host_.StartupMode() && pressed && event.key == vk::Return) {
        TKvlActionInfo close;
        close.Kind = kActionCloseDialog;
        dispatcher_.Run(close);
        return;
    }
    if (host_.HasDialog()) {
        if (pressed && event.key == vk::Escape) host_.CloseDialog();
        if (event.key != vk::F1) return;
    }
    if (!mapping_) return;
    if (const TKeyMap* binding = mapping_->MapKey(event.shift, event.key, event.kind)) {
        if (binding->Action.Kind == kActionHelp) {
            if (host_.HasEngine()) host_.ShowHelp();
            return;
        }
        if (!binding->Action.IsNone()) dispatcher_.Run(binding->Action);
    }
    if (!mapping_->SynchPermitControl && pressed && IsGoOnKey(event.key) && host_.StoppedAtBarrier())
        host_.ClearStoppedAtBarrier();
}

void TInputHandler::Mouse(const TMouseEvent& event) {
    if (host_.MillisecondsSinceCreated() < kIgnoreButtonsMs) {
        if (event.kind == TMouseEventKind::Move) host_.MouseEvent(event);
        return;
    }
    const TKvlActionInfo action = mapping_ ? mapping_->MapMouse(event) : TKvlActionInfo{};
    if (!host_.CursorHidden() || action.Kind == kActionHelp) {
        if (action.IsNone())
            host_.MouseEvent(event);
        else
            host_.MouseEventWithAction(event, action);
    } else if (!action.IsNone()) {
        dispatcher_.Run(action);
    }
}

void TInputHandler::Wheel(const TWheelEvent& event) {
    if (!mapping_ || !mapping_->WheelEnabled || event.notches == 0 || !host_.HasViewer()) return;
    const TKvlSource* source = host_.Source();
    if (!source) return;
    if ((event.shift & shift::Keys) == shift::Ctrl) {
        // Slide by slide, one per notch; a fling of the wheel is not a reason to loop long.
        const TNavigationShow show = TNavigationShow::Of(*source);
        const int32_t steps = std::min(std::abs(event.notches), 100);
        for (int32_t i = 0; i < steps; ++i) {
            const bool paused = host_.Paused();
            const int32_t t = event.notches < 0 ? NextSlideTime(show, host_.Position(), paused)
                                                : PrevSlideTime(show, host_.Position());
            host_.SetPositionAndPause(t, paused);
        }
        return;
    }
    // Up goes back. Near the start the seek stops at 0 instead of being ignored.
    const int64_t t = int64_t(host_.Position()) - int64_t(kWheelStepMs) * event.notches;
    host_.SetPosition(int32_t(std::clamp<int64_t>(t, 0, INT32_MAX)));
}

}  // namespace kv
