// End-to-end: kvtool ini as a user runs it.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "support/temp_dir.h"

namespace {

// The exit code and both output streams of one run.
struct Result {
    int code;
    std::string out;
    std::string err;
};

class KvtoolIni : public ::testing::Test {
protected:
    // Runs the tool through the shell, with args pasted unquoted and both streams sent to files in
    // the temp directory. A status other than a normal exit gives -1.
    Result Kvtool(const std::string& args) {
        std::string out = dir_ / "stdout", err = dir_ / "stderr";
        int status = std::system((Tool() + " " + args + " >" + out + " 2>" + err).c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, kvtest::ReadFileBytes(out),
                kvtest::ReadFileBytes(err)};
    }
    // kvtool of the same build: from KV_BUILD_DIR, else found from this test program's place
    // (<build>/tests/config/).
    static std::string Tool() {
        if (const char* build = std::getenv("KV_BUILD_DIR"))
            return std::string(build) + "/apps/kvtool/kvtool";
        // This needs /proc, and it climbs three directories from the test program.
        auto self = std::filesystem::read_symlink("/proc/self/exe");
        return (self.parent_path().parent_path().parent_path() / "apps/kvtool/kvtool").string();
    }
    // Writes the bytes under the temp directory and returns the path.
    std::string File(const std::string& name, const std::string& bytes) { return dir_.Write(name, bytes); }

    kvtest::TempDir dir_;
};

TEST_F(KvtoolIni, ValuesByPathInOrder) {
    std::string path = File("p.kvl",
                            "\xEF\xBB\xBF[Main]\r\n"
                            "Width=800\r\n"
                            "Big=2147483648\r\n"
                            "Ratio=2.50\r\n"
                            "Loop=1\r\n"
                            "Yes=yes\r\n"
                            "[Slide1]\r\n"
                            "object Title:TText\r\n"
                            "  object Shadow:TShadow\r\n"
                            "    Blur=3\r\n"
                            "  end\r\n"
                            "end\r\n");
    // Each option prints one line, in order. --get of a missing key prints an empty line, while
    // typed reads that fail print "default": Big exceeds 32 bits, Yes is no flag and 2.50 is no
    // flag. Width reads as a real 800, and the byte-order mark does not hide [Main].
    Result r = Kvtool("ini " + path +
                      " --get main:width --int Main:Width --int Main:Big --real Main:Ratio --real Main:Width"
                      " --flag Main:Loop --flag Main:Yes --get Main:Missing --int Missing:Key"
                      " --get Slide1:Title:Shadow:Blur --real Slide1:title:shadow:blur --flag Main:Ratio");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "800\n800\ndefault\n2.5\n800\n1\ndefault\n\ndefault\n3\n3\ndefault\n");
}

TEST_F(KvtoolIni, JsonTree) {
    // The value's quotes and backslash must come out escaped in JSON, and the trailing blank line
    // becomes an empty text item.
    std::string path = File("p.kvl", "; head\r\n[S]\r\nk=v \"q\"\\\r\nobject A:B\r\n  x=1\r\nend\r\n\r\n");
    Result r = Kvtool("ini " + path + " --json");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "{\"items\": [{\"text\": \"; head\"}, {\"section\": \"S\", \"items\": ["
              "{\"key\": \"k\", \"value\": \"v \\\"q\\\"\\\\\"}, "
              "{\"object\": \"A\", \"class\": \"B\", \"items\": [{\"key\": \"x\", \"value\": \"1\"}]}, "
              "{\"text\": \"\"}]}]}\n");
}

// A hand-written document in every line form comes back byte for byte.
TEST_F(KvtoolIni, WriteGivesTheSameBytesBack) {
    const std::string text =
        "\xEF\xBB\xBF; comment\r\n"
        "top=1\r\n"
        "\r\n"
        "[Main]\r\n"
        "Name=A = B; C\r\n"
        "Empty=\r\n"
        "=text\r\n"
        "words\r\n"
        "end\r\n"
        "[Slide1]\r\n"
        "object Title:TText\r\n"
        "  Text=\xC3\xA9t\xC3\xA9\r\n"
        "  object\r\n"
        "  end\r\n"
        "  object :Cls\r\n"
        "  end\r\n"
        "  object a:b:c\r\n"
        "  end\r\n"
        "end\r\n";
    std::string in = File("in.kvl", text);
    std::string out = dir_ / "out.kvl";
    // --write alone prints nothing, and the file keeps the byte-order mark and CRLF.
    Result r = Kvtool("ini " + in + " --write " + out);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(kvtest::ReadFileBytes(out), text);
}

TEST_F(KvtoolIni, Failures) {
    // The system's own error text (for a file that cannot be opened: its name) comes first.
    const std::string missing_path = dir_ / "missing.kvl";
    Result missing = Kvtool("ini " + missing_path + " --get A:B");
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err.substr(0, missing.err.find('\n')), missing_path) << missing.err;
    // A missing directory for --write also fails with code 1.
    Result unwritable = Kvtool("ini " + File("w.kvl", "a=1\n") + " --write " + (dir_ / "no/such/dir/out.kvl"));
    EXPECT_EQ(unwritable.code, 1);
    EXPECT_FALSE(unwritable.err.empty());

    std::string path = File("p.kvl", "a=1\n");
    struct Case {
        std::string args;
        int code;
    } cases[] = {
        {"ini " + path + " --get", 2}, {"ini " + path + " --bogus x", 2}, {"ini", 2},
        {"ini " + path + " " + path, 2}, {"", 2}, {"no-such-command", 2},
        {"--help", 0}, {"ini --help", 0},
    };
    for (const Case& c : cases) {
        Result r = Kvtool(c.args);
        EXPECT_EQ(r.code, c.code) << c.args;
        if (c.code == 0)
            EXPECT_NE(r.out.find("usage: kvtool"), std::string::npos) << c.args;
        else
            EXPECT_FALSE(r.err.empty()) << c.args;
    }
}

}  // namespace
