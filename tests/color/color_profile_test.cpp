// Profiles: the built-ins, the standard-sRGB rule, profiles from bytes and files, and the
// process-wide display profile.

#include <gtest/gtest.h>

#include <string>

#include "color/color_profile.h"
#include "support/temp_dir.h"

namespace kv {
namespace {

// Copies the characters of s as bytes, with no terminator added.
std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

TEST(ColorProfile, BuiltInsAreMadeOnceAndDistinct) {
    TColorProfile* srgb = BuiltInProfile("sRGB");
    TColorProfile* yuv = BuiltInProfile("YUVsRGB");
    TColorProfile* adobe = BuiltInProfile("AdobeRGB");
    TColorProfile* funky = BuiltInProfile("FunkyRGB");
    ASSERT_TRUE(srgb && yuv && adobe && funky);
    // A second lookup returns the very same object, not a new profile.
    EXPECT_EQ(srgb, BuiltInProfile("sRGB"));
    EXPECT_EQ(srgb->Name(), "sRGB");
    EXPECT_EQ(yuv->Name(), "YUVsRGB");
    // The video profile holds the very bytes of "sRGB" but is a profile of its own.
    EXPECT_NE(srgb, yuv);
    EXPECT_EQ(srgb->Bytes(), yuv->Bytes());
    EXPECT_NE(srgb->Bytes(), adobe->Bytes());
    EXPECT_NE(adobe->Bytes(), funky->Bytes());
    for (TColorProfile* p : {srgb, adobe, funky}) {
        // 128 bytes is the ICC header, read below at fixed offsets.
        ASSERT_GE(p->Bytes().size(), 128u) << p->Name();
        // An ICC profile: its size first, "acsp" at 36, version 2.1, a display of RGB data.
        const auto& b = p->Bytes();
        // The size field is big-endian: byte 0 is the most significant.
        EXPECT_EQ(size_t(b[0]) << 24 | size_t(b[1]) << 16 | size_t(b[2]) << 8 | b[3], b.size());
        EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "acsp");
        // Byte 8 is the major version and byte 9 holds the minor version in its high nibble, so 2
        // and 0x10 read as 2.1.
        EXPECT_EQ(b[8], 2);
        EXPECT_EQ(b[9], 0x10);
        // Device class, then colour space, four characters each, the colour space padded with a
        // space.
        EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 20), "mntrRGB ");
    }
    // Names are matched exactly: a change of case or an unknown name gives nullptr.
    EXPECT_EQ(BuiltInProfile("srgb"), nullptr);
    EXPECT_EQ(BuiltInProfile("Display"), nullptr);
}

TEST(ColorProfile, ChoosableNamesIgnoreCaseAndLeaveOutTheVideoProfile) {
    const struct {
        const char* name;
        const char* expected;  // nullptr: none
    } cases[] = {{"sRGB", "sRGB"},         {"SRGB", "sRGB"},         {"adobergb", "AdobeRGB"},
                 {"FUNKYRGB", "FunkyRGB"}, {"YUVsRGB", nullptr},     {"Adobe RGB", nullptr},
                 {"", nullptr},            {"sRGB.icc", nullptr}};
    for (const auto& c : cases) {
        // Unlike BuiltInProfile, case is ignored, but the name must match whole: a space, an
        // extension, an empty name or the video profile's name give nullptr.
        TColorProfile* p = ChoosableProfile(c.name);
        if (!c.expected)
            EXPECT_EQ(p, nullptr) << c.name;
        else
            EXPECT_EQ(p, BuiltInProfile(c.expected)) << c.name;
    }
}

TEST(ColorProfile, StandardSrgbRuleLooksAtTheFirst512Bytes) {
    const std::string mark = "sRGB IEC61966-2.1";
    // Builds a zeroed buffer of total bytes with the 17-character mark copied in at offset.
    auto at = [&](size_t offset, size_t total) {
        std::vector<uint8_t> b(total, 0);
        std::copy(mark.begin(), mark.end(), b.begin() + std::ptrdiff_t(offset));
        return b;
    };
    // With a 512-byte window, the mark at 495 fills indexes 495 to 511 and counts; at 496 its last
    // character sits at 512 and it does not.
    const struct {
        std::vector<uint8_t> bytes;
        bool standard;
    } cases[] = {
        {at(0, 17), true},
        {at(100, 3000), true},
        {at(512 - 17, 3000), true},   // ends on the last byte looked at
        {at(512 - 16, 3000), false},  // its last character lies past the window
        {at(600, 3000), false},
        {Bytes("sRGB IEC61966-2.0 and more bytes"), false},
        {Bytes("srgb iec61966-2.1"), false},  // each character compared as a byte
        {{}, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(IsStandardSrgb(cases[i].bytes), cases[i].standard) << i;
    // Our own "sRGB" passes the rule, so a picture carrying it shares the built-in.
    EXPECT_TRUE(IsStandardSrgb(BuiltInProfile("sRGB")->Bytes()));
    EXPECT_FALSE(IsStandardSrgb(BuiltInProfile("AdobeRGB")->Bytes()));
    EXPECT_FALSE(IsStandardSrgb(BuiltInProfile("FunkyRGB")->Bytes()));
}

TEST(ColorProfile, FromBytesAndFromFile) {
    EXPECT_EQ(ProfileFromBytes({}, "empty.jpg"), nullptr);
    // Bytes that pass IsStandardSrgb give back the built-in sRGB itself instead of a new profile.
    TRef<TColorProfile> shared = ProfileFromBytes(BuiltInProfile("sRGB")->Bytes(), "photo.jpg");
    EXPECT_EQ(shared.get(), BuiltInProfile("sRGB"));
    // Any other bytes, even a built-in's, give a new profile named after the name passed in.
    TRef<TColorProfile> adobe = ProfileFromBytes(BuiltInProfile("AdobeRGB")->Bytes(), "photo.jpg");
    ASSERT_TRUE(adobe);
    EXPECT_NE(adobe.get(), BuiltInProfile("AdobeRGB"));
    EXPECT_EQ(adobe->Name(), "photo.jpg");

    kvtest::TempDir dir;
    const auto& b = BuiltInProfile("FunkyRGB")->Bytes();
    const std::string path = dir.Write("wide.icc", std::string(b.begin(), b.end()));
    // A profile read from a file takes the file's path as its name.
    TRef<TColorProfile> file = ProfileFromFile(path);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Name(), path);
    EXPECT_EQ(file->Bytes(), BuiltInProfile("FunkyRGB")->Bytes());
    EXPECT_EQ(ProfileFromFile(dir / "missing.icc"), nullptr);
    // A folder path gives no profile, just as a missing file does.
    EXPECT_EQ(ProfileFromFile(dir.path().string()), nullptr);  // a folder
}

TEST(ColorProfile, DisplayProfileFallsBackToSrgbAndCountsChanges) {
    // Colour state is process-wide, so the test starts from a reset and leaves it reset.
    ResetColorState();
    EXPECT_EQ(DisplayProfileSet(), nullptr);
    // With no display profile set, DisplayProfile falls back to the built-in sRGB while
    // DisplayProfileSet stays nullptr.
    EXPECT_EQ(DisplayProfile().get(), BuiltInProfile("sRGB"));
    const uint64_t before = ColorStateGeneration();
    SetDisplayProfile(TRef<TColorProfile>::Share(BuiltInProfile("AdobeRGB")));
    EXPECT_EQ(DisplayProfile().get(), BuiltInProfile("AdobeRGB"));
    // Changing the display profile raises the generation counter; setting the same profile again
    // leaves the counter where it was.
    EXPECT_GT(ColorStateGeneration(), before);
    const uint64_t after = ColorStateGeneration();
    SetDisplayProfile(TRef<TColorProfile>::Share(BuiltInProfile("AdobeRGB")));  // the same: no change
    EXPECT_EQ(ColorStateGeneration(), after);

    // ColorManagementOff is true when either flag is set, and ResetColorState clears both.
    SetShowColorManagementOff(true);
    EXPECT_TRUE(ColorManagementOff());
    SetShowColorManagementOff(false);
    SetColorManagementSwitchedOff(true);
    EXPECT_TRUE(ColorManagementOff());
    ResetColorState();
    EXPECT_FALSE(ColorManagementOff());
    EXPECT_EQ(DisplayProfileSet(), nullptr);
}

}  // namespace
}  // namespace kv
