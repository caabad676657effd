// The show viewer over a real engine: an off-screen play surface, a form on SDL's
// offscreen driver, and the notifications carried by the application's message loop.
#include "viewer/show_viewer.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine_codes.h"
#include "engine/engine_fixture.h"
#include "engine/play_surface.h"
#include "foundation/clock.h"
#include "package/file_accessor.h"
#include "platform/application.h"
#include "platform/form.h"
#include "render/backends/back_ends.h"

namespace kv {
namespace {

struct Report {
    int32_t time;
    bool ended;
};

class ShowViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        const TApplicationStartResult start = InitApplication({.allow_offscreen = true});
        ASSERT_TRUE(start.ok()) << start.message;
        form_ = std::make_unique<TForm>(TFormOptions{.caption = "kv viewer",
                                                     .client_width = 320,
                                                     .client_height = 240,
                                                     .opengl = false});
        viewer_ = std::make_unique<TKvlShowViewer>(
            *form_, [](TForm&) { return MakePlaySurface(640, 360, false); });
        viewer_->SetBarriersEnabled(true);
        viewer_->SetOnPosition([this](int32_t time, bool ended) { reports_.push_back({time, ended}); });
        viewer_->SetOnAction([this](const TKvlActionInfo& action) { actions_.push_back(action); });
        viewer_->SetOnImage([this](TRef<TImage> image) { images_.push_back(std::move(image)); });
    }
    void TearDown() override {
        viewer_.reset();
        form_.reset();
        if (ApplicationInitialized()) ShutdownApplication();
    }

    static bool PumpUntil(const std::function<bool()>& done, int32_t timeout_ms = 20000) {
        const uint64_t deadline = TickCount() + uint64_t(timeout_ms);
        while (!done() && TickCount() < deadline) Application().ProcessMessages(10);
        return done();
    }
    static void PumpFor(int32_t ms) {
        const uint64_t end = TickCount() + uint64_t(ms);
        while (TickCount() < end) Application().ProcessMessages(5);
    }

    // A windowed show of n slides of `ms` each (pictures missing: placeholders).
    static TRef<TIniFile> Project(int n, int ms, const std::string& main = {},
                                  const std::vector<std::string>& slide_lines = {}) {
        return kvtest::ShowProject(n, ms, "opt_scr_full=0\nopt_repeat=stop\n" + main, slide_lines);
    }
    void Open(const TIniFile& project, int32_t start = 0) { viewer_->OpenShow(*files_, project, start); }

    kvtest::ScopedEnv driver_{"SDL_VIDEODRIVER", "offscreen"};
    TRef<TFileAccessor> files_ = TFileAccessor::ForLooseFiles("/nonexistent-show-folder/");
    std::unique_ptr<TForm> form_;
    std::unique_ptr<TKvlShowViewer> viewer_;
    std::vector<Report> reports_;
    std::vector<TKvlActionInfo> actions_;
    std::vector<TRef<TImage>> images_;
};

TEST_F(ShowViewerTest, OnlyRealChangesArePostedAndOnlyWhatTheEngineCanTake) {
    // Without an engine the state is kept.
    viewer_->SetPosition(700);
    EXPECT_EQ(viewer_->Position(), 700);
    viewer_->SetPaused(false);
    viewer_->SetPaused(true);
    EXPECT_TRUE(viewer_->Paused());

    viewer_->CreateEngine(nullptr);
    TKvlEngine* engine = viewer_->Engine();
    ASSERT_TRUE(engine);
    ASSERT_FALSE(engine->Active());
    const int32_t first_id = engine->CurrentRequestId();

    struct Step {
        const char* what;
        std::function<void()> call;
        size_t queued;  // requests in the engine's queue afterwards
    };
    const TMouseEvent click{TMouseEventKind::Released, TMouseButton::Left, 0, 5, 5};
    const std::vector<Step> steps = {
        {"pause while paused", [&] { viewer_->SetPaused(true); }, 0},
        {"play", [&] { viewer_->SetPaused(false); }, 1},
        {"play again", [&] { viewer_->SetPaused(false); }, 1},
        {"negative position", [&] { viewer_->SetPosition(-1); }, 1},
        {"position", [&] { viewer_->SetPosition(1500); }, 2},
        {"position and the same pause", [&] { viewer_->SetPositionAndPause(2000, false); }, 3},
        {"mouse before the thread runs", [&] { viewer_->MouseEvent(click); }, 3},
        {"mouse with an action", [&] { viewer_->MouseEventWithAction(click, {kActionNextSlide, 0, {}}); }, 3},
        {"grab before the thread runs", [&] { viewer_->GrabImage(); }, 3},
        {"help", [&] { viewer_->ShowHelp(); }, 4},
        {"close dialog", [&] { viewer_->CloseDialog(); }, 5},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.call();
        EXPECT_EQ(engine->Messages().Count(), s.queued);
    }
    // The negative time left the position and the request ids alone.
    EXPECT_EQ(viewer_->Position(), 2000);
    EXPECT_EQ(engine->CurrentRequestId(), first_id + 2);
    EXPECT_FALSE(viewer_->Paused());
}

TEST_F(ShowViewerTest, TheFirstOpenIsSynchronousLaterOnesArePosted) {
    // A show without a height cannot be opened: the first open says so at once.
    EXPECT_THROW(Open(*Project(3, 1000, "opt_scr_height=0")), TCommonException);
    ASSERT_TRUE(viewer_->Engine());
    EXPECT_FALSE(viewer_->Engine()->Active());

    // The window was laid out for the show before it opened.
    Open(*Project(3, 1000));
    TKvlEngine* engine = viewer_->Engine();
    EXPECT_TRUE(engine->Active());
    EXPECT_EQ(form_->ClientRect(), (TRect{0, 0, 640, 360}));
    EXPECT_FALSE(viewer_->Layout().bordered);

    viewer_->SetPaused(false);
    ASSERT_TRUE(PumpUntil([&] { return reports_.size() >= 3; }));
    EXPECT_EQ(viewer_->Duration(), 3000);
    for (size_t i = 1; i < reports_.size(); ++i) EXPECT_GE(reports_[i].time, reports_[i - 1].time);
    EXPECT_EQ(viewer_->Position(), reports_.back().time);

    // The same broken show opened while the engine runs is only a request: no error here,
    // and the show that plays goes on.
    const int32_t id = engine->CurrentRequestId();
    Open(*Project(3, 1000, "opt_scr_height=0"));
    EXPECT_EQ(engine->CurrentRequestId(), id + 1);
    reports_.clear();
    ASSERT_TRUE(PumpUntil([&] { return !reports_.empty(); }));

    // A bordered show: the request's layout notification gives the form its frame.
    Open(*Project(2, 1000, "opt_withoutborder=0\nopt_scr_width=400\nopt_scr_height=300"));
    ASSERT_TRUE(PumpUntil([&] { return viewer_->Layout().bordered; }));
    EXPECT_EQ(viewer_->Layout().client.Width(), 400);
    EXPECT_EQ(viewer_->Layout().client.Height(), 300);
    EXPECT_EQ(form_->ClientRect(), (TRect{0, 0, 400, 300}));
}

TEST_F(ShowViewerTest, TheFirstFrameShowsTheFormAndTheShowRunsToItsEnd) {
    ASSERT_FALSE(form_->Visible());
    Open(*Project(2, 300));
    viewer_->SetPaused(false);
    ASSERT_TRUE(PumpUntil([&] { return form_->Visible(); }));
    ASSERT_TRUE(PumpUntil([&] { return !reports_.empty() && reports_.back().ended; }));
    EXPECT_EQ(reports_.back().time, 600);
    EXPECT_EQ(viewer_->Position(), 600);

    // A position request: its reports come back with the new time.
    viewer_->SetPositionAndPause(100, true);
    EXPECT_EQ(viewer_->Position(), 100);
    reports_.clear();
    ASSERT_TRUE(PumpUntil([&] { return !reports_.empty(); }));
    EXPECT_EQ(reports_.back().time, 100);
    EXPECT_FALSE(reports_.back().ended);
}

TEST_F(ShowViewerTest, ActionsClicksAndGrabsComeBackThroughTheCallbacks) {
    // Slide 2 runs a program as it starts.
    Open(*Project(3, 300, {}, {"", "Pers_RunApp=1\nRunAppFN=notes.txt"}));
    viewer_->SetPaused(false);
    ASSERT_TRUE(PumpUntil([&] { return !actions_.empty(); }));
    EXPECT_EQ(actions_[0].Kind, 10);
    EXPECT_EQ(actions_[0].Text, "notes.txt");

    // A click that no object takes carries out the action it came with.
    viewer_->MouseEventWithAction({TMouseEventKind::Released, TMouseButton::Left, 0, 5, 5}, {kActionNextSlide, 0, {}});
    ASSERT_TRUE(PumpUntil([&] { return actions_.size() == 2; }));
    EXPECT_EQ(actions_[1].Kind, 3);
    EXPECT_EQ(actions_[1].Number, 0);
    EXPECT_TRUE(actions_[1].Text.empty());

    if (FindRenderBackEnd("gl")->probe()) {
        viewer_->GrabImage();
        ASSERT_TRUE(PumpUntil([&] { return !images_.empty(); }));
        ASSERT_TRUE(images_[0]);
        EXPECT_EQ(images_[0]->Width(), 640);
    }
}

TEST_F(ShowViewerTest, AStoppedEngineKeepsTheFormAndOpensAgain) {
    Open(*Project(2, 1000));
    TKvlEngine* engine = viewer_->Engine();
    ASSERT_TRUE(engine->Active());
    viewer_->StopEngine();
    EXPECT_FALSE(engine->Active());
    EXPECT_EQ(viewer_->Engine(), engine);

    // Pointer input and grabs need the running thread.
    viewer_->MouseEventWithAction({TMouseEventKind::Released, TMouseButton::Left, 0, 5, 5}, {kActionNextSlide, 0, {}});
    viewer_->GrabImage();
    EXPECT_EQ(engine->Messages().Count(), 0u);

    // The next open is synchronous again and starts the thread anew, on the same engine.
    Open(*Project(2, 1000));
    EXPECT_TRUE(engine->Active());
    EXPECT_EQ(viewer_->Engine(), engine);
    viewer_->SetPaused(false);
    ASSERT_TRUE(PumpUntil([&] { return !reports_.empty() && reports_.back().time > 0; }));
    PumpFor(100);
    EXPECT_TRUE(actions_.empty());
}

}  // namespace
}  // namespace kv
