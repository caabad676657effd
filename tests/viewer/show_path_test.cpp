// Which show the player opens: the path from the command line, resolved against the
// player's folder, the file to open for it, and the texts when it cannot be opened.
#include "viewer/show_path.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

#include "package/show_locator.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

TEST(ShowPath, ResolveAgainstFolder) {
    struct Case {
        const char* path;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"show.kvshow", "/opt/kv/bin/show.kvshow"},
        {"shows\\a.kvshow", "/opt/kv/bin/shows/a.kvshow"},
        {"..\\a.kvshow", "/opt/kv/a.kvshow"},
        {"../a.kvshow", "/opt/kv/a.kvshow"},
        {"..\\..\\x", "/opt/x"},                  // two steps climb two folders
        {"../..\\x/y.kvl", "/opt/x/y.kvl"},       // both separators, mixed
        {"..\\..\\..\\..\\..\\x", "/x"},          // more steps than folders stop at the root
        {"C:\\Shows\\a.kvshow", "C:\\Shows\\a.kvshow"},  // drive paths are kept as written
        {"d:a.kvshow", "d:a.kvshow"},
        {"/home/u/a.kvshow", "/home/u/a.kvshow"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ResolveAgainstFolder(c.path, "/opt/kv/bin/"), c.expected) << c.path;
    // The folder may come without its trailing separator.
    EXPECT_EQ(ResolveAgainstFolder("..\\a", "/opt/kv/bin"), "/opt/kv/a");
}

TEST(ShowPath, ChooseShowPath) {
    struct Case {
        std::string command_line;
        std::string expected;
        bool project_file_mode;
    };
    const std::string here = std::filesystem::current_path().string();
    const std::string demo = here + "/demo.kvshow";
    const std::vector<Case> cases = {
        {"kvplayer", "/opt/kv/bin/kvplayer", false},
        {"kvplayer -exename other.kvshow", "/opt/kv/bin/other.kvshow", false},
        {"kvplayer -filename ..\\..\\work\\Project.kvl", "/opt/work/Project.kvl", true},
        {"kvplayer -filename /p/Project.kvl -exename x.kvshow", "/p/Project.kvl", true},  // filename wins
        {"kvplayer -exename", "/opt/kv/bin/kvplayer", false},  // no value: the player itself
        {"kvplayer -FileName \"C:\\My Shows\\P.kvl\"", "C:\\My Shows\\P.kvl", true},
        // A show named as a plain word comes from the working folder.
        {"kvplayer demo.kvshow", demo, false},
        {"kvplayer ./x/../demo.kvshow -log", demo, false},
        {"kvplayer -log demo.kvshow", demo, false},  // "-log" takes no value
        {"kvplayer -slide 3 -log /s/a.kvshow", "/s/a.kvshow", false},
        {"kvplayer -slide 3 /s/a.kvshow", "/s/a.kvshow", false},
        {"kvplayer -slide 3 -time", "/opt/kv/bin/kvplayer", false},
        // The words of a screen saver's start are not shows; its show is the program.
        {"kvplayer /s", "/opt/kv/bin/kvplayer", false},
        {"kvplayer /p 1234", "/opt/kv/bin/kvplayer", false},
        {"kvplayer /S demo.kvshow", demo, false},
        {"kvplayer -window-id 0x1200007", "/opt/kv/bin/kvplayer", false},
        {"kvplayer -window-id 0x1200007 demo.kvshow", demo, false},
        {"kvplayer -root demo.kvshow", demo, false},
        {"kvplayer -exename other.kvshow -log demo.kvshow", "/opt/kv/bin/other.kvshow", false},
    };
    for (const Case& c : cases) {
        TCommandsStorage store;
        std::vector<std::string> tokens;
        ParseCommandLine(c.command_line, tokens, store);
        const TShowPathChoice choice = ChooseShowPath(store, "/opt/kv/bin/kvplayer");
        EXPECT_EQ(choice.path, c.expected) << c.command_line;
        EXPECT_EQ(choice.project_file_mode, c.project_file_mode) << c.command_line;
    }
}

TEST(ShowPath, WithShowExtension) {
    struct Case {
        const char* path;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"/s/show.exe", "/s/show.kvshow"},
        {"/s/show", "/s/show.kvshow"},
        {"/s.d/show", "/s.d/show.kvshow"},  // a dot in a folder is no extension
        {"C:\\s.d\\show.App", "C:\\s.d\\show.kvshow"},
        {"/s/a.b.c", "/s/a.b.kvshow"},
        {"/s/.hidden", "/s/.hidden.kvshow"},
        {"/s/show.kvshow", "/s/show.kvshow"},
    };
    for (const Case& c : cases) EXPECT_EQ(WithShowExtension(c.path), c.expected) << c.path;
}

TEST(ShowPath, ResolveShowFile) {
    kvtest::TempDir dir;
    const std::string bundled = dir.Write("Bundled.app/Contents/Resources/slideshow.dat", "x");
    const std::string project = dir.Write("loose/Project.kvl", "[Main]\r\n");
    struct Case {
        std::string path;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {dir / "Bundled.app", bundled},
        {dir / "Empty.app", dir / "Empty.kvshow"},   // no slideshow.dat inside
        {dir / "Bundled.APP", dir / "Bundled.APP"},  // only ".app" exactly is a bundle
        {dir / "player.EXE", dir / "player.EXE"},
        {dir / "show.kvshow", dir / "show.kvshow"},
        {dir / "show", dir / "show"},
    };
    for (const Case& c : cases) EXPECT_EQ(ResolveShowFile(c.path), c.expected) << c.path;

    // The alias of an open project stays as it is, whatever its extension: the locator
    // opens the real project behind it.
    TKvlShowLocator::SetPathAlias(dir / "Alias.app", project);
    EXPECT_EQ(ResolveShowFile(dir / "ALIAS.app"), dir / "ALIAS.app");
    // Without a real path the alias is off.
    TKvlShowLocator::SetPathAlias(dir / "Alias.app", "");
    EXPECT_EQ(ResolveShowFile(dir / "Alias.app"), dir / "Alias.kvshow");
    TKvlShowLocator::SetPathAlias("", "");
}

TEST(ShowPath, ErrorTexts) {
    EXPECT_EQ(CannotLoadShowText("Slide-show File Damaged", "/s/a.exe", "/s/a.kvshow"),
              "Slide-show File Damaged\r\"/s/a.exe\" or \"/s/a.kvshow\"");
    EXPECT_EQ(CannotLoadShowText("", "/s/a", "/s/a.kvshow"), "Can`t Load Show\r\"/s/a\" or \"/s/a.kvshow\"");
    // A name that already ends in ".kvshow" is named once.
    EXPECT_EQ(CannotLoadShowText("Slideshow File not Found", "/s/a.kvshow", "/s/a.kvshow"),
              "Slideshow File not Found\r\"/s/a.kvshow\"");
    EXPECT_EQ(CannotLoadProjectText("/p/Project.kvl"), "Can`t Load .kvl File\r\"/p/Project.kvl\"");
}

}  // namespace
}  // namespace kv
