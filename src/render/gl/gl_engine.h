#pragma once
// The OpenGL back end for callers: the engine, a draw device over an SDL2 window, and the
// monitors of SDL2's displays.

#include <string>

#include "render/device.h"

struct SDL_Window;

namespace kv {

class T3DEngineGL : public T3DEngine {
public:
    T3DEngineGL();

protected:
    TRef<T3DRenderer> NewRenderer() override;
    TRef<TDevStore> NewStore(TDrawDevice& device) override;
    TDevResult CreateSwapChain(TDevStore& store, T3DRenderer& renderer, const TRect& back_buffer,
                               bool exclusive, const TDisplayParams& params) override;
    bool QueryCaps(int adapter, TDeviceCaps& caps) override;
    void AfterPostedCreation(TDevStore& store) override;

public:
    void ReleaseThreadContext() override;
};

// The engine of this back end; InstallGLEngine makes it the process-wide one.
TRef<T3DEngine> CreateGLEngine();
void InstallGLEngine();

// A draw device over an SDL2 window (made with SDL_WINDOW_OPENGL). Its rectangle is the
// window's drawable area; whoever handles the window's events keeps it up to date.
class TSdlDrawDevice : public TDrawDevice {
public:
    // Takes the window; owns_window frees it with the device. Without places_window the
    // device leaves placing the window to the window's own thread.
    TSdlDrawDevice(SDL_Window* window, bool owns_window, bool places_window = true);
    // A window for drawing: a 3.3 core context can be made for it. Nothing on failure.
    static TRef<TSdlDrawDevice> CreateWindow(const std::string& title, int32_t width, int32_t height,
                                             uint32_t extra_flags = 0);

    SDL_Window* Window() const { return window_; }
    // Reads size, position and full-screen state from the window (SetBounds).
    void UpdateBounds() override;

    bool IsActive() const override;
    uintptr_t WindowHandle() const override { return reinterpret_cast<uintptr_t>(window_); }
    void PlaceWindow(const TRect& rect, bool activate) override;

protected:
    void Dispose() override;

private:
    SDL_Window* window_;
    bool owns_window_;
    bool places_window_;
};

}  // namespace kv
