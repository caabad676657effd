// Effect instances made from descriptions: kinds, option flags, parameters and variants.
#include "effects/kvl_effect.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "config/ini.h"
#include "effects/effect_manager.h"

namespace kv {
namespace {

namespace p = effect_param;

// A show whose slide 1 carries the description lines.
class EffectOfSlide : public ::testing::Test {
protected:
    // Each call builds a new document and manager and drops the ones of the previous call; the
    // result is null when the description makes no effect.
    TRef<TKvlEffect> Make(const std::string& lines) {
        doc_ = MakeRef<TIniFile>();
        doc_->LoadFromUtf8("[Slide1]\r\nobject TheEffect: AnEffect\r\n" + lines + "end\r\n");
        manager_ = MakeRef<TKVLEffectManager>(doc_);
        return TKvlEffect::Create(manager_->GetSlideEffect(0));
    }
    TRef<TIniFile> doc_;
    TRef<TKVLEffectManager> manager_;
};

TEST_F(EffectOfSlide, KindsAndVariantCounts) {
    struct Case {
        const char* lines;
        // Type is compared as a plain int, so the cases stay readable without the enum's names.
        int type;  // 0: not created
        int32_t variants;
    };
    // The variant count is checked actions times checked directions: "11" with "101000001" gives 2
    // × 3 = 6; only the character '1' sets a flag, so "2222" gives none; with no action key an
    // hourhand is not made.
    const Case cases[] = {
        {"ref=dissolve\r\n", 1, 1},
        {"ref=Dissolve\r\nchecked=0\r\n", 0, 0},
        {"ref=hourhand\r\naction=11\r\ndirection=101000001\r\n", 2, 6},
        {"ref=hourhand\r\naction=00\r\ndirection=111111111\r\n", 0, 0},
        {"ref=hourhand\r\naction=1\r\ndirection=1111\r\n", 2, 4},  // short strings: missing flags off
        {"ref=hourhand\r\ndirection=111\r\n", 0, 0},
        {"ref=shapes\r\naction=01\r\ndirection=111\r\n", 3, 3},
        {"ref=gates\r\ndirection=11110000\r\n", 4, 4},
        {"ref=page\r\ndirection=00000001\r\n", 5, 1},
        {"ref=page\r\ndirection=2222\r\n", 0, 0},
        {"ref=mosaic\r\ncols=8\r\nrows=6\r\n", 6, 1},
        {"ref=mosaic\r\nchecked=0\r\n", 0, 0},
        {"ref=push\r\ndirection=0110\r\n", 7, 2},
        {"ref=slide\r\ndirection=1111\r\n", 8, 4},
        {"ref=curling\r\naction=10\r\ndirection=129\r\n", 9, 2},  // bits 1000 0001
        {"ref=curling\r\naction=11\r\ndirection=x\r\n", 0, 0},
        {"ref=flip\r\ndirection=1000\r\n", 10, 1},
        {"ref=swap\r\ndirection=0011\r\n", 11, 2},
        {"ref=sparkle\r\n", 12, 1},
        {"ref=quick\r\n", 12, 1},  // the manager handles the built-ins before any effect is made
    };
    // SCOPED_TRACE tags each failure with the lines of its case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        TRef<TKvlEffect> e = Make(c.lines);
        if (c.type == 0) {
            EXPECT_FALSE(e);
            continue;
        }
        ASSERT_TRUE(e);
        EXPECT_EQ(int(e->Type()), c.type);
        EXPECT_EQ(e->VariantCount(), c.variants);
    }
}

TEST_F(EffectOfSlide, ParametersAndDefaults) {
    // Action "01" sets action 1 and "000000100" sets direction 6; no smoothline is given.
    TRef<TKvlEffect> hand = Make("ref=hourhand\r\naction=01\r\ndirection=000000100\r\noffset=0.25\r\n");
    ASSERT_TRUE(hand);
    EXPECT_DOUBLE_EQ(hand->Smoothing(), 0.35);
    EXPECT_DOUBLE_EQ(hand->Float(p::kHourHandOffset), 0.25);
    EXPECT_TRUE(hand->Action(1));
    EXPECT_TRUE(hand->Direction(6));
    // Two action flags come first, so direction 6 is flag 8.
    EXPECT_TRUE(hand->Flag(2 + 6));  // flags count over actions, then directions

    TRef<TKvlEffect> shapes =
        Make("ref=shapes\r\naction=10\r\ndirection=100\r\ncenterx=bad\r\ncentery=20\r\nsmoothline=0.1\r\n");
    ASSERT_TRUE(shapes);
    // A value that fails to parse leaves the default 50, while a readable one like 20 is kept.
    EXPECT_EQ(shapes->Int(p::kShapesCenterX), 50);  // unreadable: the default
    EXPECT_EQ(shapes->Int(p::kShapesCenterY), 20);
    EXPECT_DOUBLE_EQ(shapes->Smoothing(), 0.1);

    TRef<TKvlEffect> dissolve = Make("ref=dissolve\r\nsmoothline=0.9\r\n");
    // A smoothline of 0.9 is ignored for dissolve.
    EXPECT_DOUBLE_EQ(dissolve->Smoothing(), TKvlEffect::kDefaultSmoothing);  // dissolve has no edges

    TRef<TKvlEffect> push = Make("ref=push\r\ndirection=1000\r\n");
    // The string's characters come in the order 1, 0, 2, 3.
    EXPECT_FALSE(push->Direction(0));
    // Character 0 of "1000" is set, and it lands on direction 1.
    EXPECT_TRUE(push->Direction(1));

    TRef<TKvlEffect> curl =
        Make("ref=curling\r\naction=01\r\ndirection=64\r\nusecolor=1\r\ncolor=#FF8000\r\nradius=0.1\r\n");
    ASSERT_TRUE(curl);
    EXPECT_TRUE(curl->Direction(1));  // 64 = 0100 0000, highest bit first
    EXPECT_TRUE(curl->Flag(p::kCurlingUseColor));
    EXPECT_FALSE(curl->Flag(p::kCurlingUseVolume));
    // No pipe key is written; action "01" is the only action given.
    EXPECT_EQ(curl->Int(p::kCurlingPipe), 1);
    EXPECT_EQ(curl->Int(p::kCurlingColor), 0xFF8000);
    EXPECT_DOUBLE_EQ(curl->Float(p::kCurlingRadius), 0.1);
    // No volume key is written, so 0.125 is expected.
    EXPECT_DOUBLE_EQ(curl->Float(p::kCurlingVolume), 0.125);
    EXPECT_EQ(Make("ref=curling\r\naction=1\r\ndirection=1\r\ncolor=255\r\n")->Int(p::kCurlingColor), 255);
    // The curl's colour goes through the project's one colour reader, with a decimal
    // number written as 0xRRGGBB; a form it cannot read is black.
    for (const auto& [text, rgb] : std::vector<std::pair<std::string, int32_t>>{
             {"16711680", 0xFF0000}, {"#0000FF", 0x0000FF}, {"1,2,3", 0x010203}, {"#0000FF,128", 0x0000FF},
             {"red", 0}, {"", 0}, {"16777216", 0}}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Make("ref=curling\r\naction=1\r\ndirection=1\r\ncolor=" + text + "\r\n")->Int(p::kCurlingColor),
                  rgb);
    }

    TRef<TKvlEffect> flip = Make("ref=flip\r\ndirection=0100\r\nspin_center=1\r\n");
    // For flip as for push, character 1 of the string lands on direction 0.
    EXPECT_TRUE(flip->Direction(0));
    EXPECT_TRUE(flip->Flag(p::kFlipSpinCenter));
    EXPECT_DOUBLE_EQ(flip->Float(p::kFlipVolume), 0.5);

    TRef<TKvlEffect> swap = Make("ref=swap\r\ndirection=0001\r\n");
    // Only direction is written, so depth, distance and angle all come from their defaults.
    EXPECT_DOUBLE_EQ(swap->Float(p::kSwapDepth), 4);
    EXPECT_DOUBLE_EQ(swap->Float(p::kSwapDistance), 1);
    EXPECT_DOUBLE_EQ(swap->Float(p::kSwapAngle), 60);

    // Hostile grid sizes are bounded; a negative spread counts as none.
    TRef<TKvlEffect> mosaic = Make("ref=mosaic\r\ncols=2000000000\r\nrows=-3\r\nappearence=-50\r\n");
    EXPECT_EQ(mosaic->Int(p::kMosaicCols), p::kMaxMosaicCells);
    EXPECT_EQ(mosaic->Int(p::kMosaicRows), 1);
    EXPECT_EQ(mosaic->Int(p::kMosaicAppearance), 0);
    EXPECT_TRUE(mosaic->NeedsSeed());
    // WithSeed returns a new instance holding the seed.
    auto seeded = mosaic->WithSeed(0xABCDEF);
    EXPECT_EQ(static_cast<TKvlEffect&>(*seeded).Int(p::kMosaicSeed), 0xABCDEF);
    EXPECT_EQ(mosaic->Int(p::kMosaicSeed), 0);  // prototypes stay as they were
}

TEST_F(EffectOfSlide, WithVariantKeepsOneCombination) {
    // Actions 0 and 1, directions 2, 5 and 8: variant v is action v / 3 with direction v % 3.
    TRef<TKvlEffect> e = Make("ref=hourhand\r\naction=11\r\ndirection=001001001\r\n");
    // Two actions times three directions give 6.
    ASSERT_EQ(e->VariantCount(), 6);
    struct Case {
        int32_t v;
        int action;
        int direction;
    };
    // v = 5 gives action 5 / 3 = 1 and the third checked direction, 5 % 3 = 2, which is direction
    // 8.
    const Case cases[] = {{0, 0, 2}, {1, 0, 5}, {2, 0, 8}, {3, 1, 2}, {5, 1, 8}};
    for (const Case& c : cases) {
        const TRef<TKvlTransition> variant = e->WithVariant(c.v);
        const auto& one = static_cast<const TKvlEffect&>(*variant);
        EXPECT_EQ(one.VariantCount(), 1) << c.v;
        for (int a = 0; a < 2; ++a) EXPECT_EQ(one.Action(a), a == c.action) << c.v;
        for (int d = 0; d < 9; ++d) EXPECT_EQ(one.Direction(d), d == c.direction) << c.v;
    }
    // The source effect still holds all six variants after the narrowed copies were made.
    EXPECT_EQ(e->VariantCount(), 6);
}

}  // namespace
}  // namespace kv
