// The navigation bar in the running engine, with the demo show's skins: a volume request
// moves the bar's volume slider as well as the player's volume, and a bar that hides at
// rest does so while the show stands; the engine reports the bar's state for the window.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

#include "audio/silent_clock.h"
#include "engine_fixture.h"

namespace kvtest {
namespace {

// Records the navigation bar's sprite of every frame: its picture and opacity (none when
// the frame did not draw it).
class BarDrawer : public kv::TNullDrawer {
public:
    struct Frame {
        kv::TRef<kv::TBitmap> bar;
        double opacity = 0;
    };
    bool Draw(kv::TDrawItem& item) override {
        const bool top = depth_++ == 0;
        if (top) current_ = {};
        item.Draw(*this);
        if (--depth_ == 0 && top) {
            std::lock_guard<std::mutex> g(lock_);
            frames_.push_back(current_);
        }
        return true;
    }
    void DrawImage(kv::TImage& image, const kv::TVec3&, const kv::TImageDrawParams& params, const kv::TVec3&,
                   const kv::TVec3&) override {
        // The bar, not the video style's exit button (a square the bar's height).
        if (image.Name() != "navigation bar") return;
        kv::TRef<kv::TBitmap> picture = image.GetMipLevel(0);
        if (!picture || picture->Width() <= picture->Height()) return;
        current_.bar = std::move(picture);
        current_.opacity = params.opacity;
    }
    std::vector<Frame> Frames() {
        std::lock_guard<std::mutex> g(lock_);
        return frames_;
    }
    Frame Last() {
        std::lock_guard<std::mutex> g(lock_);
        return frames_.empty() ? Frame{} : frames_.back();
    }

private:
    int depth_ = 0;
    Frame current_;
    std::mutex lock_;
    std::vector<Frame> frames_;
};

bool SamePicture(const kv::TBitmap& a, const kv::TBitmap& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            const kv::TBgra8 p = a.PixelAt(x, y), q = b.PixelAt(x, y);
            if (p.b != q.b || p.g != q.g || p.r != q.r || p.a != q.a) return false;
        }
    return true;
}

bool WaitUntil(const std::function<bool()>& done, int ms = 10000) {
    for (int i = 0; i < ms / 10 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

class EngineNavbar : public ::testing::Test {
protected:
    // A three-slide show in a 640 x 360 drawing with the bar of the given options, paused
    // inside its first slide, over the demo show's folder (its slides' pictures are
    // missing: placeholders).
    void Start(const std::string& bar_lines) {
        kv::TKvlEngine::TOptions options;
        options.paused = true;
        options.builtin_digits = true;
        options.make_show_clock = [this](kv::TRef<kv::TKvlSource>) -> kv::TRef<kv::TMusicClock> {
            clock_ = kv::MakeRef<kv::TSilentClock>();
            return clock_;
        };
        controller_ = kv::MakeRef<kv::TPlainDrawController>(drawer_, 640, 360);
        engine_ = kv::MakeRef<kv::TKvlEngine>(controller_, options, [](std::function<void()> f) {
            f();
            return true;
        });
        auto project = ShowProject(3, 5000, "opt_repeat=stop\nopt_fcp=1\n" + bar_lines);
        engine_->OpenSource(kv::OpenKvlSource(kv::TFileAccessor::ForLooseFiles(KV_DEMO_SHOW_DIR "/"), project,
                                              "/opt/kvplayer/kvplayer"),
                            2500);
        engine_->Start();
        ASSERT_TRUE(WaitUntil([&] { return !drawer_.Frames().empty(); })) << "no frame drawn";
    }
    void TearDown() override {
        if (engine_) engine_->Stop();
    }
    void Move(int x, int y) {
        auto mouse = kv::MakeRef<kv::TMouseData>();
        mouse->event = kv::kMouseMove;
        mouse->button = 0;
        mouse->x = x, mouse->y = y;
        engine_->PostMouse(mouse);
    }

    BarDrawer drawer_;
    kv::TRef<kv::TPlainDrawController> controller_;
    kv::TRef<kv::TKvlEngine> engine_;
    kv::TRef<kv::TSilentClock> clock_;
};

TEST_F(EngineNavbar, AVolumeRequestMovesTheBarAndThePlayer) {
    Start("opt_nav_inifile=navbar\\video.ini\nopt_nav_usevideoscale=1\nopt_nav_viewscale=10\n");
    ASSERT_TRUE(WaitUntil([&] { return drawer_.Last().bar != nullptr; })) << "no bar drawn";
    const kv::TRef<kv::TBitmap> full = drawer_.Last().bar;
    EXPECT_FLOAT_EQ(engine_->Volume(), 1);

    engine_->PostVolume(0.25f);
    ASSERT_TRUE(WaitUntil([&] {
        const BarDrawer::Frame f = drawer_.Last();
        return f.bar && !SamePicture(*f.bar, *full);
    })) << "the bar still shows full volume";
    EXPECT_FLOAT_EQ(engine_->Volume(), 0.25f);
    ASSERT_TRUE(clock_);
    EXPECT_FLOAT_EQ(clock_->GetVolume(), 0.25f) << "the player plays at the new volume";

    // Back at full volume the bar is drawn as it was; values outside 0..1 are held to it,
    // and a value that is no number changes nothing.
    struct Case {
        float asked, held;
    } cases[] = {{1, 1}, {-3, 0}, {7, 1}, {std::numeric_limits<float>::quiet_NaN(), 1}};
    for (const Case& c : cases) {
        engine_->PostVolume(c.asked);
        ASSERT_TRUE(WaitUntil([&] { return engine_->Volume() == c.held && clock_->GetVolume() == c.held; }))
            << c.asked;
    }
    ASSERT_TRUE(WaitUntil([&] {
        const BarDrawer::Frame f = drawer_.Last();
        return f.bar && SamePicture(*f.bar, *full);
    })) << "the bar does not show full volume again";
}

TEST_F(EngineNavbar, ABarShownByAMoveHidesAtRestWhileTheShowStands) {
    Start("opt_nav_inifile=navbar\\classic.ini\nopt_cp=Bottom\nopt_newnavbuttons_count=1\nopt_newnavbutton1=pause\n"
          "opt_hidenavbar=1\nopt_nav_hideinterval=1\nopt_nav_fadein=0\nopt_nav_hidefadeout=0\n");
    // Hidden at the start, with the pointer at rest.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(drawer_.Last().bar, nullptr);
    EXPECT_EQ(engine_->NavigationState(), 0);

    Move(20, 20);
    ASSERT_TRUE(WaitUntil([&] { return drawer_.Last().bar != nullptr; })) << "a move shows the bar";
    EXPECT_DOUBLE_EQ(drawer_.Last().opacity, 100);
    EXPECT_EQ(engine_->NavigationState(), 1);
    ASSERT_TRUE(WaitUntil([&] { return drawer_.Last().bar == nullptr; }, 5000))
        << "the bar stays although the pointer rests";
    EXPECT_EQ(engine_->NavigationState(), 0);

    // On the bar (bottom centre), the pointer keeps it.
    Move(320, 355);
    ASSERT_TRUE(WaitUntil([&] { return drawer_.Last().bar != nullptr; }));
    ASSERT_TRUE(WaitUntil([&] { return engine_->NavigationState() == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    EXPECT_NE(drawer_.Last().bar, nullptr) << "a hovered bar hid";
    EXPECT_EQ(engine_->NavigationState(), 2);
}

}  // namespace
}  // namespace kvtest
