// kvtool pack, list and cat end to end, through the built program.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "package/kvl_unpack.h"
#include "package/show_locator.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace {

using kvtest::ToolRun;

// Runs the built kvtool program as a child process inside a fresh temporary folder and checks its
// pack, list and cat commands from the outside. The tests pack a folder into a container, either
// plain, deflated, enciphered or appended to a player, then list the entries as tab-separated rows
// that ParseList turns into Listed records, then print single entries with cat. SetUp must find
// the program before any test body runs. Each Kvtool call returns the exit code, standard output
// and standard error. One test also opens the packed files through the show locator to compare the
// versions the containers carry.
class KvtoolPack : public ::testing::Test {
protected:
    void SetUp() override {
        kvtool_ = KV_KVTOOL_PATH;
        ASSERT_TRUE(kvtest::ProgramExists(kvtool_)) << "build kvtool first: " << kvtool_;
    }

    // Runs kvtool with these arguments and passes dir_ as the third argument of RunTool. The
    // result carries the exit code, stdout and stderr.
    ToolRun Kvtool(const std::vector<std::string>& args) { return kvtest::RunTool(kvtool_, args, dir_); }

    // Returns the text before the first newline. With no newline, find gives npos and substr
    // returns the whole string.
    static std::string FirstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

    kvtest::TempDir dir_;
    std::string kvtool_;
};

// Holds one row of list output: the entry name, its byte position, its stored size and its pack
// mode number, which the first test pairs with flags as 0, 1 and 2.
struct Listed {
    std::string name;
    long long position, size;
    int mode;
};

// Splits the list output into one row per line, each with four tab-separated fields in the order
// name, position, size and mode. A missing or non-numeric field makes stoll or stoi throw, which
// fails the test. Empty output gives no rows.
std::vector<Listed> ParseList(const std::string& text) {
    std::vector<Listed> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Listed row;
        std::string pos, size, mode;
        std::getline(fields, row.name, '\t');
        std::getline(fields, pos, '\t');
        std::getline(fields, size, '\t');
        std::getline(fields, mode, '\t');
        row.position = std::stoll(pos);
        row.size = std::stoll(size);
        row.mode = std::stoi(mode);
        rows.push_back(row);
    }
    return rows;
}

TEST_F(KvtoolPack, PackListAndCatInEveryMode) {
    std::string picture;
    // Builds 150000 bytes whose values change with i, so the picture is not a run of a single
    // byte. The char conversion keeps only the low bits of each value.
    for (int i = 0; i < 150000; ++i) picture += char(i * 13 + i / 251);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"Project.kvl", "[Main]\r\nKvlVersion=1\r\n"},
        {"Pictures/Beach [1].jpg", picture},
        {"Sound/Track.mp3", std::string(70000, 'm')},
        {"Zero.txt", ""},
    };
    // Writes each file under show/, creating the Pictures and Sound subfolders that the names
    // need.
    for (const auto& [name, bytes] : files) dir_.Write("show/" + name, bytes);

    // Pairs each flag with the mode number that list must report for every entry. The empty flag
    // packs without compression or cipher.
    const std::vector<std::pair<std::string, int>> modes = {{"", 0}, {"--deflate", 1}, {"--encipher", 2}};
    for (const auto& [flag, mode] : modes) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        // Every round packs to the same out.kvshow, so rounds after the first also check that pack
        // replaces an existing container.
        std::vector<std::string> args = {"pack", dir_ / "show", "-o", dir_ / "out.kvshow"};
        if (!flag.empty()) args.push_back(flag);
        ToolRun pack = Kvtool(args);
        ASSERT_EQ(pack.code, 0) << pack.err;

        ToolRun list = Kvtool({"list", dir_ / "out.kvshow"});
        ASSERT_EQ(list.code, 0) << list.err;
        auto rows = ParseList(list.out);
        ASSERT_EQ(rows.size(), files.size());
        // Project first, then the rest in name order, names with backslashes.
        EXPECT_EQ(rows[0].name, "Project.kvl");
        // Square brackets in a disk name are listed as angle brackets, and the folder separator is
        // listed as a backslash.
        EXPECT_EQ(rows[1].name, "Pictures\\Beach <1>.jpg");
        EXPECT_EQ(rows[2].name, "Sound\\Track.mp3");
        for (const Listed& r : rows) EXPECT_EQ(r.mode, mode) << r.name;
        // With --deflate the listed size is the stored size, not the raw length, so only the other
        // modes compare it with the picture's length.
        if (mode != 1) {
            EXPECT_EQ(rows[1].size, (long long)picture.size());
        }
        // The entries lie back to back: the second one starts where the project entry ends.
        EXPECT_EQ(rows[1].position, rows[0].position + rows[0].size);

        for (const auto& [name, bytes] : files) {
            // Asks cat for the listed name with backslashes, not the disk name with slashes.
            // Zero.txt must also succeed, with empty output.
            std::string show_name = name;
            for (char& c : show_name)
                if (c == '/') c = '\\';
            ToolRun cat = Kvtool({"cat", dir_ / "out.kvshow", show_name});
            EXPECT_EQ(cat.code, 0) << name << ": " << cat.err;
            EXPECT_TRUE(cat.out == bytes) << name;
        }
        // A name that is not in the container gives exit code 1. The failure test uses 2 for bad
        // command lines.
        ToolRun missing = Kvtool({"cat", dir_ / "out.kvshow", "nothing.jpg"});
        EXPECT_EQ(missing.code, 1);
    }
}

// Packs with --player so the show is appended to an executable script. The result must still run
// as that script and must still open as a container.
TEST_F(KvtoolPack, PlayerWithAppendedShowKeepsRunningAndOpens) {
    const std::string script = "#!/bin/sh\necho player ran\nexit 0\n";
    std::string player = dir_.Write("player.sh", script);
    ::chmod(player.c_str(), 0755);
    dir_.Write("show/Project.kvl", "[Main]\r\n");
    dir_.Write("show/a.txt", "alpha");
    ToolRun pack = Kvtool({"pack", dir_ / "show", "-o", dir_ / "myshow", "--player", player, "--encipher"});
    ASSERT_EQ(pack.code, 0) << pack.err;

    struct stat st;
    ASSERT_EQ(::stat((dir_ / "myshow").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    const std::string bytes = kvtest::ReadFileBytes(dir_ / "myshow");
    // The output starts with the player's bytes, unchanged.
    EXPECT_EQ(bytes.substr(0, script.size()), script);
    // The long form with L = T: the container starts at the player's first byte.
    ASSERT_GT(bytes.size(), 20u);
    // The trailer is read as a 4-byte marker followed by an 8-byte length. For a 1000-byte output
    // the marker sits at bytes 988 to 991, and the length must read 992, which covers everything
    // before the length field.
    EXPECT_EQ(bytes.substr(bytes.size() - 12, 4), ".dne");
    uint64_t length = 0;
    // Builds the length from the last 8 bytes, lowest byte first.
    for (int i = 0; i < 8; ++i) length |= uint64_t(uint8_t(bytes[bytes.size() - 8 + size_t(i)])) << (8 * i);
    EXPECT_EQ(length, bytes.size() - 8);
    // Runs the packed file itself through the shell, sending its stdout to the file ran. The
    // script's echo line and its exit 0 must still work with the container appended.
    int status = std::system((kvtest::ShellQuote(dir_ / "myshow") + " >" + kvtest::ShellQuote(dir_ / "ran")).c_str());
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(kvtest::ReadFileBytes(dir_ / "ran"), "player ran\n");

    ToolRun list = Kvtool({"list", dir_ / "myshow"});
    ASSERT_EQ(list.code, 0) << list.err;
    auto rows = ParseList(list.out);
    ASSERT_EQ(rows.size(), 3u);
    // The player is listed as the first entry, at position 0 with mode 0, even though --encipher
    // was given.
    EXPECT_EQ(rows[0].name, "player.sh");
    EXPECT_EQ(rows[0].position, 0);
    EXPECT_EQ(rows[0].size, (long long)script.size());
    EXPECT_EQ(rows[0].mode, 0);
    // Lookup ignores case, so A.TXT finds a.txt.
    EXPECT_EQ(Kvtool({"cat", dir_ / "myshow", "A.TXT"}).out, "alpha");
    EXPECT_EQ(Kvtool({"cat", dir_ / "myshow", "player.sh"}).out, script);
}

// A backslash, a forward slash, and mixed case in both the names and the separators all reach the
// same nested entry. Leaving out the middle folder does not match and gives exit code 1.
TEST_F(KvtoolPack, EitherSeparatorNamesTheSameEntry) {
    dir_.Write("show/Project.kvl", "[Main]\r\n");
    dir_.Write("show/Images/Sub/p.jpg", "picture");
    ASSERT_EQ(Kvtool({"pack", dir_ / "show", "-o", dir_ / "s.kvshow"}).code, 0);
    for (const std::string name : {"Images\\Sub\\p.jpg", "Images/Sub/p.jpg", "images/SUB\\P.JPG"}) {
        ToolRun cat = Kvtool({"cat", dir_ / "s.kvshow", name});
        EXPECT_EQ(cat.code, 0) << name << ": " << cat.err;
        EXPECT_EQ(cat.out, "picture") << name;
    }
    EXPECT_EQ(Kvtool({"cat", dir_ / "s.kvshow", "Images/p.jpg"}).code, 1);
}

// One show opens another only when the other's container version is the "KvlVersion" of
// the show that runs: two shows packed by kvtool from projects of one version pass that
// check both ways.
TEST_F(KvtoolPack, PackedShowsCarryTheVersionTheSwitchComparesWith) {
    struct Case {
        std::string version_line;
        std::string expected;
    } cases[] = {{"KvlVersion=7.5.1\r\n", "7.5.1"}, {"", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Packs two separate projects, a and b, that have the same version line.
        for (const std::string name : {"a", "b"}) {
            dir_.Write(name + "/Project.kvl", "[Main]\r\n" + c.version_line);
            ASSERT_EQ(Kvtool({"pack", dir_ / name, "-o", dir_ / (name + ".kvshow")}).code, 0);
        }
        // Checks both directions. The version the running show reads from its project must equal
        // the version stored in the other container. A missing KvlVersion line gives an empty
        // string on both sides.
        for (const auto& [from, to] : {std::pair{"a", "b"}, std::pair{"b", "a"}}) {
            std::string error;
            kv::TRef<kv::TKvlShowLocator> running = kv::TKvlShowLocator::OpenContainer(dir_ / (std::string(from) + ".kvshow"), error);
            ASSERT_TRUE(running) << error;
            std::string other;
            ASSERT_TRUE(kv::ReadContainerVersion(dir_ / (std::string(to) + ".kvshow"), other));
            EXPECT_EQ(running->KvlVersion(), c.expected);
            EXPECT_EQ(other, running->KvlVersion()) << from << " to " << to;
        }
    }
}

// Each case checks the exit code and, where one is given, the first line of stderr. Code 1 is for
// shows that cannot be read or packed. Code 2 is for bad command lines: no -o, both --deflate and
// --encipher, cat without an entry name, or list without a path.
TEST_F(KvtoolPack, FailuresPrintTheLocatorsText) {
    dir_.Write("show/Project.kvl", "[Main]\r\n");
    dir_.Write("show/Pics/Photo.JPG", "photo");
    ASSERT_EQ(Kvtool({"pack", dir_ / "show", "-o", dir_ / "good.kvshow"}).code, 0);
    std::string good = kvtest::ReadFileBytes(dir_ / "good.kvshow");
    std::string damaged = good;
    damaged[damaged.size() - 12] = char(0x7F);  // directory offset beyond the file
    dir_.Write("damaged.kvshow", damaged);
    dir_.Write("plain.bin", "no show in here at all");
    // A show appended to a player, then moved 16 bytes later: without "allowmodify" the
    // integrity record refuses it.
    std::string player = dir_.Write("player.bin", std::string(100, 'x'));
    ASSERT_EQ(Kvtool({"pack", dir_ / "show", "-o", dir_ / "appended", "--player", player}).code, 0);
    // Puts 16 bytes in front of the appended show, so every offset inside it is shifted by 16.
    dir_.Write("moved.bin", std::string(16, 'p') + kvtest::ReadFileBytes(dir_ / "appended"));
    // A deflated project whose bytes are damaged: the container opens but has no project.
    ASSERT_EQ(Kvtool({"pack", dir_ / "show", "-o", dir_ / "deflated.kvshow", "--deflate"}).code, 0);
    std::string unreadable = kvtest::ReadFileBytes(dir_ / "deflated.kvshow");
    unreadable.replace(0, 4, "\xff\xff\xff\xff");  // "Project.kvl" is the first entry
    dir_.Write("unreadable.kvshow", unreadable);
    dir_.Write("noproject/a.txt", "a");

    struct Case {
        std::vector<std::string> args;
        int code;
        std::string first_line;
    } cases[] = {
        {{"list", dir_ / "none.kvshow"}, 1, "Slideshow File not Found"},
        {{"list", dir_ / "plain.bin"}, 1, "Can`t Load Show"},
        {{"list", dir_ / "damaged.kvshow"}, 1, "Slide-show File Damaged"},
        {{"list", dir_ / "moved.bin"}, 1, "Slide-show File Modified"},
        {{"cat", dir_ / "unreadable.kvshow", "Pics\\Photo.JPG"}, 1, "Executable SlideShow Open Error"},
        {{"cat", dir_ / "damaged.kvshow", "Project.kvl"}, 1, "Slide-show File Damaged"},
        {{"list", dir_ / "nowhere/Project.kvl"}, 1, "Slideshow File not Found"},
        {{"pack", dir_ / "noproject", "-o", dir_ / "x.kvshow"}, 1, ""},
        {{"pack", dir_ / "show"}, 2, ""},
        {{"pack", dir_ / "show", "-o", dir_ / "x", "--deflate", "--encipher"}, 2, ""},
        {{"cat", dir_ / "good.kvshow"}, 2, ""},
        {{"list"}, 2, ""},
    };
    for (const Case& c : cases) {
        ToolRun r = Kvtool(c.args);
        EXPECT_EQ(r.code, c.code) << c.args[0] << " " << c.args.back() << ": " << r.err;
        if (!c.first_line.empty()) {
            EXPECT_EQ(FirstLine(r.err), c.first_line) << c.args.back();
        }
    }
    struct stat st;
    // Only the pack of noproject names x.kvshow. After it exits with code 1, that file must not
    // exist.
    EXPECT_NE(::stat((dir_ / "x.kvshow").c_str(), &st), 0) << "a failed pack leaves no file";

    // A loose project opens with Windows names in any case.
    ToolRun loose = Kvtool({"cat", dir_ / "show/project.kvl", "PICS\\photo.jpg"});
    EXPECT_EQ(loose.code, 0) << loose.err;
    EXPECT_EQ(loose.out, "photo");
    ToolRun list = Kvtool({"list", dir_ / "show/Project.kvl"});
    // For a loose project, list prints the files beside the project in name order, each with
    // position 0, its size and mode 0. Photo.JPG is 5 bytes and the project text is 8.
    EXPECT_EQ(list.out, "Pics\\Photo.JPG\t0\t5\t0\nProject.kvl\t0\t8\t0\n");
}

}  // namespace
