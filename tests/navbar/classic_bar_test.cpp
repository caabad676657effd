/*
 * Tests the classic navigation bar against one skin description and a generated 80 x 40 texture
 * whose regions are filled with distinct colours, so each pixel read back shows which texture
 * rectangle was drawn there. The fixture builds the bar with callbacks that record picture loads,
 * button presses and redrawn rectangles, then loads the description. Each test picks the shown
 * buttons, feeds pointer or time events, and checks cell and button rectangles, pixels and the
 * recorded calls. The last tests cover hue turning, description errors, bounds parsing and limits
 * on grid and image sizes.
 */
#include "navbar/classic_bar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/hsl_model.h"
#include "nav_test_skin.h"

namespace kv {
namespace {

using kvtest::Colour;
using kvtest::Fill;
using kvtest::Ini;
using kvtest::SamePixel;

// One colour per texture region, so a sampled pixel names its source; kClear is fully transparent,
// the value of any pixel nothing was drawn on.
const TBgra8 kRed = Colour(255, 0, 0), kGreen = Colour(0, 255, 0), kBlue = Colour(0, 0, 255);
const TBgra8 kYellow = Colour(255, 255, 0), kGrey = Colour(128, 128, 128), kWhite = Colour(255, 255, 255);
const TBgra8 kCell = Colour(10, 20, 30), kCellEnd = Colour(40, 40, 40), kClear = TBgra8{0, 0, 0, 0};

// A 3 x 2 grid whose cell (2, 1) carries the buttons; Count=3 caps the buttons shown, and each
// [ObjectN] styles the Nth shown button. Cell bounds read as left, top, width, height: 64..68 of
// the texture is kCell and 68..74 is kCellEnd.
const char* kSkin =
    "[Common]\nColsCount=3\nRowsCount=2\n"
    "[CellWithObjects]\nCell=2, 1\nLeftOffset=2\nTopOffset=3\nRightOffset=4\nBottomOffset=5\n"
    "[Cell(1:1)]\nBounds=64,0,4,4\nflnm_Texture=skin.bmp\n"
    "[Cell(2:1)]\nBounds=64,0,4,4\nflnm_Texture=skin.bmp\n"
    "[Cell(3:1)]\nBounds=68,0,6,4\nflnm_Texture=SKIN.bmp\n"
    "[Cell(1:2)]\nBounds=64,0,4,7\nflnm_Texture=skin.bmp\n"
    "[Cell(2:2)]\nBounds=64,0,4,7\nflnm_Texture=skin.bmp\n"
    "[Cell(3:2)]\nBounds=68,0,6,7\nflnm_Texture=skin.bmp\n"
    "[Objects]\nCount=3\n"
    "[Object1]\nShiftPressed=1\nSpace=2\n"
    "[Object2]\nSpace=2\n"
    "[Object3]\nGrayNormal=1\n"
    "[Action-home]\nBtnTextureNormalBounds=0,0,16,16\nflnm_BtnTextureNormal=skin.bmp\n"
    "BtnTextureHoverBounds=16,0,16,16\nBtnTexturePressedBounds=32,0,16,16\n"
    "BgTextureNormalBounds=0,16,20,20\nflnm_BgTextureNormal=skin.bmp\nBgTextureHoverBounds=20,16,20,20\n"
    "[ action-forward ]\nBtnTextureNormalBounds=0,0,16,16\nflnm_BtnTextureNormal=skin.bmp\n"
    "BgTextureNormalBounds=0,16,20,20\nflnm_BgTextureNormal=skin.bmp\n"
    "[Action-Help]\nBtnTextureNormalBounds=0,0,16,16\n"
    "[ACTION-pause]\nBtnTextureNormalBounds=0,0,16,16\nflnm_BtnTextureNormal=skin.bmp\n"
    "flnm_BtnTextureNormalPlay=play.bmp\nBgTextureNormalBounds=0,16,20,20\nflnm_BgTextureNormal=skin.bmp\n"
    "[Action-exit]\nBtnTextureNormalBounds=\"0\",0,16,16\nflnm_BtnTextureNormal=skin.bmp\n"
    "BgTextureNormalBounds=0,16,20,20\nflnm_BgTextureNormal=skin.bmp\n";

// Owns the bar and records what its callbacks report: `pressed` gets the index passed to
// button_pressed, `changed` each redrawn rectangle, and `playing` is returned by is_playing.
struct ClassicFixture {
    kvtest::TestPictures pictures;
    std::vector<int> pressed;
    std::vector<TRect> changed;
    bool playing = true;
    TRef<TNavBar> bar;

    // The texture has three 16 x 16 button pictures (normal, hover, pressed), two 20 x 20
    // backgrounds (normal, hover) and two cell strips; play.bmp covers the button pictures' area
    // with yellow for the paused state.
    explicit ClassicFixture(const std::string& description = kSkin, bool background = true, int hue = 0) {
        auto skin = NewNavBitmap(80, 40);
        Fill(*skin, {0, 0, 16, 16}, kRed);
        Fill(*skin, {16, 0, 32, 16}, kGreen);
        Fill(*skin, {32, 0, 48, 16}, kBlue);
        Fill(*skin, {0, 16, 20, 36}, kGrey);
        Fill(*skin, {20, 16, 40, 36}, kWhite);
        Fill(*skin, {64, 0, 68, 40}, kCell);
        Fill(*skin, {68, 0, 74, 40}, kCellEnd);
        pictures.files["skins/skin.bmp"] = skin;
        auto play = NewNavBitmap(80, 40);
        Fill(*play, {0, 0, 48, 16}, kYellow);
        pictures.files["skins/play.bmp"] = play;
        TNavBarCallbacks c;
        // pictures.Load counts loads per path, so the test can check that a texture is loaded only
        // once.
        c.load_picture = [this](const std::string& p) { return pictures.Load(p); };
        c.is_playing = [this] { return playing; };
        c.button_pressed = [this](int k) { pressed.push_back(k); };
        c.image_changed = [this](const TRect& r) { changed.push_back(r); };
        bar = MakeRef<TNavBar>(c, background, hue);
        bar->LoadDescription(*Ini(description), "skins/");
    }
    TBgra8 At(int x, int y) const { return bar->Image()->PixelAt(x, y); }
};

TEST(ClassicBar, SupportsActionSectionsOfTheSevenExactNamesAndShowsThemInOptionOrderUpToCount) {
    ClassicFixture f;
    // "[ action-forward ]": trimmed, prefix in any case; "Help" has a capital: no button.
    EXPECT_EQ(f.bar->SupportedNames(), (std::vector<std::string>{"home", "forward", "pause", "exit"}));
    // Shown holds indices into SupportedNames (home 0, forward 1, pause 2, exit 3), listed in the
    // order the names were asked for. Unsupported names, names that differ in case and repeats are
    // skipped, and the list stops at Count.
    struct Case {
        std::vector<std::string> names;
        std::vector<int> shown;
    } cases[] = {
        {{"exit", "home"}, {3, 0}},
        {{"Home", "home"}, {0}},
        {{"help", "print", "forward"}, {1}},
        {{"home", "forward", "pause", "exit"}, {0, 1, 2}},  // Count=3
        {{}, {}},
    };
    for (const Case& c : cases) {
        f.bar->SetShownButtons(c.names);
        EXPECT_EQ(f.bar->Shown(), c.shown) << c.names.size();
    }
}

TEST(ClassicBar, ObjectCellGrowsItsColumnAndRowAndButtonsRunFromItsOffsets) {
    ClassicFixture f;
    f.bar->SetShownButtons({"home", "pause", "exit"});
    ASSERT_NE(f.bar->Image(), nullptr);
    // Object cell: 2 + 4 + (20 + 2) + (20 + 2) + (20 + 0) wide, 3 + 5 + 20 high.
    EXPECT_EQ(f.bar->CellRect(2, 1), (TRect{4, 0, 74, 28}));
    EXPECT_EQ(f.bar->CellRect(2, 2), (TRect{4, 28, 74, 35}));
    EXPECT_EQ(f.bar->CellRect(3, 1), (TRect{74, 0, 80, 28}));
    EXPECT_EQ(f.bar->CellRect(1, 2), (TRect{0, 28, 4, 35}));
    EXPECT_EQ(f.bar->Image()->Width(), 80);
    EXPECT_EQ(f.bar->Image()->Height(), 35);
    // Buttons start at cell left 4 + LeftOffset 2 = 6 and top 3. Each is 20 wide and the next
    // starts after Space 2: 26 + 2 = 28, then 48 + 2 = 50.
    EXPECT_EQ(f.bar->ButtonRect(0), (TRect{6, 3, 26, 23}));
    EXPECT_EQ(f.bar->ButtonRect(1), (TRect{28, 3, 48, 23}));
    EXPECT_EQ(f.bar->ButtonRect(2), (TRect{50, 3, 70, 23}));
    // Drawn: tiled cells, backgrounds, centred button pictures.
    EXPECT_TRUE(SamePixel(f.At(0, 0), kCell));
    EXPECT_TRUE(SamePixel(f.At(79, 34), kCellEnd));
    EXPECT_TRUE(SamePixel(f.At(6, 3), kGrey));
    // The 16 x 16 picture is centred in the 20 x 20 background, 2 pixels in: it spans 8..24 and
    // 5..21, so (23, 20) is still red and (24, 21) is background.
    EXPECT_TRUE(SamePixel(f.At(8, 5), kRed));
    EXPECT_TRUE(SamePixel(f.At(23, 20), kRed));
    EXPECT_TRUE(SamePixel(f.At(24, 21), kGrey));
    // The exit button (GrayNormal) is grey: (255 + 0 + 0) / 3.
    EXPECT_TRUE(SamePixel(f.At(52, 5), Colour(85, 85, 85)));
    EXPECT_EQ(f.changed.back(), (TRect{0, 0, 80, 35}));
    // Textures load once, whatever the case of their names.
    EXPECT_EQ(f.pictures.loads["skins/skin.bmp"], 1);
    EXPECT_EQ(f.pictures.loads["skins/SKIN.bmp"], 0);
}

TEST(ClassicBar, WithoutBackgroundOnlyButtonsAreDrawn) {
    ClassicFixture f(kSkin, /*background=*/false);
    f.bar->SetShownButtons({"home"});
    EXPECT_TRUE(SamePixel(f.At(0, 0), kClear));
    EXPECT_TRUE(SamePixel(f.At(8, 5), kRed));
}

TEST(ClassicBar, PressActsOnReleaseOnlyOverTheButtonWhereItBegan) {
    ClassicFixture f;
    f.bar->SetShownButtons({"home", "pause", "exit"});
    TNavBar& b = *f.bar;
    // With no mouse button held, moving over button 0 hovers it: the green picture and the white
    // hover background are drawn.
    b.PointerEvent(kNavNoButton, kNavMove, 10, 10, false);
    EXPECT_EQ(b.ButtonState(0), TNavBar::kHover);
    EXPECT_TRUE(SamePixel(f.At(8, 5), kGreen));
    EXPECT_TRUE(SamePixel(f.At(6, 3), kWhite));
    // Only the button's rectangle was drawn again.
    EXPECT_EQ(f.changed.back(), (TRect{6, 3, 27, 24}));

    b.PointerEvent(kNavLeft, kNavDown, 10, 10, false);
    EXPECT_EQ(b.ButtonState(0), TNavBar::kPressed);
    // Pressed: blue, moved by ShiftPressed.
    EXPECT_TRUE(SamePixel(f.At(9, 6), kBlue));
    EXPECT_TRUE(SamePixel(f.At(8, 5), kGrey));  // the pressed background is the normal one
    // Off the button while pressing: normal; the other button does not hover.
    b.PointerEvent(kNavLeft, kNavMove, 30, 10, false);
    EXPECT_EQ(b.ButtonState(0), TNavBar::kNormal);
    EXPECT_EQ(b.ButtonState(1), TNavBar::kNormal);
    // The press began on button 0, so releasing over button 1 presses nothing; only after the
    // release does button 1 show hover.
    b.PointerEvent(kNavLeft, kNavUp, 30, 10, false);
    EXPECT_TRUE(f.pressed.empty());
    EXPECT_EQ(b.ButtonState(1), TNavBar::kHover);

    // Back onto it before the release: it acts, once, on the release.
    b.PointerEvent(kNavLeft, kNavDown, 30, 10, false);
    b.PointerEvent(kNavLeft, kNavMove, 60, 10, false);
    b.PointerEvent(kNavLeft, kNavMove, 31, 11, false);
    EXPECT_EQ(b.ButtonState(1), TNavBar::kPressed);
    EXPECT_TRUE(f.pressed.empty());
    b.PointerEvent(kNavLeft, kNavUp, 31, 11, false);
    // The recorded value is the button's place among those shown (pause is second), not its index
    // in SupportedNames, where pause is 2.
    EXPECT_EQ(f.pressed, std::vector<int>{1});

    // A press that began elsewhere does not light the bar up; leaving it clears the hover.
    b.PointerEvent(kNavLeft, kNavMove, 52, 10, false);
    EXPECT_EQ(b.ButtonState(2), TNavBar::kNormal);
    b.PointerEvent(kNavNoButton, kNavMove, 52, 10, false);
    EXPECT_EQ(b.ButtonState(2), TNavBar::kHover);
    b.PointerEvent(kNavNoButton, kNavMove, 500, 10, false);
    EXPECT_EQ(b.ButtonState(2), TNavBar::kNormal);
    // Only the left button presses.
    b.PointerEvent(kNavRight, kNavDown, 10, 10, false);
    b.PointerEvent(kNavRight, kNavUp, 10, 10, false);
    EXPECT_EQ(f.pressed, std::vector<int>{1});
}

// The pause button at 28..48 shows its picture at 30..46. When is_playing turns false, its normal
// picture comes from play.bmp with the same bounds.
TEST(ClassicBar, PlayPicturesStandInWhilePaused) {
    ClassicFixture f;
    f.bar->SetShownButtons({"home", "pause"});
    EXPECT_TRUE(SamePixel(f.At(30, 5), kRed));
    f.playing = false;
    f.changed.clear();
    // TimeUpdate polls is_playing and redraws only the pause button's rectangle; a poll with no
    // change in state redraws nothing.
    f.bar->TimeUpdate(100);
    EXPECT_TRUE(SamePixel(f.At(30, 5), kYellow));
    EXPECT_TRUE(SamePixel(f.At(8, 5), kRed));
    ASSERT_EQ(f.changed.size(), 1u);
    EXPECT_EQ(f.changed[0], (TRect{28, 3, 48, 23}));
    f.bar->TimeUpdate(200);  // no change: nothing drawn
    EXPECT_EQ(f.changed.size(), 1u);
    f.playing = true;
    f.bar->TimeUpdate(300);
    EXPECT_TRUE(SamePixel(f.At(30, 5), kRed));
}

TEST(ClassicBar, HueTurnsInWholeStepsOfTheSharedModel) {
    struct Case {
        int degrees, steps;
    } cases[] = {{360, 256}, {180, 128}, {-90, -64}, {45, 32}, {1, 0}};
    for (const Case& c : cases) {
        ClassicFixture f(kSkin, true, c.degrees);
        f.bar->SetShownButtons({"home"});
        // ShiftRgb gives the expected colour of pure red turned by whole steps with no other
        // change, to compare with the drawn picture pixel.
        const TRgbColor want = ShiftRgb(255, 0, 0, c.steps, 0, 0);
        const TBgra8 got = f.At(8, 5);
        EXPECT_EQ(int(got.r), int(want.r)) << c.degrees;
        EXPECT_EQ(int(got.g), int(want.g)) << c.degrees;
        EXPECT_EQ(int(got.b), int(want.b)) << c.degrees;
    }
    // 180 degrees takes red half way round the circle: to cyan.
    ClassicFixture f(kSkin, true, 180);
    f.bar->SetShownButtons({"home"});
    EXPECT_LT(f.At(8, 5).r, 10);
    EXPECT_GT(f.At(8, 5).g, 240);
}

TEST(ClassicBar, AuthorMistakesRaiseTheirTexts) {
    struct Case {
        std::string description;
        std::string message;
    } cases[] = {
        {"[CellWithObjects]\nCell=1\n", "Incorrect number of parameters in field \"Cell\""},
        {"[Common]\nColsCount=2\nRowsCount=1\n[Cell(2:1)]\nBounds=1,2,3\n",
         "Incorrect number of parameters in field \"Bounds\" in [Cell(2:1)]"},
    };
    // These mistakes are raised while LoadDescription runs inside the fixture's constructor, so
    // building the fixture must throw.
    for (const Case& c : cases) {
        try {
            ClassicFixture f(c.description);
            ADD_FAILURE() << c.message;
        } catch (const ENavDescriptionError& e) {
            EXPECT_EQ(std::string(e.what()).find(c.message) != std::string::npos, true) << e.what();
        }
    }
    // A bad action bounds value does not stop LoadDescription; it is raised when SetShownButtons
    // asks for that button.
    ClassicFixture f(std::string(kSkin) + "[Action-print]\nBtnTextureNormalBounds=0,0,20\n");
    try {
        f.bar->SetShownButtons({"print"});
        ADD_FAILURE();
    } catch (const ENavDescriptionError& e) {
        EXPECT_NE(
            std::string(e.what()).find("Bounds should contains 4 values. For example: "
                                       "BtnTextureNormalBounds=0,0,20,20. But KVL found only 3 values."),
            std::string::npos);
    }
}

TEST(ClassicBar, BoundsValues) {
    struct Case {
        std::string value;
        TRect rect;
    } cases[] = {
        {"1,2,3,4", {1, 2, 4, 6}},  {" 1 , 2 ,3, 4 ", {1, 2, 4, 6}},
        {"x,2,3,4", {0, 2, 3, 6}},  {"\"1,5\",2,3,4", {0, 2, 3, 6}},  // one quoted part, not a number
        {"0,0,-5,4", {0, 0, 0, 4}}, {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseNavBounds(c.value), c.rect) << c.value;
    // A fifth value is an error rather than being ignored.
    EXPECT_THROW(ParseNavBounds("1,2,3,4,5"), ENavDescriptionError);
}

TEST(ClassicBar, HostileSizesGiveNoBarInsteadOfHugeImages) {
    // Out-of-range grids and cells are held back; a texture rectangle outside its picture
    // is clipped; a grid without cells gives no image.
    ClassicFixture none("[Common]\nColsCount=0\nRowsCount=3\n");
    none.bar->SetShownButtons({});
    EXPECT_EQ(none.bar->Image(), nullptr);
    // The column count is clamped to kMaxCells rather than refused.
    ClassicFixture many("[Common]\nColsCount=100000\nRowsCount=100000\n");
    EXPECT_EQ(many.bar->ColsCount(), TNavBar::kMaxCells);
    // Two cells 5000 wide make a 10000-pixel bar, which gives no image.
    ClassicFixture huge(
        "[Common]\nColsCount=2\nRowsCount=1\n[Cell(1:1)]\nBounds=0,0,5000,10\n"
        "[Cell(2:1)]\nBounds=0,0,5000,10\n");
    huge.bar->SetShownButtons({});
    EXPECT_EQ(huge.bar->Image(), nullptr);
    ClassicFixture wide("[Common]\nColsCount=1\nRowsCount=1\n[Cell(1:1)]\nBounds=0,0,4000,2000\n");
    wide.bar->SetShownButtons({});
    EXPECT_EQ(wide.bar->Image(), nullptr);  // sides allowed, but more than 2^22 pixels
    ClassicFixture clipped(
        "[Common]\nColsCount=1\nRowsCount=1\n[Cell(1:1)]\nBounds=70,30,20,20\nflnm_Texture=skin.bmp\n");
    clipped.bar->SetShownButtons({});
    ASSERT_NE(clipped.bar->Image(), nullptr);
    // Bounds 70,30,20,20 on the 80 x 40 texture are clipped to 70..80 by 30..40; the first column
    // read, 70, lies in the kCellEnd strip.
    EXPECT_TRUE(SamePixel(clipped.At(0, 0), kCellEnd));
}

}  // namespace
}  // namespace kv
