#pragma once
// The message codes between the user-interface thread and the engine thread.

#include <cstdint>

// The window modes of the layout notification (TKvlWindowMode) are the show's own.
#include "model/show_options.h"

namespace kv {

// Notifications, engine -> user interface (always posted, never sent).
enum TKvlNotification : int32_t {
    kNotifyFirstFrame = 1,  // the first frame of this open has been drawn
    kNotifyPosition = 2,    // data: request id, time, duration, ended (0/1)
    kNotifyAction = 12,     // data: action type, action parameter; text: the action text
    kNotifyGrab = 14,       // object: the grabbed frame
    kNotifyLayout = 17,     // data: client width, client height, window mode
    // What lies under the pointer changed (HitClassName, OverActionObject): the window
    // sets its pointer's shape again.
    kNotifyHitChanged = 1001,
};

// Requests into the engine's queue. All are posted by the user interface except the slide
// list, which the loader sends and waits for.
enum TKvlRequest : int32_t {
    kRequestMouse = 11,        // mouse input
    kRequestGrab = 13,         // grab the current frame
    kRequestCloseDialog = 15,  // close the overlay's top dialog
    kRequestHelp = 16,         // open the "help" dialog
    kRequestSlideList = 101,   // the loader's cache changed (sent)
    kRequestOpen = 102,        // TOpenParams: open a show, or only set a position
    kRequestPause = 103,       // TModeData: set pause
    kRequestVolume = 104,      // TVolumeData: set the volume
};

}  // namespace kv
