#pragma once
// The OpenGL implementation of the render device, for the back end's own files and tests
// that look beneath the device interface. Callers choose the back end by name
// (render/backends/back_ends.h); its own tests use render/gl/gl_engine.h.
//
// Conventions of this back end:
// - Images are stored top row first, as the program writes them: row 0 of a texture is
//   v = 0, and drawing into a framebuffer object puts the top of the picture into row 0
//   (the vertex stage flips y for such targets). Only a window's own framebuffer has its
//   rows bottom first; read-back turns them over.
// - OpenGL samples at pixel centres, so GetPixelOffset is (0, 0): no half-pixel shift is
//   needed and slide pixels stay exact.
// - Program texts (CreateShader) are GLSL 3.30 core. A pixel program receives
//   "in vec4 kv_Color; in vec4 kv_Specular; in vec2 kv_TexCoord[8];", writes
//   "out vec4 kv_FragColor;", reads stage N's texture from a sampler named sN
//   (sampler2D or sampler3D) and its constants from "uniform vec4 c[32];". A vertex
//   program reads "layout(location = 0) in vec3 kv_Position", 1 diffuse, 2 specular,
//   3 normal, 4 + N texture set N, "uniform mat4 kv_WorldViewProj; uniform float kv_FlipY;"
//   and "uniform vec4 vc[256];", and must write the outputs above.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "render/device_factory.h"
#include "render/gl/gl_api.h"
#include "render/gl/gl_context.h"
#include "render/resources.h"

namespace kv {

class T3DRendererGL;

// What a GL surface shows: a level of a texture, or a renderer's back buffer.
class TGLImageOwner {
public:
    // The framebuffer to draw into or read from for a level; 0 is the window's own.
    virtual GLuint Framebuffer(int level) = 0;
    // Rows bottom first (a window's own framebuffer).
    virtual bool BottomUp() const { return false; }
    // The texture of the level, 0 for a back buffer.
    virtual GLuint TextureName() const { return 0; }

protected:
    ~TGLImageOwner() = default;
};

class TDevStoreGL : public TDevStore {
public:
    TDevStoreGL(T3DEngine* engine, TDrawDevice* device);

    bool HasDevice() const override { return context_ != nullptr; }
    // Creates the context (headless, or of the draw device's SDL window) and its shared objects.
    TDevResult CreateDevice();
    TGLContext* Context() const { return context_.get(); }
    // Makes the context current here and carries out deletions left by other threads.
    bool Activate();
    // Deletes a GL object now when the context is current here, else on next Activate.
    enum class TKind : uint8_t {
        Texture,
        Buffer,
        VertexArray,
        Framebuffer,
        Renderbuffer,
        Shader,
        Program,
        Sync
    };
    void Delete(TKind kind, uintptr_t name);

    // The program drawing a pair of shaders (0: the built-in ones, the pixel one made for
    // the stages of StageKey); 0 when it does not link.
    GLuint Program(GLuint vertex_shader, GLuint pixel_shader, const std::string& stages);
    static std::string StageKey(const TDrawSetup& setup);
    void ForgetShader(GLuint shader);
    GLuint Sampler(int stage) const { return samplers_[stage]; }
    bool Anisotropy() const { return anisotropy_; }
    float MaxAnisotropy() const { return max_anisotropy_; }
    GLint MaxTextureSize() const { return max_texture_size_; }
    bool Has565() const { return has_565_; }
    const TDeviceCaps& Caps() const { return caps_; }
    // The pixel-unpack buffer of uploads, bound, holding at least bytes (0 when it cannot be
    // made). Reused from one upload to the next.
    GLuint BindUploadBuffer(size_t bytes);
    // A read-back slot: a pixel-pack buffer the device copies a surface into, and what it
    // holds (nothing until a read was started; 0 bytes once it was taken).
    struct TReadBackSlot {
        GLuint buffer = 0;
        size_t capacity = 0;
        size_t bytes = 0;
        int32_t width = 0, height = 0, stride = 0;
        bool bottom_up = false;
    };
    TReadBackSlot& ReadBackSlot(int slot) { return read_back_[size_t(slot)]; }

    // Uniform locations of a program.
    struct TProgramInfo {
        GLint wvp = -1, flip = -1, constants = -1, vertex_constants = -1;
    };
    const TProgramInfo& Info(GLuint program) { return infos_[program]; }

protected:
    void ReleaseDevice() override;

private:
    void FlushDeletions();
    GLuint Link(GLuint vs, GLuint fs);
    GLuint StageShader(const std::string& key);

    std::unique_ptr<TGLContext> context_;
    std::vector<std::pair<TKind, uintptr_t>> pending_deletions_;
    GLuint builtin_vs_ = 0;
    std::map<std::string, GLuint> stage_shaders_;
    std::map<std::pair<GLuint, GLuint>, GLuint> programs_;
    std::map<GLuint, TProgramInfo> infos_;
    GLuint samplers_[8] = {};
    GLuint upload_buffer_ = 0;
    size_t upload_capacity_ = 0;
    TReadBackSlot read_back_[T3DSurface::kReadSlots];
    bool anisotropy_ = false;
    float max_anisotropy_ = 1;
    GLint max_texture_size_ = 0;
    bool has_565_ = false;
    TDeviceCaps caps_;
};

class T3DSurfaceGL : public T3DSurface {
public:
    T3DSurfaceGL(TDevStore* store, int32_t w, int32_t h, TSurfaceFormat format, bool render_target,
                 T3DTexture* texture, int level, TGLImageOwner* owner);
    GLuint Framebuffer() { return owner_ ? owner_->Framebuffer(level_) : 0; }
    bool BottomUp() const { return owner_ && owner_->BottomUp(); }
    bool HasImage() const { return owner_ != nullptr; }

protected:
    void ForgetDeviceObject() override { owner_ = nullptr; }
    TDevResult DevRead(const TRect& rect, TPixelBuffer& out) override;
    TDevResult DevWrite(const TRect& rect, const TPixelBuffer& in) override;
    // Through the store's pixel-unpack buffer: the rows are written into the device's
    // memory and copied into the level from there.
    TDevResult DevWriteRows(const TRect& rect, const TRowWriter& writer) override;
    // Through the store's read-back slots: the device copies into a pixel-pack buffer
    // after what it still has to draw; the buffer is mapped when the copy is taken.
    TDevResult DevStartRead(int slot) override;
    TDevResult DevFinishRead(int slot, TPixelBuffer& out) override;

private:
    TGLImageOwner* owner_;
};

class T3DTextureGL : public T3DTexture, public TGLImageOwner {
public:
    T3DTextureGL(TDevStoreGL* store, uint8_t kind, int32_t w, int32_t h, int32_t levels);
    TDevResult Create();
    GLuint TextureName() const override { return texture_; }
    GLuint Framebuffer(int level) override;

protected:
    void Dispose() override;
    void DevForget() override;
    TRef<T3DSurface> NewLevelSurface(int level) override;

private:
    GLuint texture_ = 0;
    std::vector<GLuint> framebuffers_;
};

class TVolumeTextureGL : public TVolumeTexture {
public:
    TVolumeTextureGL(TDevStoreGL* store, int32_t w, int32_t h, int32_t d);
    TDevResult Create();
    GLuint TextureName() const { return texture_; }

protected:
    void Dispose() override;
    void ForgetDeviceObject() override { texture_ = 0; }
    TDevResult DevReadBox(const TBox& box, TPixelBuffer& out) override;
    TDevResult DevWriteBox(const TBox& box, const TPixelBuffer& in) override;

private:
    GLuint texture_ = 0;
};

class T3DVertexListGL : public T3DVertexList {
public:
    T3DVertexListGL(TDevStoreGL* store, int32_t count, uint32_t flags, int sets);
    TDevResult Create();
    GLuint VertexArray() const { return vao_; }

protected:
    void Dispose() override;
    void ForgetDeviceObject() override { vao_ = vbo_ = 0; }
    TDevResult DevWrite(size_t offset, const void* data, size_t size) override;

private:
    GLuint vao_ = 0, vbo_ = 0;
};

class T3DShaderGL : public T3DShader {
public:
    T3DShaderGL(TDevStoreGL* store, bool vertex);
    TDevResult Compile(std::string_view code);
    GLuint ShaderName() const { return shader_; }

protected:
    void Dispose() override;
    void ForgetDeviceObject() override { shader_ = 0; }

private:
    GLuint shader_ = 0;
};

class T3DRendererGL : public T3DRenderer, public TGLImageOwner {
public:
    // OpenGL samples textures and rasterises at pixel centres: no half-pixel correction is
    // needed, and slide pixels map onto pixels exactly.
    TPointF GetPixelOffset() const override { return {0, 0}; }
    // The GLSL programs of shaders/, by name.
    std::string BuiltinProgram(std::string_view name) const override;
    // The off-screen back buffer, made on first use on the drawing thread.
    GLuint Framebuffer(int) override;
    bool BottomUp() const override { return window_; }
    // Makes the back buffer: the window's own framebuffer, or an off-screen one of the size.
    TRef<T3DSurface> CreateBackBuffer(TDevStoreGL& store, int32_t width, int32_t height, TDevResult& result);

protected:
    void Dispose() override;
    void ForgetDeviceObject() override;

    TDevResult DevBeginScene() override;
    TDevResult DevEndScene() override;
    TDevResult DevPresent(const TRect* src, const TRect* dst) override;
    TDevResult DevFlush() override;
    bool DevSwapWaits() const override;
    TDevResult DevClear(const TRect* rects, int count, uint32_t color) override;
    TDevResult DevResetStates() override;
    TDevResult DevSetRenderTarget(T3DSurface* target) override;
    TDevResult DevDraw(const TDrawSetup& setup, T3DVertexList& list) override;
    TDevResult DevSetTexture(int stage, TBaseTexture* texture) override;
    TRef<T3DTexture> DevCreateTexture(uint8_t kind, int32_t w, int32_t h, int32_t levels,
                                      TDevResult& r) override;
    TRef<TVolumeTexture> DevCreateVolumeTexture(int32_t w, int32_t h, int32_t d, TDevResult& r) override;
    TRef<T3DVertexList> DevCreateVertexList(int32_t count, uint32_t flags, int sets, TDevResult& r) override;
    TRef<T3DShader> DevCreateShader(std::string_view code, bool vertex, TDevResult& r) override;
    TDevResult DevStretchRect(T3DSurface& src, T3DSurface& dst, const TRect& src_rect,
                              const TRect& dst_rect) override;

private:
    TDevStoreGL* GLStore() const { return static_cast<TDevStoreGL*>(store_); }
    // Binds the current target and its viewport; false when the target has no image.
    bool BindTarget(T3DSurfaceGL*& target);

    bool window_ = false;
    GLuint framebuffer_ = 0, color_ = 0;
    GLsync frame_fence_ = nullptr;
};

// Reports the GL error state as a device result (and clears it).
TDevResult TakeGLError();
// What the context current on this thread offers.
TDeviceCaps QueryCurrentCaps();

}  // namespace kv
