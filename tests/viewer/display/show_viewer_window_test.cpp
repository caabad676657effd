// The show viewer with its standard drawing surface: the engine draws into the form's own
// window on a real (virtual) display.
#include <gtest/gtest.h>

#include "engine/engine_fixture.h"
#include "package/file_accessor.h"
#include "platform/display/display_fixture.h"
#include "viewer/show_viewer.h"

namespace kv {
namespace {

using ShowViewerWindow = kvtest::DisplayTest;

TEST_F(ShowViewerWindow, TheShowIsDrawnIntoTheFormLaidOutForIt) {
    TForm form({.caption = "kv viewer window", .client_width = 320, .client_height = 240});
    {
        TKvlShowViewer viewer(form);
        int reports = 0;
        viewer.SetOnPosition([&](int32_t, bool) { ++reports; });
        auto project = kvtest::ShowProject(2, 500, "opt_scr_full=0\nopt_withoutborder=0\nopt_repeat=stop\n"
                                                   "opt_scr_width=400\nopt_scr_height=300");
        viewer.OpenShow(*TFileAccessor::ForLooseFiles("/nonexistent-show-folder/"), *project, 0);
        EXPECT_TRUE(viewer.Layout().bordered);
        EXPECT_EQ(viewer.Layout().client.Width(), 400);
        EXPECT_EQ(viewer.Layout().client.Height(), 300);
        viewer.SetPaused(false);
        // The first frame drawn into the window shows it.
        ASSERT_TRUE(PumpUntil([&] { return form.Visible(); }, 20000));
        ASSERT_TRUE(PumpUntil([&] { return reports > 0; }, 20000));
        EXPECT_EQ(form.ClientRect(), (TRect{0, 0, 400, 300}));
        viewer.StopEngine();
        EXPECT_TRUE(form.Visible());
    }
    // The viewer and its engine are gone; the form and its window remain.
    EXPECT_TRUE(form.Visible());
    PumpFor(50);
}

}  // namespace
}  // namespace kv
