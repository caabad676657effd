// End-to-end: kvtool icc on built-in names, profile files and pictures.

#include <gtest/gtest.h>

#include "color/color_profile.h"
#include "support/jpeg_writer.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace {

// A small grey JPEG, with an embedded profile when one is given.
std::string Jpeg(const std::vector<uint8_t>& profile) {
    // Writes an 8 by 8 RGB picture with every sample at 128. An empty profile vector gives a JPEG
    // with no embedded profile, which the plain case needs for its "no profile" answer.
    const std::vector<uint8_t> b = kvtest::WriteJpeg(8, 8, 3, JCS_RGB, std::vector<uint8_t>(8 * 8 * 3, 128), profile);
    return std::string(b.begin(), b.end());
}

// Every line, including the last, gets a trailing newline, matching the tool's output exactly.
std::string Lines(std::initializer_list<std::string> lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

// Each case runs "kvtool icc" with its arguments and compares the exit code and the whole standard
// output. Built-in names match regardless of case, as "srgb" shows. Code 1 covers a picture
// without a profile and a missing file; code 2 covers an unreadable colour and no arguments.
TEST(KvtoolIcc, DescribesProfilesAndConvertsColours) {
    kvtest::TempDir dir;
    const std::vector<uint8_t>& adobe = kv::BuiltInProfile("AdobeRGB")->Bytes();
    const std::vector<uint8_t>& srgb = kv::BuiltInProfile("sRGB")->Bytes();
    // Sizes come from the built-in profiles at run time, so the expected "size:" lines follow
    // whatever bytes those profiles hold.
    const std::string adobe_size = std::to_string(adobe.size()), srgb_size = std::to_string(srgb.size());
    const std::string adobe_file = dir.Write("adobe.icc", std::string(adobe.begin(), adobe.end()));
    const std::string tagged = dir.Write("tagged.jpg", Jpeg(adobe));
    const std::string srgb_tagged = dir.Write("srgb.jpg", Jpeg(srgb));
    const std::string plain = dir.Write("plain.jpg", Jpeg({}));
    const struct {
        std::vector<std::string> args;
        int code;
        std::string out;
    } cases[] = {
        {{"AdobeRGB", "--color", "#FF0000", "--color", "#ffffff"},
         0,
         Lines({"name: AdobeRGB", "description: Adobe RGB (1998)", "class: mntr", "space: RGB",
                "size: " + adobe_size + " bytes", "standard sRGB: no", "#FF0000 #DB0000", "#FFFFFF #FFFFFF"})},
        {{"srgb"},
         0,
         Lines({"name: sRGB", "description: sRGB IEC61966-2.1", "class: mntr", "space: RGB",
                "size: " + srgb_size + " bytes", "standard sRGB: yes"})},
        // sRGB to itself: no table, the colour as it is.
        {{"sRGB", "--color", "#123456"},
         0,
         Lines({"name: sRGB", "description: sRGB IEC61966-2.1", "class: mntr", "space: RGB",
                "size: " + srgb_size + " bytes", "standard sRGB: yes", "#123456 #123456"})},
        {{adobe_file, "--color", "#FF0000"},
         0,
         Lines({"name: " + adobe_file, "description: Adobe RGB (1998)", "class: mntr", "space: RGB",
                "size: " + adobe_size + " bytes", "standard sRGB: no", "#FF0000 #DB0000"})},
        {{tagged},
         0,
         Lines({"name: " + tagged, "description: Adobe RGB (1998)", "class: mntr", "space: RGB",
                "size: " + adobe_size + " bytes", "standard sRGB: no"})},
        // A picture with the standard profile shares the built-in.
        {{srgb_tagged}, 0, Lines({"name: sRGB", "description: sRGB IEC61966-2.1", "class: mntr", "space: RGB",
                                   "size: " + srgb_size + " bytes", "standard sRGB: yes"})},
        {{plain}, 1, "no profile\n"},
        {{dir / "missing.icc"}, 1, ""},
        {{"AdobeRGB", "--color", "red"}, 2, ""},
        {{}, 2, ""},
    };
    for (const auto& c : cases) {
        // "icc" goes first as the subcommand. The trace shows the first argument after it, or
        // "(none)" for the empty case.
        std::vector<std::string> args = {"icc"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(args.size() > 1 ? args[1] : "(none)");
        const kvtest::ToolRun r = kvtest::RunTool(KV_KVTOOL_PATH, args, dir);
        // Standard error is printed only when the exit code differs.
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
    // -o writes the bytes of the profile.
    const kvtest::ToolRun r = kvtest::RunTool(KV_KVTOOL_PATH, {"icc", "FunkyRGB", "-o", dir / "funky.icc"}, dir);
    // With -o, the file written must match the built-in FunkyRGB bytes exactly.
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<uint8_t>& funky = kv::BuiltInProfile("FunkyRGB")->Bytes();
    EXPECT_EQ(kvtest::ReadFileBytes(dir / "funky.icc"), std::string(funky.begin(), funky.end()));
}

}  // namespace
