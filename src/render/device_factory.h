#pragma once
// The device factory, T3DEngine: one per process. Adapters (one per monitor),
// capabilities, display modes, and the creation of renderers. Renderers are created on the
// main thread: asked from another thread, the engine hands out a pending renderer and
// posts its creation there.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "foundation/ref_object.h"
#include "foundation/ref_ptr.h"
#include "render/renderer.h"
#include "render/types.h"

namespace kv {

class TDrawDevice;
class TDevStore;

// What GetDisplayMode hands to CreateRenderer.
struct TDisplayParams {
    TRect monitor;
    int32_t refresh_rate = 0;
    int32_t format = int32_t(TSurfaceFormat::BGRX32);
    int32_t adapter = 0;
};

// What a back end knows about an adapter. Versions as (0xFFFF0000 | major << 8 | minor).
struct TDeviceCaps {
    uint32_t pixel_shader_version = 0;
    uint32_t max_texture_width = 0;
    uint32_t max_texture_height = 0;
    uint32_t max_anisotropy = 0;
    uint32_t raster = 0;
    uint32_t vendor_id = 0;
    std::string description;
};

// Raster capability bits.
inline constexpr uint32_t kRasterMipmapLodBias = 0x2000;
inline constexpr uint32_t kRasterAnisotropy = 0x20000;

constexpr uint32_t ShaderVersion(uint32_t major, uint32_t minor) {
    return 0xFFFF0000u | major << 8 | minor;
}

// Identifier of a renderer's own state passed from a posted creation back to it.
struct TInitData {
    T3DRenderer* renderer = nullptr;  // cleared when the renderer goes first
    TDisplayParams params;
};

class T3DEngine : public TRefObject {
public:
    // Adapter (monitor) whose rectangle overlaps the rectangle most; 0 when none does.
    int FindAdapter(const TRect& rect);
    // By name, case-insensitive: "pixelshaderversion", "maxtexwidth", "maxtexheight",
    // "maxanisotropy", "raster", "vendor"; 0 for any other.
    uint32_t GetCaps(std::string_view name, int adapter);
    // "vendor": the adapter's description; empty for any other name.
    std::string GetCapsText(std::string_view name, int adapter);
    bool GetDisplayMode(int adapter, TDisplayParams& out);
    // A renderer for the draw device; on the main thread ready (or nothing when creation
    // fails), elsewhere pending until the main thread has created it, then ready or lost.
    TRef<T3DRenderer> CreateRenderer(TDrawDevice* device, const TDisplayParams& params);
    // Whether the display can be used now (false while the user session is locked).
    bool CheckDevice();
    // 2: full pixel programs; 1: limited ones; 0: none.
    int GetShaderLevel(int adapter);

    // The thread on which devices are created and a way to post work to it. Without a
    // poster, renderers are created on the calling thread.
    using TPoster = std::function<void(std::function<void()>)>;
    void SetMainThread(std::thread::id id, TPoster poster);
    bool OnMainThread() const;

    // Whether this back end can own a display exclusively for full screen; without,
    // full screen is a window covering the monitor.
    virtual bool SupportsExclusive() const { return false; }

    // Process-wide switches: exclusive full screen allowed (set when a show opens), and the
    // session lock (while locked nothing is drawn).
    static void SetExclusiveAllowed(bool allowed);
    static bool ExclusiveAllowed();
    static void SetSessionLocked(bool locked);
    static bool SessionLocked();

protected:
    T3DEngine();

    // ---- back end
    virtual TRef<T3DRenderer> NewRenderer() = 0;
    virtual TRef<TDevStore> NewStore(TDrawDevice& device) = 0;
    // Creates the store's device when it has none, then the renderer's back buffer of the
    // rectangle's size; the renderer records it as its back buffer.
    virtual TDevResult CreateSwapChain(TDevStore& store, T3DRenderer& renderer, const TRect& back_buffer,
                                       bool exclusive, const TDisplayParams& params) = 0;
    virtual bool QueryCaps(int adapter, TDeviceCaps& caps) = 0;
    // The display's own answer to CheckDevice.
    virtual bool CheckDisplay() { return true; }
    // A posted creation finished on the main thread; the drawing thread takes over now.
    virtual void AfterPostedCreation(TDevStore& /*store*/) {}

public:
    // The calling thread lets go of whatever this back end made current on it (a drawing
    // thread that stops drawing; a thread that ends holding a context keeps it alive).
    virtual void ReleaseThreadContext() {}

protected:

    // Access for back ends to the renderer's creation results.
    static void SetBackBuffer(T3DRenderer& r, TRef<T3DSurface> surface);
    static void SetL8Supported(T3DRenderer& r, bool on) { r.l8_supported_ = on; }

private:
    bool InternalCreateRenderer(TDrawDevice& device, const TDisplayParams& params, T3DRenderer& r,
                                bool posted);
    const TDeviceCaps& Caps(int adapter);

    std::mutex caps_lock_;
    std::map<int, TDeviceCaps> caps_;
    std::thread::id main_thread_;
    TPoster poster_;
};

// The process-wide engine, made by the installed factory on first request. No factory, or
// a factory that makes nothing, means no engine: nothing is drawn.
using TEngineFactory = std::function<TRef<T3DEngine>()>;
void SetEngineFactory(TEngineFactory factory);
bool HasEngineFactory();
T3DEngine* Get3DEngine();
// Frees the process-wide engine (the next request makes a new one).
void Reset3DEngine();

}  // namespace kv
