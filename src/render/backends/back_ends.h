#pragma once
// The render back ends by name: "gl" (OpenGL 3.3 core, headless through EGL or in an SDL2
// window) and "null" (draws nothing). Callers choose a back end here and never include a
// back end's own headers; what a back end implements is in render/back_end.h.

#include <span>
#include <string_view>

#include "foundation/ref_ptr.h"
#include "render/back_end.h"

namespace kv {

// Every back end compiled in, "gl" first.
std::span<const TRenderBackEnd* const> RenderBackEnds();
// By name; nothing for an unknown one.
const TRenderBackEnd* FindRenderBackEnd(std::string_view name);

// Makes the named back end the maker of the process-wide engine (Get3DEngine); an engine
// another back end made is freed. false for an unknown name.
bool UseRenderBackEnd(std::string_view name);
// The process-wide engine, which is the one that draws. When no back end was chosen yet,
// the named one is chosen now. Nothing (and a log line) when another back end was chosen,
// the name is unknown or the engine cannot be made.
TRef<T3DEngine> RenderEngine(std::string_view name);

}  // namespace kv
