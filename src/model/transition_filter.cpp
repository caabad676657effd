/*
 * Draws one frame of a slide change through its filter; with no filter only the incoming slide
 * shows.
 */
#include "model/transition_filter.h"

namespace kv {

void TDeviceDrawer::DrawTransition(TDrawItem& old_item, TDrawItem& new_item, TTransitionFilter* filter,
                                   const TTransitionFrame& frame) {
    if (filter)
        filter->Draw(*this, old_item, new_item, frame);
    else
        Draw(new_item);
}

}  // namespace kv
