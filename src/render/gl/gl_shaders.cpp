/*
 * Assembles the GLSL text of built-in pixel programs from embedded files. Only names in
 * kPixelShaderNames are looked up; their file gets the shared prologue in front and each include
 * line replaced by the named file.
 */
#include "render/gl/gl_shaders.h"

#include <algorithm>
#include <iterator>

#include "render/shader.h"

namespace kv {

namespace {

// Linear search by exact file name; null when no embedded file matches.
const char* FileText(std::string_view file) {
    for (int i = 0; i < kEmbeddedProgramCount; ++i)
        if (file == kEmbeddedPrograms[i].file) return kEmbeddedPrograms[i].text;
    return nullptr;
}

// GLSL has no includes: the shared pieces are pasted in where a program names them.
std::string ResolveIncludes(std::string_view text) {
    std::string out;
    constexpr std::string_view kInclude = "#include \"";
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        const char* included = nullptr;
        // A line naming an embedded file is replaced by its text as is, with no newline added and
        // no scan for further includes. An unknown name keeps the line, and every kept line, the
        // last too, ends in a newline.
        if (line.starts_with(kInclude)) {
            std::string_view rest = line.substr(kInclude.size());
            included = FileText(rest.substr(0, rest.find('"')));
        }
        if (included)
            out += included;
        else
            out.append(line).push_back('\n');
        pos = end + 1;
    }
    return out;
}

}  // namespace

std::string GLBuiltinProgram(std::string_view name) {
    bool known = std::find(std::begin(kPixelShaderNames), std::end(kPixelShaderNames), name) !=
                 std::end(kPixelShaderNames);
    const char* body = known ? FileText(std::string(name) + ".glsl") : nullptr;
    const char* prologue = FileText("prologue.glsl");
    if (!body || !prologue) return {};
    return std::string(prologue) + ResolveIncludes(body);
}

}  // namespace kv
