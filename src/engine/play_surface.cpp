#include "engine/play_surface.h"

#include "model/null_drawer.h"

namespace kv {

namespace {

struct TNullDrawerHolder {
    TNullDrawer drawer;
};

// Draws nothing: the frames are composed and timed, but no picture is made.
class TNullPlaySurface : private TNullDrawerHolder, public TPlainDrawController {
public:
    TNullPlaySurface(int32_t width, int32_t height) : TPlainDrawController(drawer, width, height) {}
};

}  // namespace

TRef<TKvlDrawController> MakePlaySurface(int32_t width, int32_t height, bool /*capture*/) {
    return MakeRef<TNullPlaySurface>(width, height);
}

}  // namespace kv
