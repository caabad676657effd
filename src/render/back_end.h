#pragma once
// What a render back end is and what it implements. Callers never name a back end's
// classes: they ask the table (render/backends/back_ends.h) for a back end by name ("gl",
// "null") and use the abstract classes of render/device.h. A back end derives from those
// classes and implements their protected operations, stage by stage:
//
// 1. Choosing (TRenderBackEnd below; any thread). `probe` answers whether the back end can
//    draw on this machine without a window (decided once, then remembered); `create` makes
//    its engine; `window_device` makes a draw device over a window of the platform layer.
//
// 2. The engine (T3DEngine, render/device_factory.h). Made once per process (Get3DEngine).
//    - NewRenderer, NewStore: empty objects of the back end's classes.
//    - CreateSwapChain: makes the store's device when it has none, then the renderer's back
//      buffer. Runs under the device lock on the main thread (or on the calling thread when
//      the engine has no poster); a posted creation is followed by AfterPostedCreation on
//      the main thread, which hands the device to the drawing thread (a GL context is let go
//      there).
//    - QueryCaps: what an adapter can do; any thread, under the engine's caps lock only.
//    - CheckDisplay: whether the display can be used now.
//    - ReleaseThreadContext: the calling thread lets go of whatever the back end made
//      current on it; called by a drawing thread when it stops drawing (no lock needed).
//
// 3. The device (TDevStore, render/device_object.h). HasDevice; ReleaseDevice frees the
//    device after every object on it was told (ForgetDeviceObject) that it is going. Under
//    the device lock, on the drawing thread or the thread that frees the draw device.
//
// 4. Drawing (T3DRenderer, render/renderer.h). DevBeginScene .. DevEndScene, DevPresent,
//    DevClear, DevResetStates, DevSetRenderTarget, DevSetTexture, DevDraw, DevStretchRect,
//    and the creation of resources (DevCreateTexture, DevCreateVolumeTexture,
//    DevCreateVertexList, DevCreateShader). Always under the device lock, on the drawing
//    thread, with the store and its device present; every call answers a TDevResult and
//    never raises. DevClear and DevDraw touch only the viewport's pixels and, while the
//    renderer has a scissor rectangle (HasScissor, Scissor), only those inside it too.
//
// 5. Resources (render/resources.h). Surfaces: DevRead, DevWrite (rows top first), and
//    optionally DevWriteRows, which lets the caller fill the rows straight into memory of
//    the device's (the GL back end: a pixel-unpack buffer; by default a system-memory
//    buffer handed to DevWrite) — pictures are written that way, a slice of rows at a time
//    between frames;
//    textures: NewLevelSurface, DevPreLoad, DevForget; volume textures: DevReadBox,
//    DevWriteBox; vertex lists: DevWrite. Under the device lock on the drawing thread;
//    ForgetDeviceObject drops handles without calling a device that is gone.
//
// The device lock (DeviceLock(), render/device_object.h) is one recursive process-wide
// mutex; no back end operation waits for another thread while holding it.

#include <cstdint>

#include "foundation/ref_ptr.h"

namespace kv {

class T3DEngine;
class TDrawDevice;

// How a draw device over a window treats the window.
struct TWindowDeviceOptions {
    bool owns_window = false;  // the device frees the window when it goes
    // Whether a renderer may move and size the window (full screen covering its monitor);
    // off when the window's own thread places it.
    bool places_window = true;
};

struct TRenderBackEnd {
    const char* name;
    // Whether the back end can draw here without a window; tried once per process.
    bool (*probe)();
    // The back end's engine; nothing when it cannot be made.
    TRef<T3DEngine> (*create)();
    // A draw device over a platform window (the platform layer's native window handle, made
    // for this back end); nothing when the back end draws into no windows.
    TRef<TDrawDevice> (*window_device)(uintptr_t window, const TWindowDeviceOptions& options);
};

// The null back end: draws nothing, always there (render/null_device.h).
const TRenderBackEnd& NullBackEnd();

}  // namespace kv
