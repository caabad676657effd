/*
 * The OpenGL renderer turns the device-independent renderer calls into GL calls on its store's
 * context. Each Dev method first calls Activate, which makes the context current on this thread
 * and carries out deletions left by other threads. Clears and draws then bind the current target
 * through BindTarget and end with TakeGLError, which reports and clears the GL error state. The
 * back buffer is either the window's own framebuffer, with rows bottom first, or an off-screen
 * framebuffer over an RGBA8 renderbuffer, made on first use on the drawing thread. A draw asks the
 * store for the program of its shader pair, then sets uniforms, per-stage textures and samplers,
 * blending and culling.
 */
#include <algorithm>

#include "render/gl/gl_device.h"
#include "render/gl/gl_shaders.h"

namespace kv {

namespace {

// Only Zero, One and SrcAlpha are named; any other factor becomes GL_ONE_MINUS_SRC_ALPHA.
GLenum FactorOf(TBlendFactor f) {
    switch (f) {
        case TBlendFactor::Zero:
            return GL_ZERO;
        case TBlendFactor::One:
            return GL_ONE;
        case TBlendFactor::SrcAlpha:
            return GL_SRC_ALPHA;
        default:
            return GL_ONE_MINUS_SRC_ALPHA;
    }
}

// Max is the only operation besides addition; every other value adds.
GLenum OpOf(TBlendOp op) {
    return op == TBlendOp::Max ? GL_MAX : GL_FUNC_ADD;
}

// Any mode other than wrap or mirror clamps to the edge.
GLint AddressOf(uint8_t mode) {
    switch (mode) {
        case kAddressWrap:
            return GL_REPEAT;
        case kAddressMirror:
            return GL_MIRRORED_REPEAT;
        default:
            return GL_CLAMP_TO_EDGE;
    }
}

// A kind not listed here draws as separate triangles.
GLenum PrimitiveOf(uint8_t kind) {
    switch (kind) {
        case kPrimPointList:
            return GL_POINTS;
        case kPrimLineList:
            return GL_LINES;
        case kPrimLineStrip:
            return GL_LINE_STRIP;
        case kPrimTriangleStrip:
            return GL_TRIANGLE_STRIP;
        case kPrimTriangleFan:
            return GL_TRIANGLE_FAN;
        default:
            return GL_TRIANGLES;
    }
}

// Sets every parameter of a stage sampler on each call, so values from an earlier draw never carry
// over. The third axis always clamps. Mipmapped minification, anisotropy and LOD bias apply only
// with mip_aniso; otherwise anisotropy goes back to 1 and the bias to 0. Anisotropy is only
// touched when the extension is present.
void SetSampler(GLuint sampler, GLint address_u, GLint address_v, bool linear, bool mip_aniso, float aniso,
                float lod_bias, bool has_aniso) {
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, address_u);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, address_v);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                        mip_aniso ? GL_LINEAR_MIPMAP_LINEAR : (linear ? GL_LINEAR : GL_NEAREST));
    if (has_aniso) glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, mip_aniso ? aniso : 1.0f);
    glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, mip_aniso ? lod_bias : 0.0f);
}

// A target without alpha keeps its alpha byte opaque: only colour is written into it.
void ColorMaskFor(const T3DSurface& target) {
    GLboolean alpha = target.GetPixelFormat() == TSurfaceFormat::BGRX32 ? GL_FALSE : GL_TRUE;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, alpha);
}

}  // namespace

std::string T3DRendererGL::BuiltinProgram(std::string_view name) const {
    return GLBuiltinProgram(name);
}

TRef<T3DSurface> T3DRendererGL::CreateBackBuffer(TDevStoreGL& store, int32_t width, int32_t height,
                                                 TDevResult& result) {
    // An empty window still gets an image to draw into, so that nothing has to wait for it.
    width = std::max(width, 1);
    height = std::max(height, 1);
    // A window target is its drawable area, so the texture size limit below applies only to the
    // off-screen image.
    window_ = store.Context()->HasWindow();
    // With a MaxTextureSize of 16384, a 20000 by 100 back buffer returns InvalidCall and no
    // surface.
    if (!window_ && (width > store.MaxTextureSize() || height > store.MaxTextureSize())) {
        result = TDevResult::InvalidCall;
        return {};
    }
    // No GL call here: a renderer may be created on the main thread while its device is
    // current on the drawing thread. The off-screen image is made on first use.
    result = TDevResult::Ok;
    // The surface names this renderer as its owner, so its framebuffer comes from Framebuffer
    // below.
    return MakeRef<T3DSurfaceGL>(&store, width, height, TSurfaceFormat::BGRX32, true, nullptr, 0, this);
}

// Returns the current name without creating anything when the target is the window (0, its own
// framebuffer), when the image already exists, or when there is no back buffer or store yet. It
// also does so when the context is not current on the calling thread; the 0 it then returns makes
// BindTarget refuse the off-screen target.
GLuint T3DRendererGL::Framebuffer(int) {
    if (window_ || framebuffer_ || !back_buffer_ || !store_ || !GLStore()->Context()->IsCurrent())
        return framebuffer_;
    int32_t width = back_buffer_->Width(), height = back_buffer_->Height();
    glGenFramebuffers(1, &framebuffer_);
    glGenRenderbuffers(1, &color_);
    glBindRenderbuffer(GL_RENDERBUFFER, color_);
    // Four bytes a pixel read back fastest; the alpha byte is set opaque here and never
    // written again (see ColorMaskFor).
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE) {
        // The mask is opened first because ColorMaskFor may have closed alpha; without this the
        // clear could not set alpha to 1.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    // After a GL error or an incomplete framebuffer, both objects are deleted and the names
    // zeroed, so the next call tries again.
    if (TakeGLError() != TDevResult::Ok || status != GL_FRAMEBUFFER_COMPLETE) {
        glDeleteFramebuffers(1, &framebuffer_);
        glDeleteRenderbuffers(1, &color_);
        framebuffer_ = color_ = 0;
    }
    return framebuffer_;
}

// Only zeroes the names, with no GL call; a later Dispose then hands 0 to the store.
void T3DRendererGL::ForgetDeviceObject() {
    framebuffer_ = color_ = 0;
    frame_fence_ = nullptr;
    T3DRenderer::ForgetDeviceObject();
}

// Runs under the device lock and may run on any thread: the store deletes at once when its context
// is current here, else on its next Activate.
void T3DRendererGL::Dispose() {
    TDeviceGuard lock(DeviceLock());
    if (store_) {
        auto* store = GLStore();
        store->Delete(TDevStoreGL::TKind::Framebuffer, framebuffer_);
        store->Delete(TDevStoreGL::TKind::Renderbuffer, color_);
        store->Delete(TDevStoreGL::TKind::Sync, reinterpret_cast<uintptr_t>(frame_fence_));
    }
    framebuffer_ = color_ = 0;
    frame_fence_ = nullptr;
    T3DRenderer::Dispose();
}

bool T3DRendererGL::BindTarget(T3DSurfaceGL*& target) {
    target = static_cast<T3DSurfaceGL*>(target_.get());
    if (!target || !target->HasImage()) return false;
    GLuint fbo = target->Framebuffer();
    // Framebuffer 0 is accepted only for a bottom-up target, the window; an off-screen image that
    // could not be made yet is refused.
    if (!fbo && !target->BottomUp()) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    const TRect& vp = viewport_;
    // Images are kept top row first, so the viewport's top is its row; only a window's
    // own framebuffer counts rows from the bottom.
    int32_t y = target->BottomUp() ? target->Height() - vp.bottom : vp.top;
    glViewport(vp.left, y, vp.Width(), vp.Height());
    glDepthRange(min_z_, max_z_);
    if (has_scissor_) {
        const TRect s = scissor_.IsEmpty() ? TRect{} : scissor_;
        glEnable(GL_SCISSOR_TEST);
        glScissor(s.left, target->BottomUp() ? target->Height() - s.bottom : s.top, s.Width(), s.Height());
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
    return true;
}

// Beginning and ending a scene need nothing but a current context.
TDevResult T3DRendererGL::DevBeginScene() {
    return GLStore()->Activate() ? TDevResult::Ok : TDevResult::Failed;
}

TDevResult T3DRendererGL::DevEndScene() {
    return GLStore()->Activate() ? TDevResult::Ok : TDevResult::Failed;
}

// The source and destination rectangles are not used.
TDevResult T3DRendererGL::DevPresent(const TRect*, const TRect*) {
    auto* store = GLStore();
    if (!store->Activate()) return TDevResult::Failed;
    if (window_) {
        // A swap shows the whole back buffer: the screen presents its whole target anyway.
        store->Context()->SwapBuffers();
        return TakeGLError();
    }
    // Off screen: at most one frame in flight, as a swap chain would allow.
    if (frame_fence_) {
        // The wait for the previous frame is bounded at 1,000,000,000 ns, one second; the fence is
        // deleted after it whatever the wait returned.
        glClientWaitSync(frame_fence_, GL_SYNC_FLUSH_COMMANDS_BIT, GLuint64(1000000000));
        glDeleteSync(frame_fence_);
    }
    // The new fence marks this frame; the flush sends it to the device so that the next present's
    // wait can end.
    frame_fence_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    return TakeGLError();
}

TDevResult T3DRendererGL::DevFlush() {
    if (!GLStore()->Activate()) return TDevResult::Failed;
    glFlush();
    return TakeGLError();
}

bool T3DRendererGL::DevSwapWaits() const {
    // Only a window context swaps, so only it can wait for the display.
    return window_ && GLStore() && GLStore()->Context() && GLStore()->Context()->SwapWaits();
}

TDevResult T3DRendererGL::DevClear(const TRect* rects, int count, uint32_t color) {
    if (!GLStore()->Activate()) return TDevResult::Failed;
    T3DSurfaceGL* target = nullptr;
    if (!BindTarget(target)) return TDevResult::InvalidCall;
    // The colour is packed as ARGB: 0x80FF0000 clears to red 1, green 0, blue 0 and alpha 128/255.
    glClearColor(float((color >> 16) & 255) / 255.0f, float((color >> 8) & 255) / 255.0f,
                 float(color & 255) / 255.0f, float(color >> 24) / 255.0f);
    ColorMaskFor(*target);
    glEnable(GL_SCISSOR_TEST);
    // Clears stay inside the viewport clipped to the target and, when set, the scissor; without
    // rects the whole of that area is cleared once.
    TRect bounds = viewport_.Intersect({0, 0, target->Width(), target->Height()});
    if (has_scissor_) bounds = bounds.Intersect(scissor_);
    TRect whole = bounds;
    int n = rects ? count : 1;
    for (int i = 0; i < n; ++i) {
        TRect r = (rects ? rects[i] : whole).Intersect(bounds);
        if (r.IsEmpty()) continue;
        int32_t y = target->BottomUp() ? target->Height() - r.bottom : r.top;
        glScissor(r.left, y, r.Width(), r.Height());
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // The scissor test is left off; BindTarget turns it on again for targets that use a scissor.
    glDisable(GL_SCISSOR_TEST);
    return TakeGLError();
}

// Puts back the default state: no depth, scissor or stencil test, ordinary alpha blending for both
// colour and alpha, and all channels writable.
TDevResult T3DRendererGL::DevResetStates() {
    if (!GLStore()->Activate()) return TDevResult::Failed;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    return TakeGLError();
}

// Only checks the target; it is bound at each clear or draw. Calling Framebuffer here, with the
// context current, also makes the off-screen back buffer if it is still missing.
TDevResult T3DRendererGL::DevSetRenderTarget(T3DSurface* target) {
    auto* t = static_cast<T3DSurfaceGL*>(target);
    if (!t || !t->HasImage()) return TDevResult::InvalidCall;
    if (!GLStore()->Activate()) return TDevResult::Failed;
    if (!t->Framebuffer() && !t->BottomUp()) return TDevResult::InvalidCall;
    return TDevResult::Ok;
}

TDevResult T3DRendererGL::DevDraw(const TDrawSetup& setup, T3DVertexList& list) {
    auto* store = GLStore();
    if (!store->Activate()) return TDevResult::Failed;
    auto& gl_list = static_cast<T3DVertexListGL&>(list);
    int32_t vertices = VertexCountOf(list.PrimitiveKind(), list.PrimitiveCount());
    // The vertices drawn must lie inside the list: StartVertex plus the count of the primitives
    // may not pass Capacity.
    if (list.StartVertex() < 0 || list.StartVertex() + vertices > list.Capacity() || !gl_list.VertexArray())
        return TDevResult::InvalidCall;
    T3DSurfaceGL* target = nullptr;
    if (!BindTarget(target)) return TDevResult::InvalidCall;
    bool flip = !target->BottomUp();
    ColorMaskFor(*target);

    auto shader_name = [](T3DShader* s) {
        return s ? static_cast<T3DShaderGL*>(s)->ShaderName() : GLuint(0);
    };
    GLuint vs = shader_name(vertex_shader_.get()), ps = shader_name(pixel_shader_.get());
    // The stage key only matters without a pixel shader, when the store builds a pixel program for
    // these stages; with one, programs differ only by their shader pair.
    GLuint program = store->Program(vs, ps, ps ? std::string() : TDevStoreGL::StageKey(setup));
    if (!program) return TDevResult::InvalidCall;
    glUseProgram(program);
    const TDevStoreGL::TProgramInfo& info = store->Info(program);
    TMatrix4 wvp =
        transforms_[kTransformWorld] * transforms_[kTransformView] * transforms_[kTransformProjection];
    // Rows of the program's matrices become columns here: p * M is M^T * p.
    if (info.wvp >= 0) glUniformMatrix4fv(info.wvp, 1, GL_FALSE, &wvp.m[0][0]);
    // Top-first targets get -1, so the vertex stage turns y over and row 0 holds the top of the
    // picture.
    if (info.flip >= 0) glUniform1f(info.flip, flip ? -1.0f : 1.0f);
    if (info.constants >= 0) glUniform4fv(info.constants, kPixelShaderConstants, ps_constants_.data());
    if (info.vertex_constants >= 0)
        glUniform4fv(info.vertex_constants, kVertexShaderConstants, vs_constants_.data());

    for (int i = 0; i < setup.stage_count; ++i) {
        const TStageSetup& st = setup.stages[i];
        if (!st.texture) continue;
        auto* tex = static_cast<T3DTextureGL*>(st.texture);
        glActiveTexture(GL_TEXTURE0 + GLenum(i));
        // The unit's volume texture from an earlier DevSetTexture is unbound first, so only the 2D
        // texture of this stage stays on it.
        glBindTexture(GL_TEXTURE_3D, 0);
        glBindTexture(GL_TEXTURE_2D, tex->TextureName());
        GLuint sampler = store->Sampler(i);
        // The LOD bias is passed only when the stage asks for it, else 0.
        SetSampler(sampler, AddressOf(st.address_u), AddressOf(st.address_v), st.linear, st.mip_anisotropic,
                   float(st.max_anisotropy), st.use_lod_bias ? st.lod_bias : 0.0f, store->Anisotropy());
        glBindSampler(GLuint(i), sampler);
    }

    const TBlendSetup& b = setup.blend;
    glEnable(GL_BLEND);
    if (b.separate_alpha) {
        glBlendFuncSeparate(FactorOf(b.src), FactorOf(b.dst), FactorOf(b.src_alpha), FactorOf(b.dst_alpha));
        glBlendEquationSeparate(OpOf(b.op), OpOf(b.op_alpha));
    } else {
        glBlendFunc(FactorOf(b.src), FactorOf(b.dst));
        glBlendEquation(OpOf(b.op));
    }
    glDisable(GL_DEPTH_TEST);
    if (cull_none_) {
        glDisable(GL_CULL_FACE);
    } else {
        // Faces that appear clockwise are the front; drawing into a top-first image mirrors
        // what OpenGL sees.
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(flip ? GL_CCW : GL_CW);
    }

    glBindVertexArray(gl_list.VertexArray());
    // A list with no vertices draws nothing, but the call still binds, unbinds and reports errors.
    if (vertices > 0) glDrawArrays(PrimitiveOf(list.PrimitiveKind()), list.StartVertex(), vertices);
    glBindVertexArray(0);

    // The 2D textures of the used units are unbound and unit 0 made active again, so later texture
    // calls start from a known state.
    for (int i = 0; i < setup.stage_count; ++i) {
        glActiveTexture(GL_TEXTURE0 + GLenum(i));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    return TakeGLError();
}

// Binds one texture, 2D or volume, with a linear, clamping sampler and no mipmapping; a null
// texture only clears both bindings of the unit.
TDevResult T3DRendererGL::DevSetTexture(int stage, TBaseTexture* texture) {
    auto* store = GLStore();
    if (!store->Activate()) return TDevResult::Failed;
    glActiveTexture(GL_TEXTURE0 + GLenum(stage));
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindTexture(GL_TEXTURE_3D, 0);
    if (texture) {
        if (texture->IsVolume())
            glBindTexture(GL_TEXTURE_3D, static_cast<TVolumeTextureGL*>(texture)->TextureName());
        else
            glBindTexture(GL_TEXTURE_2D, static_cast<T3DTextureGL*>(texture)->TextureName());
        GLuint sampler = store->Sampler(stage);
        SetSampler(sampler, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE, true, false, 1, 0, store->Anisotropy());
        glBindSampler(GLuint(stage), sampler);
    }
    glActiveTexture(GL_TEXTURE0);
    return TakeGLError();
}

// Each creation helper makes the context current, creates the object and returns nothing when it
// fails, with r holding the reason.
TRef<T3DTexture> T3DRendererGL::DevCreateTexture(uint8_t kind, int32_t w, int32_t h, int32_t levels,
                                                 TDevResult& r) {
    auto* store = GLStore();
    if (!store->Activate()) {
        r = TDevResult::Failed;
        return {};
    }
    auto tex = MakeRef<T3DTextureGL>(store, kind, w, h, levels);
    r = tex->Create();
    if (r != TDevResult::Ok) {
        return {};
    }
    return tex;
}

TRef<TVolumeTexture> T3DRendererGL::DevCreateVolumeTexture(int32_t w, int32_t h, int32_t d, TDevResult& r) {
    auto* store = GLStore();
    if (!store->Activate()) {
        r = TDevResult::Failed;
        return {};
    }
    auto tex = MakeRef<TVolumeTextureGL>(store, w, h, d);
    r = tex->Create();
    return r == TDevResult::Ok ? TRef<TVolumeTexture>(tex) : TRef<TVolumeTexture>();
}

TRef<T3DVertexList> T3DRendererGL::DevCreateVertexList(int32_t count, uint32_t flags, int sets,
                                                       TDevResult& r) {
    auto* store = GLStore();
    if (!store->Activate()) {
        r = TDevResult::Failed;
        return {};
    }
    auto list = MakeRef<T3DVertexListGL>(store, count, flags, sets);
    r = list->Create();
    return r == TDevResult::Ok ? TRef<T3DVertexList>(list) : TRef<T3DVertexList>();
}

TRef<T3DShader> T3DRendererGL::DevCreateShader(std::string_view code, bool vertex, TDevResult& r) {
    auto* store = GLStore();
    if (!store->Activate()) {
        r = TDevResult::Failed;
        return {};
    }
    auto shader = MakeRef<T3DShaderGL>(store, vertex);
    r = shader->Compile(code);
    return r == TDevResult::Ok ? TRef<T3DShader>(shader) : TRef<T3DShader>();
}

// Copies with nearest sampling, so a change of size repeats or drops pixels. Both surfaces must
// have an image.
TDevResult T3DRendererGL::DevStretchRect(T3DSurface& src, T3DSurface& dst, const TRect& s, const TRect& d) {
    if (!GLStore()->Activate()) return TDevResult::Failed;
    auto& a = static_cast<T3DSurfaceGL&>(src);
    auto& b = static_cast<T3DSurfaceGL&>(dst);
    GLuint read = a.Framebuffer(), draw = b.Framebuffer();
    if ((!read && !a.BottomUp()) || (!draw && !b.BottomUp())) return TDevResult::InvalidCall;
    // Rows of top-first images are their own; a window's rows count from the bottom, and
    // giving its rectangle upside down turns the copy over.
    auto rows = [](T3DSurfaceGL& sf, const TRect& r, GLint& y0, GLint& y1) {
        // For a window 600 rows high, rows 0 to 100 become 600 and 500; since the copy keeps the
        // order of its rows, the image turns over between a window and a top-first image.
        if (sf.BottomUp())
            y0 = sf.Height() - r.top, y1 = sf.Height() - r.bottom;
        else
            y0 = r.top, y1 = r.bottom;
    };
    GLint sy0, sy1, dy0, dy1;
    rows(a, s, sy0, sy1);
    rows(b, d, dy0, dy1);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
    glBlitFramebuffer(s.left, sy0, s.right, sy1, d.left, dy0, d.right, dy1, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Binding GL_FRAMEBUFFER sets both the read and the draw binding back to 0.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return TakeGLError();
}

}  // namespace kv
