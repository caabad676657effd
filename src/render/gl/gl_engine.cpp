#include "render/gl/gl_engine.h"

#include <EGL/egl.h>
#include <SDL2/SDL.h>

#include "platform/dialog.h"
#include "platform/gl_window.h"
#include "render/back_end.h"
#include "render/gl/gl_back_end.h"
#include "render/gl/gl_device.h"

namespace kv {

T3DEngineGL::T3DEngineGL() = default;

TRef<T3DRenderer> T3DEngineGL::NewRenderer() {
    return MakeRef<T3DRendererGL>();
}

TRef<TDevStore> T3DEngineGL::NewStore(TDrawDevice& device) {
    return MakeRef<TDevStoreGL>(this, &device);
}

TDevResult T3DEngineGL::CreateSwapChain(TDevStore& store, T3DRenderer& renderer, const TRect& back_buffer,
                                        bool, const TDisplayParams&) {
    auto& gl_store = static_cast<TDevStoreGL&>(store);
    TDevResult result = gl_store.CreateDevice();
    if (result != TDevResult::Ok) return result;
    TRef<T3DSurface> surface = static_cast<T3DRendererGL&>(renderer).CreateBackBuffer(
        gl_store, back_buffer.Width(), back_buffer.Height(), result);
    if (result == TDevResult::Ok) SetBackBuffer(renderer, std::move(surface));
    return result;
}

bool T3DEngineGL::QueryCaps(int, TDeviceCaps& caps) {
    // Every adapter is served by the same driver here. A context current on this thread
    // answers directly; otherwise a short-lived headless one is asked, and whatever was
    // current stays current.
    if (eglGetCurrentContext() != EGL_NO_CONTEXT || SDL_GL_GetCurrentContext()) {
        caps = QueryCurrentCaps();
        return true;
    }
    std::unique_ptr<TGLContext> probe = CreateHeadlessContext();
    if (!probe || !probe->MakeCurrent()) return false;
    caps = QueryCurrentCaps();
    probe.reset();
    return true;
}

void T3DEngineGL::AfterPostedCreation(TDevStore& store) {
    auto& gl_store = static_cast<TDevStoreGL&>(store);
    if (gl_store.Context()) gl_store.Context()->ReleaseCurrent();
}

void T3DEngineGL::ReleaseThreadContext() {
    kv::ReleaseThreadContext();
}

TRef<T3DEngine> CreateGLEngine() {
    return MakeRef<T3DEngineGL>();
}

void InstallGLEngine() {
    SetEngineFactory([] { return CreateGLEngine(); });
}

// ---- SDL windows

TSdlDrawDevice::TSdlDrawDevice(SDL_Window* window, bool owns_window, bool places_window)
    : window_(window), owns_window_(owns_window), places_window_(places_window) {
    UpdateBounds();
}

TRef<TSdlDrawDevice> TSdlDrawDevice::CreateWindow(const std::string& title, int32_t width, int32_t height,
                                                  uint32_t extra_flags) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return {};
    SetOpenGLWindowAttributes();
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          width, height, SDL_WINDOW_OPENGL | extra_flags);
    if (!window) return {};
    return MakeRef<TSdlDrawDevice>(window, true);
}

void TSdlDrawDevice::UpdateBounds() {
    if (!window_) return;
    int w = 0, h = 0, x = 0, y = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    SDL_GetWindowPosition(window_, &x, &y);
    bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
    // The rectangle is the drawable area itself; where the window is goes into the origin,
    // so that moving the window does not rebuild its renderer.
    SetBounds({0, 0, w, h}, {x, y}, full);
}

bool TSdlDrawDevice::IsActive() const {
    // A modal dialog of the player takes the window's input: the window counts as inactive.
    return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0 && !ModalDialogRunning();
}

void TSdlDrawDevice::PlaceWindow(const TRect& rect, bool activate) {
    if (!window_ || !places_window_ || rect.IsEmpty()) return;
    SDL_SetWindowPosition(window_, rect.left, rect.top);
    SDL_SetWindowSize(window_, rect.Width(), rect.Height());
    SDL_ShowWindow(window_);
    if (activate) SDL_RaiseWindow(window_);
}

void TSdlDrawDevice::Dispose() {
    // The device store (and with it the window's context) goes before the window.
    TDrawDevice::Dispose();
    if (owns_window_ && window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
}

const TRenderBackEnd& GLBackEnd() {
    static const TRenderBackEnd back_end{
        "gl",
        [] { return HeadlessContextAvailable(); },
        [] { return CreateGLEngine(); },
        [](uintptr_t window, const TWindowDeviceOptions& options) -> TRef<TDrawDevice> {
            if (!window) return {};
            return MakeRef<TSdlDrawDevice>(reinterpret_cast<SDL_Window*>(window), options.owns_window,
                                           options.places_window);
        },
    };
    return back_end;
}

}  // namespace kv
