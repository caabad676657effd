#pragma once
// The render device for callers: engine, renderers, device resources, draw devices, the
// drawing context and the monitors, and the device-independent resources above them
// (textures, render-target pools, look-up tables, shaders, the triangle batcher). Back ends
// derive from the same classes and implement their protected Dev... operations; what a
// back end implements, stage by stage, is listed in render/back_end.h, and callers choose a
// back end by name in render/backends/back_ends.h.

#include "render/color_texture.h"
#include "render/device_object.h"
#include "render/draw_device.h"
#include "render/draw_setup.h"
#include "render/device_factory.h"
#include "render/image_texture.h"
#include "render/monitors.h"
#include "render/pacing.h"
#include "render/pixel_buffer.h"
#include "render/render_target.h"
#include "render/renderer.h"
#include "render/resources.h"
#include "render/screen.h"
#include "render/screen_object.h"
#include "render/shader.h"
#include "render/texture.h"
#include "render/types.h"
#include "render/vertex_buffer.h"
#include "render/video_texture.h"
