// The OpenGL device through loss, resizing, creation on another thread, and a window.

#include <SDL2/SDL.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "../log_capture.h"
#include "gl_fixture.h"
#include "render/gl/gl_device.h"

namespace kv {
namespace {

using kvtest::GLFixture;

// Opaque black and white in the 0xAARRGGBB form that Clear takes and TPixelBuffer::Argb returns.
constexpr uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF;

// A texture as the layers above keep one: its content lives in memory and the device
// texture is made from it on use, again after every loss.
struct OwnedTexture : TScreenResource {
    // Fills a 32 x 16 BGRA buffer in memory and registers with the screen, which can then call
    // ReleaseDeviceObjects and ScreenGone on it.
    explicit OwnedTexture(T3DScreen* s) : screen(s), pixels(32, 16, TSurfaceFormat::BGRA32) {
        // Every texel differs: red is x * 8 and blue is y * 16, so texel (31, 15) is 0xFFF800F0,
        // and a read-back pixel shows which texel landed there.
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 32; ++x)
                pixels.SetArgb(x, y, 0xFF000000u | uint32_t(x * 8) << 16 | uint32_t(y * 16));
        screen->Register(this);
    }
    ~OwnedTexture() {
        // Unregisters only while the screen still exists; ScreenGone clears the pointer once it
        // does not.
        if (screen) screen->Unregister(this);
    }
    // Builds the device texture lazily, only when none exists and the screen is alive and ready;
    // otherwise it returns the current texture or null, and a null makes the Draw in DrawOwned
    // fail.
    T3DTexture* Get() {
        if (!tex && screen && screen->IsReady()) {
            tex = screen->Renderer()->CreateTexture(kTexColor, 32, false, 16);
            if (!tex) return nullptr;
            T3DSurface* level = tex->GetSurface(0);
            // Level 0 is filled from pixels through a lock, converted to the texture's own format,
            // and must be unlocked before the texture is drawn.
            TPixelBuffer* view = level->Lock(nullptr, false, true);
            ConvertPixels(pixels, *view);
            level->Unlock(view);
            // Point filtering keeps texels exact when the 32 x 16 picture is drawn at 32 x 16, so
            // read-back pixels equal the memory pixels exactly.
            tex->SetFilter(kFilterPoint);
            // On a loss the texture drops itself, so the next Get builds a fresh one; the loss
            // test checks that tex is null straight after the loss.
            tex->OnDeviceLost = [this] { tex.reset(); };
            // Counts builds: 1 after the first draw, 2 after a loss, still 1 after a resize.
            ++builds;
        }
        return tex.get();
    }
    // Dropping the reference here has the same effect as OnDeviceLost: the next Get rebuilds from
    // pixels.
    void ReleaseDeviceObjects() override { tex.reset(); }
    // Cleared so neither the destructor nor Get touches a screen that is gone.
    void ScreenGone() override { screen = nullptr; }

    T3DScreen* screen;
    // The memory copy stays the source for every rebuild.
    TPixelBuffer pixels;
    TRef<T3DTexture> tex;
    int builds = 0;
};

class GLRecovery : public GLFixture {
protected:
    // Clears to black and draws the owned texture, modulated by white, over (10, 10) to (42, 26)
    // with coordinates 0…1, so output pixel (10 + x, 10 + y) is texel (x, y); returns the
    // read-back frame.
    TPixelBuffer DrawOwned(OwnedTexture& owned) {
        screen->Clear(kBlack);
        auto q = Quad(10, 10, 42, 26, kWhite, kWhite, {{0, 0, 1, 1}});
        EXPECT_TRUE(Draw(q.get(), {owned.Get()}));
        return Read();
    }
};

TEST_F(GLRecovery, EveryResourceRebuildsAfterALoss) {
    kvtest::LogCapture log;
    OwnedTexture owned(screen.get());
    TPixelBuffer before = DrawOwned(owned);
    EXPECT_EQ(before.Argb(10 + 31, 10 + 15), owned.pixels.Argb(31, 15));
    EXPECT_TRUE(screen->EndScene(true));

    ASSERT_TRUE(screen->BeginScene());
    // The loss is declared inside an open scene; EndScene then fails and the log reports it.
    screen->Renderer()->DeclareDeviceLost();
    EXPECT_FALSE(screen->EndScene(true));
    EXPECT_TRUE(log.Has("T3DRenderer9: DEVICE LOST!"));
    EXPECT_EQ(owned.tex.get(), nullptr) << "the owner was told and dropped its device texture";

    // The next BeginScene recovers by making a new context, which the single EGL log line shows; r
    // is fetched again to use the renderer after recovery.
    ASSERT_TRUE(screen->BeginScene());
    r = screen->Renderer();
    EXPECT_EQ(log.Count("OpenGL: EGL"), 1) << "a new context was made";
    TPixelBuffer after = DrawOwned(owned);
    EXPECT_EQ(owned.builds, 2);
    // Whole buffers compare equal: the rebuilt texture holds the same pixels and draws at the same
    // place.
    EXPECT_EQ(after.data, before.data) << "identical pixels from the rebuilt texture";
    EXPECT_TRUE(screen->EndScene(true));
}

TEST_F(GLRecovery, ResizeKeepsTheContextAndResizesTheBackBuffer) {
    kvtest::LogCapture log;
    OwnedTexture owned(screen.get());
    DrawOwned(owned);
    screen->EndScene(true);
    // Kept from before the resize; getting the same store back afterwards shows the device objects
    // survived.
    TDevStore* store = r->Store();
    device->SetBounds({0, 0, 300, 90}, {}, false);
    ASSERT_TRUE(screen->BeginScene());
    r = screen->Renderer();
    EXPECT_EQ(r->Store(), store);
    EXPECT_EQ(log.Count("OpenGL: EGL"), 0);
    TPixelBuffer px = DrawOwned(owned);
    EXPECT_EQ(px.width, 300);
    EXPECT_EQ(px.height, 90);
    EXPECT_EQ(owned.builds, 1) << "resources of the device survive a resize";
    EXPECT_EQ(px.Argb(10 + 5, 10 + 3), owned.pixels.Argb(5, 3));
    // The bottom-right corner of the new 300 x 90 buffer lies outside the quad and exists only
    // because the back buffer grew.
    EXPECT_EQ(px.Argb(299, 89), kBlack);
}

TEST_F(GLRecovery, ObjectsFreedOnAnotherThreadGoOnTheDrawingThread) {
    TRef<T3DTexture> tex = r->CreateTexture(kTexColor, 16, false, 16);
    GLuint name = static_cast<T3DTextureGL*>(tex.get())->TextureName();
    ASSERT_TRUE(glIsTexture(name));
    // No GL call may happen there: the context is current here.
    std::thread other([&] { tex.reset(); });
    // After join the last reference is gone, yet the GL name must survive until the drawing thread
    // reaches a scene boundary, here EndScene and then BeginScene.
    other.join();
    EXPECT_TRUE(glIsTexture(name)) << "not deleted yet";
    screen->EndScene(true);
    ASSERT_TRUE(screen->BeginScene());
    EXPECT_FALSE(glIsTexture(name)) << "deleted by the drawing thread";
}

// A stand-in for the user-interface thread: runs posted work when the test lets it.
class MainThread {
public:
    // The worker holds lock_ except while running a job and runs queued jobs in posting order, at
    // most one per allowance that RunOne grants.
    MainThread()
        : thread_([this] {
              std::unique_lock<std::mutex> l(lock_);
              for (;;) {
                  // Sleeps until stopped, or until a job is queued and allowed; a job posted
                  // without RunOne stays queued, which is what Queued() counts.
                  wake_.wait(l, [this] { return stop_ || (!queue_.empty() && allowed_ > 0); });
                  // Stop wins over queued work: jobs still queued when the object is destroyed
                  // never run.
                  if (stop_) return;
                  auto f = std::move(queue_.front());
                  queue_.pop_front();
                  --allowed_;
                  // The lock is released around the job so Post, Queued and RunOne on other
                  // threads do not block on it, and the job itself may Post.
                  l.unlock();
                  f();
                  l.lock();
                  // done_ rises only after the job returns, which is what RunOne waits for.
                  ++done_;
                  wake_.notify_all();
              }
          }) {}
    ~MainThread() {
        {
            std::lock_guard<std::mutex> g(lock_);
            // Set under the lock so the worker cannot miss it between checking its predicate and
            // sleeping.
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void Post(std::function<void()> f) {
        std::lock_guard<std::mutex> g(lock_);
        queue_.push_back(std::move(f));
        wake_.notify_all();
    }
    size_t Queued() {
        std::lock_guard<std::mutex> g(lock_);
        return queue_.size();
    }
    // Lets it run one posted job and waits until it has.
    void RunOne() {
        std::unique_lock<std::mutex> l(lock_);
        // Waits for one more finished job than when called, e.g. done_ 3 waits for 4; with nothing
        // queued it blocks until a job is posted.
        int target = done_ + 1;
        ++allowed_;
        wake_.notify_all();
        wake_.wait(l, [&] { return done_ >= target; });
    }
    std::thread::id Id() const { return thread_.get_id(); }

private:
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    // allowed_ counts jobs granted but not yet started; done_ counts finished jobs.
    int allowed_ = 0, done_ = 0;
    bool stop_ = false;
    // Declared last, so the worker starts only after the mutex, condition, queue and counters are
    // built, members being initialised in declaration order.
    std::thread thread_;
};

TEST_F(GLRecovery, CreatedOnTheMainThreadDrawnOnAnother) {
    MainThread main_thread;
    auto gl = CreateGLEngine();
    // The engine learns which thread is the main one and posts work to it through
    // main_thread.Post.
    gl->SetMainThread(main_thread.Id(), [&](std::function<void()> f) { main_thread.Post(std::move(f)); });
    auto dev = MakeRef<TDrawDevice>(TRect{0, 0, 64, 64});
    auto scr = MakeRef<T3DScreen>(gl.get());
    scr->SetDrawDevice(dev.get());
    EXPECT_FALSE(scr->IsReady());
    // Until the posted job has run there is no context, so no scene can begin; exactly one job is
    // waiting.
    EXPECT_FALSE(scr->BeginScene());
    ASSERT_EQ(main_thread.Queued(), 1u);
    main_thread.RunOne();
    // RunOne has run the posted job on the main thread; the context it made is now used on this
    // thread.
    ASSERT_TRUE(scr->BeginScene()) << "the context made on the main thread is usable here";
    scr->Clear(0xFF112233);
    TPixelBuffer px;
    ASSERT_TRUE(scr->Renderer()->ReadPixels(nullptr, px));
    EXPECT_EQ(px.Argb(63, 63), 0xFF112233u);
    scr->EndScene(true);

    // Resized: the new renderer is made on the main thread while the device is current here.
    dev->SetBounds({0, 0, 40, 30}, {}, false);
    // The resize needs a new renderer made on the main thread again, so BeginScene fails until
    // that one posted job runs.
    EXPECT_FALSE(scr->BeginScene());
    ASSERT_EQ(main_thread.Queued(), 1u);
    main_thread.RunOne();
    ASSERT_TRUE(scr->BeginScene());
    scr->Clear(0xFF445566);
    ASSERT_TRUE(scr->Renderer()->ReadPixels(nullptr, px));
    EXPECT_EQ(px.width, 40);
    EXPECT_EQ(px.Argb(39, 29), 0xFF445566u);
    scr->EndScene(true);
    // The screen is released before its draw device, both while main_thread still exists.
    scr.reset();
    dev.reset();
}

TEST(GLWindow, DrawsIntoAnSdlWindow) {
    // Offscreen video driver: SDL windows with a GL context and no display server.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // Skips when SDL video cannot start with this driver.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "SDL video unavailable: " << SDL_GetError();
    // Keeps SDL's GL library loaded past the window: unloading it terminates its EGL
    // display, after which Mesa leaves a few bytes behind in a driver already unloaded.
    SDL_GL_LoadLibrary(nullptr);
    {
        // Pacing is switched off for the test and back on at its end; the monitor source set by
        // UseDisplayMonitors is cleared there too.
        SetPresentPacing(false);
        UseDisplayMonitors();
        TRef<TSdlDrawDevice> window = TSdlDrawDevice::CreateWindow("kv test", 160, 100);
        if (!window) {
            GTEST_SKIP() << "no OpenGL window: " << SDL_GetError();
        }
        auto gl = CreateGLEngine();
        auto scr = MakeRef<T3DScreen>(gl.get());
        scr->SetDrawDevice(window.get());
        // A skip leaves the test, so the screen and the window are released first, screen before
        // window.
        if (!scr->BeginScene()) {
            scr.reset();
            window.reset();
            GTEST_SKIP() << "no 3.3 core context for an SDL window here";
        }
        // The screen's target is the whole 160 x 100 window.
        EXPECT_EQ(scr->ScreenTargetRect(), (TRect{0, 0, 160, 100}));
        T3DRenderer* rr = scr->Renderer();
        scr->Clear(kBlack);
        // A quad at the top left, drawn into the window's own framebuffer (rows bottom first).
        auto list = rr->CreateVertexList(6, kVertexDiffuse, 0);
        // Two triangles covering x 0…20 and y 0…10 in screen coordinates, turned into device
        // coordinates by ToDevice.
        double c[6][2] = {{0, 0}, {20, 0}, {0, 10}, {20, 0}, {20, 10}, {0, 10}};
        TUniversalVertex v[6];
        for (int i = 0; i < 6; ++i) {
            TVec3 d = scr->ToDevice({c[i][0], c[i][1], 0});
            v[i].x = float(d.x), v[i].y = float(d.y), v[i].diffuse = kWhite;
        }
        list->Write(0, v, 6);
        list->SetPrimitives(0, 2, kPrimTriangleList);
        rr->SetCullNone(false);  // front faces stay front in the window too
        ASSERT_TRUE(rr->DrawPrimitives(nullptr, -1, 0, list.get(), 0));
        TPixelBuffer px;
        ASSERT_TRUE(rr->ReadPixels(nullptr, px));
        // The covered pixels are x 0…19 and y 0…9: column 20 and row 10 stay black, and a white
        // (0, 0) shows that the read-back rows come top first.
        EXPECT_EQ(px.Argb(0, 0), kWhite);
        EXPECT_EQ(px.Argb(19, 9), kWhite);
        EXPECT_EQ(px.Argb(20, 9), kBlack);
        EXPECT_EQ(px.Argb(0, 10), kBlack);
        EXPECT_TRUE(scr->EndScene(true));
        scr.reset();
        window.reset();
        MonitorList().SetSource(nullptr);
        SetPresentPacing(true);
    }
}

}  // namespace
}  // namespace kv
