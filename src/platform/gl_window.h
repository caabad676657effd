#pragma once
// The one set of OpenGL attributes for windows that are drawn into: a 3.3 core context,
// double-buffered, without depth or stencil buffer. The window's visual is chosen when the
// window is made, the context when the render back end makes it on the window; both must
// ask for the same, or the context would not fit the window.

namespace kv {

// Sets the attributes for the next OpenGL window or context (SDL's video must be up).
void SetOpenGLWindowAttributes();

}  // namespace kv
