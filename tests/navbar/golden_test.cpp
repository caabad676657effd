// Both bars drawn from the demo show's skins (drawn by demo/make_navbar_skins.py) against
// pictures kept in tests/data/navbar. KV_UPDATE_GOLDEN=1 writes the pictures anew (look at
// them before committing).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/ini.h"
#include "image/png_codec.h"
#include "navbar/classic_bar.h"
#include "navbar/nav_options.h"
#include "navbar/video_bar.h"

namespace kv {
namespace {

// The demo show's skin directory, found relative to the test data directory.
const std::string kSkins = std::string(KV_TEST_DATA_DIR) + "/../../demo/show/navbar/";
const std::string kGolden = std::string(KV_TEST_DATA_DIR) + "/navbar/";

// Gives an empty vector when the file is missing or unreadable, which callers treat as "not
// found".
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The load_picture callback: a skin file that is absent gives null instead of an exception, so the
// bar sees a missing picture.
TRef<TBitmap> LoadSkinPicture(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadFile(kSkins + path);
    if (bytes.empty()) return nullptr;
    return ToNavFormat(ReadPng(bytes));
}

TRef<TIniFile> Description(const std::string& name) {
    auto ini = MakeRef<TIniFile>();
    EXPECT_TRUE(ini->LoadFromFile(kSkins + name));
    return ini;
}

// Every pixel equal, or the first that differs.
void ExpectGolden(const TBitmap& image, const std::string& name) {
    const std::string path = kGolden + name;
    const char* update = std::getenv("KV_UPDATE_GOLDEN");
    // With KV_UPDATE_GOLDEN=1 the image is written first and then read back, so the comparison
    // below checks the written file.
    if (update && std::string(update) == "1") SavePng(image, path);
    const std::vector<uint8_t> bytes = ReadFile(path);
    ASSERT_FALSE(bytes.empty()) << path;
    TRef<TBitmap> golden = ToNavFormat(ReadPng(bytes));
    ASSERT_TRUE(golden);
    ASSERT_EQ(golden->Width(), image.Width());
    ASSERT_EQ(golden->Height(), image.Height());
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            const TBgra8 a = image.PixelAt(x, y), b = golden->PixelAt(x, y);
            // Pixels that are fully transparent in both images match whatever their colour bytes
            // are.
            if (a.a == 0 && b.a == 0) continue;
            // ASSERT stops at the first differing pixel, so a broken image reports one position
            // rather than thousands.
            ASSERT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a)
                << name << " differs at " << x << "," << y << ": " << int(a.r) << "," << int(a.g) << ","
                << int(a.b) << "," << int(a.a) << " against " << int(b.r) << "," << int(b.g) << ","
                << int(b.b) << "," << int(b.a);
        }
}

TNavBarCallbacks Callbacks(bool playing) {
    TNavBarCallbacks c;
    c.load_picture = LoadSkinPicture;
    c.is_playing = [playing] { return playing; };
    // A fixed 30-second duration and an exit button, so the video bar's time display and exit
    // image are the same on every run.
    c.duration = [] { return 30000.0; };
    c.exit_button = true;
    return c;
}

TEST(NavGolden, ClassicBarOfTheDemoSkin) {
    auto bar = MakeRef<TNavBar>(Callbacks(/*playing=*/false), /*show_background=*/true, /*hue=*/0);
    bar->LoadDescription(*Description("classic.ini"), "");
    bar->SetShownButtons({"home", "backward", "pause", "forward", "exit"});
    // Hovering the home button; the pause button shows its play picture (paused).
    bar->PointerEvent(kNavNoButton, kNavMove, bar->ButtonRect(0).left + 5, bar->ButtonRect(0).top + 5, false);
    ASSERT_NE(bar->Image(), nullptr);
    ExpectGolden(*bar->Image(), "classic_golden.png");

    // A second bar turned by 120 degrees of hue shows the help and print buttons, which the first
    // image does not.
    auto tinted = MakeRef<TNavBar>(Callbacks(true), true, 120);
    tinted->LoadDescription(*Description("classic.ini"), "");
    tinted->SetShownButtons({"help", "print"});
    ExpectGolden(*tinted->Image(), "classic_hue_golden.png");
}

TEST(NavGolden, VideoBarOfTheDemoSkin) {
    auto bar = MakeRef<TVideoNavBar>(Callbacks(/*playing=*/true), /*builtin_digits=*/true);
    bar->LoadDescription(*Description("video.ini"), "");
    bar->SetWidth(640);
    bar->SetScale(1);
    bar->SetShownButtons({"backward", "forward"});
    bar->TimeUpdate(12000);
    bar->VolumeUpdate(0.7f);
    // Usable must hold before Image and ExitImage are compared, or there is no layout to check.
    ASSERT_TRUE(bar->Usable());
    ExpectGolden(*bar->Image(), "video_golden.png");
    ASSERT_NE(bar->ExitImage(), nullptr);
    ExpectGolden(*bar->ExitImage(), "video_exit_golden.png");
}

}  // namespace
}  // namespace kv
