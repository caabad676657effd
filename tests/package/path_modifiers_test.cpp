#include "package/path_modifiers.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"

#include <chrono>
#include <cstdlib>
#include <string>

#include "foundation/process.h"
#include "package/disk_names.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

// A program folder and a user data folder in a scratch folder.
class PathModifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_program_ = ProgramPath();
        program_ = dir_ / "prog";
        data_ = dir_ / "data";
        dir_.Write("prog/kvplayer", "");
        SetProgramPath(program_ + "/kvplayer");
    }
    void TearDown() override { SetProgramPath(saved_program_); }

    kvtest::TempDir dir_;
    std::string program_, data_, saved_program_;
};

TEST_F(PathModifierTest, StylesResolveToProgramFolderElseUserFallback) {
    kvtest::ScopedEnv xdg("XDG_DATA_HOME", data_.c_str());
    TPathModifierList list = TPathModifierList::Defaults();
    dir_.Write("prog/All/Themes/here.ini", "x");

    struct Case {
        const char* in;
        std::string want;
    } cases[] = {
        // Present under the program folder: the first item wins.
        {"%styles%\\here.ini", program_ + "/All/Themes\\here.ini"},
        // Placeholders compare without regard to case.
        {"%STYLES%\\here.ini", program_ + "/All/Themes\\here.ini"},
        // Missing everywhere: the fallback folder, although the file is not there.
        {"%styles%\\missing.ini", data_ + "/Vexlon/Styles\\missing.ini"},
        {"%Effects%\\fx.ini", data_ + "/Vexlon/Effects\\fx.ini"},
        // A sub-item after "|" does not count in the existence test.
        {"%styles%\\here.ini|3", program_ + "/All/Themes\\here.ini|3"},
        // No placeholder, a lone "%", an unknown placeholder: unchanged.
        {"plain\\file.ini", "plain\\file.ini"},
        {"50%\\file.ini", "50%\\file.ini"},
        {"%nothing%\\file.ini", "%nothing%\\file.ini"},
        // Scanning goes on after an unknown placeholder.
        {"%nothing%\\%styles%\\here.ini", "%nothing%\\" + data_ + "/Vexlon/Styles\\here.ini"},
    };
    for (const Case& c : cases) EXPECT_EQ(list.Apply(c.in), c.want) << c.in;
    // The rewritten path is found on disk although it mixes separators.
    EXPECT_TRUE(ExistsOnDisk(list.Apply("%styles%\\HERE.INI")));
}

TEST_F(PathModifierTest, LaterExistingItemReplacesEarlierFallback) {
    TPathModifierList list;
    list.Add("%res%", dir_ / "first", true);
    list.Add("%res%", dir_ / "second", false);
    dir_.Write("second/a.txt", "x");
    EXPECT_EQ(list.Apply("%res%/a.txt"), dir_ / "second" + "/a.txt");
    EXPECT_EQ(list.Apply("%res%/b.txt"), dir_ / "first" + "/b.txt");
    // An empty list leaves placeholders in place.
    EXPECT_EQ(TPathModifierList().Apply("%res%/a.txt"), "%res%/a.txt");
}

TEST_F(PathModifierTest, PreparedFoldersMapSystemPlaceholdersToXdg) {
    kvtest::ScopedEnv data("XDG_DATA_HOME", "/xdg/data");
    kvtest::ScopedEnv config("XDG_CONFIG_HOME", "relative/ignored");
    kvtest::ScopedEnv home("HOME", "/home/tester");
    kvtest::ScopedEnv dirs("XDG_DATA_DIRS", "/opt/share:/usr/share");
    kvtest::ScopedEnv tmpdir("TMPDIR", dir_.path().c_str());
    kvtest::ScopedEnv sysroot("SYSTEMROOT", nullptr);
    struct Case {
        const char* in;
        std::string want;
    } cases[] = {
        {"%LOCALAPPDATA%\\Vexlon\\Styles", "/xdg/data/Vexlon/Styles"},
        {"%localappdata%\\x\\", "/xdg/data/x"},
        {"%APPDATA%\\x", "/home/tester/.config/x"},
        {"%PROGRAMDATA%\\x", "/opt/share/x"},
        {"%SYSTEMROOT%\\Fonts", "/Fonts"},
        {"%TEMP%\\x", dir_.path().string() + "/x"},
        {"All\\Themes", program_ + "/All/Themes"},
        {"..\\Shared\\Themes", dir_.path().string() + "/Shared/Themes"},
        {"/abs/folder\\", "/abs/folder"},
        // Not a system placeholder: kept, and resolved as a relative folder.
        {"%OTHER%\\x", program_ + "/%OTHER%/x"},
    };
    for (const Case& c : cases) EXPECT_EQ(PrepareModifierFolder(c.in), c.want) << c.in;
}

TEST_F(PathModifierTest, ProcessListIsReplacedAsAWhole) {
    TPathModifierList list;
    list.Add("%Res%", dir_ / "r", true);
    SetPathModifiers(list);
    EXPECT_EQ(ApplyPathModifiers("%RES%\\a"), dir_ / "r" + "\\a");
    EXPECT_EQ(ApplyPathModifiers("%styles%\\a"), "%styles%\\a");
    SetPathModifiers(TPathModifierList::Defaults());
}

// A huge folder and a path that repeats its placeholder thousands of times: one pass, and
// a path longer than 32 KiB after expansion names nothing.
TEST_F(PathModifierTest, ExpansionIsOnePassAndLongPathsAreNotFound) {
    dir_.Write("prog/Themes/a.txt", "x");
    TPathModifierList list;
    list.AddRaw({"%x%", program_ + "/Themes", false});
    list.AddRaw({"%big%", std::string(400 * 1024, 'f'), true});
    list.AddRaw({"%short%", "/s", true});
    list.AddRaw({"%m%", "/" + std::string(20, 'm'), true});
    EXPECT_EQ(list.Apply("%x%/a.txt"), program_ + "/Themes/a.txt");

    std::string repeated;
    for (int i = 0; i < 5000; ++i) repeated += "%big%";
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(list.Apply(repeated), "");
    std::string many;
    for (int i = 0; i < 5000; ++i) many += "%short%";  // 35 000 characters: too long as given
    EXPECT_EQ(list.Apply(many), "");
    std::string fits;
    for (int i = 0; i < 4000; ++i) fits += "%short%";  // 28 000 in, 8 000 out
    std::string expected;
    for (int i = 0; i < 4000; ++i) expected += "/s";
    EXPECT_EQ(list.Apply(fits), expected);
    std::string grows;
    for (int i = 0; i < 4000; ++i) grows += "%m%";  // 12 000 in, 84 000 out
    EXPECT_EQ(list.Apply(grows + "/a.txt"), "");
    // Unknown placeholders and lone "%" signs stay, in one pass too.
    const std::string unknown(30000, '%');
    EXPECT_EQ(list.Apply(unknown), unknown);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(), 20.0);

    EXPECT_EQ(FindOnDisk(std::string(kMaxPathLength + 1, 'a')), "");
    EXPECT_EQ(FindOnDisk(program_ + std::string(kMaxPathLength, '/') + "kvplayer"), "");
}

TEST(DiskNames, FindsWindowsNamesOnDiskWithoutRegardToCase) {
    kvtest::TempDir dir;
    dir.Write("Show/Pictures/Beach.JPG", "x");
    const std::string root = dir.path().string();
    struct Case {
        std::string in;
        std::string want;  // empty: not found
    } cases[] = {
        {root + "/Show/Pictures/Beach.JPG", root + "/Show/Pictures/Beach.JPG"},
        {root + "\\show\\PICTURES\\beach.jpg", root + "/Show/Pictures/Beach.JPG"},
        {root + "/SHOW/./pictures/../Pictures/BEACH.jpg", root + "/Show/Pictures/../Pictures/Beach.JPG"},
        {root + "\\show\\pictures\\", root + "/Show/Pictures/"},
        {root + "\\show\\pictures\\sea.jpg", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FindOnDisk(c.in), c.want) << c.in;
}

TEST(DiskNames, PathPieces) {
    EXPECT_EQ(StripSubItem("a\\b.ini|12"), "a\\b.ini");
    EXPECT_EQ(FolderOf("a\\b/c.txt"), "a\\b/");
    EXPECT_EQ(FileNameOf("a\\b/c.txt"), "c.txt");
    EXPECT_EQ(FileNameOf("c.txt"), "c.txt");
    EXPECT_EQ(ResolveAgainst("/p/q/", "..\\..\\x"), "/x");
    EXPECT_EQ(ResolveAgainst("/p/q", "x\\y"), "/p/q/x/y");
    EXPECT_EQ(ResolveAgainst("/p/q/", "C:\\Users\\a"), "C:/Users/a");
}

}  // namespace
}  // namespace kv
