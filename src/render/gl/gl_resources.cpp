/*
 * Implements the OpenGL side of device resources: surfaces over texture levels or the window, 2D
 * and volume textures, vertex lists and shaders. Read and write paths first call Activate on the
 * store, which makes the context current and runs deferred deletions. They then bind the one
 * object they need, issue the GL calls, unbind to zero and fold pending GL errors into a
 * TDevResult through TakeGLError. Surfaces reach their texture name and per-level framebuffer
 * through a TGLImageOwner; T3DTextureGL is that owner for its own level surfaces. Dispose methods
 * hand names to the store under the device lock, then zero them.
 */
#include <algorithm>
#include <cstring>

#include "foundation/log.h"
#include "render/gl/gl_device.h"

namespace kv {

namespace {

// Storage description passed to glTexImage2D: the sized internal format plus the client format and
// type of the empty initial upload.
struct TGLFormat {
    GLint internal;
    GLenum format, type;
};

// Maps a texture kind to its GL storage; any kind not listed gets RGBA8 with BGRA transfer. has565
// chooses between the exact RGB565 internal format and the RGB5 fallback.
TGLFormat FormatOfKind(uint8_t kind, bool has565) {
    switch (kind) {
        case kTexTarget:
            // Stored without alpha as RGB8 but still transferred as four BGRA bytes per pixel.
            return {GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE};
        case kTexLuminance:
            return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
        case kTex565:
            return {has565 ? GL_RGB565 : GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
        default:
            return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
    }
}

// Pixel transfer of a surface format.
std::pair<GLenum, GLenum> TransferOf(TSurfaceFormat f) {
    switch (f) {
        case TSurfaceFormat::L8:
            return {GL_RED, GL_UNSIGNED_BYTE};
        case TSurfaceFormat::R5G6B5:
            return {GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
        // Every format other than L8 and R5G6B5 moves as four BGRA bytes per pixel, matching the
        // default storage in FormatOfKind.
        default:
            return {GL_BGRA, GL_UNSIGNED_BYTE};
    }
}

// Unchecked downcast; the code here relies on every store being a TDevStoreGL.
TDevStoreGL* GLStoreOf(TDevStore* store) {
    return static_cast<TDevStoreGL*>(store);
}

}  // namespace

// ---- surfaces

T3DSurfaceGL::T3DSurfaceGL(TDevStore* store, int32_t w, int32_t h, TSurfaceFormat format, bool render_target,
                           T3DTexture* texture, int level, TGLImageOwner* owner)
    : T3DSurface(store, w, h, format, render_target, texture, level), owner_(owner) {}

// Copies rect of this surface into out's existing rows and takes one of three paths. A non-target
// texture level is fetched whole and cropped. A bottom-up owner (the window) is read with a
// flipped origin and its rows reversed. Anything else is read through the level's framebuffer.
// Fails when the owner, store or context is missing.
TDevResult T3DSurfaceGL::DevRead(const TRect& rect, TPixelBuffer& out) {
    if (!owner_ || !store_ || !GLStoreOf(store_)->Activate()) return TDevResult::Failed;
    auto [format, type] = TransferOf(format_);
    int bpp = BytesPerPixel(format_);
    if (!render_target_ && owner_->TextureName()) {
        // A level that is never drawn into: read the whole level and cut the rectangle out.
        TPixelBuffer level(width_, height_, format_);
        glBindTexture(GL_TEXTURE_2D, owner_->TextureName());
        glGetTexImage(GL_TEXTURE_2D, level_, format, type, level.data.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        // Example: rect left 10, width 20, bpp 4 copies 80 bytes per row, starting 40 bytes into
        // level row top + y.
        for (int32_t y = 0; y < rect.Height(); ++y)
            std::memcpy(out.Row(y), level.Row(rect.top + y) + size_t(rect.left) * bpp,
                        size_t(rect.Width()) * bpp);
        return TakeGLError();
    }
    GLuint fbo = owner_->Framebuffer(level_);
    // A zero framebuffer is accepted only for a bottom-up owner, where binding 0 reads the default
    // framebuffer.
    if (!fbo && !owner_->BottomUp()) return TDevResult::Failed;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    if (owner_->BottomUp()) {
        // GL counts rows from the bottom, so the top-down rect starts at height - bottom. Example:
        // height 600, top 100, bottom 150 reads 50 rows from y 450.
        glReadPixels(rect.left, height_ - rect.bottom, rect.Width(), rect.Height(), format, type,
                     out.data.data());
        // The window's rows come bottom first.
        std::vector<uint8_t> row(size_t(out.stride));
        // Swaps row y with row height-1-y over the top half; an odd middle row stays in place.
        // Whole rows of out.stride bytes are swapped.
        for (int32_t y = 0; y < out.height / 2; ++y) {
            std::memcpy(row.data(), out.Row(y), row.size());
            std::memcpy(out.Row(y), out.Row(out.height - 1 - y), row.size());
            std::memcpy(out.Row(out.height - 1 - y), row.data(), row.size());
        }
    } else {
        // Uses rect.top unflipped, so a texture framebuffer's row 0 is the surface's first row,
        // the same convention as DevWrite's glTexSubImage2D.
        glReadPixels(rect.left, rect.top, rect.Width(), rect.Height(), format, type, out.data.data());
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return TakeGLError();
}

// Uploads in's pixels into rect of this texture level with one glTexSubImage2D. in's rows must be
// packed at rect width, because unpack alignment is 1 and no row length is set.
TDevResult T3DSurfaceGL::DevWrite(const TRect& rect, const TPixelBuffer& in) {
    if (!owner_ || !store_ || !GLStoreOf(store_)->Activate()) return TDevResult::Failed;
    GLuint tex = owner_->TextureName();
    if (!tex) return TDevResult::InvalidCall;  // back buffers are drawn, not written
    auto [format, type] = TransferOf(format_);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexSubImage2D(GL_TEXTURE_2D, level_, rect.left, rect.top, rect.Width(), rect.Height(), format, type,
                    in.data.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return TakeGLError();
}

// Lets writer fill rect's rows straight into a mapped pixel-unpack buffer, then copies that buffer
// into the texture level. Rows are tightly packed: width 100 in a 4-byte format gives stride 400
// and 400 * height bytes. Falls back to the base T3DSurface::DevWriteRows when the buffer cannot
// be had or mapped.
TDevResult T3DSurfaceGL::DevWriteRows(const TRect& rect, const TRowWriter& writer) {
    if (!owner_ || !store_ || !GLStoreOf(store_)->Activate()) return TDevResult::Failed;
    GLuint tex = owner_->TextureName();
    if (!tex) return TDevResult::InvalidCall;
    auto [format, type] = TransferOf(format_);
    const int32_t stride = rect.Width() * BytesPerPixel(format_);
    const size_t bytes = size_t(stride) * size_t(rect.Height());
    auto* store = GLStoreOf(store_);
    // On success BindUploadBuffer leaves the buffer bound to GL_PIXEL_UNPACK_BUFFER; on failure
    // nothing is bound.
    if (!store->BindUploadBuffer(bytes)) return T3DSurface::DevWriteRows(rect, writer);
    // The old content is not needed: the device may hand out fresh memory rather than wait
    // for an earlier copy out of the buffer.
    void* rows = glMapBufferRange(GL_PIXEL_UNPACK_BUFFER, 0, GLsizeiptr(bytes),
                                  GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
    if (!rows) {
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        // Drops the mapping error so a later TakeGLError does not report it.
        TakeGLError();
        return T3DSurface::DevWriteRows(rect, writer);
    }
    // The mapping is exactly stride * rect.Height() bytes, so writer must stay within it.
    writer(static_cast<uint8_t*>(rows), stride);
    const bool kept = glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER) == GL_TRUE;
    if (kept) {
        glBindTexture(GL_TEXTURE_2D, tex);
        // With an unpack buffer bound, the null pointer is offset 0 into that buffer, not client
        // memory.
        glTexSubImage2D(GL_TEXTURE_2D, level_, rect.left, rect.top, rect.Width(), rect.Height(), format, type,
                        nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // Must be unbound before any client-memory upload, or those data pointers would be read as
    // buffer offsets.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    TDevResult r = TakeGLError();
    // The buffer's memory was lost on the way (a display change): write again from memory.
    if (!kept && r == TDevResult::Ok) return T3DSurface::DevWriteRows(rect, writer);
    return r;
}

// First half of an asynchronous read of the whole surface: queues glReadPixels into the pack
// buffer of the given store slot and returns without waiting. The slot records size, stride and
// orientation for DevFinishRead. s.bytes stays 0 until the read is queued without error, and
// DevFinishRead checks it. A larger surface reallocates the slot's buffer; a smaller one reuses
// the capacity.
TDevResult T3DSurfaceGL::DevStartRead(int slot) {
    if (!owner_ || !store_ || !GLStoreOf(store_)->Activate()) return TDevResult::Failed;
    GLuint fbo = owner_->Framebuffer(level_);
    if (!fbo && !owner_->BottomUp()) return TDevResult::Failed;
    auto [format, type] = TransferOf(format_);
    TDevStoreGL::TReadBackSlot& s = GLStoreOf(store_)->ReadBackSlot(slot);
    // Cleared first, so a failure below leaves the slot marked empty rather than describing an
    // older read.
    s.bytes = 0;
    s.stride = width_ * BytesPerPixel(format_);
    const size_t bytes = size_t(s.stride) * size_t(height_);
    if (!s.buffer) glGenBuffers(1, &s.buffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, s.buffer);
    if (s.capacity < bytes) {
        glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(bytes), nullptr, GL_STREAM_READ);
        // Capacity counts only when allocation raised no GL error; otherwise it drops to 0 and the
        // next call allocates again.
        s.capacity = TakeGLError() == TDevResult::Ok ? bytes : 0;
        if (s.capacity < bytes) {
            glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
            return TDevResult::OutOfVideoMemory;
        }
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    // With a pack buffer bound, the null pointer is offset 0 into it. The read uses GL's
    // lower-left origin, so a bottom-up source arrives bottom row first.
    glReadPixels(0, 0, width_, height_, format, type, nullptr);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // The device starts on the frame and the copy now, not when the buffer is mapped.
    glFlush();
    const TDevResult r = TakeGLError();
    if (r != TDevResult::Ok) return r;
    s.bytes = bytes;
    s.width = width_, s.height = height_;
    s.bottom_up = owner_->BottomUp();
    return TDevResult::Ok;
}

// Second half: maps the slot's buffer, copies it into out and empties the slot. out must match the
// recorded width, height and stride, otherwise InvalidCall and the slot is left untouched. Once a
// mapping has been tried, the slot is emptied whatever the outcome, so each started read is
// finished at most once.
TDevResult T3DSurfaceGL::DevFinishRead(int slot, TPixelBuffer& out) {
    if (!owner_ || !store_ || !GLStoreOf(store_)->Activate()) return TDevResult::Failed;
    TDevStoreGL::TReadBackSlot& s = GLStoreOf(store_)->ReadBackSlot(slot);
    if (s.bytes == 0 || s.width != out.width || s.height != out.height || s.stride != out.stride)
        return TDevResult::InvalidCall;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, s.buffer);
    // Mapping waits for the copy.
    const auto* rows =
        static_cast<const uint8_t*>(glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(s.bytes), GL_MAP_READ_BIT));
    bool kept = false;
    if (rows) {
        if (s.bottom_up) {
            // Out row y takes buffer row height-1-y; with height 4, buffer row 3 goes to out row
            // 0.
            for (int32_t y = 0; y < s.height; ++y)
                std::memcpy(out.Row(y), rows + size_t(s.height - 1 - y) * size_t(s.stride), size_t(s.stride));
        } else {
            // A single copy is valid because out.stride equals s.stride, as checked above.
            std::memcpy(out.data.data(), rows, s.bytes);
        }
        kept = glUnmapBuffer(GL_PIXEL_PACK_BUFFER) == GL_TRUE;
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    s.bytes = 0;
    const TDevResult r = TakeGLError();
    if (r != TDevResult::Ok) return r;
    // A buffer whose memory was lost on the way (a display change) holds no picture.
    return rows && kept ? TDevResult::Ok : TDevResult::Failed;
}

// ---- 2D textures

T3DTextureGL::T3DTextureGL(TDevStoreGL* store, uint8_t kind, int32_t w, int32_t h, int32_t levels)
    : T3DTexture(store, kind, w, h, levels), framebuffers_(size_t(levels), 0) {}

// Allocates every level's storage without pixels. Level i is width >> i by height >> i, each at
// least 1: 100x40 with 4 levels gives 100x40, 50x20, 25x10, 12x5. Sizes over the store's maximum
// are rejected before any GL object exists.
TDevResult T3DTextureGL::Create() {
    auto* store = GLStoreOf(store_);
    if (width_ > store->MaxTextureSize() || height_ > store->MaxTextureSize()) return TDevResult::InvalidCall;
    TGLFormat f = FormatOfKind(kind_, store->Has565());
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    for (int32_t i = 0; i < levels_; ++i)
        glTexImage2D(GL_TEXTURE_2D, i, f.internal, std::max(width_ >> i, 1), std::max(height_ >> i, 1), 0,
                     f.format, f.type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels_ - 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (kind_ == kTexLuminance) {
        // Luminance: the one channel is red, green and blue; alpha is opaque.
        const GLint swizzle[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return TakeGLError();
}

// Returns the framebuffer for drawing into or reading from one level, creating it on first use and
// caching it per level. Gives 0 for a bad level, a texture without a name, or an incomplete
// attachment. An incomplete attachment is not cached, so the next call tries again.
GLuint T3DTextureGL::Framebuffer(int level) {
    if (!texture_ || level < 0 || level >= levels_) return 0;
    GLuint& fbo = framebuffers_[size_t(level)];
    if (!fbo) {
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, level);
        GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        // Binding GL_FRAMEBUFFER to 0 resets both the draw and the read binding.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            glDeleteFramebuffers(1, &fbo);
            fbo = 0;
        }
    }
    return fbo;
}

// A view of one level with the same clamped halving as Create. The texture is both parent and
// TGLImageOwner, so the surface works through this texture's name and framebuffers.
TRef<T3DSurface> T3DTextureGL::NewLevelSurface(int level) {
    return MakeRef<T3DSurfaceGL>(store_, std::max(width_ >> level, 1), std::max(height_ >> level, 1),
                                 Format(), IsRenderTarget(), this, level, this);
}

// Zeroes the GL names without any GL call; Dispose calls it after the store has taken the names.
void T3DTextureGL::DevForget() {
    texture_ = 0;
    std::fill(framebuffers_.begin(), framebuffers_.end(), 0);
}

// The store deletes each name at once if its context is current, else queues it for the next
// Activate; zero names, such as unused framebuffer slots, are ignored there.
void T3DTextureGL::Dispose() {
    TDeviceGuard lock(DeviceLock());
    if (store_) {
        auto* store = GLStoreOf(store_);
        for (GLuint fbo : framebuffers_) store->Delete(TDevStoreGL::TKind::Framebuffer, fbo);
        store->Delete(TDevStoreGL::TKind::Texture, texture_);
    }
    DevForget();
    T3DTexture::Dispose();
}

// ---- volume textures

TVolumeTextureGL::TVolumeTextureGL(TDevStoreGL* store, int32_t w, int32_t h, int32_t d)
    : TVolumeTexture(store, w, h, d) {}

// Allocates a single-level BGRA 3D texture without pixels, after checking each dimension against
// the driver's 3D limit, queried on every call.
TDevResult TVolumeTextureGL::Create() {
    GLint max3d = 0;
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &max3d);
    if (width_ > max3d || height_ > max3d || depth_ > max3d) return TDevResult::InvalidCall;
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_3D, texture_);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, width_, height_, depth_, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_3D, 0);
    return TakeGLError();
}

// Reads the whole volume into one buffer of slices stacked vertically (height_ * depth_ rows),
// then copies the box out; out stacks its slices the same way. Out row (z - front) * h + y comes
// from volume row z * height_ + top + y. Example: height_ 16, top 2, front 1 takes out row 0 from
// volume row 18.
TDevResult TVolumeTextureGL::DevReadBox(const TBox& box, TPixelBuffer& out) {
    if (!texture_ || !GLStoreOf(store_)->Activate()) return TDevResult::Failed;
    TPixelBuffer all(width_, height_ * depth_, TSurfaceFormat::BGRA32);
    glBindTexture(GL_TEXTURE_3D, texture_);
    glGetTexImage(GL_TEXTURE_3D, 0, GL_BGRA, GL_UNSIGNED_BYTE, all.data.data());
    glBindTexture(GL_TEXTURE_3D, 0);
    int32_t w = box.right - box.left, h = box.bottom - box.top;
    for (int32_t z = box.front; z < box.back; ++z)
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(out.Row((z - box.front) * h + y),
                        all.Row(z * height_ + box.top + y) + size_t(box.left) * 4, size_t(w) * 4);
    return TakeGLError();
}

TDevResult TVolumeTextureGL::DevWriteBox(const TBox& box, const TPixelBuffer& in) {
    if (!texture_ || !GLStoreOf(store_)->Activate()) return TDevResult::Failed;
    glBindTexture(GL_TEXTURE_3D, texture_);
    // The view's slices lie one below the other: exactly the order of a 3D upload.
    glTexSubImage3D(GL_TEXTURE_3D, 0, box.left, box.top, box.front, box.right - box.left,
                    box.bottom - box.top, box.back - box.front, GL_BGRA, GL_UNSIGNED_BYTE, in.data.data());
    glBindTexture(GL_TEXTURE_3D, 0);
    return TakeGLError();
}

void TVolumeTextureGL::Dispose() {
    TDeviceGuard lock(DeviceLock());
    if (store_) GLStoreOf(store_)->Delete(TDevStoreGL::TKind::Texture, texture_);
    texture_ = 0;
    TVolumeTexture::Dispose();
}

// ---- vertex lists

T3DVertexListGL::T3DVertexListGL(TDevStoreGL* store, int32_t count, uint32_t flags, int sets)
    : T3DVertexList(store, count, flags, sets) {}

// Creates a vertex buffer of capacity_ * stride_ bytes and a vertex array that records the
// attribute layout, so drawing needs only the array bound. Locations match the built-in vertex
// program: 0 position, 1 diffuse, 2 specular, 3 normal, 4 and up texture sets. A negative offset
// leaves that attribute disabled, so the constant set in CreateDevice is used instead.
TDevResult T3DVertexListGL::Create() {
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(capacity_) * stride_, nullptr, GL_DYNAMIC_DRAW);
    // Attribute offsets into the bound buffer are passed as pointer values, as GL requires.
    auto at = [](int32_t offset) { return reinterpret_cast<const void*>(uintptr_t(offset)); };
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride_, at(0));
    // Colours are ARGB values, bytes B, G, R, A in memory.
    if (diffuse_offset_ >= 0) {
        glEnableVertexAttribArray(1);
        // Size GL_BGRA with normalized bytes yields an RGBA vec4, each byte scaled to 0..1.
        glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride_, at(diffuse_offset_));
    }
    if (specular_offset_ >= 0) {
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride_, at(specular_offset_));
    }
    if (normal_offset_ >= 0) {
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, stride_, at(normal_offset_));
    }
    for (int i = 0; i < tex_sets_; ++i) {
        glEnableVertexAttribArray(GLuint(4 + i));
        // Each set holds two floats, so set i starts 8 bytes after the previous set: tex_offset_
        // 28 puts set 1 at 36.
        glVertexAttribPointer(GLuint(4 + i), 2, GL_FLOAT, GL_FALSE, stride_, at(tex_offset_ + 8 * i));
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return TakeGLError();
}

// Overwrites size bytes at the byte offset; the range must lie within capacity_ * stride_.
TDevResult T3DVertexListGL::DevWrite(size_t offset, const void* data, size_t size) {
    if (!vbo_ || !GLStoreOf(store_)->Activate()) return TDevResult::Failed;
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(offset), GLsizeiptr(size), data);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return TakeGLError();
}

void T3DVertexListGL::Dispose() {
    TDeviceGuard lock(DeviceLock());
    if (store_) {
        GLStoreOf(store_)->Delete(TDevStoreGL::TKind::VertexArray, vao_);
        GLStoreOf(store_)->Delete(TDevStoreGL::TKind::Buffer, vbo_);
    }
    vao_ = vbo_ = 0;
    T3DVertexList::Dispose();
}

// ---- shaders

T3DShaderGL::T3DShaderGL(TDevStoreGL* store, bool vertex) : T3DShader(store, vertex) {}

// Compiles code as a vertex or fragment shader according to vertex_. On failure it logs the
// compiler message, deletes the shader, sets shader_ to 0 and returns InvalidCall. The copy into a
// std::string provides the null terminator that a null length array requires.
TDevResult T3DShaderGL::Compile(std::string_view code) {
    std::string text(code);
    const char* p = text.c_str();
    shader_ = glCreateShader(vertex_ ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    glShaderSource(shader_, 1, &p, nullptr);
    glCompileShader(shader_);
    GLint ok = 0;
    glGetShaderiv(shader_, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(shader_, GL_INFO_LOG_LENGTH, &len);
        // At least 1 byte so data() is writable when the driver reports length 0; c_str() later
        // cuts at the first null.
        std::string log(size_t(std::max(len, 1)), '\0');
        glGetShaderInfoLog(shader_, len, nullptr, log.data());
        LogMessage(std::string("OpenGL: program does not compile: ") + log.c_str());
        glDeleteShader(shader_);
        shader_ = 0;
        // Discards errors raised along the way so the next TakeGLError does not report them.
        TakeGLError();
        return TDevResult::InvalidCall;
    }
    return TakeGLError();
}

void T3DShaderGL::Dispose() {
    TDeviceGuard lock(DeviceLock());
    if (store_ && shader_) {
        // Programs linked from this shader go first, so the program cache never hands out one
        // built on a freed shader.
        GLStoreOf(store_)->ForgetShader(shader_);
        GLStoreOf(store_)->Delete(TDevStoreGL::TKind::Shader, shader_);
    }
    shader_ = 0;
    T3DShader::Dispose();
}

}  // namespace kv
