#pragma once
// Benchmarks of drawn frames wait for the device after each frame, so that a frame's time
// holds its drawing and not only the queueing of its commands.

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "render/device.h"
#include "render/drawer.h"

namespace kv {

// Reads one pixel of the back buffer back: returns when the device has drawn everything
// handed to it.
inline void WaitForDevice(T3DDrawer& drawer) {
    drawer.Screen()->BeginScene();
    T3DSurface* back = drawer.Screen()->Renderer()->GetBackBuffer();
    TRect one{0, 0, 1, 1};
    if (TPixelBuffer* view = back ? back->Lock(&one, true) : nullptr) back->Unlock(view);
    drawer.Screen()->EndScene(false);
}

// Times a frame of each of two items in turn, on every iteration, so that both see the same
// load of a shared machine (three warm-up rounds first: textures and tables made there).
// Counters: "<a>_ms" and "<b>_ms", the means, and "ratio", b over a.
inline void ComparePair(benchmark::State& state, T3DDrawer& drawer, TDrawItem& a, TDrawItem& b,
                        const std::string& a_name, const std::string& b_name) {
    auto frame = [&](TDrawItem& item) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = drawer.Draw(item);
        WaitForDevice(drawer);
        if (!ok) state.SkipWithError("frame failed");
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    };
    for (int i = 0; i < 3; ++i) {
        frame(a);
        frame(b);
    }
    double a_ms = 0, b_ms = 0;
    int n = 0;
    for (auto _ : state) {
        const double ta = frame(a);
        const double tb = frame(b);
        a_ms += ta;
        b_ms += tb;
        ++n;
        state.SetIterationTime((ta + tb) / 1000);
    }
    if (n > 0) {
        state.counters[a_name + "_ms"] = a_ms / n;
        state.counters[b_name + "_ms"] = b_ms / n;
        state.counters["ratio"] = a_ms > 0 ? b_ms / a_ms : 0;
    }
}

}  // namespace kv
