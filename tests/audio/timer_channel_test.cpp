// The output's clock: a tick clock slewed towards the card's time, and the clock without a
// sound device.
#include "audio/timer_channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "audio/music_output.h"
#include "foundation/log.h"
#include "support/scoped_env.h"

namespace kv {
namespace {

TEST(TimerChannel, StartsAtTheCardsTimeAndIsSlewedAtMostOneMsPerSample) {
    double card = 0;
    double now = 1000;
    TTimerChannel timer([&] { return card; }, [&] { return now; });
    EXPECT_EQ(timer.Clock(), 0);
    timer.Start(false);
    now += 50;
    timer.Sample();
    EXPECT_EQ(timer.Clock(), 0);  // the card has not moved yet
    card = 23;
    timer.Sample();
    EXPECT_EQ(timer.Clock(), 23);

    // The card steps 20 ms ahead, then runs at the tick rate: the clock catches up by 1 ms
    // per sample. Then the card stalls: the clock slows to 9 ms per 10 ms, never back.
    card += 20;
    double last = timer.Clock();
    for (int i = 0; i < 20; ++i) {
        now += 10;
        card += 10;
        timer.Sample();
        EXPECT_EQ(timer.Clock(), last + 11) << i;
        last = timer.Clock();
    }
    EXPECT_EQ(timer.Clock(), card);
    for (int i = 0; i < 5; ++i) {
        now += 10;
        card += 10;
        timer.Sample();
        EXPECT_EQ(timer.Clock(), card) << i;
    }
    last = timer.Clock();
    for (int i = 0; i < 5; ++i) {
        now += 10;
        timer.Sample();
        EXPECT_EQ(timer.Clock(), last + 9) << i;
        last = timer.Clock();
    }

    // Stopped: frozen. Started again: it goes on from there once the card moves.
    timer.Stop();
    const double frozen = timer.Clock();
    now += 500;
    card += 500;
    EXPECT_EQ(timer.Clock(), frozen);
    timer.Start(false);
    now += 10;
    EXPECT_EQ(timer.Clock(), frozen);
    card += 10;
    timer.Sample();
    now += 30;
    EXPECT_EQ(timer.Clock(), frozen + 30);
}

TEST(TimerChannel, WithoutASoundDeviceTheOutputRunsOnTheTickClockAfterOneLogLine) {
    kvtest::ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
    std::vector<std::string> lines;
    TLog* log = new TLog();
    log->SetOutput([&](const std::string& line) { lines.push_back(line); });
    SetCurrentLog(log);
    EXPECT_EQ(OpenMusicOutput("sdl"), nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("sdl"), std::string::npos) << lines[0];
    lines.clear();
    TRef<TMusicPlayer> output = OpenMusicOutput();
    SetCurrentLog(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_NE(output, nullptr);
    EXPECT_FALSE(output->IsAvailable());
    const double start = output->Clock();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double clock = output->Clock();
    EXPECT_GE(clock - start, 40);
    EXPECT_LE(clock - start, 1000);
}

}  // namespace
}  // namespace kv
