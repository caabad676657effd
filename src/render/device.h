#pragma once
// The render device for callers: engine, renderers, device resources, draw devices, the
// drawing context and the monitors. Back ends derive from the same classes and implement
// their protected Dev... operations (see renderer.h, resources.h, engine.h).

#include "render/device_object.h"
#include "render/draw_device.h"
#include "render/draw_setup.h"
#include "render/engine.h"
#include "render/monitors.h"
#include "render/pacing.h"
#include "render/pixel_buffer.h"
#include "render/renderer.h"
#include "render/resources.h"
#include "render/screen.h"
#include "render/types.h"
