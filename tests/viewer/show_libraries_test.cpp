// Libraries a show carries are noted and never loaded.
#include "viewer/show_libraries.h"

#include <gtest/gtest.h>

#include "config/ini.h"
#include "foundation/log.h"

namespace kv {
namespace {

TEST(ShowLibraries, AreLoggedAndIgnored) {
    auto project = MakeRef<TIniFile>();
    // The wma path names a library and the empty opt_oggpath adds none.
    project->LoadFromUtf8("[Main]\r\nopt_wmapath=Codecs\\wma.dll\r\nopt_oggpath=\r\n");
    std::vector<std::string> lines;
    auto* log = new TLog();
    log->SetOutput([&](const std::string& line) { lines.push_back(line); });
    SetCurrentLog(log);
    // The callback answers true only for "ffmpeg.dll", which is listed after the project's path.
    const auto ignored = IgnoreShowLibraries(*project, [](const std::string& name) { return name == "ffmpeg.dll"; });
    // The log's output lambda captures `lines` by reference, so the log is detached before the
    // test ends.
    SetCurrentLog(nullptr);
    EXPECT_EQ(ignored, (std::vector<std::string>{"Codecs\\wma.dll", "ffmpeg.dll"}));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("Library of the show ignored: Codecs\\wma.dll"), std::string::npos);

    auto empty = MakeRef<TIniFile>();
    // An empty project with a null callback yields nothing.
    EXPECT_TRUE(IgnoreShowLibraries(*empty, nullptr).empty());
}

}  // namespace
}  // namespace kv
