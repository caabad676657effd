// The engine drawing through the slide drawer on the headless OpenGL surface: the frame
// read back at each drawn time shows the slide of that time.

#include <gtest/gtest.h>

#include <map>

#include "engine/render_device_controller.h"
#include "engine/engine_codes.h"
#include "engine/play_surface.h"
#include "engine_fixture.h"
#include "render/backends/back_ends.h"

namespace kvtest {
namespace {

TEST(EngineDraw, EachFrameShowsTheSlideOfItsTime) {
    if (!kv::FindRenderBackEnd("gl")->probe()) GTEST_SKIP() << "no OpenGL context can be made here";
    // Each slide is a box of its own colour over the whole slide.
    const char* colours[] = {"255", "65280", "16711680"};
    std::vector<std::string> lines;
    for (const char* c : colours)
        lines.push_back(std::string("object Box\n GUID=box\n Size=640,360\n Color1=") + c + "\nend");
    auto project = ShowProject(3, 600, "opt_repeat=stop", lines);

    kv::TKvlEngine::TOptions options;
    std::mutex lock;
    std::map<int, std::vector<uint32_t>> centre;  // slide index -> a pixel of each of its frames
    bool ended = false;
    auto engine = kv::MakeRef<kv::TKvlEngine>(kv::MakePlaySurface(320, 180, true), options,
                                              [](std::function<void()> f) {
                                                  f();
                                                  return true;
                                              });
    engine->SetOnPosition([&](int64_t, bool end) {
        std::lock_guard<std::mutex> g(lock);
        ended |= end;
    });
    engine->SetOnFrame([&](const kv::TFrameInfo& f, kv::TKvlDrawController& c) {
        kv::TRef<kv::TBitmap> picture = c.ReadFrame();
        if (!picture || f.slides.size() != 1) return;
        const kv::TBgra8 p = picture->PixelAt(10, 10);  // clear of the missing picture's placeholder
        std::lock_guard<std::mutex> g(lock);
        centre[f.slides[0]].push_back(uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b);
    });
    engine->OpenSource(ShowSource(project), 0);
    engine->Start();
    for (int i = 0; i < 6000; ++i) {
        {
            std::lock_guard<std::mutex> g(lock);
            if (ended) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    engine->Stop();
    ASSERT_TRUE(ended);
    ASSERT_EQ(centre.size(), 3u);
    for (auto& [slide, pixels] : centre) {
        ASSERT_FALSE(pixels.empty());
        for (uint32_t p : pixels) EXPECT_EQ(p, pixels.front()) << "slide " << slide;
    }
    EXPECT_NE(centre[0].front(), centre[1].front());
    EXPECT_NE(centre[1].front(), centre[2].front());
    EXPECT_NE(centre[0].front(), centre[2].front());
}

TEST(EngineDraw, TheDeviceComesBackAfterALoss) {
    if (!kv::FindRenderBackEnd("gl")->probe()) GTEST_SKIP() << "no OpenGL context can be made here";
    std::atomic<int> first_frames{0}, frames{0};
    std::atomic<bool> lost{false};
    kv::TKvlEngine::TOptions options;
    options.paused = true;
    auto engine = kv::MakeRef<kv::TKvlEngine>(kv::MakePlaySurface(320, 180, false), options,
                                              [](std::function<void()> f) {
                                                  f();
                                                  return true;
                                              });
    engine->SetOnFirstFrame([&] { ++first_frames; });
    engine->SetOnFrame([&](const kv::TFrameInfo&, kv::TKvlDrawController& c) {
        ++frames;
        // The device's test hook, on the drawing thread, once. A show that stands draws
        // nothing more by itself: the surface asks for a frame, as a window whose device
        // was lost does, and that frame finds the loss.
        if (!lost.exchange(true)) {
            dynamic_cast<kv::TDeviceDrawController&>(c).DeclareDeviceLost();
            c.RequestRefresh();
        }
    });
    engine->OpenSource(ShowSource(ShowProject(3, 1000, "opt_repeat=stop")), 0);
    engine->Start();
    for (int i = 0; i < 3000 && first_frames < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    engine->Stop();
    EXPECT_EQ(first_frames, 2);
    EXPECT_GE(frames, 2);
}

// A window that appears with its first frame needs that frame's picture: the engine keeps
// it when asked, and hands it over with the first-frame notification.
TEST(EngineDraw, TheFirstFrameComesWithItsPictureWhenAskedFor) {
    if (!kv::FindRenderBackEnd("gl")->probe()) GTEST_SKIP() << "no OpenGL context can be made here";
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep);
        kv::TKvlEngine::TOptions options;
        options.paused = true;
        options.first_frame_picture = keep;
        auto engine = kv::MakeRef<kv::TKvlEngine>(kv::MakePlaySurface(320, 180, false), options,
                                                  [&](std::function<void()> f) {
                                                      f();
                                                      return true;
                                                  });
        std::mutex lock;
        std::atomic<int> first_frames{0};
        kv::TRef<kv::TRefObject> picture;
        engine->SetOnFirstFramePicture([&](kv::TRef<kv::TRefObject> p) {
            std::lock_guard<std::mutex> g(lock);
            picture = p;
        });
        engine->SetOnFirstFrame([&] { ++first_frames; });
        auto project = ShowProject(2, 1000, "opt_repeat=stop", {"object Box\n Size=640,360\n Color1=65280\nend"});
        engine->OpenSource(ShowSource(project), 0);
        engine->Start();
        for (int i = 0; i < 3000 && first_frames == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        engine->Stop();
        ASSERT_EQ(first_frames, 1);
        std::lock_guard<std::mutex> g(lock);
        if (!keep) {
            EXPECT_EQ(picture, nullptr);
            continue;
        }
        const auto* frame = dynamic_cast<const kv::TFramePicture*>(picture.get());
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(frame->pixels.width, 320);
        ASSERT_EQ(frame->pixels.height, 180);
        EXPECT_EQ(frame->pixels.Argb(10, 10) & 0xFFFFFF, 0x00FF00u);  // the box, clear of the placeholder
    }
}

// Frames after a first frame handed over as a picture would go into a window that is not
// on the screen yet: they wait until the picture is shown, or for a limit.
TEST(EngineDraw, FramesAfterTheFirstPictureWaitUntilItIsShown) {
    if (!kv::FindRenderBackEnd("gl")->probe()) GTEST_SKIP() << "no OpenGL context can be made here";
    for (const bool told : {true, false}) {
        SCOPED_TRACE(told);
        kv::TKvlEngine::TOptions options;
        options.first_frame_picture = true;
        // Told: a limit far beyond the test; not told: the limit ends the wait.
        options.first_frame_show_wait_ms = told ? 600000 : 300;
        auto engine = kv::MakeRef<kv::TKvlEngine>(kv::MakePlaySurface(320, 180, false), options,
                                                  [&](std::function<void()> f) {
                                                      f();
                                                      return true;
                                                  });
        std::atomic<int> first_frames{0}, frames{0};
        engine->SetOnFirstFrame([&] { ++first_frames; });
        engine->SetOnFrame([&](const kv::TFrameInfo&, kv::TKvlDrawController&) { ++frames; });
        // A box that turns: every pass has a frame to draw.
        auto project = ShowProject(1, 20000, "opt_repeat=stop",
                                   {"object Box\n Size=200,100\n Color1=65280\n"
                                    " object KeyPoint:\n  Time=0\n  Angle=0\n end\n"
                                    " object KeyPoint:\n  Time=20000\n  Angle=360\n end\nend"});
        engine->OpenSource(ShowSource(project), 0);
        engine->Start();
        auto wait_for = [](const std::function<bool()>& done) {
            for (int i = 0; i < 3000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return done();
        };
        ASSERT_TRUE(wait_for([&] { return first_frames > 0; }));
        if (told) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            EXPECT_EQ(frames, 1);
            engine->FirstFrameShown();
        }
        EXPECT_TRUE(wait_for([&] { return frames >= 3; }));
        engine->Stop();
    }
}

TEST(EngineDraw, AGrabbedFrameComesBackAsAPicture) {
    if (!kv::FindRenderBackEnd("gl")->probe()) GTEST_SKIP() << "no OpenGL context can be made here";
    kv::TKvlEngine::TOptions options;
    options.paused = true;
    auto engine = kv::MakeRef<kv::TKvlEngine>(kv::MakePlaySurface(320, 180, false), options,
                                              [&](std::function<void()> f) {
                                                  f();
                                                  return true;
                                              });
    std::atomic<int> first_frames{0};
    std::mutex lock;
    kv::TRef<kv::TRefObject> grabbed;
    engine->SetOnFirstFrame([&] { ++first_frames; });
    engine->SetOnEvent([&](const kv::TKvlEventData& e) {
        std::lock_guard<std::mutex> g(lock);
        if (e.code == kv::kNotifyGrab) grabbed = e.object;
    });
    engine->OpenSource(ShowSource(ShowProject(3, 1000, "opt_repeat=stop")), 0);
    engine->Start();
    for (int i = 0; i < 3000 && first_frames == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    engine->PostGrab();
    for (int i = 0; i < 3000; ++i) {
        {
            std::lock_guard<std::mutex> g(lock);
            if (grabbed) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    engine->Stop();
    auto* image = dynamic_cast<kv::TImage*>(grabbed.get());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Width(), 320);
    EXPECT_EQ(image->Height(), 180);
}

}  // namespace
}  // namespace kvtest
