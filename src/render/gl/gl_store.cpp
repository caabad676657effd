/*
 * Manages the OpenGL context and what is cached on it. CreateDevice makes a window or headless
 * context current, compiles the built-in vertex program and records capabilities. Activate makes
 * the context current before use and runs deletions queued while it was not. Fragment programs for
 * fixed texture stages are generated from a per-stage key and compiled once. Programs are linked
 * and cached per pair of shaders, and ReleaseDevice forgets every name without deleting it.
 */
#include <string>

#include "foundation/log.h"
#include "render/draw_device.h"
#include "render/gl/gl_device.h"
#include "render/gl/gl_engine.h"

namespace kv {

namespace {

// Used whenever no vertex shader is given. It transforms by kv_WorldViewProj, remaps depth, scales
// y by kv_FlipY and passes colours and eight coordinate sets through; location 3 is not read.
const char* const kVertexProgram = R"(#version 330 core
layout(location = 0) in vec3 kv_Position;
layout(location = 1) in vec4 kv_Diffuse;
layout(location = 2) in vec4 kv_SpecularIn;
layout(location = 4) in vec2 kv_Tex0;
layout(location = 5) in vec2 kv_Tex1;
layout(location = 6) in vec2 kv_Tex2;
layout(location = 7) in vec2 kv_Tex3;
layout(location = 8) in vec2 kv_Tex4;
layout(location = 9) in vec2 kv_Tex5;
layout(location = 10) in vec2 kv_Tex6;
layout(location = 11) in vec2 kv_Tex7;
uniform mat4 kv_WorldViewProj;
uniform float kv_FlipY;
out vec4 kv_Color;
out vec4 kv_Specular;
out vec2 kv_TexCoord[8];
void main() {
    vec4 p = kv_WorldViewProj * vec4(kv_Position, 1.0);
    // The program's depth runs from 0 to w, OpenGL's from -w to w.
    p.z = 2.0 * p.z - p.w;
    p.y *= kv_FlipY;
    gl_Position = p;
    kv_Color = kv_Diffuse;
    kv_Specular = kv_SpecularIn;
    kv_TexCoord[0] = kv_Tex0; kv_TexCoord[1] = kv_Tex1; kv_TexCoord[2] = kv_Tex2; kv_TexCoord[3] = kv_Tex3;
    kv_TexCoord[4] = kv_Tex4; kv_TexCoord[5] = kv_Tex5; kv_TexCoord[6] = kv_Tex6; kv_TexCoord[7] = kv_Tex7;
}
)";

// The fixed stages, one straight program per combination: each stage combines its
// texture with the previous result ("current", the vertex colour at stage 0). A key has
// one letter per stage: '-' for a stage without a 2D texture, else 'a' + colour op * 3 +
// alpha op. Branches would cost a software rasteriser every texture read of every stage.
std::string StageProgram(const std::string& key) {
    // Example: key "b-a" declares kv_Tex0 and kv_Tex2. Stage 0 (code 1, colour op 0, alpha op 1)
    // gives cur = vec4(t.rgb, t.a * cur.a); stage 2 (code 0) gives vec4(t.rgb, t.a).
    std::string s = R"(#version 330 core
in vec4 kv_Color;
in vec2 kv_TexCoord[8];
out vec4 kv_FragColor;
)";
    for (size_t i = 0; i < key.size(); ++i)
        if (key[i] != '-') s += "uniform sampler2D kv_Tex" + std::to_string(i) + ";\n";
    s += "void main() {\n    vec4 cur = kv_Color;\n    vec4 t;\n";
    for (size_t i = 0; i < key.size(); ++i) {
        if (key[i] == '-') continue;
        int code = key[i] - 'a';
        // Colour 1 modulates with the previous result, any other colour takes the texture. Alpha 0
        // takes the texture, 1 modulates, 2 keeps the previous alpha.
        int color = code / 3, alpha = code % 3;
        std::string n = std::to_string(i);
        s += "    t = texture(kv_Tex" + n + ", kv_TexCoord[" + n + "]);\n";
        s += std::string("    cur = vec4(") + (color == 1 ? "t.rgb * cur.rgb" : "t.rgb") + ", " +
             (alpha == 0   ? "t.a"
              : alpha == 1 ? "t.a * cur.a"
                           : "cur.a") +
             ");\n";
    }
    s += "    kv_FragColor = cur;\n}\n";
    return s;
}

// Returns 0 on failure, with the compiler log in *log when log is given; the failed shader is
// deleted.
GLuint CompileShader(GLenum type, const char* text, std::string* log) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &len);
        std::string text_log(size_t(std::max(len, 1)), '\0');
        glGetShaderInfoLog(shader, len, nullptr, text_log.data());
        if (log) *log = text_log.c_str();
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Exact match against each name from the indexed extension query.
bool HasGLExtension(const char* name) {
    GLint n = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &n);
    for (GLint i = 0; i < n; ++i) {
        const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (e && std::string(e) == name) return true;
    }
    return false;
}

uint32_t VendorIdOf(const std::string& vendor) {
    // The numeric identity of the hardware maker, as the shader-level rules expect it.
    if (vendor.find("Intel") != std::string::npos) return 0x8086;
    if (vendor.find("NVIDIA") != std::string::npos) return 0x10DE;
    if (vendor.find("AMD") != std::string::npos || vendor.find("ATI") != std::string::npos) return 0x1002;
    return 0;
}

}  // namespace

// Needs a current context. Anisotropy is advertised only when either extension is present, with
// the float maximum truncated and at least 1.
TDeviceCaps QueryCurrentCaps() {
    TDeviceCaps caps;
    GLint major = 0, minor = 0, size = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    // Every 3.3 core context runs full pixel programs: report them as version 3.0.
    caps.pixel_shader_version =
        (major > 3 || (major == 3 && minor >= 3)) ? ShaderVersion(3, 0) : ShaderVersion(2, 0);
    caps.max_texture_width = caps.max_texture_height = uint32_t(std::max(size, 0));
    caps.raster = kRasterMipmapLodBias;
    caps.max_anisotropy = 1;
    if (HasGLExtension("GL_EXT_texture_filter_anisotropic") ||
        HasGLExtension("GL_ARB_texture_filter_anisotropic")) {
        GLfloat a = 1;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &a);
        caps.max_anisotropy = uint32_t(std::max(a, 1.0f));
        caps.raster |= kRasterAnisotropy;
    }
    auto str = [](GLenum e) {
        const char* s = reinterpret_cast<const char*>(glGetString(e));
        return std::string(s ? s : "");
    };
    caps.vendor_id = VendorIdOf(str(GL_VENDOR));
    caps.description = str(GL_RENDERER);
    // Discards any error from the queries above so the next TakeGLError does not report it.
    glGetError();
    return caps;
}

// Drains the whole GL error queue into one result. Out of memory beats everything; otherwise the
// first error decides, with an invalid framebuffer operation giving Failed and any other error
// InvalidCall. Example: INVALID_ENUM then OUT_OF_MEMORY gives OutOfVideoMemory.
TDevResult TakeGLError() {
    TDevResult result = TDevResult::Ok;
    for (GLenum e; (e = glGetError()) != GL_NO_ERROR;) {
        if (e == GL_OUT_OF_MEMORY)
            result = TDevResult::OutOfVideoMemory;
        else if (result == TDevResult::Ok)
            result = e == GL_INVALID_FRAMEBUFFER_OPERATION ? TDevResult::Failed : TDevResult::InvalidCall;
    }
    return result;
}

TDevStoreGL::TDevStoreGL(T3DEngine* engine, TDrawDevice* device) : TDevStore(engine, device) {}

// Returns Ok at once when a context exists. An SDL window draw device gets a window context,
// anything else a headless one. The context is kept only once everything has succeeded, so after a
// failure the next call starts over.
TDevResult TDevStoreGL::CreateDevice() {
    if (context_) return TDevResult::Ok;
    auto* window = dynamic_cast<TSdlDrawDevice*>(DrawDevice());
    std::unique_ptr<TGLContext> context =
        window ? CreateWindowContext(window->Window()) : CreateHeadlessContext();
    if (!context || !context->MakeCurrent()) return TDevResult::Failed;

    std::string log;
    builtin_vs_ = CompileShader(GL_VERTEX_SHADER, kVertexProgram, &log);
    if (!builtin_vs_) {
        LogMessage("OpenGL: built-in program: " + log);
        return TDevResult::Failed;
    }
    caps_ = QueryCurrentCaps();
    max_texture_size_ = GLint(caps_.max_texture_width);
    anisotropy_ = (caps_.raster & kRasterAnisotropy) != 0;
    max_anisotropy_ = float(caps_.max_anisotropy);
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    has_565_ = major > 4 || (major == 4 && minor >= 1) || HasGLExtension("GL_ARB_ES2_compatibility");
    // Eight sampler objects, as many as the texture units Link assigns.
    glGenSamplers(8, samplers_);
    // Attributes a vertex list does not carry: white diffuse, no specular, no coordinates.
    glVertexAttrib4f(1, 1, 1, 1, 1);
    // Locations 2 to 11 (specular, normal and the eight coordinate sets) default to (0, 0, 0, 1).
    for (GLuint i = 2; i < 12; ++i) glVertexAttrib4f(i, 0, 0, 0, 1);
    // Byte alignment lets reads and writes use packed rows of any width, such as three 565 pixels
    // (6 bytes) per row.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // A software rasteriser maps a window's back buffer and readies its clear on the first
    // clear; doing it now, while the first slide is still being read, takes that time off
    // the first frame. Every frame clears the whole buffer first, so nothing of it shows.
    if (context->HasWindow()) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glFlush();
    }
    context_ = std::move(context);
    LogMessage("OpenGL: " + context_->Describe() + ", " + caps_.description);
    // Errors other than out of memory still count the device as created.
    return TakeGLError() == TDevResult::OutOfVideoMemory ? TDevResult::OutOfVideoMemory : TDevResult::Ok;
}

// False without a context or when it cannot be made current; otherwise deletions queued by Delete
// run now.
bool TDevStoreGL::Activate() {
    if (!context_ || !context_->MakeCurrent()) return false;
    if (!pending_deletions_.empty()) FlushDeletions();
    return true;
}

// Deletes a GL object by kind; zero names and calls without a context are ignored. When the
// context is not current, the name is queued until the next successful Activate. Names are
// uintptr_t so that sync handles fit.
void TDevStoreGL::Delete(TKind kind, uintptr_t name) {
    if (!name || !context_) return;
    if (!context_->IsCurrent()) {
        pending_deletions_.emplace_back(kind, name);
        return;
    }
    GLuint n = GLuint(name);
    switch (kind) {
        case TKind::Texture:
            glDeleteTextures(1, &n);
            break;
        case TKind::Buffer:
            glDeleteBuffers(1, &n);
            break;
        case TKind::VertexArray:
            glDeleteVertexArrays(1, &n);
            break;
        case TKind::Framebuffer:
            glDeleteFramebuffers(1, &n);
            break;
        case TKind::Renderbuffer:
            glDeleteRenderbuffers(1, &n);
            break;
        case TKind::Shader:
            glDeleteShader(n);
            break;
        case TKind::Program:
            glDeleteProgram(n);
            break;
        case TKind::Sync:
            glDeleteSync(reinterpret_cast<GLsync>(name));
            break;
    }
}

void TDevStoreGL::FlushDeletions() {
    std::vector<std::pair<TKind, uintptr_t>> list;
    // Swapped out before the walk; the context is current here, so Delete deletes at once instead
    // of appending.
    list.swap(pending_deletions_);
    for (auto& [kind, name] : list) Delete(kind, name);
}

// Links vs and fs with kv_FragColor bound to output 0 and logs and returns 0 on failure. It caches
// the uniform locations, -1 where absent, and points each kv_Tex i and s i sampler at unit i. The
// program is left in use.
GLuint TDevStoreGL::Link(GLuint vs, GLuint fs) {
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glBindFragDataLocation(program, 0, "kv_FragColor");
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &len);
        std::string text(size_t(std::max(len, 1)), '\0');
        glGetProgramInfoLog(program, len, nullptr, text.data());
        LogMessage(std::string("OpenGL: program does not link: ") + text.c_str());
        glDeleteProgram(program);
        return 0;
    }
    TProgramInfo info;
    info.wvp = glGetUniformLocation(program, "kv_WorldViewProj");
    info.flip = glGetUniformLocation(program, "kv_FlipY");
    info.constants = glGetUniformLocation(program, "c");
    info.vertex_constants = glGetUniformLocation(program, "vc");
    glUseProgram(program);
    for (int i = 0; i < 8; ++i) {
        std::string n = std::to_string(i);
        GLint loc = glGetUniformLocation(program, ("kv_Tex" + n).c_str());
        if (loc >= 0) glUniform1i(loc, i);
        loc = glGetUniformLocation(program, ("s" + n).c_str());
        if (loc >= 0) glUniform1i(loc, i);
    }
    infos_[program] = info;
    return program;
}

// Empty for an untextured draw, else one letter per stage. Example: a stage that modulates colour
// and selects texture alpha is 'd' (1 * 3 + 0); an untextured stage is '-'. Colour ops other than
// Modulate count as 0, and alpha ops other than SelectTexture and Modulate as 2.
std::string TDevStoreGL::StageKey(const TDrawSetup& setup) {
    std::string key;
    if (!setup.textured) return key;
    for (int i = 0; i < setup.stage_count; ++i) {
        const TStageSetup& st = setup.stages[i];
        if (!st.texture) {
            key += '-';
            continue;
        }
        int color = st.color == TColorOp::Modulate ? 1 : 0;
        int alpha = st.alpha == TAlphaOp::SelectTexture ? 0 : st.alpha == TAlphaOp::Modulate ? 1 : 2;
        key += char('a' + color * 3 + alpha);
    }
    return key;
}

// Each key is compiled once; a failed compile is cached as 0 and not retried.
GLuint TDevStoreGL::StageShader(const std::string& key) {
    auto it = stage_shaders_.find(key);
    if (it != stage_shaders_.end()) return it->second;
    std::string log, text = StageProgram(key);
    GLuint fs = CompileShader(GL_FRAGMENT_SHADER, text.c_str(), &log);
    if (!fs) LogMessage("OpenGL: built-in program: " + log);
    stage_shaders_[key] = fs;
    return fs;
}

// Takes the given pixel shader or else the stage program, then links the (vertex, fragment) pair
// on first use. A zero vertex shader links with the built-in one but stays 0 in the cache key.
GLuint TDevStoreGL::Program(GLuint vertex_shader, GLuint pixel_shader, const std::string& stages) {
    GLuint fs = pixel_shader ? pixel_shader : StageShader(stages);
    if (!fs) return 0;
    auto key = std::make_pair(vertex_shader, fs);
    auto it = programs_.find(key);
    if (it != programs_.end()) return it->second;
    GLuint program = Link(vertex_shader ? vertex_shader : builtin_vs_, fs);
    programs_[key] = program;  // a failed link is not retried for the same pair
    return program;
}

// Removes every cached program that uses shader as either half, keeping infos_ in step.
void TDevStoreGL::ForgetShader(GLuint shader) {
    for (auto it = programs_.begin(); it != programs_.end();) {
        if (it->first.first == shader || it->first.second == shader) {
            infos_.erase(it->second);
            Delete(TKind::Program, it->second);
            it = programs_.erase(it);
        } else {
            ++it;
        }
    }
}

// Grows the single shared unpack buffer to at least bytes and never shrinks it. Returns its name
// bound to GL_PIXEL_UNPACK_BUFFER, or 0 with nothing bound when allocation fails.
GLuint TDevStoreGL::BindUploadBuffer(size_t bytes) {
    if (!upload_buffer_) glGenBuffers(1, &upload_buffer_);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, upload_buffer_);
    if (upload_capacity_ < bytes) {
        glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(bytes), nullptr, GL_STREAM_DRAW);
        upload_capacity_ = TakeGLError() == TDevResult::Ok ? bytes : 0;
    }
    if (upload_capacity_ < bytes) {
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        return 0;
    }
    return upload_buffer_;
}

void TDevStoreGL::ReleaseDevice() {
    // Everything made on the context goes with it.
    upload_buffer_ = 0;
    upload_capacity_ = 0;
    // Slots return to their default state, so the next read generates their buffers again.
    for (TReadBackSlot& slot : read_back_) slot = {};
    pending_deletions_.clear();
    programs_.clear();
    stage_shaders_.clear();
    infos_.clear();
    context_.reset();
}

}  // namespace kv
