#pragma once
// What the overlay may ask of the player around it. The engine fills the callbacks when it
// makes the overlay; the overlay never reaches the engine any other way. A callback left
// empty is the null answer: the request is dropped (tests, kvtool, and the overlay before
// the navigation bar exists).
//
// Threads: the overlay calls them on the engine thread, from inside its own operations
// (hit tests, Draw, SetTime); a callback must not call back into the overlay.

#include <functional>

#include "model/action.h"
#include "model/draw_interface.h"

namespace kv {

struct TOverlayCallbacks {
    // Something the overlay shows changes on its own (an animation, a fading bar): draw a
    // frame even if the slides stand still.
    std::function<void()> request_frame;
    // A control of the overlay (a navigation bar button, the logo's link) wants an action
    // carried out as if a slide object had asked for it.
    std::function<void(const TKvlActionInfo& action)> run_action;
    // The volume control moved (0..1).
    std::function<void(float volume)> set_volume;
    // A control asks for a show time (the navigation bar's time line), in ms.
    std::function<void(double ms)> go_to_time;
    // Whether the show clock runs.
    std::function<bool()> is_playing;
    // Fills the window outside the slide area (the letterbox bands) inside a frame. Empty:
    // no bars.
    std::function<void(TDeviceDrawer& drawer)> draw_background_bars;
    // The colour table the logo is drawn through (colour management); empty or null: none.
    // The table lives as long as the overlay.
    std::function<TColorGradeTable*(const TImage& logo)> logo_color_table;

    void RequestFrame() const {
        if (request_frame) request_frame();
    }
    void RunAction(const TKvlActionInfo& action) const {
        if (run_action) run_action(action);
    }
    void SetVolume(float volume) const {
        if (set_volume) set_volume(volume);
    }
    void GoToTime(double ms) const {
        if (go_to_time) go_to_time(ms);
    }
    bool IsPlaying() const { return is_playing && is_playing(); }
    void DrawBackgroundBars(TDeviceDrawer& drawer) const {
        if (draw_background_bars) draw_background_bars(drawer);
    }
};

}  // namespace kv
