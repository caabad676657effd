/*
 * Creates OpenGL 3.3 core contexts: headless ones on a single process-wide EGL display, and window
 * ones through SDL. The display is set up once, trying the Mesa surfaceless platform first and
 * then each EGL device, with software devices ahead of the others; every headless context shares
 * it. Both kinds are wrapped as TGLContext, whose MakeCurrent, ReleaseCurrent and IsCurrent act on
 * the calling thread's binding. HeadlessContextAvailable probes once per process and puts back the
 * thread's previous EGL binding, while ReleaseThreadContext unbinds whatever SDL or EGL context
 * the thread holds.
 */
#include "render/gl/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL2/SDL.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "foundation/log.h"
#include "platform/gl_window.h"

namespace kv {

namespace {

// One EGL display for the process. It is never terminated: terminating it is of no use to
// a process that keeps drawing, and Mesa leaks from an unloaded driver when it is.
struct TEglDisplay {
    EGLDisplay display = EGL_NO_DISPLAY;
    // Null when the display offers no matching config and contexts are then created with
    // EGL_NO_CONFIG_KHR.
    EGLConfig config = nullptr;
    // Name of the platform that worked, shown by TEglContext::Describe.
    std::string platform;
};

// Matches only a whole space-separated token: for "EGL_A" in "EGL_AB EGL_A" the first hit is
// skipped because 'B' follows it, and the second matches. A null list gives false.
bool HasExtension(const char* list, const char* name) {
    if (!list) return false;
    size_t n = std::strlen(name);
    // Steps past each hit so the search goes on from its end.
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n)
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == 0)) return true;
    return false;
}

// Fills out only when every step succeeds, so a failed candidate leaves the shared display
// untouched for the next one.
bool InitDisplay(EGLDisplay d, TEglDisplay& out, const char* platform) {
    if (d == EGL_NO_DISPLAY) return false;
    EGLint major = 0, minor = 0;
    if (!eglInitialize(d, &major, &minor)) return false;
    if (!eglBindAPI(EGL_OPENGL_API)) return false;
    const EGLint attrs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // Asks for a config that has pbuffer surfaces and desktop OpenGL rendering; if none exists,
    // carrying on without one needs the no-config extension.
    if (!eglChooseConfig(d, attrs, &config, 1, &count) || count < 1) {
        // Surfaceless contexts need no config where the display allows it.
        if (!HasExtension(eglQueryString(d, EGL_EXTENSIONS), "EGL_KHR_no_config_context")) return false;
        config = nullptr;
    }
    out.display = d;
    out.config = config;
    out.platform = platform;
    return true;
}

// Returns the shared display, or null when no platform worked; the outcome is fixed on the first
// call and the failure is logged only then.
TEglDisplay* HeadlessDisplay() {
    static std::once_flag once;
    static TEglDisplay display;
    static bool ok = false;
    std::call_once(once, [] {
        auto get_platform_display =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (get_platform_display && HasExtension(client, "EGL_MESA_platform_surfaceless")) {
            ok =
                InitDisplay(get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr),
                            display, "surfaceless");
        }
        if (!ok && get_platform_display && HasExtension(client, "EGL_EXT_platform_device")) {
            auto query_devices =
                reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
            auto query_string = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(
                eglGetProcAddress("eglQueryDeviceStringEXT"));
            EGLint n = 0;
            // First call with a null array only counts the devices; the second fills the vector.
            if (query_devices && query_devices(0, nullptr, &n) && n > 0) {
                std::vector<EGLDeviceEXT> devices(static_cast<size_t>(n));
                query_devices(n, devices.data(), &n);
                // The software device first: it works wherever the others may not.
                std::vector<EGLDeviceEXT> order;
                for (EGLDeviceEXT dev : devices)
                    if (query_string &&
                        HasExtension(query_string(dev, EGL_EXTENSIONS), "EGL_MESA_device_software"))
                        order.insert(order.begin(), dev);
                    else
                        order.push_back(dev);
                // The first device whose display initialises is kept.
                for (EGLDeviceEXT dev : order) {
                    ok = InitDisplay(get_platform_display(EGL_PLATFORM_DEVICE_EXT, dev, nullptr), display,
                                     "device");
                    if (ok) break;
                }
            }
        }
        if (!ok)
            LogMessage(
                "OpenGL: no headless display (EGL surfaceless and device platforms failed), nothing is "
                "drawn");
    });
    return ok ? &display : nullptr;
}

class TEglContext : public TGLContext {
public:
    // The display is the static one and is not owned; only the context is destroyed here.
    TEglContext(TEglDisplay* display, EGLContext context) : display_(display), context_(context) {}
    // Unbinds first when this thread still has the context current, so the thread is not left
    // bound to a destroyed context.
    ~TEglContext() override {
        if (IsCurrent()) ReleaseCurrent();
        eglDestroyContext(display_->display, context_);
    }
    bool MakeCurrent() override {
        if (IsCurrent()) return true;
        // Bound with no surface, so there is no default framebuffer to draw into.
        return eglMakeCurrent(display_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, context_) == EGL_TRUE;
    }
    void ReleaseCurrent() override {
        if (IsCurrent()) eglMakeCurrent(display_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    // Compares with the calling thread's current context, so the answer is per thread.
    bool IsCurrent() const override { return eglGetCurrentContext() == context_; }
    std::string Describe() const override { return "EGL " + display_->platform; }

private:
    TEglDisplay* display_;
    EGLContext context_;
};

class TSdlContext : public TGLContext {
public:
    // swap_waits records whether the driver accepted a swap interval of 1.
    TSdlContext(SDL_Window* window, SDL_GLContext context, bool swap_waits)
        : window_(window), context_(context), swap_waits_(swap_waits) {}
    ~TSdlContext() override {
        if (IsCurrent()) ReleaseCurrent();
        SDL_GL_DeleteContext(context_);
    }
    bool MakeCurrent() override {
        if (IsCurrent()) return true;
        // SDL reports success as 0.
        return SDL_GL_MakeCurrent(window_, context_) == 0;
    }
    void ReleaseCurrent() override {
        if (IsCurrent()) SDL_GL_MakeCurrent(window_, nullptr);
    }
    bool IsCurrent() const override { return SDL_GL_GetCurrentContext() == context_; }
    bool HasWindow() const override { return true; }
    // SDL2's swap call returns nothing, so success is always reported.
    bool SwapBuffers() override {
        SDL_GL_SwapWindow(window_);
        return true;
    }
    bool SwapWaits() const override { return swap_waits_; }
    std::string Describe() const override { return "SDL window"; }

private:
    SDL_Window* window_;
    SDL_GLContext context_;
    bool swap_waits_;
};

}  // namespace

// Returns null when there is no headless display or context creation fails; the EGL error code is
// logged in that case.
std::unique_ptr<TGLContext> CreateHeadlessContext() {
    TEglDisplay* display = HeadlessDisplay();
    if (!display) return nullptr;
    const EGLint attrs[] = {EGL_CONTEXT_MAJOR_VERSION,
                            3,
                            EGL_CONTEXT_MINOR_VERSION,
                            3,
                            EGL_CONTEXT_OPENGL_PROFILE_MASK,
                            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                            EGL_NONE};
    // The current rendering API is per-thread EGL state, so it is bound again on the thread
    // creating the context, which may not be the one that set up the display.
    eglBindAPI(EGL_OPENGL_API);
    EGLContext context = eglCreateContext(
        display->display, display->config ? display->config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attrs);
    if (context == EGL_NO_CONTEXT) {
        LogInt("OpenGL: eglCreateContext failed, error ", eglGetError());
        return nullptr;
    }
    return std::make_unique<TEglContext>(display, context);
}

// The window attributes are set before creation, because SDL applies them to the context it
// creates next.
std::unique_ptr<TGLContext> CreateWindowContext(SDL_Window* window) {
    if (!window) return nullptr;
    SetOpenGLWindowAttributes();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        LogMessage(std::string("OpenGL: SDL_GL_CreateContext failed: ") + SDL_GetError());
        return nullptr;
    }
    // Tear-free presentation where the driver offers it: the swap then waits for the
    // display, and pacing does not sleep as well.
    const bool swap_waits = SDL_GL_SetSwapInterval(1) == 0;
    LogMessage(std::string("OpenGL: swap interval 1 ") + (swap_waits ? "accepted" : "refused"));
    return std::make_unique<TSdlContext>(window, context, swap_waits);
}

// Caches the answer for the process: a context that can be created and made current on this
// thread.
bool HeadlessContextAvailable() {
    static std::once_flag once;
    static bool available = false;
    std::call_once(once, [] {
        // Whatever is current on this thread stays current afterwards.
        EGLDisplay display = eglGetCurrentDisplay();
        EGLContext context = eglGetCurrentContext();
        EGLSurface draw = eglGetCurrentSurface(EGL_DRAW), read = eglGetCurrentSurface(EGL_READ);
        std::unique_ptr<TGLContext> probe = CreateHeadlessContext();
        // Resetting the probe releases it where it is current and destroys it.
        available = probe && probe->MakeCurrent();
        probe.reset();
        // Puts back the earlier binding; when nothing was bound before, the probe's destructor has
        // already left the thread unbound.
        if (context != EGL_NO_CONTEXT) eglMakeCurrent(display, draw, read, context);
    });
    return available;
}

// Unbinds whatever context is current on this thread through SDL and through EGL, checking each
// separately since either may hold one.
void ReleaseThreadContext() {
    // Asking SDL without its video up only sets its error text, which costs this thread an
    // allocation SDL never frees.
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GL_GetCurrentContext())
        SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
    // The EGL check runs independently of the SDL one above, so a context made by either path is
    // released.
    if (eglGetCurrentContext() != EGL_NO_CONTEXT)
        eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

}  // namespace kv
