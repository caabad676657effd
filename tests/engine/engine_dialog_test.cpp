// A show's dialog in the engine on the headless OpenGL surface: it fades in over the
// standing show, then no more frames are drawn while it stands; closed, it fades out and the
// engine reports no dialog once it is gone.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/play_surface.h"
#include "engine_fixture.h"
#include "render/backends/back_ends.h"

namespace kvtest {
namespace {

bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    for (int i = 0; i < ms / 10 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

TEST(EngineDialog, FadesInStandsWithoutFramesAndIsGoneAfterItsFadeOut) {
    if (!kv::FindRenderBackEnd("gl")->probe()) GTEST_SKIP() << "no OpenGL context can be made here";
    kv::TKvlEngine::TOptions options;
    options.paused = true;
    auto engine = kv::MakeRef<kv::TKvlEngine>(kv::MakePlaySurface(320, 180, true), options,
                                              [](std::function<void()> f) {
                                                  f();
                                                  return true;
                                              });
    std::atomic<int> frames{0};
    std::mutex lock;
    uint32_t centre = 0;
    engine->SetOnFrame([&](const kv::TFrameInfo&, kv::TKvlDrawController& c) {
        ++frames;
        kv::TRef<kv::TBitmap> picture = c.ReadFrame();
        if (!picture) return;
        const kv::TBgra8 p = picture->PixelAt(160, 90);
        std::lock_guard<std::mutex> g(lock);
        centre = uint32_t(p.r) << 16 | uint32_t(p.g) << 8 | p.b;
    });
    auto centre_is = [&](uint32_t rgb) {
        std::lock_guard<std::mutex> g(lock);
        return centre == rgb;
    };
    auto centre_now = [&] {
        std::lock_guard<std::mutex> g(lock);
        return centre;
    };
    // The help dialog: a white box in the middle of the slide (which shows its missing
    // picture's placeholder there).
    auto project = ShowProject(1, 60000, "opt_repeat=stop", {},
                               "[dialog_1_]\nhelp=1\nobject Box\n GUID=d\n Size=200,100\n FitMode=None\n"
                               " Color1=16777215\n Antialiased=0\nend\n");
    engine->OpenSource(ShowSource(project), 0);
    engine->Start();
    ASSERT_TRUE(WaitFor([&] { return frames > 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const uint32_t slide = centre_now();
    ASSERT_NE(slide, 0xFFFFFFu);

    engine->PostHelp();
    ASSERT_TRUE(WaitFor([&] { return engine->HasDialog(); }));
    EXPECT_TRUE(WaitFor([&] { return centre_is(0xFFFFFF); })) << "the dialog fully faded in";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int standing = frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(frames, standing) << "frames drawn while nothing changed";

    engine->PostCloseDialog();
    EXPECT_TRUE(WaitFor([&] { return !engine->HasDialog(); }, 2000)) << "the dialog stays reported";
    // The frame without it follows the pass that let it go.
    EXPECT_TRUE(WaitFor([&] { return centre_is(slide); }, 2000)) << "the dialog still shows";
    engine->Stop();
}

}  // namespace
}  // namespace kvtest
