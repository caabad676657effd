// Switching to another show: finding it, checking its version, the error boxes, and the
// run stack that brings the user back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/source_fixtures.h"
#include "viewer/action_dispatcher.h"
#include "viewer/recording_host.h"

namespace kv {
namespace {

using Strings = std::vector<std::string>;

// The fixture holds a paused four-slide show and one valid target, /shows/other.kvshow at version
// 5.6; Has registers more targets.
class ShowSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        host.source = kvtest::FourSlides();
        host.paused = true;
        Has("/shows/other.kvshow", "5.6");
    }
    // Registers the path as a document, recording a version only when one is given; a file without
    // a version gets the not-a-show-or-corrupted box, while 5.5 gets the version-mismatch box.
    void Has(const std::string& path, const std::string& version = {}) {
        system.files[path] = TProgramFileKind::kDocument;
        if (!version.empty()) system.versions[path] = version;
    }
    // Runs an action of the given kind with number 0 and returns only the host's calls.
    Strings Run(uint8_t kind, const std::string& text) {
        host.calls.clear();
        dispatcher.Run({TKvlActionKind(kind), 0, text});
        return host.calls;
    }
    // Error boxes carry the Slideshow Error title and icon 2, unlike the prohibited-command box
    // with its empty title and icon 0.
    static std::string ErrorBox(const std::string& text) { return "Box [Slideshow Error] " + text + " icon 2"; }

    kvtest::RecordingHost host;
    kvtest::RecordingSystem system;
    TActionDispatcher dispatcher{host, system};
};

TEST_F(ShowSwitch, OpensTheOtherShowAtItsStart) {
    struct Case {
        std::string text;
        Strings calls;
    };
    // Relative names resolve against /shows/ with backslashes turned to slashes. The one-based
    // -slide 3 opens at index 2, -time 5000 at 4999, and a non-numeric slide at 0. Each switch
    // unpauses the new show.
    const std::vector<Case> cases = {
        {"other.kvshow", {"OpenShow /shows/other.kvshow 0 slide", "SetPaused false"}},
        {"other.kvshow -slide 3", {"OpenShow /shows/other.kvshow 2 slide", "SetPaused false"}},
        {"/shows/other.kvshow -time 5000", {"OpenShow /shows/other.kvshow 4999 time", "SetPaused false"}},
        {"\"My Shows\\Two Words.kvshow\" -slide x",
         {"OpenShow /shows/My Shows/Two Words.kvshow 0 slide", "SetPaused false"}},
    };
    Has("/shows/My Shows/Two Words.kvshow", "5.6");
    for (const Case& c : cases) {
        // Reset for every row, since each successful switch sends SetPaused false.
        host.paused = true;
        EXPECT_EQ(Run(kActionRunPresentation, c.text), c.calls) << c.text;
    }
    // A plain switch leaves nothing on the run stack.
    EXPECT_TRUE(dispatcher.RunStack().Empty());
}

TEST_F(ShowSwitch, ErrorBoxesNameTheTarget) {
    Has("/shows/broken.kvshow");
    Has("/shows/old.kvshow", "5.5");
    struct Case {
        std::string text;
        std::string box;
    };
    // Each box names the resolved path after a carriage return; with no file name at all, even
    // when an option is given, the path part is empty.
    const std::vector<Case> cases = {
        {"missing.kvshow", "KvlShow File not Found:\r/shows/missing.kvshow"},
        {"broken.kvshow", "Not KvlShow Executable File or File Corrupted:\r/shows/broken.kvshow"},
        {"old.kvshow", "KvlShow ExeFile Version Mismatch:\r/shows/old.kvshow"},
        {"", "KvlShow File not Found:\r"},
        {"-slide 2", "KvlShow File not Found:\r"},
    };
    for (const Case& c : cases) {
        // Both switch kinds give the same box for every failure.
        for (uint8_t kind : {kActionRunPresentation, kActionRunPresentationAndReturn})
            EXPECT_EQ(Run(kind, c.text), (Strings{ErrorBox(c.box)})) << c.text;
    }
    EXPECT_TRUE(dispatcher.RunStack().Empty());
}

// Run-and-return pushes one entry for the way back before opening the other show.
TEST_F(ShowSwitch, RunAndReturnComesBackToTheSlideItLeft) {
    host.position = 12000;  // inside the third slide
    EXPECT_EQ(Run(kActionRunPresentationAndReturn, "other.kvshow"),
              (Strings{"OpenShow /shows/other.kvshow 0 slide", "SetPaused false"}));
    ASSERT_EQ(dispatcher.RunStack().Size(), 1u);

    // The other show ends: the main window's close decision goes back through the stack.
    host.show_path = "/shows/other.kvshow";
    Has("/shows/main.kvshow", "5.6");
    // The popped line quotes the show that was playing and carries the one-based slide of the left
    // position; RunShow with it opens at index 2, unpauses, and leaves the stack empty.
    const std::optional<TRunStackItem> back = dispatcher.RunStack().Pop();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->CommandLine, "\"/shows/main.kvshow\" -slide 3");
    host.calls.clear();
    host.paused = true;
    EXPECT_TRUE(dispatcher.RunShow(back->CommandLine, false));
    EXPECT_EQ(host.calls, (Strings{"OpenShow /shows/main.kvshow 2 slide", "SetPaused false"}));
    EXPECT_TRUE(dispatcher.RunStack().Empty());
}

TEST_F(ShowSwitch, AFailedOpenRestoresOrEnds) {
    host.open_succeeds = false;
    // With a way back the current show stays, paused as it was.
    EXPECT_EQ(Run(kActionRunPresentationAndReturn, "other.kvshow"),
              (Strings{"OpenShow /shows/other.kvshow 0 slide"}));
    // The entry pushed for the return is removed again after the failed open.
    EXPECT_TRUE(dispatcher.RunStack().Empty());
    // Without one the player ends.
    EXPECT_EQ(Run(kActionRunPresentation, "other.kvshow"),
              (Strings{"OpenShow /shows/other.kvshow 0 slide", "RequestExit 0"}));
}

// opt_exefn holds the author's path of this show; a target on the same drive keeps its relative
// place, ../Other/, applied to show_folder. A target on another drive has no relative path, so its
// file name is tried beside this show, and a missing one is reported at that place.
TEST_F(ShowSwitch, ShowsWrittenElsewhereAreFoundBesideThisOne) {
    host.source = kvtest::FourSlides("opt_exefn=C:\\Work\\Shows\\Main\\main.exe\r\n");
    host.show_folder = "/home/u/shows/Main/";
    Has("/home/u/shows/Other/b.exe", "5.6");
    Has("/home/u/shows/Main/c.exe", "5.6");
    // The same place relative to this show as on the author's disk.
    EXPECT_EQ(Run(kActionRunPresentation, "C:\\Work\\Shows\\Other\\b.exe").front(),
              "OpenShow /home/u/shows/Other/b.exe 0 slide");
    // Else beside this show.
    EXPECT_EQ(Run(kActionRunPresentation, "D:\\Elsewhere\\c.exe").front(), "OpenShow /home/u/shows/Main/c.exe 0 slide");
    EXPECT_EQ(Run(kActionRunPresentation, "D:\\Elsewhere\\none.exe"),
              (Strings{ErrorBox("KvlShow File not Found:\r/home/u/shows/Main/none.exe")}));
}

// Neither the project file nor main.exe is registered with the system, yet both open, so these
// targets skip the existence and version checks; the exe path opens with slashes, and -slide 4
// opens at index 3.
TEST_F(ShowSwitch, TheOpenProjectNeedsNoVersionCheck) {
    host.project_file = "/work/show/Project.kvl";
    host.source = kvtest::FourSlides("opt_exefn=C:\\Shows\\main.exe\r\n");
    EXPECT_EQ(Run(kActionRunPresentation, "/work/show/Project.kvl -slide 2").front(),
              "OpenShow /work/show/Project.kvl 1 slide");
    // The player name the project was written for stands for the project itself.
    EXPECT_EQ(Run(kActionRunPresentation, "\"C:\\Shows\\main.exe\" -slide 4").front(),
              "OpenShow C:/Shows/main.exe 3 slide");
}

// A .app bundle resolves to the slideshow.dat inside it when that exists, else to a .kvshow of the
// same base name beside it; the extension match is case-sensitive, so .APP is kept as given.
TEST(ShowFiles, BundlesAndRelativeFolders) {
    kvtest::RecordingSystem system;
    system.files["/a/Show.app/Contents/Resources/slideshow.dat"] = TProgramFileKind::kDocument;
    EXPECT_EQ(ResolveShowFile(system, "/a/Show.app"), "/a/Show.app/Contents/Resources/slideshow.dat");
    EXPECT_EQ(ResolveShowFile(system, "/b/Show.app"), "/b/Show.kvshow");
    EXPECT_EQ(ResolveShowFile(system, "/b/Show.APP"), "/b/Show.APP");
    EXPECT_EQ(ResolveShowFile(system, "/b/Show.EXE"), "/b/Show.EXE");
    EXPECT_EQ(ResolveShowFile(system, "/b/show.kvshow"), "/b/show.kvshow");

    struct Case {
        const char* from;
        const char* to;
        bool ok;
        const char* relative;
    };
    const std::vector<Case> cases = {
        {"C:\\Shows\\Main\\", "C:\\Shows\\Other\\", true, "../Other/"},
        {"C:\\Shows\\Main\\", "c:\\shows\\main\\", true, ""},
        {"C:\\Shows\\", "C:\\Shows\\A\\B\\", true, "A/B/"},
        {"C:\\Shows\\A\\B\\", "C:\\", true, "../../../"},
        {"C:\\Shows\\", "D:\\Shows\\", false, ""},
        {"C:\\Shows\\", "Shows\\", false, ""},
        {"/home/u/a/", "/home/u/b/", true, "../b/"},
    };
    for (const Case& c : cases) {
        std::string relative = "unchanged";
        EXPECT_EQ(RelativeFolderPath(c.from, c.to, relative), c.ok) << c.from << " " << c.to;
        if (c.ok) {
            EXPECT_EQ(relative, c.relative) << c.from << " " << c.to;
        }
    }
}

// Pop on an empty stack gives no item. Pushing kMaxDepth + 3 entries drops the three oldest, 0 to
// 2, so the top is kMaxDepth + 2 and the bottom is 3.
TEST(RunStack, KeepsTheLastShowsAndForgetsTheOldestBeyondItsDepth) {
    TRunStack stack;
    EXPECT_FALSE(stack.Pop());
    for (size_t i = 0; i < TRunStack::kMaxDepth + 3; ++i) stack.Push({std::to_string(i)});
    EXPECT_EQ(stack.Size(), TRunStack::kMaxDepth);
    EXPECT_EQ(stack.Pop()->CommandLine, std::to_string(TRunStack::kMaxDepth + 2));
    std::optional<TRunStackItem> last;
    while (auto item = stack.Pop()) last = item;
    EXPECT_EQ(last->CommandLine, "3");
}

}  // namespace
}  // namespace kv
