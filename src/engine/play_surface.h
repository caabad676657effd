#pragma once
// The drawing surface of a headless player (kvtool play, benchmarks): an off-screen device
// of the given size. capture: keep every frame's picture for ReadFrame.

#include "engine/draw_controller_base.h"

namespace kv {

TRef<TKvlDrawController> MakePlaySurface(int32_t width, int32_t height, bool capture);

}  // namespace kv
