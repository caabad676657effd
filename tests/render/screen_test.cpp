// The drawing context on the null back end: binding, re-creation on size and mode changes,
// loss and recovery, posted creation, the render-target stack and the camera.

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <thread>

#include "foundation/exceptions.h"
#include "log_capture.h"
#include "platform/monitors.h"
#include "render/device.h"
#include "render/null_device.h"

namespace kv {
namespace {

// A draw device that records window placements and can lose the focus.
class TestDevice : public TDrawDevice {
public:
    using TDrawDevice::TDrawDevice;
    bool IsActive() const override { return active; }
    // Records each rectangle the screen asks the window to take, so a test can check where full
    // screen put it; the second argument is ignored.
    void PlaceWindow(const TRect& rect, bool) override { placed.push_back(rect); }
    bool active = true;
    std::vector<TRect> placed;
};

// Stands for a texture or shader of the layer above: counts what the screen tells it.
struct Resource : TScreenResource {
    // One counter per notification; tests compare them across a step, for example ready going from
    // 1 to 2 when a lost device is rebuilt.
    int released = 0, gone = 0, ready = 0, scenes = 0;
    void ReleaseDeviceObjects() override { ++released; }
    void ScreenGone() override { ++gone; }
    void ScreenReady() override { ++ready; }
    void SceneBegins() override { ++scenes; }
};

// Each test gets a null engine, a 1280 x 720 test device and a screen built on that engine, with
// present pacing switched off for the test.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine = MakeRef<TNullEngine>();
        device = MakeRef<TestDevice>(TRect{0, 0, 1280, 720});
        screen = MakeRef<T3DScreen>(engine.get());
        SetPresentPacing(false);
    }
    // Frees the screen first because it was made with a raw pointer to the engine, then restores
    // the process-wide monitor source and pacing so one test's settings don't reach the next.
    void TearDown() override {
        screen.reset();
        device.reset();
        engine.reset();
        MonitorList().SetSource(nullptr);
        SetPresentPacing(true);
    }

    TRef<TNullEngine> engine;
    TRef<TestDevice> device;
    TRef<T3DScreen> screen;
};

TEST_F(ScreenTest, BindsAndDrawsFrames) {
    Resource batcher;
    screen->Register(&batcher);
    screen->SetBatcher(&batcher);
    screen->SetDrawDevice(device.get());
    ASSERT_TRUE(screen->IsReady());
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(screen->BeginScene());
        screen->Clear(0xFF000000);
        EXPECT_TRUE(screen->EndScene(true));
    }
    // Ready comes once, from binding, while SceneBegins comes once per frame: 3 frames give 3.
    EXPECT_EQ(batcher.ready, 1);
    EXPECT_EQ(batcher.scenes, 3);
    EXPECT_EQ(engine->devices_created, 1);
    EXPECT_EQ(engine->swap_chains_created, 1);
    EXPECT_EQ(screen->GetTargetRect(), (TRect{0, 0, 1280, 720}));
    EXPECT_EQ(screen->GetClipRect(), (TRect{0, 0, 1280, 720}));
    // The eye sits the target's height in front of the slide plane: 720 for a 720-high target, the
    // H used by the depth test below.
    EXPECT_EQ(screen->Eye().z, -720);
    screen->Unregister(&batcher);
}

TEST_F(ScreenTest, LostDeviceIsRebuiltAtTheNextScene) {
    kvtest::LogCapture log;
    Resource res;
    screen->Register(&res);
    int renderer_lost = 0;
    screen->OnRendererLost = [&] { ++renderer_lost; };
    screen->SetDrawDevice(device.get());
    // Zeroed after binding so that the count checked below covers only the loss declared by hand,
    // whatever binding itself reported.
    renderer_lost = 0;
    ASSERT_TRUE(screen->BeginScene());

    TRef<T3DTexture> tex = screen->Renderer()->CreateTexture(kTexColor, 16, false, 16);
    int tex_lost = 0;
    tex->OnDeviceLost = [&] { ++tex_lost; };
    // Marking the renderer lost mid-scene makes EndScene fail; the loss is logged, both callbacks
    // fire, the texture drops its store and the screen is left with no renderer.
    screen->Renderer()->DeclareDeviceLost();
    EXPECT_FALSE(screen->EndScene(true));
    EXPECT_TRUE(log.Has("T3DRenderer9: DEVICE LOST!"));
    EXPECT_TRUE(log.Has("Dx Error = 3"));
    EXPECT_EQ(renderer_lost, 1);
    EXPECT_EQ(tex_lost, 1);
    EXPECT_EQ(tex->Store(), nullptr);
    EXPECT_FALSE(screen->IsReady());
    EXPECT_EQ(screen->Renderer(), nullptr);

    // Next frame: a new device; the resources are told to rebuild.
    ASSERT_TRUE(screen->BeginScene());
    // The next BeginScene builds a second device and tells each registered resource it is ready
    // again, so res.ready goes from 1 to 2.
    EXPECT_EQ(engine->devices_created, 2);
    EXPECT_EQ(res.ready, 2);
    EXPECT_TRUE(screen->EndScene(true));
    screen->Unregister(&res);
}

TEST_F(ScreenTest, ResizeRecreatesTheRendererOnTheSameDevice) {
    kvtest::LogCapture log;
    screen->SetDrawDevice(device.get());
    ASSERT_TRUE(screen->BeginScene());
    screen->EndScene(true);
    // Holds its own reference so the first renderer stays allocated and the new one can't reuse
    // its address, which would make the inequality below meaningless.
    TRef<T3DRenderer> first = TRef<T3DRenderer>::Share(screen->Renderer());
    device->SetBounds({0, 0, 800, 600}, {}, false);
    ASSERT_TRUE(screen->BeginScene());
    EXPECT_NE(screen->Renderer(), first.get());
    first.reset();
    EXPECT_TRUE(log.Has("T3DScreen.BeginScene, R= 0, 0, 800, 600"));
    EXPECT_TRUE(log.Has("Set DxPanel bounds: 0, 0, 800, 600"));
    EXPECT_EQ(screen->Renderer()->GetBackBuffer()->Width(), 800);
    EXPECT_EQ(screen->Renderer()->GetBackBuffer()->Height(), 600);
    // A resize keeps the device and builds a new swap chain on it: devices stay at 1 while swap
    // chains go from 1 to 2.
    EXPECT_EQ(engine->devices_created, 1);
    EXPECT_EQ(engine->swap_chains_created, 2);
    screen->EndScene(true);

    // An empty window: created once, not again every frame.
    device->SetBounds({0, 0, 0, 0}, {}, false);
    screen->BeginScene();
    screen->BeginScene();
    screen->BeginScene();
    // An empty window yields one swap chain, the third, however many scenes begin; a different
    // empty rectangle (5..5 wide) is not treated as a new size.
    EXPECT_EQ(engine->swap_chains_created, 3);
    device->SetBounds({5, 5, 5, 9}, {}, false);  // another empty one
    screen->BeginScene();
    EXPECT_EQ(engine->swap_chains_created, 3);
}

TEST_F(ScreenTest, FullScreenCoversTheMonitorItOverlapsMost) {
    // Two monitors: 1920 x 1080 at the origin, and one to its right spanning x 1920..3200, 1280
    // wide, at 75 Hz.
    MonitorList().SetSource([] {
        std::vector<TMonitor> m(2);
        m[0].bounds = {0, 0, 1920, 1080};
        m[1].bounds = {1920, 0, 3200, 1024};
        m[1].refresh_rate = 75;
        return m;
    });
    kvtest::LogCapture log;
    Resource res;
    screen->Register(&res);
    screen->SetDrawDevice(device.get());
    // Counts releases already caused by binding, so the check below sees only what the mode switch
    // adds.
    int released = res.released;

    // Mostly on the second monitor.
    device->SetBounds({0, 0, 800, 600}, {1800, 100}, true);
    // An 800 x 600 window at 1800,100 spans x 1800..2600: 120 pixels on the first monitor, 680 on
    // the second, so the second wins and gives a 1280-wide back buffer at 75 Hz.
    ASSERT_TRUE(screen->BeginScene());
    EXPECT_EQ(screen->ScreenTargetRect(), (TRect{1920, 0, 3200, 1024}));
    EXPECT_EQ(screen->Renderer()->GetBackBuffer()->Width(), 1280);
    EXPECT_EQ(screen->Renderer()->RefreshRate(), 75);
    EXPECT_GT(res.released, released) << "switching to full screen releases the device objects";
    ASSERT_FALSE(device->placed.empty());
    EXPECT_EQ(device->placed.back(), (TRect{1920, 0, 3200, 1024}));
    EXPECT_TRUE(log.Has("Setwndposlocal 1920, 0, 3200, 1024"));
    // This test never enables exclusive mode, so full screen is reached by placing the window over
    // the monitor.
    EXPECT_FALSE(screen->Renderer()->Exclusive());

    // Overlapping no monitor: the first one.
    device->SetBounds({0, 0, 800, 600}, {5000, 5000}, true);
    // At 5000,5000 the window overlaps neither monitor, so the choice falls to the first in the
    // list.
    ASSERT_TRUE(screen->BeginScene());
    EXPECT_EQ(screen->ScreenTargetRect(), (TRect{0, 0, 1920, 1080}));

    released = res.released;
    // Back to a 640 x 480 window: device objects are released again and the target shrinks to the
    // window.
    device->SetBounds({0, 0, 640, 480}, {}, false);
    ASSERT_TRUE(screen->BeginScene());
    EXPECT_GT(res.released, released) << "leaving full screen releases them too";
    EXPECT_EQ(screen->ScreenTargetRect(), (TRect{0, 0, 640, 480}));
    screen->Unregister(&res);
}

TEST_F(ScreenTest, ExclusiveFullScreenAfterLossAndReactivation) {
    engine->options.supports_exclusive = true;
    // Exclusive mode needs both the engine's support and this process-wide allowance, which is
    // cleared at the end because it outlives the fixture.
    T3DEngine::SetExclusiveAllowed(true);
    device->SetBounds({0, 0, 1920, 1080}, {}, true);
    screen->SetDrawDevice(device.get());
    ASSERT_TRUE(screen->BeginScene());
    EXPECT_TRUE(screen->Renderer()->Exclusive());
    screen->Renderer()->DeclareDeviceLost();
    screen->EndScene(true);
    // After the loss the next renderer shares the display once ...
    EXPECT_FALSE(screen->BeginScene()) << "in front again, the shared renderer gives way";
    // The failed scene leaves no usable renderer; only the following BeginScene brings the
    // exclusive one back.
    EXPECT_FALSE(screen->IsReady());
    // ... and then the exclusive one comes back.
    ASSERT_TRUE(screen->BeginScene());
    EXPECT_TRUE(screen->Renderer()->Exclusive());
    // Three devices: the first exclusive one, the shared one made after the loss, and the
    // exclusive one again.
    EXPECT_EQ(engine->devices_created, 3);
    T3DEngine::SetExclusiveAllowed(false);
}

// Makes renderer creation wait in a queue that the test drains by hand, playing the main thread.
class PostedCreation : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // Takes the id of a thread that has already ended, so the test thread is never the main
        // thread and every creation has to be posted.
        std::thread t([this] { main_thread = std::this_thread::get_id(); });
        t.join();
        engine->SetMainThread(main_thread,
                              [this](std::function<void()> f) { queue.push_back(std::move(f)); });
    }
    // Runs queued work in order until the queue is empty, including anything that work posts in
    // turn.
    void RunMainThread() {
        while (!queue.empty()) {
            auto f = std::move(queue.front());
            queue.pop_front();
            f();
        }
    }
    std::thread::id main_thread;
    std::deque<std::function<void()>> queue;
};

TEST_F(PostedCreation, PendingUntilTheMainThreadCreatesIt) {
    screen->SetDrawDevice(device.get());
    ASSERT_TRUE(screen->Renderer());
    // Binding returns at once with a Pending renderer; one creation is queued, and scenes fail
    // until it has run.
    EXPECT_EQ(screen->Renderer()->State(), TDeviceState::Pending);
    EXPECT_FALSE(screen->IsReady());
    EXPECT_FALSE(screen->BeginScene());
    EXPECT_EQ(queue.size(), 1u);
    RunMainThread();
    EXPECT_TRUE(screen->IsReady());
    EXPECT_TRUE(screen->BeginScene());
    EXPECT_TRUE(screen->EndScene(true));
}

TEST_F(PostedCreation, FailedCreationLeavesTheRendererLostNotFreed) {
    kvtest::LogCapture log;
    // Only the first posted creation fails; later ones succeed.
    engine->options.fail_creations = 1;
    screen->SetDrawDevice(device.get());
    TRef<T3DRenderer> held = TRef<T3DRenderer>::Share(screen->Renderer());
    RunMainThread();
    // The screen still holds it, and sees it lost.
    EXPECT_EQ(screen->Renderer(), held.get());
    EXPECT_EQ(held->State(), TDeviceState::Lost);
    // Two references: the screen's and held; the failed creation neither frees the renderer nor
    // takes it from the screen.
    EXPECT_EQ(held->RefCount(), 2);
    EXPECT_TRUE(log.Has("T3DEngine9.InternalCreateRenderer: create device res= 3"));
    // BeginScene sees the renderer lost, replaces it and posts a new creation, which succeeds on
    // the second drain.
    EXPECT_FALSE(screen->BeginScene());
    EXPECT_NE(screen->Renderer(), held.get()) << "a lost renderer is replaced at the next scene";
    RunMainThread();
    EXPECT_TRUE(screen->BeginScene());
}

TEST_F(PostedCreation, RendererFreedBeforeTheMainThreadRuns) {
    screen->SetDrawDevice(device.get());
    // The renderer is dropped while its creation is still queued; the queued work must then do
    // nothing, making no swap chain and throwing nothing.
    screen->DropRenderer();
    EXPECT_NO_THROW(RunMainThread());
    EXPECT_EQ(engine->swap_chains_created, 0);
}

TEST_F(ScreenTest, NoEngineOrUnusableDisplayDrawsNothing) {
    kvtest::LogCapture log;
    // With a null engine, BeginScene and EndScene both fail, and Clear with no renderer is
    // allowed.
    auto none = MakeRef<T3DScreen>(nullptr);  // no process-wide engine installed
    none->SetDrawDevice(device.get());
    EXPECT_FALSE(none->BeginScene());
    EXPECT_FALSE(none->EndScene(true));
    none->Clear(0);

    // An unusable display fails the scene and logs it; then a locked session keeps scenes failing
    // even with a usable display, until it is unlocked.
    engine->options.display_usable = false;
    screen->SetDrawDevice(device.get());
    EXPECT_FALSE(screen->BeginScene());
    EXPECT_TRUE(log.Has("Can't init"));
    T3DEngine::SetSessionLocked(true);
    engine->options.display_usable = true;
    EXPECT_FALSE(screen->BeginScene());
    T3DEngine::SetSessionLocked(false);
    EXPECT_TRUE(screen->BeginScene());
}

TEST_F(ScreenTest, WindowGoingAwayUnbindsTheScreen) {
    screen->SetDrawDevice(device.get());
    ASSERT_TRUE(screen->BeginScene());
    screen->EndScene(true);
    // Freeing the window device alone clears the screen's device and renderer, so the screen keeps
    // no pointer to it.
    device.reset();
    EXPECT_EQ(screen->DrawDevice(), nullptr);
    EXPECT_EQ(screen->Renderer(), nullptr);
    EXPECT_FALSE(screen->BeginScene());
}

TEST_F(ScreenTest, RenderTargetStackAndItsCamera) {
    screen->SetDrawDevice(device.get());
    ASSERT_TRUE(screen->BeginScene());
    T3DRenderer* r = screen->Renderer();
    TRef<T3DTexture> rt = r->CreateTexture(kTexTargetAlpha, 512, false, 256);
    // A 512 x 256 target pushed at 100,50 covers slide area 100..612 by 50..306 with its own
    // viewport from 0,0; depth 2 counts the back buffer beneath.
    screen->PushRenderTarget(rt.get(), 100, 50);
    EXPECT_EQ(screen->RenderTargetDepth(), 2u);
    EXPECT_EQ(r->GetRenderTarget(), rt->GetSurface(0));
    EXPECT_EQ(screen->GetTargetRect(), (TRect{100, 50, 612, 306}));
    EXPECT_EQ(r->Viewport(), (TRect{0, 0, 512, 256}));
    // The target shows the slide from its origin, pixel for pixel.
    TVec3 a = screen->ToTargetPixels({100, 50, 0});
    TVec3 b = screen->ToTargetPixels({612, 306, 0});
    // Slide point 356.5,100.25 minus the origin 100,50 gives target pixel 256.5,50.25.
    TVec3 c = screen->ToTargetPixels({356.5, 100.25, 0});
    EXPECT_NEAR(a.x, 0, 1e-3);
    EXPECT_NEAR(a.y, 0, 1e-3);
    EXPECT_NEAR(b.x, 512, 1e-3);
    EXPECT_NEAR(b.y, 256, 1e-3);
    EXPECT_NEAR(c.x, 256.5, 1e-3);
    EXPECT_NEAR(c.y, 50.25, 1e-3);

    screen->PopRenderTarget();
    EXPECT_EQ(screen->RenderTargetDepth(), 1u);
    EXPECT_EQ(r->GetRenderTarget(), r->GetBackBuffer());
    EXPECT_EQ(screen->GetTargetRect(), (TRect{0, 0, 1280, 720}));
    screen->PopRenderTarget();  // popping the last one keeps it
    EXPECT_EQ(screen->RenderTargetDepth(), 1u);
    // With only the back buffer left, slide and target pixels coincide at this scale.
    TVec3 d = screen->ToTargetPixels({640, 360, 0});
    EXPECT_NEAR(d.x, 640, 1e-3);
    EXPECT_NEAR(d.y, 360, 1e-3);
    screen->EndScene(false);
}

TEST_F(ScreenTest, EachRenderTargetKeepsItsOwnScissor) {
    screen->SetDrawDevice(device.get());
    ASSERT_TRUE(screen->BeginScene());
    T3DRenderer* r = screen->Renderer();
    const TRect outer{10, 20, 300, 200};
    screen->SetScissor(&outer);
    ASSERT_NE(screen->Scissor(), nullptr);
    EXPECT_TRUE(r->HasScissor());
    EXPECT_EQ(r->Scissor(), outer);
    TRef<T3DTexture> rt = r->CreateTexture(kTexTargetAlpha, 512, false, 256);
    // Pushed with no offset; the outer scissor is kept aside for when this target is popped.
    screen->PushRenderTarget(rt.get());
    EXPECT_EQ(screen->Scissor(), nullptr) << "a new target starts without";
    EXPECT_FALSE(r->HasScissor());
    const TRect inner{0, 0, 0, 0};  // lets nothing through
    screen->SetScissor(&inner);
    EXPECT_TRUE(r->HasScissor());
    screen->PopRenderTarget();
    EXPECT_EQ(r->Scissor(), outer) << "the target beneath gets its own back";
    // Null clears the scissor on both the screen and the renderer.
    screen->SetScissor(nullptr);
    EXPECT_FALSE(r->HasScissor());
    EXPECT_EQ(screen->Scissor(), nullptr);
    screen->EndScene(false);
}

TEST(DrawnBounds, WholePixelsAroundWhatWasGathered) {
    const TRect limit{0, 0, 160, 120};
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> points;
        bool whole;
        int32_t margin;
        TRect expect;
    } cases[] = {
        {"nothing", {}, false, 1, {}},
        {"rounded outward", {{10.2, 20.7}, {30.5, 25.0}}, false, 0, {10, 20, 31, 25}},
        {"with a margin", {{10.2, 20.7}, {30.5, 25.0}}, false, 1, {9, 19, 32, 26}},
        {"one point", {{5.5, 6.5}}, false, 0, {5, 6, 6, 7}},
        {"kept inside the limit", {{-50, -1e12}, {1e9, 60}}, false, 1, {0, 0, 160, 61}},
        {"entirely outside", {{200, 10}, {300, 50}}, false, 1, {}},
        {"not a number", {{1, 1}, {NAN, 3}}, false, 0, limit},
        {"whole target", {{1, 1}}, true, 0, limit},
    };
    for (const Case& c : cases) {
        TDrawnBounds b;
        for (auto [x, y] : c.points) b.Add(x, y);
        // The whole flag makes the result the full limit, whatever points were gathered.
        b.whole = b.whole || c.whole;
        // Edges round outward and the margin widens each side: 10.2..30.5 by 20.7..25.0 gives
        // 10,20,31,25, or 9,19,32,26 with margin 1; a NaN point yields the whole limit.
        EXPECT_EQ(b.Pixels(limit, c.margin), c.expect) << c.name;
    }
}

TEST_F(ScreenTest, CameraMapsA1080pDesignExactlyInto720p) {
    screen->SetDrawDevice(device.get());
    ASSERT_TRUE(screen->BeginScene());
    // 1920 x 1080 slide pixels shown in a 1280 x 720 window: 1.5 slide pixels per pixel.
    const double s = 1920.0 / 1280.0;
    // s is 1.5, so slide coordinates are divided by 1.5: 300,150 maps to 200,100 and 1,1.5 to
    // 0.667,1.
    screen->SetCamera(720 / s, 1280 / s, 720, 1280, 0, 0);
    EXPECT_DOUBLE_EQ(screen->ScaleX(), s);
    struct Case {
        double x, y, px, py;
    } cases[] = {{0, 0, 0, 0},         {1920, 1080, 1280, 720}, {960, 540, 640, 360},
                 {300, 150, 200, 100}, {1500, 900, 1000, 600},  {1, 1.5, 2.0 / 3, 1}};
    for (const Case& c : cases) {
        TVec3 p = screen->ToTargetPixels({c.x, c.y, 0});
        EXPECT_NEAR(p.x, c.px, 1e-3) << c.x;
        EXPECT_NEAR(p.y, c.py, 1e-3) << c.y;
    }
    // The next frame keeps the camera.
    screen->EndScene(false);
    // The camera set in the previous frame still applies: 1920,1080 still lands on the far corner
    // 1280,720.
    ASSERT_TRUE(screen->BeginScene());
    TVec3 p = screen->ToTargetPixels({1920, 1080, 0});
    EXPECT_NEAR(p.x, 1280, 1e-3);
    EXPECT_NEAR(p.y, 720, 1e-3);
    screen->EndScene(false);
}

TEST_F(ScreenTest, DepthScalesAboutTheCentreAsSeenFromTheEye) {
    screen->SetDrawDevice(device.get());
    ASSERT_TRUE(screen->BeginScene());
    const double W = 1280, H = 720;
    TVec3 points[] = {{0, 0, 720}, {1280, 720, 360}, {100, 600, -200}, {640, 360, 5000}, {10, 20, 0}};
    for (const TVec3& p : points) {
        // k = H/(H+z): at z = 720 distances from the centre halve, so 0,0 maps to 320,180; at z =
        // -200 they grow by 720/520; at z = 0 the point stays put.
        double k = H / (H + p.z);
        TVec3 t = screen->ToTargetPixels(p);
        EXPECT_NEAR(t.x, W / 2 + (p.x - W / 2) * k, 1e-2) << p.x << "," << p.y << "," << p.z;
        EXPECT_NEAR(t.y, H / 2 + (p.y - H / 2) * k, 1e-2);
        // The eye's projection onto the slide plane agrees with the device's.
        TVec3 q = screen->ProjectToPlane(p);
        EXPECT_NEAR(q.x, t.x, 1e-2);
        EXPECT_NEAR(q.y, t.y, 1e-2);
        EXPECT_EQ(q.z, 0);
    }
    // Back from the plane onto a tilted plane through a point: the point itself.
    TVec3 p{300, 200, 150};
    // Projects p to the slide plane, then casts back from the eye onto the plane through p and two
    // other points; the result must be p itself.
    TVec3 onto = screen->UnprojectFromPlane(screen->ProjectToPlane(p), p, {p.x + 100, p.y, p.z + 50},
                                            {p.x, p.y + 100, p.z - 30});
    EXPECT_NEAR(onto.x, p.x, 1e-6);
    EXPECT_NEAR(onto.y, p.y, 1e-6);
    EXPECT_NEAR(onto.z, p.z, 1e-6);
    // A ray parallel to the plane does not divide by zero.
    TVec3 flat = screen->UnprojectFromPlane({640, 360, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0});
    EXPECT_TRUE(std::isfinite(flat.x));
    screen->EndScene(false);
}

TEST_F(ScreenTest, ClipViewportKeepsTheCameraScale) {
    screen->SetDrawDevice(device.get());
    ASSERT_TRUE(screen->BeginScene());
    screen->SetClipViewport({100, 100, 500, 400});
    EXPECT_EQ(screen->GetClipRect(), (TRect{100, 100, 500, 400}));
    EXPECT_EQ(screen->Viewport(), (TRect{100, 100, 500, 400}));
    // Narrowing to a clip viewport leaves the camera scale at 1.
    EXPECT_DOUBLE_EQ(screen->ScaleX(), 1.0);
    screen->SetClipViewport({0, 0, 0, 0});  // empty: ignored
    EXPECT_EQ(screen->GetClipRect(), (TRect{100, 100, 500, 400}));
    screen->EndScene(false);
}

TEST_F(ScreenTest, DisposeTellsEveryResource) {
    Resource a, b;
    screen->Register(&a);
    screen->Register(&b);
    // a is registered twice but counted once: released is 2 (one from binding, one from the
    // explicit call), and it is told gone only once.
    screen->Register(&a);
    screen->SetDrawDevice(device.get());
    screen->ReleaseDeviceObjects();
    EXPECT_EQ(a.released, 2);  // binding a device released them once already
    screen.reset();
    EXPECT_EQ(a.gone, 1);
    EXPECT_EQ(b.gone, 1);
}

TEST_F(ScreenTest, BindingNothingIsAProgrammingError) {
    // A null device is refused with EAbort; it is not a way to unbind.
    EXPECT_THROW(screen->SetDrawDevice(nullptr), EAbort);
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// The render layer's monitor list is the platform layer's list: the same monitors in the
// same order, the primary one first; without the window system's video, the one default
// monitor.
TEST(MonitorList, TakesThePlatformsMonitors) {
    // Points the process-wide monitor list at the platform's displays; the source is cleared at
    // the end so later tests start without it.
    UseDisplayMonitors();
    const std::vector<TDisplayMonitor> displays = Monitors();
    const std::vector<TMonitor> list = MonitorList().Monitors();
    // With no displays reported, the list falls back to a single primary monitor named DISPLAY.
    if (displays.empty()) {
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].device_name, "DISPLAY");
        EXPECT_TRUE(list[0].primary);
    } else {
        ASSERT_EQ(list.size(), displays.size());
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].bounds, displays[i].bounds);
            // Only the first entry is primary, and this agrees with the platform's own flags.
            EXPECT_EQ(list[i].primary, i == 0);
            EXPECT_EQ(list[i].primary, displays[i].primary);
        }
    }
    MonitorList().SetSource(nullptr);
}

}  // namespace
}  // namespace kv
