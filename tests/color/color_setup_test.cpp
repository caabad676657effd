// The colour set-up: the "-noicc" / "-icc" switches against a show's "ColorManagement".

#include <gtest/gtest.h>

#include "color/color_setup.h"
#include "color/color_transform.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

class ColorSetup : public ::testing::Test {
protected:
    void SetUp() override {
        ResetColorState();
        InstallColorTransformFactories();
        // The display's own profile, as the window system would give it.
        SetSystemDisplayProfile(ProfileFromBytes(BuiltInProfile("AdobeRGB")->Bytes(), "display"));
    }
    void TearDown() override {
        ResetColorState();
        SetColorTableSource(nullptr);
        SetSystemDisplayProfile(nullptr);
    }
};

TEST_F(ColorSetup, SwitchesAgainstTheShowsValue) {
    kvtest::TempDir dir;
    const auto& funky = BuiltInProfile("FunkyRGB")->Bytes();
    const std::string file = dir.Write("screen.icc", std::string(funky.begin(), funky.end()));
    enum Expect { kOff, kSrgb, kAdobe, kFunky, kDisplay, kFile, kNone };
    const struct {
        bool noicc;
        const char* icc;  // nullptr: no switch
        std::string value;
        bool off, active;
        Expect display;
    } cases[] = {
        // Without switches the show decides.
        {false, nullptr, "", true, false, kNone},
        {false, nullptr, "*", false, false, kFunky},
        {false, nullptr, "?", false, true, kDisplay},
        {false, nullptr, "adobergb", false, true, kAdobe},
        {false, nullptr, "SRGB", false, true, kSrgb},
        {false, nullptr, "FunkyRGB", false, true, kFunky},
        {false, nullptr, file, false, true, kFile},
        {false, nullptr, dir / "missing.icc", false, false, kNone},
        // "-noicc" wins over everything.
        {true, nullptr, "AdobeRGB", true, false, kNone},
        {true, "sRGB", "*", true, false, kNone},
        // A profile of the command line wins over the show's choice, "*" included.
        {false, "FUNKYrgb", "AdobeRGB", false, true, kFunky},
        {false, "adobeRGB", "*", false, true, kAdobe},
        {false, "auto", "sRGB", false, true, kDisplay},
        {false, "", "sRGB", false, true, kDisplay},
        {false, file.c_str(), "?", false, true, kFile},
        // ... but not over an empty value, which turns management off for the show.
        {false, "AdobeRGB", "", true, false, kNone},
        // A switch naming nothing chooses nothing: the show decides.
        {false, "nothing-here.icc", "AdobeRGB", false, true, kAdobe},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        ResetColorState();
        std::string icc = c.icc ? c.icc : "";
        ApplyColorSwitches(c.noicc, c.icc ? &icc : nullptr);
        SetUpShowColors(c.value, nullptr, false);
        EXPECT_EQ(ColorManagementOff(), c.off) << i;
        EXPECT_EQ(ColorManagementActive(), c.active) << i;
        TRef<TColorProfile> shown = DisplayProfileSet();
        switch (c.display) {
            case kOff:
            case kNone: EXPECT_EQ(shown, nullptr) << i; break;
            case kSrgb: EXPECT_EQ(shown.get(), BuiltInProfile("sRGB")) << i; break;
            case kAdobe: EXPECT_EQ(shown.get(), BuiltInProfile("AdobeRGB")) << i; break;
            case kFunky: EXPECT_EQ(shown.get(), BuiltInProfile("FunkyRGB")) << i; break;
            case kDisplay:
                ASSERT_TRUE(shown) << i;
                EXPECT_EQ(shown->Name(), "display") << i;
                break;
            case kFile:
                ASSERT_TRUE(shown) << i;
                EXPECT_EQ(shown->Name(), file) << i;
                EXPECT_EQ(shown->Bytes(), funky) << i;
                break;
        }
    }
}

TEST_F(ColorSetup, AnEmptyValueTurnsManagementOffForThatShowOnly) {
    ApplyColorSwitches(false, nullptr);
    SetUpShowColors("AdobeRGB", nullptr, false);
    EXPECT_FALSE(ColorManagementOff());
    // A show opened from it with no management ...
    SetUpShowColors("", nullptr, false);
    EXPECT_TRUE(ColorManagementOff());
    // ... and back: managed again.
    SetUpShowColors("AdobeRGB", nullptr, false);
    EXPECT_FALSE(ColorManagementOff());
    EXPECT_TRUE(ColorManagementActive());

    // "-noicc" stays for every show of the run.
    ApplyColorSwitches(true, nullptr);
    for (const char* value : {"AdobeRGB", "", "*", "?"}) {
        SetUpShowColors(value, nullptr, false);
        EXPECT_TRUE(ColorManagementOff()) << value;
    }
}

TEST_F(ColorSetup, NoDisplayProfileLeavesSrgbStandingIn) {
    SetSystemDisplayProfile(nullptr);
    ApplyColorSwitches(false, nullptr);
    SetUpShowColors("?", nullptr, false);
    EXPECT_EQ(DisplayProfileSet(), nullptr);
    EXPECT_EQ(DisplayProfile().get(), BuiltInProfile("sRGB"));
    EXPECT_FALSE(ColorManagementActive());
    EXPECT_FALSE(ColorManagementOff());
    std::string automatic = "auto";
    ApplyColorSwitches(false, &automatic);
    EXPECT_EQ(CommandLineProfile(), nullptr);
}

}  // namespace
}  // namespace kv
