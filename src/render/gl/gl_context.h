#pragma once
// Where an OpenGL 3.3 core context comes from: a headless EGL context (no display at all;
// drawing goes to framebuffer objects) or the context of an SDL2 window. A context is
// current on at most one thread; all GL calls of a device happen on the thread that made
// it current.

#include <memory>
#include <string>

struct SDL_Window;

namespace kv {

class TGLContext {
public:
    virtual ~TGLContext() = default;
    // Makes the context current on the calling thread (no-op when it already is).
    virtual bool MakeCurrent() = 0;
    // Leaves the context current nowhere, so that another thread can take it.
    virtual void ReleaseCurrent() = 0;
    virtual bool IsCurrent() const = 0;
    // A window context has a default framebuffer (rows bottom first) and presents by swapping.
    virtual bool HasWindow() const { return false; }
    virtual bool SwapBuffers() { return true; }
    // Whether a swap waits for the display (the driver accepted a swap interval of 1).
    virtual bool SwapWaits() const { return false; }
    // Which way the context was made, for the log and tests.
    virtual std::string Describe() const = 0;
};

// A headless context: EGL's surfaceless platform, else its device platform (a software
// device first). Nothing when no platform works; that is logged once per process.
std::unique_ptr<TGLContext> CreateHeadlessContext();
// The context of an SDL window created with SDL_WINDOW_OPENGL. Nothing on failure.
std::unique_ptr<TGLContext> CreateWindowContext(SDL_Window* window);

// Whether a headless context can be made on this machine (tried once, then remembered).
bool HeadlessContextAvailable();

// Leaves whatever context is current on the calling thread current nowhere. A thread that
// ends with a context still current keeps it from ever being destroyed.
void ReleaseThreadContext();

}  // namespace kv
