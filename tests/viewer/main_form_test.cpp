// The main window over a real engine on SDL's offscreen driver: the show of the command
// line, where it starts, the screen-saver gate, the error boxes, the pointer and caption a
// show asks for, and the close decision with the program a show runs on its way out.
#include "viewer/main_form.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "effects/show_source.h"
#include "engine/play_surface.h"
#include "foundation/clock.h"
#include "foundation/command_line.h"
#include "foundation/message_box.h"
#include "foundation/process.h"
#include "platform/application.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "viewer/navigation_times.h"
#include "viewer/recording_host.h"

namespace kv {
namespace {

struct Box {
    std::string caption, text;
};

class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        const TApplicationStartResult start = InitApplication({.allow_offscreen = true});
        ASSERT_TRUE(start.ok()) << start.message;
        SetMessageBoxHook([this](const std::string& caption, const std::string& text, TMessageIcon) {
            boxes_.push_back({caption, text});
        });
        // The program run on exit asks first: these tests answer Run.
        SetQuestionBoxHook([this](const std::string&, const std::string& text, const std::string& yes,
                                  const std::string& no) {
            questions_.push_back(text + " [" + yes + "/" + no + "]");
            return true;
        });
        old_program_ = ProgramPath();
        SetProgramPath("/opt/kv/kvplayer");
    }
    void TearDown() override {
        main_.reset();
        SetMessageBoxHook(nullptr);
        SetQuestionBoxHook(nullptr);
        SetProgramPath(old_program_);
        InitCommandLine("kvplayer");
        if (ApplicationInitialized()) ShutdownApplication();
    }

    // Writes a project of four slides of slide_ms each; main: more keys of section "Main".
    std::string WriteProject(const std::string& main, int slide_ms = 5000) {
        std::string text = "[Main]\r\nopt_scr_full=0\r\nopt_scr_width=320\r\nopt_scr_height=240\r\n" + main +
                           "[Times]\r\nopt_slidescount=4\r\n";
        for (int i = 1; i <= 4; ++i)
            text += "opt_synchpos" + std::to_string(i) + "=" + std::to_string(i * slide_ms) + "\r\n";
        return dir_.Write("show/Project.kvl", text);
    }

    // Makes the main window for a command line (after the program's name).
    void Start(const std::string& args) {
        InitCommandLine("kvplayer " + args);
        TMainFormOptions options;
        options.controller_factory = [](TForm&) { return MakePlaySurface(320, 240, false); };
        options.system = &system_;
        options.ask_password = [this](const TPasswordTexts& texts) {
            asked_.push_back(texts);
            return answer_;
        };
        main_ = std::make_unique<TMainForm>(options);
    }
    void StartProject(const std::string& path, const std::string& more = {}) {
        Start("-filename \"" + path + "\" " + more);
    }

    static bool PumpUntil(const std::function<bool()>& done, int32_t timeout_ms = 20000) {
        const uint64_t deadline = TickCount() + uint64_t(timeout_ms);
        while (!done() && TickCount() < deadline && !Application().Terminated()) Application().ProcessMessages(10);
        return done();
    }
    static void PumpFor(int32_t ms) {
        const uint64_t end = TickCount() + uint64_t(ms);
        while (TickCount() < end && !Application().Terminated()) Application().ProcessMessages(5);
    }

    kvtest::ScopedEnv driver_{"SDL_VIDEODRIVER", "offscreen"};
    kvtest::TempDir dir_;
    kvtest::RecordingSystem system_;
    std::vector<Box> boxes_;
    std::vector<std::string> questions_;
    // What the password dialog is answered (nothing: cancelled), and what it showed.
    std::optional<std::string> answer_;
    std::vector<TPasswordTexts> asked_;
    std::unique_ptr<TMainForm> main_;
    std::string old_program_;
};

TEST_F(MainFormTest, StartsWhereTheCommandLineSays) {
    const std::string project = WriteProject("opt_repeat=stop\r\n");
    struct Case {
        const char* args;
        int32_t slide;  // start of this slide index; -1: a time
        int32_t time;
    };
    const Case cases[] = {
        {"", -1, 0},
        {"-slide 3", 2, 0},
        {"-slide 0", -1, 0},          // not a slide: from the beginning
        {"-slide abc", -1, 0},        // not a number: from the beginning
        {"-time 1000", -1, 999},      // times count from 1
        {"-slide 9999", 4, 0},        // past the end of a show that stops: its end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        StartProject(project, c.args);
        ASSERT_TRUE(main_->Opened());
        int32_t expected = c.time;
        if (c.slide >= 0) expected = SlideStartTime(TNavigationShow::Of(*main_->Source()), c.slide);
        EXPECT_EQ(main_->Position(), expected);
        EXPECT_FALSE(main_->Paused());
        main_.reset();
    }
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(MainFormTest, TheShowSetsCaptionAndPointer) {
    struct Case {
        std::string main;
        std::string caption;
        bool hidden;
        int32_t interval;
    };
    const Case cases[] = {
        {"", kDefaultCaption, false, -1},
        {"opt_scr_caption=My show\r\nopt_hidecursor=1\r\n", "My show", true, 0},
        {"opt_hidecursor=2\r\nopt_hc2_hideinterval=3\r\n", kDefaultCaption, true, 3000},
        {"opt_hidecursor=7\r\n", kDefaultCaption, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.main);
        StartProject(WriteProject(c.main));
        ASSERT_TRUE(main_->Opened());
        EXPECT_EQ(main_->Form().Caption(), c.caption);
        EXPECT_EQ(main_->CursorHidden(), c.hidden);
        main_.reset();
    }
}

TEST_F(MainFormTest, ShowsThatCannotOpenEndTheWindowWithTheirBox) {
    // A project file that is not there.
    const std::string missing = dir_ / "nowhere/Project.kvl";
    StartProject(missing);
    EXPECT_FALSE(main_->Opened());
    EXPECT_EQ(main_->ExitCode(), kExitOpenFailed);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, "Slideshow Error");
    EXPECT_EQ(boxes_[0].text, "Can`t Load .kvl File\r\"" + missing + "\"");
    main_.reset();
    boxes_.clear();

    // A show file that is not a show: the generic text, with both names tried.
    const std::string notes = dir_.Write("notes.txt", "not a show");
    Start("\"" + notes + "\"");
    EXPECT_FALSE(main_->Opened());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "Can`t Load Show\r\"" + notes + "\" or \"" + dir_ / "notes.kvshow" + "\"");
}

TEST_F(MainFormTest, AScreenSaverPlaysOnlyWhenTheSystemAsksForIt) {
    const std::string project = WriteProject("");
    SetProgramPath("/opt/kv/Show.scr");
    StartProject(project);
    // The settings and preview calls end without a word, and without an error.
    EXPECT_FALSE(main_->Opened());
    EXPECT_EQ(main_->ExitCode(), 0);
    EXPECT_TRUE(boxes_.empty());
    main_.reset();

    StartProject(project, "/s");
    EXPECT_TRUE(main_->Opened());
    EXPECT_TRUE(main_->CursorHidden());  // a screen saver hides the pointer
}

TEST_F(MainFormTest, TheCloseDecisionRunsTheExitProgramOnlyWhenTheShowWasFinished) {
    enum class How { EndOfShow, ExitAction, CloseButton };
    struct Case {
        const char* what;
        std::string main;
        How how;
        bool runs;
    };
    const std::string on_exit = "opt_runapponexit=1\r\nopt_runapponexitfn=tool --done\r\n";
    const Case cases[] = {
        {"the show ended", on_exit, How::EndOfShow, true},
        {"left early", on_exit, How::ExitAction, false},
        {"left early, any time will do", on_exit + "opt_runapponexitiflastslide=0\r\n", How::ExitAction, true},
        {"closed by the window", on_exit + "opt_runapponexitiflastslide=0\r\n", How::CloseButton, false},
        {"nothing to run", "opt_runapponexit=1\r\n", How::EndOfShow, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ShutdownApplication();
        ASSERT_TRUE(InitApplication({.allow_offscreen = true}).ok());
        system_.calls.clear();
        questions_.clear();
        StartProject(WriteProject("opt_repeat=close\r\n" + c.main, 150));
        ASSERT_TRUE(main_->Opened());
        if (c.how == How::ExitAction)
            main_->RequestExit(0);
        else if (c.how == How::CloseButton)
            main_->Form().Close();
        // The end of the show closes the window by itself.
        EXPECT_TRUE(PumpUntil([&] { return Application().Terminated(); }));
        EXPECT_FALSE(main_->Form().Visible());
        const std::vector<std::string> expected =
            c.runs ? std::vector<std::string>{"spawn [tool] [--done]"} : std::vector<std::string>{};
        EXPECT_EQ(system_.calls, expected);
        // The show starts it by itself: the user was asked first.
        const std::vector<std::string> asked =
            c.runs ? std::vector<std::string>{"This show wants to run a program:\rtool --done [Run/Cancel]"}
                   : std::vector<std::string>{};
        EXPECT_EQ(questions_, asked);
        EXPECT_EQ(main_->ExitCode(), 0);
        main_.reset();
    }
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

TEST_F(MainFormTest, ALockedShowOpensOnlyWithItsPassword) {
    struct Case {
        const char* main;
        std::optional<std::string> answer;
        bool opened;
        bool asked;
    };
    const Case cases[] = {
        {"", std::nullopt, true, false},                                   // not locked: nobody is asked
        {"opt_usepass=0\r\nopt_pass=abc\r\n", std::nullopt, true, false},
        {"opt_usepass=1\r\nopt_pass=Secret\r\n", "Secret", true, true},
        {"opt_usepass=1\r\nopt_pass=Secret\r\n", "secret", false, true},  // case counts
        {"opt_usepass=1\r\nopt_pass=Secret\r\n", "Secret ", false, true},
        {"opt_usepass=1\r\nopt_pass=Secret\r\n", std::nullopt, false, true},  // Esc or Cancel
        {"opt_usepass=1\r\nopt_pass=\r\n", "", true, true},             // empty password, empty field
        {"opt_usepass=1\r\n", "", false, true},                            // no opt_pass: the built-in one
        {"opt_usepass=1\r\n", BuiltInPassword(), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.main) + " / " + c.answer.value_or("(cancelled)"));
        answer_ = c.answer;
        asked_.clear();
        StartProject(WriteProject(c.main));
        EXPECT_EQ(main_->Opened(), c.opened);
        EXPECT_EQ(asked_.size(), c.asked ? 1u : 0u);
        if (!c.opened) {
            // Ends before the window ever shows, with the exit code of a failed start.
            EXPECT_EQ(main_->ExitCode(), kExitOpenFailed);
            EXPECT_FALSE(main_->Form().Visible());
            EXPECT_EQ(main_->Locator(), nullptr);
        }
        main_.reset();
    }
    // A refusal is silent.
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(MainFormTest, ThePasswordDialogCarriesTheShowsTexts) {
    answer_ = std::nullopt;
    StartProject(WriteProject("opt_usepass=1\r\nopt_lng_password_caption=Kennwort\r\n"
                              "opt_lng_password_label=Kennwort eingeben:\r\nopt_lng_button_ok=Gut\r\n"
                              "opt_lng_button_cancel=Abbrechen\r\n"));
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].caption, "Kennwort");
    EXPECT_EQ(asked_[0].label, "Kennwort eingeben:");
    EXPECT_EQ(asked_[0].ok, "Gut");
    EXPECT_EQ(asked_[0].cancel, "Abbrechen");
}

TEST_F(MainFormTest, ARefusedPasswordKeepsTheCurrentShow) {
    answer_ = "right";
    const std::string first = WriteProject("opt_usepass=1\r\nopt_pass=right\r\n");
    StartProject(first);
    ASSERT_TRUE(main_->Opened());
    ASSERT_TRUE(PumpUntil([&] { return main_->Position() > 0; }));
    TKvlShowLocator* before = main_->Locator();
    const TKvlSource* source = main_->Source();

    const std::string second = dir_.Write("other/Project.kvl",
                                          "[Main]\r\nopt_scr_full=0\r\nopt_usepass=1\r\nopt_pass=other\r\n"
                                          "[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=5000\r\n");
    // Asked on every open, show switches included; one attempt only.
    for (const std::optional<std::string>& answer : {std::optional<std::string>("right"), std::optional<std::string>()}) {
        asked_.clear();
        answer_ = answer;
        EXPECT_FALSE(main_->OpenShowFile(second, false, {}, true));
        EXPECT_EQ(asked_.size(), 1u);
        EXPECT_EQ(main_->Locator(), before);
        EXPECT_EQ(main_->Source(), source);
        // The show that stays plays on.
        EXPECT_FALSE(main_->Paused());
    }
    answer_ = "other";
    EXPECT_TRUE(main_->OpenShowFile(second, false, {}, true));
    EXPECT_NE(main_->Locator(), before);
    EXPECT_TRUE(boxes_.empty());
}

}  // namespace
}  // namespace kv
