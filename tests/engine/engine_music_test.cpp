// The engine on the soundtrack player's clock: show time is what the sound device has been
// heard playing, not the wall clock; a show opened while another plays keeps the old show's
// music until the next halt replaces it. The players run over sound devices of the test's
// own (never heard), on real threads; no test depends on exact timing.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/device_music_output.h"
#include "audio/kvl_music_player.h"
#include "audio/null_audio_device.h"
#include "audio/silent_clock.h"
#include "engine_fixture.h"
#include "foundation/clock.h"

namespace kvtest {
namespace {

using kv::MakeRef;
using kv::TRef;

double WallMs() {
    return double(kv::TickCountMicro()) / 1000.0;
}

// Makes the engine's show clocks: a soundtrack player over a device of its own whose
// clock runs `rate` times as fast as the wall clock, and remembers each show it was made
// for.
struct ClockMaker {
    explicit ClockMaker(double rate) : rate(rate) {}

    kv::TKvlEngine::TOptions Options() {
        kv::TKvlEngine::TOptions options;
        options.make_show_clock = [this](TRef<kv::TKvlSource> source) -> TRef<kv::TMusicClock> {
            const double rate_now = rate;
            auto device = std::make_unique<kv::TNullAudioDevice>([rate_now] { return WallMs() * rate_now; });
            kv::TNullAudioDevice* raw = device.get();
            auto output = MakeRef<kv::TMusicPlayerClass>(std::move(device));
            std::string error;
            EXPECT_TRUE(output->Open(error)) << error;
            auto player = MakeRef<kv::TKvlMusicPlayer>(source, kv::TKvlMusicPlayer::TSettings{output, nullptr, true});
            std::lock_guard<std::mutex> g(lock);
            made.push_back({source->Duration(), player, raw});
            return player;
        };
        return options;
    }
    struct Made {
        double duration;
        TRef<kv::TKvlMusicPlayer> player;
        kv::TNullAudioDevice* device;  // lives as long as the player's output
    };
    size_t Count() {
        std::lock_guard<std::mutex> g(lock);
        return made.size();
    }
    Made At(size_t i) {
        std::lock_guard<std::mutex> g(lock);
        return made.at(i);
    }

    const double rate;
    std::mutex lock;
    std::vector<Made> made;
};

// Whether the condition comes true within 2 s (the players take requests on their own thread).
bool Eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 400; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// A soundtrack whose file is missing: the player schedules it and runs all the same.
const char* kMusic = "opt_syncmode=1\nobject Music\nobject TMusicItem\nFileName=a.wav\nDuration=60000\nend\nend";

TEST(EngineMusic, ShowTimeIsTheSoundHeardNotTheWallClock) {
    // A device 5 % fast: over 3 s the sound heard runs 150 ms ahead of the wall clock, and
    // show time must follow the sound.
    ClockMaker maker(1.05);
    EngineRun run(maker.Options());
    struct Sample {
        int64_t time;
        double heard_ms, wall_ms;
    };
    std::vector<Sample> samples;
    kv::TNullAudioDevice* device = nullptr;
    run.engine->SetOnPosition([&](int64_t t, bool ended) {
        run.Add([&] {
            run.positions.push_back({t, ended});
            if (device) samples.push_back({t, double(device->FramesHeard()) * 1000.0 / 44100.0, WallMs()});
        });
    });
    run.engine->OpenSource(ShowSource(ShowProject(2, 4000, "opt_repeat=stop\n" + std::string(kMusic))), 0);
    ASSERT_EQ(maker.Count(), 1u);
    device = maker.At(0).device;
    run.engine->Start();
    ASSERT_TRUE(run.WaitFor([&] { return !samples.empty() && samples.back().time >= 3500; }, 60));
    run.engine->Stop();

    std::lock_guard<std::mutex> g(run.lock);
    // From the first report past 300 ms (the show runs steadily) to the last one.
    auto first = std::find_if(samples.begin(), samples.end(), [](const Sample& s) { return s.time >= 300; });
    ASSERT_NE(first, samples.end());
    const Sample& last = samples.back();
    const double shown = double(last.time - first->time);
    const double heard = last.heard_ms - first->heard_ms;
    const double wall = last.wall_ms - first->wall_ms;
    ASSERT_GT(heard - wall, 100) << "the device is not fast";
    EXPECT_NEAR(shown, heard, 40) << "wall " << wall;
    // Show time never runs back.
    for (size_t i = 1; i < samples.size(); ++i) EXPECT_GE(samples[i].time, samples[i - 1].time) << i;
}

TEST(EngineMusic, AShowOpenedWhilePlayingKeepsTheOldMusicUntilTheNextHalt) {
    ClockMaker maker(1.0);
    EngineRun run(maker.Options());
    run.engine->OpenSource(ShowSource(ShowProject(3, 1000, "opt_repeat=repeat\n" + std::string(kMusic))), 0);
    run.engine->Start();
    ASSERT_TRUE(run.WaitFor([&] { return !run.positions.empty() && run.positions.back().time >= 300; }));
    ASSERT_EQ(maker.Count(), 1u);

    // The new show (2 slides of 5 s) opens while the first one plays: its first frame
    // comes, and it runs on the first show's player.
    auto next = ShowProject(2, 5000, "opt_repeat=repeat\n" + std::string(kMusic));
    run.engine->PostOpen(kv::TFileAccessor::ForLooseFiles("/nonexistent-show-folder/"), next, 0,
                         run.engine->NextRequestId());
    size_t opened_at = 0;
    ASSERT_TRUE(run.WaitFor([&] {
        opened_at = run.positions.size();
        return run.first_frames >= 2;
    }));
    ASSERT_TRUE(run.WaitFor([&] { return run.positions.size() > opened_at && run.positions.back().time >= 200; }));
    EXPECT_EQ(maker.Count(), 1u);
    EXPECT_TRUE(maker.At(0).player->Running());

    // A halt replaces it with the new show's own player, which runs once the show does.
    run.engine->PostPause(true);
    ASSERT_TRUE(run.WaitFor([&] { return maker.Count() == 2; }, 10));
    EXPECT_DOUBLE_EQ(maker.At(1).duration, 10000);
    EXPECT_TRUE(Eventually([&] { return !maker.At(0).player->Running(); }));
    run.engine->PostPause(false);
    const size_t reports = run.Positions().size();
    ASSERT_TRUE(run.WaitFor([&] { return run.positions.size() > reports + 5; }));
    EXPECT_TRUE(Eventually([&] { return maker.At(1).player->Running(); }));
    EXPECT_EQ(maker.Count(), 2u);

    // Opened while paused, a show gets its own player at once.
    run.engine->PostPause(true);
    run.engine->PostOpen(kv::TFileAccessor::ForLooseFiles("/nonexistent-show-folder/"),
                         ShowProject(4, 1000, "opt_repeat=repeat\n" + std::string(kMusic)), 0,
                         run.engine->NextRequestId());
    ASSERT_TRUE(run.WaitFor([&] { return maker.Count() == 3; }, 10));
    EXPECT_DOUBLE_EQ(maker.At(2).duration, 4000);
    run.engine->Stop();
}

// A show whose first slide comes in by a transition from the blank, with a soundtrack.
const char* kFadeIn = "object TheEffect: AnEffect\n time=400\n object fade: dissolve\n end\nend";

// The first frame of a playing show with music is its first slide coming in, not the blank
// before it: the music is prepared while the slides are built, and while it is not ready
// yet the window waits for it rather than showing the blank.
TEST(EngineMusic, TheFirstFrameWithMusicIsTheFirstSlideNotTheBlank) {
    ClockMaker maker(1.0);
    EngineRun run(maker.Options());
    const std::vector<std::string> lines = {"object TheEffect: AnEffect\n ref=default\nend"};
    run.engine->OpenSource(
        ShowSource(ShowProject(3, 1000, "opt_repeat=stop\n" + std::string(kMusic) + "\n" + kFadeIn, lines)), 0);
    // Prepared at the open, before the engine runs: the player already has the show's
    // barrier (the end of a show that stops) and gets ready at time 0.
    ASSERT_EQ(maker.Count(), 1u);
    EXPECT_DOUBLE_EQ(maker.At(0).player->Barrier(), 3000);
    EXPECT_TRUE(Eventually([&] { return maker.At(0).player->IsReady(); }));
    run.engine->Start();
    ASSERT_TRUE(run.WaitFor([&] { return run.first_frames == 1 && !run.frames.empty(); }, 30));
    run.engine->Stop();
    const kv::TFrameInfo first = run.Frames().front();
    EXPECT_GT(first.time, 0);
    EXPECT_EQ(first.slides.back(), 0);
}

// A clock whose music gets ready only when the test says so.
class GatedClock : public kv::TSilentClock {
public:
    bool IsReady() override { return open.load(); }
    std::atomic<bool> open{false};
};

TEST(EngineMusic, TheFirstFrameWaitsForTheMusicButNotForEver) {
    struct Case {
        const char* name;
        int open_after_ms;  // -1: the music never gets ready
    };
    for (const Case c : {Case{"ready later", 300}, Case{"never ready", -1}}) {
        SCOPED_TRACE(c.name);
        auto clock = MakeRef<GatedClock>();
        kv::TKvlEngine::TOptions options;
        options.make_show_clock = [clock](TRef<kv::TKvlSource>) -> TRef<kv::TMusicClock> { return clock; };
        EngineRun run(options);
        const std::vector<std::string> lines = {"object TheEffect: AnEffect\n ref=default\nend"};
        run.engine->OpenSource(ShowSource(ShowProject(3, 1000, "opt_repeat=stop\n" + std::string(kFadeIn), lines)),
                               0);
        const double opened = WallMs();
        bool held = false;
        run.engine->Start();
        if (c.open_after_ms >= 0) {
            // Nothing is drawn while the music is not ready: the slides alone do not start
            // the show, and the blank they begin on is not shown meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(c.open_after_ms));
            // (A machine so loaded that the sleep outlasts the window's wait proves nothing.)
            held = WallMs() - opened < 900;
            if (held) {
                EXPECT_TRUE(run.Frames().empty());
                EXPECT_FALSE(run.engine->IsRunning());
            }
            clock->open = true;
        }
        ASSERT_TRUE(run.WaitFor([&] { return run.first_frames == 1 && !run.frames.empty(); }, 30));
        const double first_at = WallMs() - opened;
        run.engine->Stop();
        const kv::TFrameInfo first = run.Frames().front();
        if (c.open_after_ms >= 0) {
            if (!held) continue;
            EXPECT_GT(first.time, 0);
            EXPECT_EQ(first.slides.back(), 0);
        } else {
            // Music that never comes does not keep the window away: after a while it shows
            // the show where it stands, on the blank at time 0.
            EXPECT_GE(first_at, 900);
            EXPECT_EQ(first.time, 0);
            EXPECT_EQ(first.slides.front(), -1);
        }
    }
}

}  // namespace
}  // namespace kvtest
