/*
 * A rendering back end that draws nothing: it implements the device, texture, surface and renderer
 * interfaces so drawing code can run without a graphics device. Texture levels other than render
 * targets are kept as pixel buffers in memory, so written pixels read back, while render targets
 * and the back buffer hold nothing. TNullEngine's options can make swap-chain creation fail a set
 * number of times and can limit render-target creation by the count of live ordinary textures.
 * Counters record the devices and swap chains made.
 */
#include "render/null_device.h"

#include <cstring>

#include "render/back_end.h"
#include "render/draw_device.h"

namespace kv {

namespace {

class TNullStore : public TDevStore {
public:
    TNullStore(T3DEngine* engine, TDrawDevice* device) : TDevStore(engine, device) {}
    bool HasDevice() const override { return has_device; }
    // Set by the first successful CreateSwapChain on this store.
    bool has_device = false;
    // Raised in TNullTexture's constructor and lowered in its Dispose; checked before creating
    // render targets.
    int live_textures = 0;  // other than render targets
};

// A surface over pixels kept in memory by its owner (nothing for render targets).
class TNullSurface : public T3DSurface {
public:
    TNullSurface(TDevStore* store, int32_t w, int32_t h, TSurfaceFormat f, bool rt, T3DTexture* tex,
                 int level, TPixelBuffer* pixels)
        : T3DSurface(store, w, h, f, rt, tex, level), pixels_(pixels) {}

protected:
    // With the buffer forgotten, reads and writes afterwards do nothing.
    void ForgetDeviceObject() override { pixels_ = nullptr; }
    // Copies rectangle r row by row into out starting at out's row 0, at the format's bytes per
    // pixel.
    TDevResult DevRead(const TRect& r, TPixelBuffer& out) override {
        if (!pixels_) return TDevResult::Ok;  // render targets hold nothing: zero bytes
        int bpp = BytesPerPixel(format_);
        for (int32_t y = 0; y < r.Height(); ++y)
            std::memcpy(out.Row(y), pixels_->Row(r.top + y) + size_t(r.left) * bpp, size_t(r.Width()) * bpp);
        return TDevResult::Ok;
    }
    TDevResult DevWrite(const TRect& r, const TPixelBuffer& in) override {
        if (!pixels_) return TDevResult::Ok;
        int bpp = BytesPerPixel(format_);
        for (int32_t y = 0; y < r.Height(); ++y)
            std::memcpy(pixels_->Row(r.top + y) + size_t(r.left) * bpp, in.Row(y), size_t(r.Width()) * bpp);
        return TDevResult::Ok;
    }

private:
    TPixelBuffer* pixels_;
};

class TNullTexture : public T3DTexture {
public:
    TNullTexture(TDevStore* store, uint8_t kind, int32_t w, int32_t h, int32_t levels)
        : T3DTexture(store, kind, w, h, levels) {
        // One buffer per level, each side halved and floored at 1: 100x40 with 4 levels gives
        // 100x40, 50x20, 25x10 and 12x5.
        if (!IsRenderTarget()) {
            for (int32_t i = 0; i < levels; ++i)
                pixels_.emplace_back(std::max(w >> i, 1), std::max(h >> i, 1), Format());
            ++static_cast<TNullStore*>(store)->live_textures;
        }
    }

protected:
    void Dispose() override {
        // Undoes the constructor's count, which only ordinary textures took.
        if (store_ && !IsRenderTarget()) --static_cast<TNullStore*>(store_)->live_textures;
        T3DTexture::Dispose();
    }
    TRef<T3DSurface> NewLevelSurface(int level) override {
        // Level must be below the level count given at construction, as pixels_ holds one buffer
        // per level.
        TPixelBuffer* px = IsRenderTarget() ? nullptr : &pixels_[size_t(level)];
        return MakeRef<TNullSurface>(store_, std::max(width_ >> level, 1), std::max(height_ >> level, 1),
                                     Format(), IsRenderTarget(), this, level, px);
    }

private:
    std::vector<TPixelBuffer> pixels_;
};

class TNullVolume : public TVolumeTexture {
public:
    TNullVolume(TDevStore* store, int32_t w, int32_t h, int32_t d) : TVolumeTexture(store, w, h, d) {}

protected:
    // Volume and vertex data are accepted and discarded.
    TDevResult DevReadBox(const TBox&, TPixelBuffer&) override { return TDevResult::Ok; }
    TDevResult DevWriteBox(const TBox&, const TPixelBuffer&) override { return TDevResult::Ok; }
};

class TNullVertexList : public T3DVertexList {
public:
    TNullVertexList(TDevStore* store, int32_t count, uint32_t flags, int sets)
        : T3DVertexList(store, count, flags, sets) {}

protected:
    TDevResult DevWrite(size_t, const void*, size_t) override { return TDevResult::Ok; }
};

class TNullShader : public T3DShader {
public:
    TNullShader(TDevStore* store, bool vertex) : T3DShader(store, vertex) {}
};

class TNullRenderer : public T3DRenderer {
public:
    TPointF GetPixelOffset() const override { return {0, 0}; }

protected:
    TDevResult DevBeginScene() override { return TDevResult::Ok; }
    TDevResult DevEndScene() override { return TDevResult::Ok; }
    TDevResult DevPresent(const TRect*, const TRect*) override { return TDevResult::Ok; }
    TDevResult DevClear(const TRect*, int, uint32_t) override { return TDevResult::Ok; }
    TDevResult DevResetStates() override { return TDevResult::Ok; }
    TDevResult DevSetRenderTarget(T3DSurface*) override { return TDevResult::Ok; }
    TDevResult DevDraw(const TDrawSetup&, T3DVertexList&) override { return TDevResult::Ok; }
    TDevResult DevSetTexture(int, TBaseTexture*) override { return TDevResult::Ok; }
    TRef<T3DTexture> DevCreateTexture(uint8_t kind, int32_t w, int32_t h, int32_t levels,
                                      TDevResult& r) override {
        // Only render-target kinds are limited, and a negative setting disables the limit. With a
        // limit of 2, target creation fails once 3 ordinary textures are alive.
        int memory = static_cast<TNullEngine*>(engine_)->options.video_memory_textures;
        if ((kind == kTexTarget || kind == kTexTargetAlpha) && memory >= 0 &&
            static_cast<TNullStore*>(store_)->live_textures > memory) {
            r = TDevResult::OutOfVideoMemory;
            return {};
        }
        r = TDevResult::Ok;
        return MakeRef<TNullTexture>(store_, kind, w, h, levels);
    }
    TRef<TVolumeTexture> DevCreateVolumeTexture(int32_t w, int32_t h, int32_t d, TDevResult& r) override {
        r = TDevResult::Ok;
        return MakeRef<TNullVolume>(store_, w, h, d);
    }
    TRef<T3DVertexList> DevCreateVertexList(int32_t count, uint32_t flags, int sets, TDevResult& r) override {
        r = TDevResult::Ok;
        return MakeRef<TNullVertexList>(store_, count, flags, sets);
    }
    TRef<T3DShader> DevCreateShader(std::string_view, bool vertex, TDevResult& r) override {
        r = TDevResult::Ok;
        return MakeRef<TNullShader>(store_, vertex);
    }
    TDevResult DevStretchRect(T3DSurface&, T3DSurface&, const TRect&, const TRect&) override {
        return TDevResult::Ok;
    }

public:
    // Every built-in program exists here (it draws nothing anyway).
    std::string BuiltinProgram(std::string_view name) const override { return std::string(name); }
};

}  // namespace

TRef<T3DRenderer> TNullEngine::NewRenderer() {
    return MakeRef<TNullRenderer>();
}

TRef<TDevStore> TNullEngine::NewStore(TDrawDevice& device) {
    return MakeRef<TNullStore>(this, &device);
}

TDevResult TNullEngine::CreateSwapChain(TDevStore& store, T3DRenderer& renderer, const TRect& back_buffer,
                                        bool, const TDisplayParams&) {
    // Each failure uses up one count: with 2, the first two calls fail and the third proceeds.
    if (options.fail_creations > 0) {
        --options.fail_creations;
        return TDevResult::Failed;
    }
    auto& s = static_cast<TNullStore&>(store);
    // devices_created counts a store once; swap_chains_created counts every success.
    if (!s.has_device) {
        s.has_device = true;
        ++devices_created;
    }
    ++swap_chains_created;
    // The back buffer is a BGRX32 render target of the requested size with no pixel storage.
    SetBackBuffer(renderer, MakeRef<TNullSurface>(&store, back_buffer.Width(), back_buffer.Height(),
                                                  TSurfaceFormat::BGRX32, true, nullptr, 0, nullptr));
    return TDevResult::Ok;
}

bool TNullEngine::QueryCaps(int, TDeviceCaps& caps) {
    // The adapter number is ignored; every query returns the configured caps.
    caps = options.caps;
    return true;
}

const TRenderBackEnd& NullBackEnd() {
    // Named "null". Its first function reports true, the second makes a TNullEngine, and the third
    // returns an empty device for any window.
    static const TRenderBackEnd back_end{
        "null",
        [] { return true; },
        [] { return TRef<T3DEngine>(MakeRef<TNullEngine>()); },
        [](uintptr_t, const TWindowDeviceOptions&) { return TRef<TDrawDevice>(); },
    };
    return back_end;
}

}  // namespace kv
