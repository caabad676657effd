/*
 * Checks the video-style navigation bar against a skin whose pictures are flat blocks of colour,
 * so single pixels of the bar's image show which picture was drawn where. VideoFixture builds the
 * bar and loads the description in its constructor. It also turns every callback into a record:
 * presses, seeks, volumes, changed rectangles and exit-image changes. Each test then calls Build,
 * which sets width, scale, shown buttons, time and volume in that order. Only after Build do the
 * tests read Layout, Image, slider centres or the recorded lists.
 */
#include "navbar/video_bar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nav_test_skin.h"

namespace kv {
namespace {

using kvtest::Colour;
using kvtest::Fill;
using kvtest::Ini;
using kvtest::SamePixel;

// Sizes follow the comments' sums below: bar 40 high, 30-pixel buttons, a 60-pixel volume track
// and 8 x 16 digits. The picture names are resolved under the folder passed to LoadDescription,
// here "skin/".
const char* kVideoSkin =
    "[Common]\nVideoStyle=1\nBgLeft=4\nBgRight=4\nTrackLineLeft=2\nTrackLineRight=2\nflnm_back=back.bmp\n"
    "[Pixel positions]\nBarSize=100,40\nBtnSize=30, "
    "30\nDigitSize=8,16\nTrackHeight=6\nVolumeControlLength=60\n"
    "LeftSpace=5\nButtonsTrackSpace=10\nTrackDigitsSpace=6\nDigitsSoundBtnSpace=6\nSoundBtnTrackSpace="
    "8\nRightSpace=5\n"
    "[Trackbar]\nflnm_Line=line.bmp\nflnm_Polzun=slider.bmp\n"
    "[Buttons]\nflnm_Normal=normal.bmp\nflnm_Hover=hover.bmp\nflnm_Click=click.bmp\n";

// Strip picture i of a state has colour (40 * i, 50 * state, 200).
TBgra8 StripColour(int state, int i) {
    // State 0, 1 and 2 are the normal, hover and click strips, in the order of names below. For
    // example, state 1 picture 4 is (160, 50, 200). Picture 6 gives 240 red, which still fits a
    // byte.
    return Colour(uint8_t(40 * i), uint8_t(50 * state), 200);
}

// Owns the bar and every record its callbacks write to; the lambdas capture this, so a fixture
// must outlive its bar's use.
struct VideoFixture {
    kvtest::TestPictures pictures;
    std::vector<int> pressed;
    std::vector<double> seeks;
    std::vector<float> volumes;
    std::vector<TRect> changed;
    int exit_changes = 0;
    bool playing = true;
    // Milliseconds; 100000 is 1:40, short enough for the short time format.
    double duration = 100000;
    TRef<TVideoNavBar> bar;

    explicit VideoFixture(const std::string& description = kVideoSkin, bool exit_button = true) {
        // 20 x 40 background whose left 4 columns differ, matching BgLeft=4 in the skin.
        auto back = NewNavBitmap(20, 40);
        Fill(*back, {0, 0, 20, 40}, Colour(0, 0, 80));
        Fill(*back, {0, 0, 4, 40}, Colour(0, 80, 0));
        pictures.files["skin/back.bmp"] = back;
        auto line = NewNavBitmap(10, 6);
        Fill(*line, {0, 0, 10, 6}, Colour(90, 90, 90));
        pictures.files["skin/line.bmp"] = line;
        auto slider = NewNavBitmap(10, 14);
        Fill(*slider, {0, 0, 10, 14}, Colour(250, 250, 250));
        pictures.files["skin/slider.bmp"] = slider;
        const char* names[3] = {"skin/normal.bmp", "skin/hover.bmp", "skin/click.bmp"};
        for (int s = 0; s < 3; ++s) {
            // Seven 30-pixel pictures side by side, one strip per state. The tests read them as: 0
            // the play picture while paused, 1 while playing, 3 the muted sound button, 4
            // backward, 5 forward, 6 exit.
            auto strip = NewNavBitmap(210, 30);
            for (int i = 0; i < 7; ++i) Fill(*strip, {30 * i, 0, 30 * i + 30, 30}, StripColour(s, i));
            pictures.files[names[s]] = strip;
        }
        TNavBarCallbacks c;
        c.load_picture = [this](const std::string& p) { return pictures.Load(p); };
        c.is_playing = [this] { return playing; };
        c.button_pressed = [this](int k) { pressed.push_back(k); };
        c.go_to_time = [this](double ms) { seeks.push_back(ms); };
        c.set_volume = [this](float v) { volumes.push_back(v); };
        c.duration = [this] { return duration; };
        c.exit_button = exit_button;
        c.image_changed = [this](const TRect& r) { changed.push_back(r); };
        c.exit_image_changed = [this] { ++exit_changes; };
        // Built-in digits, so the skin needs no digit pictures.
        bar = MakeRef<TVideoNavBar>(c, /*builtin_digits=*/true);
        bar->LoadDescription(*Ini(description), "skin/");
    }
    // The time and volume updates give the bar something to draw: the slider at 0 and a volume of
    // 0.5, whose slider centre is 765 at width 800.
    void Build(int width, double scale, const std::vector<std::string>& buttons = {}) {
        bar->SetWidth(width);
        bar->SetScale(scale);
        bar->SetShownButtons(buttons);
        bar->TimeUpdate(0);
        bar->VolumeUpdate(0.5f);
    }
    TBgra8 At(int x, int y) const { return bar->Image()->PixelAt(x, y); }
};

// Right side at width 800: RightSpace 5 puts v1 at 795. The 60-pixel volume track starts at v0 =
// 735. Before it come 8 pixels of space, the 30-pixel sound button at 697..727 and 6 more pixels,
// so the digits end at d1 = 691. On the left, 5 + 30 (play) + 10 puts the track at 45. One shown
// button moves it by 30, to 75. The long format takes 48 more pixels off the track's right end.
TEST(VideoBar, LayoutFollowsWidthButtonsAndFormat) {
    struct Case {
        int width;
        double duration;
        std::vector<std::string> buttons;
        int t0, t1, d1, v0, v1;
    } cases[] = {
        {800, 100000, {}, 45, 595, 691, 735, 795},
        {800, 100000, {"forward", "backward", "home"}, 105, 595, 691, 735, 795},
        {800, 4500000, {"forward"}, 75, 547, 691, 735, 795},  // 1:15:00: the long format
        {800, 3599000, {"forward"}, 75, 595, 691, 735, 795},  // 59:59: the short one
    };
    for (const Case& c : cases) {
        VideoFixture f;
        f.duration = c.duration;
        f.Build(c.width, 1, c.buttons);
        const TVideoNavLayout& l = f.bar->Layout();
        EXPECT_EQ(l.t0, c.t0) << c.duration;
        EXPECT_EQ(l.t1, c.t1) << c.duration;
        EXPECT_EQ(l.d1, c.d1);
        EXPECT_EQ(l.v0, c.v0);
        EXPECT_EQ(l.v1, c.v1);
        EXPECT_EQ(f.bar->Image()->Width(), c.width);
        EXPECT_EQ(f.bar->Image()->Height(), 40);
    }
}

// Rule under test: the track must come out longer than 100 pixels. If it does not, the scale is
// halved and tried again. If even the first scale leaves it too short, or the scale is 0, the bar
// is too narrow and unusable.
TEST(VideoBar, ScaleComesFromDensityOrHeightAndHalvesUntilTheTrackIsLongerThan100) {
    struct Case {
        int width;
        double scale;
        double want;
        bool too_narrow;
    } cases[] = {
        {800, 1, 1, false},    // 96 dpi
        {800, 2, 2, false},    // 192 dpi
        {300, 1, 0.5, false},  // the track would be 100 or shorter: halved
        {300, 2, 2, true},     // at 192 dpi it does not fit from the start
        {200, 1, 1, true},     // does not fit at the first scale
        {800, 0, 0, true},
    };
    for (const Case& c : cases) {
        VideoFixture f;
        f.Build(c.width, c.scale);
        EXPECT_EQ(f.bar->TooNarrow(), c.too_narrow) << c.width << " " << c.scale;
        EXPECT_EQ(f.bar->Usable(), !c.too_narrow);
        if (!c.too_narrow) {
            EXPECT_DOUBLE_EQ(f.bar->Scale(), c.want) << c.width << " " << c.scale;
        }
    }
    // From a height: 60 pixels of a 40-pixel bar.
    VideoFixture tall;
    tall.bar->SetWidth(1000);
    // With a height given, the scale is the height over the skin's 40 pixels: 60 / 40 = 1.5.
    tall.bar->SetHeight(60);
    tall.bar->SetShownButtons({});
    EXPECT_DOUBLE_EQ(tall.bar->Scale(), 1.5);
    EXPECT_EQ(tall.bar->Image()->Height(), 60);
    // A bar height of 0 gives no bar.
    VideoFixture flat(std::string(kVideoSkin) + "[Pixel positions]\nBarSize=100,0\n");
    flat.Build(800, 1);
    EXPECT_FALSE(flat.bar->Usable());
    // Unscaled spaces that leave the track short at any scale: too narrow, not halving for ever.
    VideoFixture spaced(
        "[Pixel positions]\nBarSize=100,40\nBtnSize=2,2\nDigitSize=1,1\nVolumeControlLength=2\nLeftSpace=50\n"
        "[Trackbar]\nflnm_Polzun=tiny.bmp\n");
    // The tiny slider is added after the constructor's load, so the description is loaded again
    // for the bar to find it.
    spaced.pictures.files["skin/tiny.bmp"] = NewNavBitmap(1, 1);
    spaced.bar->LoadDescription(
        *Ini("[Pixel positions]\nBarSize=100,40\nBtnSize=2,2\nDigitSize=1,1\n"
             "VolumeControlLength=2\nLeftSpace=50\n[Trackbar]\nflnm_Polzun=tiny.bmp\n"),
        "skin/");
    // LeftSpace 50 is not scaled, so halving the scale cannot make the track long enough at width
    // 140.
    spaced.Build(140, 1);
    EXPECT_TRUE(spaced.bar->TooNarrow());
    // A too-narrow bar ignores everything after.
    spaced.bar->PointerEvent(kNavLeft, kNavDown, 60, 20, false);
    EXPECT_TRUE(spaced.pressed.empty());
}

// Times are folded by the duration, so 4505000 of 4500000 shows 5 s. Negative time shows 0. A time
// equal to the duration stays at the end.
TEST(VideoBar, TimeTextAndSlider) {
    struct Text {
        double time, duration;
        bool long_format;
        const char* text;
    } texts[] = {
        {0, 3599000, false, "00:00 / 59:59"},
        {61500, 3599000, false, "01:01 / 59:59"},
        {3723000, 4500000, true, "01:02:03 / 01:15:00"},
        {4505000, 4500000, true, "00:00:05 / 01:15:00"},  // the second run through the show
        {-1, 60000, false, "00:00 / 01:00"},
        {60000, 60000, false, "01:00 / 01:00"},  // stopped at the end: not folded to 0
    };
    for (const Text& t : texts) EXPECT_EQ(VideoNavTimeText(t.time, t.duration, t.long_format), t.text);

    VideoFixture f;
    f.Build(800, 1);
    // Track 45..595, slider 10 wide: centre 50 + (540 x t' / duration), truncated.
    struct Slider {
        double time;
        int centre;
    } sliders[] = {{-1, 50}, {0, 50}, {50000, 320}, {150000, 320}, {99999, 589}, {33333, 229}, {100000, 590}};
    for (const Slider& s : sliders) {
        f.bar->TimeUpdate(s.time);
        EXPECT_EQ(f.bar->TimeSliderCentre(), s.centre) << s.time;
        // The pixel at the computed centre must be the slider's colour, which proves it was drawn
        // there and not just computed.
        const TBgra8 p = f.At(s.centre, 20);
        EXPECT_TRUE(SamePixel(p, Colour(250, 250, 250)))
            << s.time << " " << int(p.r) << "," << int(p.g) << "," << int(p.b) << "," << int(p.a);
    }
    // Volume 0.5: 735 + 5 + round(50 x 0.5).
    EXPECT_EQ(f.bar->VolumeSliderCentre(), 765);
}

TEST(VideoBar, OnlyChangedPartsAreDrawnAgain) {
    VideoFixture f;
    // 3599000 ms over 540 pixels is about 6.7 s per pixel.
    f.duration = 3599000;  // a second moves the slider by less than a pixel
    f.Build(800, 1);
    f.changed.clear();
    f.bar->TimeUpdate(0);   // nothing changed
    f.bar->TimeUpdate(10);  // neither the slider pixel nor the second
    EXPECT_TRUE(f.changed.empty());
    f.bar->TimeUpdate(1000);  // the second: the time text
    ASSERT_EQ(f.changed.size(), 1u);
    // The redrawn area lies between the track's end at 595 and the digits' end at 691, that is,
    // within the time text.
    EXPECT_GE(f.changed[0].left, 595);
    EXPECT_LE(f.changed[0].right, 691);
    f.playing = false;
    f.changed.clear();
    f.bar->TimeUpdate(1000);  // paused: the play button
    ASSERT_EQ(f.changed.size(), 1u);
    EXPECT_EQ(f.changed[0], f.bar->PlayRect());
    // Paused now, so the play button shows picture 0 at its normal state; playing again shows
    // picture 1.
    EXPECT_TRUE(SamePixel(f.At(10, 20), StripColour(0, 0)));  // the play picture while paused
    f.playing = true;
    f.bar->TimeUpdate(1000);
    EXPECT_TRUE(SamePixel(f.At(10, 20), StripColour(0, 1)));
}

// Track span 50..590 (540 pixels) for duration 100000. A press away from the slider pauses a
// playing show at once. The seek waits for the release, and the release reports play/pause again
// to resume.
TEST(VideoBar, TrackClickPausesSeeksAndResumesKeepingTheGrabOffset) {
    VideoFixture f;
    f.Build(800, 1);
    f.bar->TimeUpdate(50000);  // slider centre 320
    // A click on the track away from the slider: pause, seek on release, resume.
    f.bar->PointerEvent(kNavLeft, kNavDown, 455, 20, false);
    EXPECT_EQ(f.pressed, std::vector<int>{kNavPlayPause});
    EXPECT_TRUE(f.seeks.empty());
    f.bar->TimeUpdate(60000);  // ignored during the drag
    EXPECT_EQ(f.bar->TimeSliderCentre(), 320);
    f.bar->PointerEvent(kNavLeft, kNavUp, 455, 20, false);
    EXPECT_EQ(f.pressed, (std::vector<int>{kNavPlayPause, kNavPlayPause}));
    ASSERT_EQ(f.seeks.size(), 1u);
    // (455 - 50) / 540 of 100000, that is, 75000 ms.
    EXPECT_DOUBLE_EQ(f.seeks[0], 100000.0 * (455 - 50) / 540);

    // Grabbing the slider 3 pixels right of its centre keeps that offset while dragging.
    f.pressed.clear();
    f.seeks.clear();
    f.playing = false;
    f.bar->TimeUpdate(50000);
    // Pressing at 323 grabs the slider 3 pixels right of its centre at 320. Moving the pointer to
    // 403 then puts the centre at 400.
    f.bar->PointerEvent(kNavLeft, kNavDown, 323, 20, false);
    EXPECT_TRUE(f.pressed.empty());  // paused already: no pause, no resume
    f.bar->PointerEvent(kNavLeft, kNavMove, 403, 5, false);
    ASSERT_EQ(f.seeks.size(), 1u);
    EXPECT_EQ(f.bar->TimeSliderCentre(), 400);
    // x 900 lies past the track's end, so no seek is recorded for this move.
    f.bar->PointerEvent(kNavLeft, kNavMove, 900, 5, false);  // beyond the track: not followed
    EXPECT_EQ(f.seeks.size(), 1u);
    f.bar->PointerEvent(kNavLeft, kNavUp, 900, 5, false);
    EXPECT_TRUE(f.pressed.empty());
    EXPECT_EQ(f.seeks.size(), 1u);

    // An odd slider width: its far end is one pixel past the span, the time stays inside
    // the show.
    VideoFixture odd;
    // A 9-pixel slider replaces the 10-pixel one, and the description is reloaded so the bar picks
    // it up.
    odd.pictures.files["skin/slider.bmp"] = NewNavBitmap(9, 14);
    odd.bar->LoadDescription(*Ini(kVideoSkin), "skin/");
    odd.Build(800, 1);
    odd.bar->PointerEvent(kNavLeft, kNavDown, 590, 20, false);
    odd.bar->PointerEvent(kNavLeft, kNavUp, 594, 20, false);
    ASSERT_FALSE(odd.seeks.empty());
    // The release past the span still gives the full duration and no more.
    EXPECT_DOUBLE_EQ(odd.seeks.back(), 100000);
}

TEST(VideoBar, ButtonsSoundAndVolume) {
    VideoFixture f;
    f.Build(800, 1, {"forward", "backward"});
    // Play: flips and reports; shown buttons report their index; the click look shows.
    f.bar->PointerEvent(kNavLeft, kNavDown, 10, 20, false);
    EXPECT_TRUE(f.bar->Paused());
    EXPECT_TRUE(SamePixel(f.At(10, 20), StripColour(2, 0)));
    f.bar->PointerEvent(kNavLeft, kNavUp, 10, 20, false);
    f.bar->PointerEvent(kNavLeft, kNavDown, 40, 20, false);  // forward, at 35
    f.bar->PointerEvent(kNavLeft, kNavUp, 40, 20, false);
    // Forward, the first shown button, reports index 0; the play button reports kNavPlayPause.
    EXPECT_EQ(f.pressed, (std::vector<int>{kNavPlayPause, 0}));
    EXPECT_TRUE(SamePixel(f.At(40, 20), StripColour(0, 5)));
    EXPECT_TRUE(SamePixel(f.At(70, 20), StripColour(0, 4)));
    // A move with no button down only hovers, switching backward to state 1.
    f.bar->PointerEvent(kNavNoButton, kNavMove, 70, 20, false);
    EXPECT_TRUE(SamePixel(f.At(70, 20), StripColour(1, 4)));

    // Sound: mute, restore.
    const int sound = f.bar->SoundRect().left + 5;
    f.bar->PointerEvent(kNavLeft, kNavDown, sound, 20, false);
    f.bar->PointerEvent(kNavLeft, kNavUp, sound, 20, false);
    EXPECT_TRUE(SamePixel(f.At(sound, 20), StripColour(0, 3)));
    f.bar->PointerEvent(kNavLeft, kNavDown, sound, 20, false);
    f.bar->PointerEvent(kNavLeft, kNavUp, sound, 20, false);
    // The first click mutes and sends 0. The second restores the saved 0.5.
    EXPECT_EQ(f.volumes, (std::vector<float>{0, 0.5f}));
    // Volume drag: follows x between V0 and V1.
    f.bar->PointerEvent(kNavLeft, kNavDown, 765, 20, false);
    f.bar->PointerEvent(kNavLeft, kNavMove, 740, 20, false);
    f.bar->PointerEvent(kNavLeft, kNavUp, 740, 20, false);
    EXPECT_FLOAT_EQ(f.volumes.back(), 0);
    EXPECT_EQ(f.bar->VolumeSliderCentre(), 740);

    // Muting at volume 0 with nothing saved leaves 0.
    VideoFixture quiet;
    quiet.Build(800, 1);
    quiet.bar->VolumeUpdate(0);
    // Only a press is sent here; the single 0 in the record shows the press alone did the mute.
    const int q = quiet.bar->SoundRect().left + 5;
    quiet.bar->PointerEvent(kNavLeft, kNavDown, q, 20, false);
    EXPECT_EQ(quiet.volumes, std::vector<float>{0});
}

// The exit button lives in its own bar-high square, 40 x 40, with the 30-pixel picture centred:
// (40 - 30) / 2 = 5. The last PointerEvent argument sends events to this image instead of the bar.
TEST(VideoBar, ExitButtonLivesInItsOwnSquareImage) {
    VideoFixture f;
    f.Build(800, 1);
    ASSERT_NE(f.bar->ExitImage(), nullptr);
    EXPECT_EQ(f.bar->ExitImage()->Width(), 40);
    EXPECT_EQ(f.bar->ExitButtonRect(), (TRect{5, 5, 35, 35}));
    EXPECT_TRUE(SamePixel(f.bar->ExitImage()->PixelAt(20, 20), StripColour(0, 6)));
    // Outside the picture the square is transparent black.
    EXPECT_TRUE(SamePixel(f.bar->ExitImage()->PixelAt(2, 2), TBgra8{0, 0, 0, 0}));
    f.bar->PointerEvent(kNavNoButton, kNavMove, 20, 20, true);
    EXPECT_TRUE(SamePixel(f.bar->ExitImage()->PixelAt(20, 20), StripColour(1, 6)));
    f.bar->PointerEvent(kNavLeft, kNavDown, 2, 2, true);  // beside the picture
    EXPECT_TRUE(f.pressed.empty());
    f.bar->PointerEvent(kNavLeft, kNavDown, 20, 20, true);
    EXPECT_EQ(f.pressed, std::vector<int>{kNavExit});
    VideoFixture none(kVideoSkin, /*exit_button=*/false);
    none.Build(800, 1);
    EXPECT_EQ(none.bar->ExitImage(), nullptr);
}

// A folder without a trailing slash is refused with ENavDescriptionError. An empty folder loads
// names as they stand, so "back.bmp" is looked up once.
TEST(VideoBar, DescriptionOutsideAFolderFailsAndTheRootIsAccepted) {
    VideoFixture f;
    EXPECT_THROW(f.bar->LoadDescription(*Ini(kVideoSkin), "skin"), ENavDescriptionError);
    f.pictures.files["back.bmp"] = f.pictures.files["skin/back.bmp"];
    f.bar->LoadDescription(*Ini(kVideoSkin), "");
    EXPECT_EQ(f.pictures.loads["back.bmp"], 1);
}

}  // namespace
}  // namespace kv
