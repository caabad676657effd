// Action texts of slide buttons as a show writes them, from the parser through the
// dispatcher; and programs really started on the system.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundation/clock.h"
#include "model/action.h"
#include "model/source_fixtures.h"
#include "support/temp_dir.h"
#include "viewer/action_dispatcher.h"
#include "viewer/recording_host.h"

namespace kv {
namespace {

using Strings = std::vector<std::string>;

// Each case sends one action text through ParseActionText and TActionDispatcher::Run, then
// compares what the host and the system recorded. The expected positions show slides starting
// every 5000 units: slide 1 at 1, slide 3 at 10001, and the fourth slide at 15001.
TEST(ActionTexts, ButtonsOfAShowDoWhatTheySay) {
    kvtest::RecordingHost host;
    kvtest::RecordingSystem system;
    // The fourth slide gets slideid=Contact so that gotoslide(Contact) resolves by name. The
    // gotoslide(contact) case shows the match is case-sensitive, and an unmatched or unfinished
    // argument lands on position 1.
    host.source = kvtest::FourSlides("", "[Slide4]\r\nslideid=Contact\r\n");
    TActionDispatcher dispatcher(host, system);
    struct Case {
        const char* text;
        Strings calls;
        // Empty by default, so cases that only reach the host need not list system calls.
        Strings system_calls = {};
    };
    const std::vector<Case> cases = {
        {"gotoslide(3)", {"SetPosition 10001"}},
        {"GOTOSLIDE(3)", {"SetPosition 10001"}},
        {"gotoslide(Contact)", {"SetPosition 15001"}},
        {"gotoslide(contact)", {"SetPosition 1"}},
        {"gotoslide(", {"SetPosition 1"}},
        {"GotoFirstSlide", {"SetPosition 1"}},
        {"NextSlide", {"SetPositionAndPause 5001 false"}},
        {"openwebsite(\"www.example.com\")", {}, {"open [http://www.example.com]"}},
        {"openwebsite(\"https://example.com\")", {}, {"open [https://example.com]"}},
        {"writeemail(\"info@example.com\")", {}, {"open [mailto:info@example.com]"}},
        {"runapp(\"gimp beach.jpg\")", {}, {"spawn [gimp] [beach.jpg]"}},
        {"runapp(\"cmd /c format c:\")", {"Box [] " + std::string(kProhibitedCommandText) + " icon 0"}},
        {"runapp(\"C:\\Tools\\format.exe\")", {"Box [] " + std::string(kProhibitedCommandText) + " icon 0"}},
        {"runapp(\"notepad a.txt, sh -c reboot\")", {"Box [] " + std::string(kProhibitedCommandText) + " icon 0"}},
        {"runapp(\"", {}},
        {"closedialog", {"RequestExit 1"}},
        {"exit", {"RequestExit 0"}},
        {"nonsense", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        host.calls.clear();
        system.calls.clear();
        // Clearing both recorders and the position keeps cases independent; NextSlide expects 5001
        // only because every case starts from position 0.
        host.position = 0;
        dispatcher.Run(ParseActionText(c.text));
        EXPECT_EQ(host.calls, c.calls);
        EXPECT_EQ(system.calls, c.system_calls);
    }
}

// The real system, counting what it is asked to start.
struct CountingSystem : TStandardActionSystem {
    // Counting happens before forwarding, so a command refused before it reaches SpawnProgram
    // leaves the count unchanged.
    TSpawnResult SpawnProgram(const std::vector<std::string>& argv, const TSpawnOptions& options) override {
        ++spawned;
        return TStandardActionSystem::SpawnProgram(argv, options);
    }
    int spawned = 0;
};

TEST(ActionTexts, AHarmlessProgramRunsAndAShellIsRefused) {
    kvtest::TempDir dir;
    kvtest::RecordingHost host;
    host.show_folder = dir.path().string() + "/";
    CountingSystem system;
    TActionDispatcher dispatcher(host, system);

    const std::string made = dir / "made by the show";
    // The path is quoted because the file name holds spaces. RunCommands reports true once the
    // program has been handed to the system.
    ASSERT_TRUE(dispatcher.RunCommands("touch \"" + made + "\""));
    EXPECT_EQ(system.spawned, 1);
    // The program runs on by itself; give it a moment to finish its work.
    const uint64_t deadline = TickCount() + 10000;
    // The loop ends when the file appears or the deadline passes, so a program that never runs
    // fails the check below instead of hanging the test.
    while (!std::filesystem::exists(made) && TickCount() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(std::filesystem::exists(made));

    host.calls.clear();
    EXPECT_FALSE(dispatcher.RunCommands("sh -c \"touch '" + (dir / "refused") + "'\""));
    EXPECT_FALSE(dispatcher.RunCommands("touch \"" + (dir / "x") + "\"; touch y"));
    // Both commands are refused before spawning: the first by its shell, the second by its
    // semicolon. The count stays 1, and each refusal leaves exactly one host call.
    EXPECT_EQ(system.spawned, 1);
    EXPECT_EQ(host.calls.size(), 2u);

    // A program that is not there is reported as not started, and nothing else happens.
    EXPECT_FALSE(dispatcher.RunCommands("no-such-program-of-a-show x"));
}

}  // namespace
}  // namespace kv
