// The dispatcher against a recording main window: what each action asks of the viewer and
// the window, programs and addresses, and the refusals.
#include "viewer/action_dispatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/command_line.h"
#include "model/source_fixtures.h"
#include "viewer/recording_host.h"

namespace kv {
namespace {

using Strings = std::vector<std::string>;

// Five slides of 5 s with 1 s transitions, the second called "Beach"; stops at its end.
TRef<TKvlSource> FiveSlides() {
    // The single fade in the pool gives the 1 s transition that some expected positions below
    // allow for, such as 16000 instead of 15000 for next while paused.
    auto catalog = MakeRef<kvtest::FakeCatalog>();
    catalog->pool.push_back(MakeRef<kvtest::FakeTransition>("fade", 1));
    // Slide 1 starts at 0 and slide n at opt_synchpos(n-1), so slide 3 starts at 10000 and Beach,
    // slide 2, at 5000; 25000 is the end, where next from the last slide and slide 99 land.
    return kvtest::Source(
        "[Main]\r\nopt_repeat=stop\r\n[Times]\r\nopt_slidescount=5\r\nopt_synchpos1=5000\r\n"
        "opt_synchpos2=10000\r\nopt_synchpos3=15000\r\nopt_synchpos4=20000\r\nopt_synchpos5=25000\r\n"
        "[Slide2]\r\nslideid=Beach\r\n",
        catalog);
}

// Takes the kind as a raw byte cast to TKvlActionKind, so values outside the named kinds, such as
// 200, reach the dispatcher; number and text default to 0 and empty.
TKvlActionInfo Action(uint8_t kind, int32_t number = 0, std::string text = {}) {
    return {TKvlActionKind(kind), number, std::move(text)};
}

// Tests change host fields between runs, and the dispatcher's next Run acts on the new state.
class Dispatcher : public ::testing::Test {
protected:
    void SetUp() override { host.source = FiveSlides(); }

    // Both recorders are cleared first so the result holds only this action's calls; the return
    // value goes to handled and only the host's calls come back, the system's being read from
    // system.calls.
    Strings Run(const TKvlActionInfo& a) {
        host.calls.clear();
        system.calls.clear();
        handled = dispatcher.Run(a);
        return host.calls;
    }

    kvtest::RecordingHost host;
    kvtest::RecordingSystem system;
    // Declared after host and system, so both are constructed before the dispatcher that is given
    // them.
    TActionDispatcher dispatcher{host, system};
    bool handled = false;
};

// Each row sets the host's position, pause and barrier state, runs one action, and compares the
// exact host calls in order and whether Run reported it handled.
TEST_F(Dispatcher, EachKindAsksTheViewerAndTheWindow) {
    // The handled member defaults to true, so only the rows the dispatcher leaves alone spell out
    // false.
    struct Case {
        const char* name;
        TKvlActionInfo action;
        int32_t position;
        bool paused;
        bool at_barrier;
        Strings calls;
        bool handled = true;
    };
    // At 12000 the show is inside slide 3 (10000 to 15000): next goes to 15000 when playing and
    // 16000 when paused, while previous gives 6000 either way. At a barrier, next and pause only
    // clear the stop. Slide numbers below 1, down to INT32_MIN, go to 0, numbers past the count go
    // to 25000, and names match case-sensitively, so "beach" falls back to the first slide. Help
    // and open dialog are left unhandled by Run.
    const std::vector<Case> cases = {
        {"exit", Action(kActionExit), 0, false, false, {"RequestExit 0"}},
        {"close with result", Action(kActionCloseDialog), 0, false, false, {"RequestExit 1"}},
        {"previous", Action(kActionPrevSlide), 12000, false, false, {"SetPositionAndPause 6000 false"}},
        {"previous, paused", Action(kActionPrevSlide), 12000, true, false, {"SetPositionAndPause 6000 true"}},
        {"next", Action(kActionNextSlide), 12000, false, false, {"SetPositionAndPause 15000 false"}},
        {"next, paused", Action(kActionNextSlide), 12000, true, false, {"SetPositionAndPause 16000 true"}},
        {"next at a barrier goes on", Action(kActionNextSlide), 12000, false, true, {"ClearStoppedAtBarrier"}},
        {"next from the last slide", Action(kActionNextSlide), 22000, false, false,
         {"SetPositionAndPause 25000 false"}},
        {"pause", Action(kActionPause), 3000, false, false, {"SetPaused true"}},
        {"resume", Action(kActionPause), 3000, true, false, {"SetPaused false"}},
        {"pause at a barrier goes on", Action(kActionPause), 3000, false, true, {"ClearStoppedAtBarrier"}},
        {"stop", Action(kActionStop), 9000, false, false, {"SetPaused true", "SetPosition 0"}},
        {"first slide", Action(kActionGotoSlide, 0), 9000, false, false, {"SetPosition 0"}},
        {"slide 3", Action(kActionGotoSlide, 3), 0, false, false, {"SetPosition 10000"}},
        {"slide 99 is the end", Action(kActionGotoSlide, 99), 0, false, false, {"SetPosition 25000"}},
        {"slide -5", Action(kActionGotoSlide, -5), 7000, false, false, {"SetPosition 0"}},
        {"lowest number", Action(kActionGotoSlide, INT32_MIN), 7000, false, false, {"SetPosition 0"}},
        {"slide by name", Action(kActionGotoSlide, -1, "Beach"), 0, false, false, {"SetPosition 5000"}},
        {"unknown name: first slide", Action(kActionGotoSlide, -1, "beach"), 9000, false, false,
         {"SetPosition 0"}},
        {"go to time", Action(kActionGotoTime, 7777), 0, true, false, {"SetPositionAndPause 7777 true"}},
        {"print", Action(kActionPrint), 0, false, false, {"GrabImage"}},
        {"none", Action(kActionNone), 0, false, false, {}, false},
        {"help is the overlay's", Action(kActionHelp), 0, false, false, {}, false},
        {"open dialog is the overlay's", Action(kActionOpenDialog, 0, "d"), 0, false, false, {}, false},
        {"save slide", Action(kActionSaveSlide), 0, false, false, {"SaveSlide"}},
        {"change printer", Action(kActionChangePrinter), 0, false, false, {"ChangePrinter"}},
        {"consumed", Action(kActionConsumed), 0, false, false, {}, false},
        {"unknown kind", Action(200), 0, false, false, {}, false},
    };
    // Every row sets all three host fields, so no row depends on what the row before left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.position = c.position;
        host.paused = c.paused;
        host.at_barrier = c.at_barrier;
        EXPECT_EQ(Run(c.action), c.calls);
        EXPECT_EQ(handled, c.handled);
    }
}

// Without a viewer even exit records nothing and is not handled; with a viewer but no source,
// slide moves record nothing either.
TEST_F(Dispatcher, NothingHappensWithoutAViewerOrAShow) {
    host.has_viewer = false;
    EXPECT_TRUE(Run(Action(kActionExit)).empty());
    EXPECT_FALSE(handled);
    host.has_viewer = true;
    host.source = nullptr;
    EXPECT_TRUE(Run(Action(kActionNextSlide)).empty());
    EXPECT_TRUE(Run(Action(kActionGotoSlide, 3)).empty());
}

TEST_F(Dispatcher, ViewerCallbacksDoNotReenter) {
    // An action arriving from the viewer while one is carried out is dropped: the host
    // below sends one from inside SetPaused.
    struct Reentering : kvtest::RecordingHost {
        TActionDispatcher* d = nullptr;
        // Sends an exit through the same dispatcher while the outer pause is still inside
        // SetPaused, and logs whether it was taken.
        void SetPaused(bool p) override {
            RecordingHost::SetPaused(p);
            Log(std::string("inner ") + (d->RunFromViewer(Action(kActionExit)) ? "ran" : "dropped"));
        }
    } inner_host;
    TActionDispatcher d(inner_host, system);
    inner_host.d = &d;
    // The outer pause is reported handled although the nested exit was dropped, and no RequestExit
    // is recorded.
    EXPECT_TRUE(d.RunFromViewer(Action(kActionPause)));
    EXPECT_EQ(inner_host.calls, (Strings{"SetPaused true", "inner dropped"}));
    EXPECT_TRUE(d.RunFromViewer(Action(kActionExit)));  // the guard is down again
}

// RunOverlayAction takes help, open dialog and, only while the host has a dialog, close dialog;
// once the host has no engine it refuses even help. A refused close dialog is left for Run, which
// turns it into RequestExit 1.
TEST_F(Dispatcher, OverlayActionsNeedAnEngineAndADialogToClose) {
    EXPECT_TRUE(dispatcher.RunOverlayAction(Action(kActionHelp)));
    EXPECT_TRUE(dispatcher.RunOverlayAction(Action(kActionOpenDialog, 0, "Contact")));
    EXPECT_FALSE(dispatcher.RunOverlayAction(Action(kActionCloseDialog)));  // no dialog: for Run
    host.has_dialog = true;
    EXPECT_TRUE(dispatcher.RunOverlayAction(Action(kActionCloseDialog)));
    EXPECT_FALSE(dispatcher.RunOverlayAction(Action(kActionNextSlide)));
    host.has_engine = false;
    EXPECT_FALSE(dispatcher.RunOverlayAction(Action(kActionHelp)));
    // Only the three accepted actions reach the host; the refused ones record nothing.
    EXPECT_EQ(host.calls, (Strings{"ShowHelp", "OpenDialog Contact", "CloseDialog"}));
}

TEST_F(Dispatcher, WebPagesAndEmailOpenWithTheDesktopHandler) {
    struct Case {
        TKvlActionInfo action;
        std::string opened;  // empty: refused
    };
    const std::vector<Case> cases = {
        {Action(kActionOpenWebsite, 0, "www.example.com"), "http://www.example.com"},
        {Action(kActionOpenWebsite, 0, "https://example.com/a?b=1,2"), "https://example.com/a?b=1,2"},
        {Action(kActionOpenWebsite, 0, "HTTP://EXAMPLE.COM"), "HTTP://EXAMPLE.COM"},
        {Action(kActionOpenWebsite, 0, "  example.com/format.html "), "http://example.com/format.html"},
        {Action(kActionOpenWebsite, 0, "file:///etc/passwd"), "http://file:///etc/passwd"},
        {Action(kActionOpenWebsite, 0, "-x"), "http://-x"},
        {Action(kActionWriteEmail, 0, "info@example.com"), "mailto:info@example.com"},
        {Action(kActionWriteEmail, 0, "MailTo:a@x.org,b@x.org"), "MailTo:a@x.org,b@x.org"},
        {Action(kActionOpenWebsite, 0, "example.com/$(reboot)"), ""},
        {Action(kActionOpenWebsite, 0, "example.com/`reboot`"), ""},
        {Action(kActionWriteEmail, 0, "a@x.org\nreboot"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action.Text);
        const Strings calls = Run(c.action);
        EXPECT_TRUE(handled);
        // A refusal still counts as handled: the host shows the prohibited-command box with an
        // empty title and icon 0, and nothing goes to the system.
        if (c.opened.empty()) {
            EXPECT_TRUE(system.calls.empty());
            EXPECT_EQ(calls, (Strings{"Box [] " + std::string(kProhibitedCommandText) + " icon 0"}));
        } else {
            EXPECT_EQ(system.calls, (Strings{"open [" + c.opened + "]"}));
            EXPECT_TRUE(calls.empty());
        }
    }
    // Text of spaces alone is dropped silently, with no box and no open.
    EXPECT_TRUE(Run(Action(kActionOpenWebsite, 0, "   ")).empty());
    EXPECT_TRUE(system.calls.empty());
}

// The kinds registered here decide how a name starts: an executable is spawned by its resolved
// path, a document or a folder is opened with the desktop handler.
TEST_F(Dispatcher, ProgramsStartFromArgumentVectors) {
    system.files["/shows/tools/view"] = TProgramFileKind::kExecutable;
    system.files["/shows/Manual.pdf"] = TProgramFileKind::kDocument;
    system.files["/shows/Pictures"] = TProgramFileKind::kDocument;
    struct Case {
        std::string text;
        Strings started;
    };
    // Names known to the system resolve against /shows/ with backslashes turned to slashes;
    // unknown names such as gimp and all arguments stay as written. Quotes group one argument,
    // commas separate commands, $HOME and * arrive literally, and empty text or a lone comma
    // starts nothing.
    const std::vector<Case> cases = {
        {"gimp Pictures\\beach.jpg", {"spawn [gimp] [Pictures\\beach.jpg]"}},
        {"tools\\view \"My Slides.pdf\" -p 2", {"spawn [/shows/tools/view] [My Slides.pdf] [-p] [2]"}},
        {"/usr/bin/evince x.pdf", {"spawn [/usr/bin/evince] [x.pdf]"}},
        {"Manual.pdf", {"open [/shows/Manual.pdf]"}},
        {"Pictures", {"open [/shows/Pictures]"}},
        {"a.exe, b.exe x", {"spawn [a.exe]", "spawn [b.exe] [x]"}},
        {"echo $HOME *", {"spawn [echo] [$HOME] [*]"}},
        {"", {}},
        {" , ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Strings calls = Run(Action(kActionRunApp, 0, c.text));
        // Starting programs records no host call: no box, no question, no window change.
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(system.calls, c.started);
    }
}

// Each text contains a refused command; notepad a.txt, ahead of the refused part after the comma,
// is not started either, so the whole text is checked before anything runs.
TEST_F(Dispatcher, ARefusedCommandStopsEveryCommandOfTheText) {
    for (const char* text : {"cmd /c dir", "notepad a.txt, sh -c 'rm -rf ~'", "sh -c \"touch /tmp/x\"",
                             "viewer x; reboot", "C:\\Windows\\FORMAT.COM c:"}) {
        SCOPED_TRACE(text);
        for (uint8_t kind : {kActionRunApp, kActionRunAppAndExit}) {
            Strings calls = Run(Action(kind, 0, text));
            // RunAppAndExit closes the window first even when the text is then refused; the
            // remaining calls must match the plain refusal.
            if (kind == kActionRunAppAndExit) {
                ASSERT_FALSE(calls.empty());
                EXPECT_EQ(calls.front(), "CloseWindow");
                calls.erase(calls.begin());
            }
            EXPECT_EQ(calls, (Strings{"Box [] Command line contains prohibited command and will not be performed. icon 0"}));
            EXPECT_TRUE(system.calls.empty());
        }
    }
}

// Web pages and e-mail links are opened by another program: "-norun" refuses them too.
TEST_F(Dispatcher, NoRunRefusesEveryProgramAndEveryAddress) {
    // FromCommandLine reads the process-wide command line, so it is set only for this read and put
    // back at once, leaving later tests without -norun.
    InitCommandLine("kvplayer -norun");
    const TDispatcherOptions options = TDispatcherOptions::FromCommandLine();
    InitCommandLine("kvplayer");
    EXPECT_TRUE(options.refuse_programs);
    EXPECT_FALSE(TDispatcherOptions::FromCommandLine().refuse_programs);
    // With refuse_programs, commands, addresses and e-mail all get the same box, and RunCommands
    // and OpenAddress return false.
    TActionDispatcher careful(host, system, options);
    EXPECT_FALSE(careful.RunCommands("notepad readme.txt"));
    EXPECT_TRUE(system.calls.empty());
    EXPECT_EQ(host.calls, (Strings{"Box [] " + std::string(kProhibitedCommandText) + " icon 0"}));
    host.calls.clear();
    EXPECT_FALSE(careful.OpenAddress("example.com", false));
    careful.Run(Action(kActionWriteEmail, 0, "info@example.com"));
    EXPECT_TRUE(system.calls.empty());
    const std::string box = "Box [] " + std::string(kProhibitedCommandText) + " icon 0";
    // One box comes from OpenAddress and one from the e-mail action.
    EXPECT_EQ(host.calls, (Strings{box, box}));
}

// A program a slide starts by itself asks first, once per show and command; a click does not.
TEST_F(Dispatcher, ProgramsTheShowStartsByItselfAskFirst) {
    // kActionStartedByShow in the number field marks an action the show triggered; the same text
    // with number 0 is a user's click.
    const TKvlActionInfo by_show = Action(kActionRunApp, kActionStartedByShow, "gimp a.png");
    host.run_answer = false;
    // The host answers no: the question is recorded and nothing spawns.
    EXPECT_EQ(Run(by_show), (Strings{"AskToRun gimp a.png"}));
    EXPECT_TRUE(system.calls.empty());
    EXPECT_TRUE(Run(by_show).empty());  // answered: not asked again
    EXPECT_TRUE(system.calls.empty());
    host.run_answer = true;
    // A yes spawns the program; the next run of the same command in the same show spawns again
    // without asking.
    EXPECT_EQ(Run(Action(kActionRunApp, kActionStartedByShow, "evince b.pdf")), (Strings{"AskToRun evince b.pdf"}));
    EXPECT_EQ(system.calls, (Strings{"spawn [evince] [b.pdf]"}));
    EXPECT_TRUE(Run(Action(kActionRunApp, kActionStartedByShow, "evince b.pdf")).empty());
    EXPECT_EQ(system.calls, (Strings{"spawn [evince] [b.pdf]"}));
    // Another show asks again; a click of the user never asks.
    host.show_path = "/shows/other.kvshow";
    EXPECT_EQ(Run(by_show), (Strings{"AskToRun gimp a.png"}));
    // A click spawns at once and records no host call, even for a text a show has asked about.
    EXPECT_TRUE(Run(Action(kActionRunApp, 0, "gimp a.png")).empty());
    EXPECT_EQ(system.calls, (Strings{"spawn [gimp] [a.png]"}));
    // A refused command is refused before anyone is asked; "-norun" never asks either.
    EXPECT_EQ(Run(Action(kActionRunApp, kActionStartedByShow, "sh -c id")),
              (Strings{"Box [] " + std::string(kProhibitedCommandText) + " icon 0"}));
    // Options built by hand; with TRunOrigin::kShow the refusal box comes before any question, so
    // AskToRun never appears.
    TDispatcherOptions no_run;
    no_run.refuse_programs = true;
    TActionDispatcher careful(host, system, no_run);
    host.calls.clear();
    system.calls.clear();
    EXPECT_FALSE(careful.RunCommands("evince c.pdf", TRunOrigin::kShow));
    EXPECT_EQ(host.calls, (Strings{"Box [] " + std::string(kProhibitedCommandText) + " icon 0"}));
    EXPECT_TRUE(system.calls.empty());
}

// A topmost window is first closed and then stops being topmost, and the program is still spawned.
TEST_F(Dispatcher, RunAndExitClosesFirstAndTopmostStepsAside) {
    host.topmost = true;
    EXPECT_EQ(Run(Action(kActionRunAppAndExit, 0, "gimp")), (Strings{"CloseWindow", "SetTopmost false"}));
    EXPECT_EQ(system.calls, (Strings{"spawn [gimp]"}));
    // A program that does not start gives the window its place back.
    host.topmost = true;
    // For plain RunApp with a failing spawn, topmost is dropped for the attempt and set back
    // afterwards; no CloseWindow is recorded.
    system.spawn_succeeds = false;
    EXPECT_EQ(Run(Action(kActionRunApp, 0, "nosuchprogram")), (Strings{"SetTopmost false", "SetTopmost true"}));
}

}  // namespace
}  // namespace kv
