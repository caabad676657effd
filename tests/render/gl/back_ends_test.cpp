// The table of render back ends: names, the one process-wide engine, the operations each
// back end brings (probe, window devices, letting go of a thread's context).

#include "render/backends/back_ends.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "render/device.h"

namespace {

using namespace kv;

TEST(RenderBackEnds, EveryBackEndHasANameAndItsOperations) {
    std::set<std::string> names;
    for (const TRenderBackEnd* b : RenderBackEnds()) {
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(names.insert(b->name).second) << "twice: " << b->name;
        EXPECT_NE(b->probe, nullptr);
        EXPECT_NE(b->create, nullptr);
        EXPECT_NE(b->window_device, nullptr);
        EXPECT_EQ(FindRenderBackEnd(b->name), b);
    }
    EXPECT_EQ(names, (std::set<std::string>{"gl", "null"}));
    EXPECT_EQ(std::string(RenderBackEnds()[0]->name), "gl");
    EXPECT_EQ(FindRenderBackEnd("GL"), nullptr);
    EXPECT_EQ(FindRenderBackEnd(""), nullptr);
    EXPECT_FALSE(UseRenderBackEnd("vulkan"));
    EXPECT_FALSE(RenderEngine("vulkan"));
}

TEST(RenderBackEnds, TheNullBackEndDrawsNothingAndHasNoWindows) {
    const TRenderBackEnd* null = FindRenderBackEnd("null");
    ASSERT_NE(null, nullptr);
    EXPECT_TRUE(null->probe());
    TRef<T3DEngine> engine = null->create();
    ASSERT_TRUE(engine);
    engine->ReleaseThreadContext();  // nothing is ever current
    EXPECT_FALSE(null->window_device(1, {}));
    auto device = MakeRef<TDrawDevice>(TRect{0, 0, 32, 16});
    auto screen = MakeRef<T3DScreen>(engine.get());
    screen->SetDrawDevice(device.get());
    EXPECT_TRUE(screen->BeginScene());
    EXPECT_TRUE(screen->EndScene(true));
}

// The engine that draws is the process-wide one: the back end chosen first makes it, and
// asking for another back end while it is in use gets nothing rather than a second engine.
TEST(RenderBackEnds, OneProcessWideEngineFromTheChosenBackEnd) {
    ASSERT_TRUE(UseRenderBackEnd("null"));
    TRef<T3DEngine> engine = RenderEngine("null");
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine.get(), Get3DEngine());
    EXPECT_EQ(RenderEngine("null").get(), engine.get());
    EXPECT_FALSE(RenderEngine("gl"));
    EXPECT_EQ(Get3DEngine(), engine.get());

    // Choosing again frees the engine of the former choice.
    ASSERT_TRUE(UseRenderBackEnd("gl"));
    EXPECT_FALSE(RenderEngine("null"));
    if (FindRenderBackEnd("gl")->probe()) {
        TRef<T3DEngine> gl = RenderEngine("gl");
        ASSERT_TRUE(gl);
        EXPECT_NE(gl.get(), engine.get());
        EXPECT_EQ(Get3DEngine(), gl.get());
    }
    SetEngineFactory(nullptr);
    Reset3DEngine();
}

TEST(RenderBackEnds, TheGLBackEndWrapsAnSdlWindowAndLetsGoOfTheThreadsContext) {
    const TRenderBackEnd* gl = FindRenderBackEnd("gl");
    ASSERT_NE(gl, nullptr);
    EXPECT_FALSE(gl->window_device(0, {}));
    if (gl->probe()) {
        // A headless drawing leaves its context current on this thread until the engine's
        // back end lets go of it.
        TRef<T3DEngine> engine = gl->create();
        auto device = MakeRef<TDrawDevice>(TRect{0, 0, 32, 16});
        auto screen = MakeRef<T3DScreen>(engine.get());
        screen->SetDrawDevice(device.get());
        ASSERT_TRUE(screen->BeginScene());
        EXPECT_TRUE(screen->EndScene(true));
        engine->ReleaseThreadContext();
        screen.reset();
        device.reset();
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no display: " << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("kv test", 0, 0, 64, 48, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window) {
        TWindowDeviceOptions options;
        options.places_window = false;
        TRef<TDrawDevice> device = gl->window_device(reinterpret_cast<uintptr_t>(window), options);
        ASSERT_TRUE(device);
        EXPECT_EQ(device->WindowHandle(), reinterpret_cast<uintptr_t>(window));
        device->UpdateBounds();
        EXPECT_GT(device->Rect().Width(), 0);
        // Placing is left to the window's own thread: the window keeps its size.
        device->PlaceWindow({0, 0, 200, 100}, false);
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        EXPECT_EQ(w, 64);
        device.reset();  // does not own the window
        SDL_DestroyWindow(window);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
