#pragma once
// The draw filter of a transition: how one kind of transition draws the change from the
// outgoing slide to the incoming one. The effects subsystem makes a filter for each effect
// instance (its table of kinds: effects/transition_kinds.h); the root item of a frame hands
// it to the drawer it was given (TDeviceDrawer::DrawTransition), so the render back end, or
// a recording drawer in a test, sees every transition with its progress.
//
// A filter is made once per slide change on the loader thread and then used on the engine
// thread only; it may keep device resources between frames and frees them in Dispose.

#include <algorithm>
#include <string>

#include "foundation/ref_ptr.h"
#include "model/draw_interface.h"

namespace kv {

// Where a change stands in one frame.
struct TTransitionFrame {
    double elapsed = 0;   // ms since the change began
    double duration = 0;  // ms
    // 0 at the start, 1 at the end and after it; a change without a duration is over at once.
    double Progress() const {
        if (!(duration > 0)) return 1;
        return std::clamp(elapsed / duration, 0.0, 1.0);
    }
};

class TTransitionFilter : public TRefObject {
public:
    // Draws the frame of the change through drawer: both slides as the kind blends them.
    virtual void Draw(TDeviceDrawer& drawer, TDrawItem& old_item, TDrawItem& new_item,
                      const TTransitionFrame& frame) = 0;
    // The kind's name ("cut", "dissolve", ...), for logs and tests.
    virtual std::string KindName() const = 0;
};

// The cut: the incoming slide from the moment the change begins. Every kind draws so until
// its own filter exists.
class TCutFilter : public TTransitionFilter {
public:
    void Draw(TDeviceDrawer& drawer, TDrawItem&, TDrawItem& new_item, const TTransitionFrame&) override {
        drawer.Draw(new_item);
    }
    std::string KindName() const override { return "cut"; }
};

}  // namespace kv
