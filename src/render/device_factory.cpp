/*
 * Creates and configures render devices for the process. T3DEngine caches adapter capabilities,
 * answers capability and display-mode queries, and creates renderers, either directly or by
 * posting the work to the main thread. InternalCreateRenderer prepares the draw device's rectangle
 * wrapper and device store, has the back end build the swap chain, and then fills in the
 * renderer's state. A single engine per process is built on demand from an installed factory,
 * under its own mutex.
 */
#include "render/device_factory.h"

#include <algorithm>
#include <atomic>
#include <cctype>

#include "foundation/log.h"
#include "render/draw_device.h"
#include "render/monitors.h"

namespace kv {

namespace {
// Atomic because the static setters and getters run on any thread without taking a lock.
std::atomic<bool> g_exclusive_allowed{false};
std::atomic<bool> g_session_locked{false};

// Compares case-insensitively and checks the lengths first. Each char is cast to unsigned char
// because std::tolower is undefined for negative values other than EOF.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}
}  // namespace

T3DEngine::T3DEngine() : main_thread_(std::this_thread::get_id()) {}

void T3DEngine::SetExclusiveAllowed(bool allowed) {
    g_exclusive_allowed = allowed;
}
bool T3DEngine::ExclusiveAllowed() {
    return g_exclusive_allowed;
}
void T3DEngine::SetSessionLocked(bool locked) {
    g_session_locked = locked;
}
bool T3DEngine::SessionLocked() {
    return g_session_locked;
}

// Taken under the device lock because the cross-thread path in CreateRenderer reads poster_ under
// the same lock.
void T3DEngine::SetMainThread(std::thread::id id, TPoster poster) {
    TDeviceGuard lock(DeviceLock());
    main_thread_ = id;
    poster_ = std::move(poster);
}

bool T3DEngine::OnMainThread() const {
    return std::this_thread::get_id() == main_thread_;
}

int T3DEngine::FindAdapter(const TRect& rect) {
    return MonitorList().MonitorIndexOf(rect);
}

// Caches one entry per adapter. When QueryCaps fails, the cache stores all-zero caps, so the
// failure is remembered and not retried. std::map never moves its elements on insert and nothing
// here erases them, so the returned reference stays usable after caps_lock_ is released.
const TDeviceCaps& T3DEngine::Caps(int adapter) {
    std::lock_guard<std::mutex> guard(caps_lock_);
    auto it = caps_.find(adapter);
    if (it == caps_.end()) {
        TDeviceCaps caps;
        if (!QueryCaps(adapter, caps)) caps = TDeviceCaps();
        it = caps_.emplace(adapter, caps).first;
    }
    return it->second;
}

// Any name not listed returns 0, the same value a failed QueryCaps leaves in every field.
uint32_t T3DEngine::GetCaps(std::string_view name, int adapter) {
    const TDeviceCaps& c = Caps(adapter);
    if (SameName(name, "pixelshaderversion")) return c.pixel_shader_version;
    if (SameName(name, "maxtexwidth")) return c.max_texture_width;
    if (SameName(name, "maxtexheight")) return c.max_texture_height;
    if (SameName(name, "maxanisotropy")) return c.max_anisotropy;
    if (SameName(name, "raster")) return c.raster;
    if (SameName(name, "vendor")) return c.vendor_id;
    return 0;
}

std::string T3DEngine::GetCapsText(std::string_view name, int adapter) {
    if (SameName(name, "vendor")) return Caps(adapter).description;
    return {};
}

// Versions compare as ShaderVersion values. For example, 3.0 is 0xFFFF0300 and 2.0 is 0xFFFF0200.
// For vendor 0x8086, 3.0 or higher gives 2 and 2.x gives 1. For every other vendor, 2.0 or higher
// already gives 2.
int T3DEngine::GetShaderLevel(int adapter) {
    uint32_t vendor = GetCaps("vendor", adapter);
    uint32_t ps = GetCaps("pixelshaderversion", adapter);
    if (vendor == 0x8086) {
        if (ps >= ShaderVersion(3, 0)) return 2;
        return ps >= ShaderVersion(2, 0) ? 1 : 0;
    }
    return ps >= ShaderVersion(2, 0) ? 2 : 0;
}

// Leaves out untouched when the adapter index is outside the monitor list. The format is always
// BGRX32.
bool T3DEngine::GetDisplayMode(int adapter, TDisplayParams& out) {
    std::vector<TMonitor> monitors = MonitorList().Monitors();
    if (adapter < 0 || adapter >= int(monitors.size())) return false;
    out.monitor = monitors[size_t(adapter)].bounds;
    out.refresh_rate = monitors[size_t(adapter)].refresh_rate;
    out.format = int32_t(TSurfaceFormat::BGRX32);
    out.adapter = adapter;
    return true;
}

bool T3DEngine::CheckDevice() {
    // While the session is locked, the back end's CheckDisplay is not consulted at all.
    if (SessionLocked()) return false;
    return CheckDisplay();
}

void T3DEngine::SetBackBuffer(T3DRenderer& r, TRef<T3DSurface> surface) {
    r.back_buffer_ = std::move(surface);
}

TRef<T3DRenderer> T3DEngine::CreateRenderer(TDrawDevice* device, const TDisplayParams& params) {
    if (!device) return {};
    TDeviceGuard lock(DeviceLock());
    TRef<T3DRenderer> r = NewRenderer();
    if (!r) return {};
    r->engine_ = this;
    r->draw_device_ = device;
    device->AddRenderer(r.get());
    // Off the main thread, with a poster, the caller gets a Pending renderer at once. The shared
    // TInitData links it to the posted work. self holds the engine alive until that work runs.
    if (!OnMainThread() && poster_) {
        r->state_ = TDeviceState::Pending;
        auto data = std::make_shared<TInitData>();
        data->renderer = r.get();
        data->params = params;
        r->init_data_ = data;
        TRef<T3DEngine> self = TRef<T3DEngine>::Share(this);
        poster_([self, data] {
            TDeviceGuard guard(DeviceLock());
            T3DRenderer* renderer = data->renderer;
            // data->renderer is cleared before the work runs when the renderer goes away first, so
            // the work does nothing.
            if (!renderer) return;  // freed before the main thread came to it
            // Both links are cut before creation, so the renderer and the posted data no longer
            // refer to each other.
            renderer->init_data_.reset();
            data->renderer = nullptr;
            TDrawDevice* dd = renderer->DrawDevice();
            if (!dd || !self->InternalCreateRenderer(*dd, data->params, *renderer, true)) {
                // The screen still holds this renderer: it must see it lost, not freed.
                renderer->error_ = kDxErrOther;
                renderer->state_ = TDeviceState::Lost;
            } else if (renderer->Store()) {
                self->AfterPostedCreation(*renderer->Store());
            }
        });
        return r;
    }
    // On the calling thread a failed creation returns nothing, and the renderer's error stays on
    // the dropped object.
    if (!InternalCreateRenderer(*device, params, *r, false)) return {};
    return r;
}

bool T3DEngine::InternalCreateRenderer(TDrawDevice& device, const TDisplayParams& params, T3DRenderer& r,
                                       bool posted) {
    // The recursive device lock lets this lock again even though CreateRenderer already holds it.
    TDeviceGuard lock(DeviceLock());
    auto* wrapper = device.FindAttachment<TRectangleWrapper>();
    if (!wrapper) {
        auto w = MakeRef<TRectangleWrapper>();
        device.Attach(w.get());
        wrapper = w.get();
    }
    TRect back_buffer;
    // Full screen sizes the back buffer to the monitor at origin 0,0. For example, monitor
    // {1920,0,3840,1080} gives {0,0,1920,1080}. Windowed mode uses the device rectangle as it is.
    if (device.FullScreen()) {
        wrapper->saved = params.monitor;
        back_buffer = {0, 0, params.monitor.Width(), params.monitor.Height()};
    } else {
        wrapper->saved = device.Rect();
        back_buffer = device.Rect();
    }
    bool exclusive =
        device.FullScreen() && ExclusiveAllowed() && SupportsExclusive() && !wrapper->avoid_exclusive_once;
    // Cleared on every creation, so avoid_exclusive_once affects only the next one.
    wrapper->avoid_exclusive_once = false;
    if (device.FullScreen() && !exclusive) {
        // Full screen without owning the display: the window covers the monitor.
        device.PlaceWindow(params.monitor, true);
        LogRect("Setwndposlocal ", params.monitor.left, params.monitor.top, params.monitor.right,
                params.monitor.bottom);
    }

    auto* store = device.FindAttachment<TDevStore>();
    bool new_store = false;
    if (exclusive && store) {
        // An exclusive renderer always gets a device of its own.
        device.Detach(store).reset();
        store = nullptr;
    }
    if (!store) {
        TRef<TDevStore> s = NewStore(device);
        if (!s) return false;
        device.Attach(s.get());
        store = s.get();
        new_store = true;
    }
    if (exclusive) {
        LogMessage("T3DEngine9.InternalCreateRenderer - exclusive");
    } else {
        LogRect("T3DEngine9.InternalCreateRenderer: init windowed device: ", wrapper->saved.left,
                wrapper->saved.top, wrapper->saved.right, wrapper->saved.bottom);
    }
    TDevResult result = CreateSwapChain(*store, r, back_buffer, exclusive, params);
    uint8_t cls = ErrorClassOf(result);
    LogInt("T3DEngine9.InternalCreateRenderer: create device res= ", cls);
    if (result != TDevResult::Ok || !r.back_buffer_) {
        r.back_buffer_.reset();
        // A store made by this call that never got a device is detached, so the next attempt
        // starts fresh.
        if (new_store && !store->HasDevice()) device.Detach(store).reset();
        // The error class can be 0 when the result was Ok but no back buffer came back;
        // kDxErrOther (3) is recorded instead.
        r.error_ = cls ? cls : kDxErrOther;
        // Only the posted path sets Lost here; a synchronous failure leaves the state to the
        // caller's empty result.
        if (posted) r.state_ = TDeviceState::Lost;
        return false;
    }

    r.store_ = store;
    store->AddRenderer(&r);
    r.exclusive_ = exclusive;
    r.exclusive_now_ = exclusive;
    r.draw_device_full_screen_ = device.FullScreen();
    r.blend_mode_ = kBlendNormal;
    r.target_ = r.back_buffer_;
    r.viewport_ = {0, 0, r.back_buffer_->Width(), r.back_buffer_->Height()};
    r.error_ = kDxErrNone;
    r.refresh_rate_ = params.refresh_rate;
    r.state_ = TDeviceState::Ready;
    // Clamped to 1..4. A reported 16 gives 4, and a reported 0 gives 1.
    r.max_anisotropy_ =
        int(std::min<uint32_t>(4, std::max<uint32_t>(1, GetCaps("maxanisotropy", params.adapter))));
    uint32_t raster = GetCaps("raster", params.adapter);
    r.aniso_supported_ = (raster & kRasterAnisotropy) != 0;
    r.lod_bias_supported_ = (raster & kRasterMipmapLodBias) != 0;
    // Fires a repaint so the window draws with the new renderer.
    if (device.OnPaint) device.OnPaint(device);
    return true;
}

// ---- the process-wide engine

namespace {
std::mutex g_engine_lock;
TEngineFactory g_factory;
TRef<T3DEngine> g_engine;
bool g_engine_made = false;
}  // namespace

void SetEngineFactory(TEngineFactory factory) {
    std::lock_guard<std::mutex> guard(g_engine_lock);
    g_factory = std::move(factory);
}

bool HasEngineFactory() {
    std::lock_guard<std::mutex> guard(g_engine_lock);
    return bool(g_factory);
}

T3DEngine* Get3DEngine() {
    std::lock_guard<std::mutex> guard(g_engine_lock);
    // g_engine_made is set before the factory runs, so a factory that throws or returns nothing is
    // not called again until Reset3DEngine. With no factory the flag stays false, and a factory
    // installed later still takes effect.
    if (!g_engine_made && g_factory) {
        g_engine_made = true;
        try {
            g_engine = g_factory();
        } catch (...) {
            // No engine means no drawing; the drawing contexts stay not ready.
            g_engine.reset();
        }
    }
    return g_engine.get();
}

void Reset3DEngine() {
    // The engine moves into old and its reference is dropped only after the guard's scope ends, so
    // the engine's release runs outside the non-recursive g_engine_lock.
    TRef<T3DEngine> old;
    {
        std::lock_guard<std::mutex> guard(g_engine_lock);
        old = std::move(g_engine);
        g_engine_made = false;
    }
}

}  // namespace kv
