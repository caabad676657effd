// The display's colour profile, as the desktop keeps it on the X root window, changes the
// colours the player sends: a show asking for the display's own profile ("?") draws its
// red box converted for an Adobe RGB display, and as written with "-noicc" or when the
// screen has no profile.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "color/color_transform.h"
#include "color/convert_color.h"
#include "color_show.h"

// Last: Xlib's macros would clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace kvtest {
namespace {

// Sets (or, with no bytes, removes) "_ICC_PROFILE" on the root window for the test's
// length.
class RootProfile {
public:
    explicit RootProfile(const std::vector<uint8_t>& bytes) : display_(XOpenDisplay(nullptr)) {
        if (!display_) return;
        atom_ = XInternAtom(display_, "_ICC_PROFILE", False);
        if (bytes.empty())
            XDeleteProperty(display_, DefaultRootWindow(display_), atom_);
        else
            XChangeProperty(display_, DefaultRootWindow(display_), atom_, XA_CARDINAL, 8, PropModeReplace,
                            bytes.data(), int(bytes.size()));
        XSync(display_, False);
    }
    ~RootProfile() {
        if (!display_) return;
        XDeleteProperty(display_, DefaultRootWindow(display_), atom_);
        XSync(display_, False);
        XCloseDisplay(display_);
    }
    bool Ok() const { return display_ != nullptr; }

private:
    Display* display_;
    Atom atom_ = None;
};

TEST(PlayerColor, TheRootWindowsProfileChangesWhatIsShown) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (run under xvfb-run)";
    ASSERT_TRUE(ProgramExists(PlayerPath())) << PlayerPath();
    kv::InstallColorTransformFactories();
    const std::vector<uint8_t> adobe = kv::BuiltInProfile("AdobeRGB")->Bytes();
    const uint32_t written = kSlideColors[0];
    const uint32_t converted = kv::ConvertColor(kv::BuiltInProfile("AdobeRGB"), written) & 0xFFFFFF;
    ASSERT_FALSE(NearColor(converted, written, 12)) << std::hex << converted;

    const struct {
        const char* what;
        bool profile_on_root;
        std::vector<std::string> switches;
        uint32_t shown;
    } cases[] = {
        {"the screen's Adobe RGB profile", true, {}, converted},
        {"no profile on the screen: sRGB stands in", false, {}, written},
        {"-noicc", true, {"-noicc"}, written},
        {"-icc sRGB wins over the screen's profile", true, {"-icc", "sRGB"}, written},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        RootProfile root(c.profile_on_root ? adobe : std::vector<uint8_t>{});
        ASSERT_TRUE(root.Ok());
        std::vector<std::string> args = c.switches;
        args.push_back(MakeColorShow(dir, {.repeat = "stop", .slide_ms = 60000, .main_lines = "ColorManagement=?\r\n"}));
        PlayerProcess player(dir, args);
        ASSERT_TRUE(player.Started());
        const auto window = FindWindow(kCaption, 20000);
        ASSERT_TRUE(window) << player.Err();
        std::optional<uint32_t> pixel;
        const int64_t deadline = NowMs() + 10000;
        while (NowMs() < deadline) {
            pixel = ScreenPixel(window->x + window->width / 2, window->y + window->height / 2);
            if (pixel && NearColor(*pixel, c.shown, 3)) break;
        }
        ASSERT_TRUE(pixel);
        EXPECT_TRUE(NearColor(*pixel, c.shown, 3)) << std::hex << *pixel << " instead of " << c.shown;
    }
}

}  // namespace
}  // namespace kvtest
