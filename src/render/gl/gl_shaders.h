#pragma once
// The built-in pixel programs of the OpenGL back end, kept as GLSL files in shaders/ and
// compiled into the library at build time (shaders/embed.cmake).

#include <string>
#include <string_view>

namespace kv {

struct TEmbeddedProgram {
    const char* file;  // "unsharp.glsl"
    const char* text;
};
extern const TEmbeddedProgram kEmbeddedPrograms[];
extern const int kEmbeddedProgramCount;

// The whole program text of a built-in pixel program (kPixelShaderNames): the shared
// prologue, then its file with every line `#include "x.glsl"` replaced by that file. Empty
// for any other name.
std::string GLBuiltinProgram(std::string_view name);

}  // namespace kv
