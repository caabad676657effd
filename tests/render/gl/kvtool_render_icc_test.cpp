// End-to-end: kvtool render of pictures that carry ICC profiles (JPEG APP2, PNG iCCP) and of
// plain colours, with colour management on, off ("--noicc") and for another display
// ("--icc"). The drawn colours are what the player's own tables give, within the steps of
// the look-up on the graphics card.

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "color/color_setup.h"
#include "color/color_transform.h"
#include "color/convert_color.h"
#include "image/bitmap.h"
#include "image/bmp_codec.h"
#include "image/jpeg_decoder.h"
#include "image/png_codec.h"
#include "render/gl/gl_context.h"
#include "support/tool_run.h"

namespace {

using Bytes = std::vector<uint8_t>;

kv::TRef<kv::TDirectBitmap> Solid(uint32_t rgb) {
    auto bitmap = kv::MakeRef<kv::TDirectBitmap>(64, 64, kv::PfR8G8B8());
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            bitmap->SetPixel(x, y, {uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16), 255});
    return bitmap;
}

void Be32(Bytes& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
}

// The profile in one APP2 segment right after SOI.
std::string TaggedJpeg(uint32_t rgb, const Bytes& profile) {
    Bytes jpeg = kv::EncodeJpeg(*Solid(rgb), 100);
    const size_t length = 2 + 14 + profile.size();
    const char sig[] = "ICC_PROFILE";  // written with its zero byte
    Bytes app2(4 + 14);
    app2[0] = 0xFF;
    app2[1] = 0xE2;
    app2[2] = uint8_t(length >> 8);
    app2[3] = uint8_t(length);
    std::copy(sig, sig + sizeof sig, app2.begin() + 4);
    app2[16] = 1;  // segment 1
    app2[17] = 1;  // of 1
    app2.insert(app2.end(), profile.begin(), profile.end());
    jpeg.insert(jpeg.begin() + 2, app2.begin(), app2.end());
    return {jpeg.begin(), jpeg.end()};
}

// The profile in an iCCP chunk right after IHDR.
std::string TaggedPng(uint32_t rgb, const Bytes& profile) {
    Bytes png = kv::EncodePng(*Solid(rgb));
    uLongf packed_size = compressBound(uLong(profile.size()));
    Bytes packed(packed_size);
    compress(packed.data(), &packed_size, profile.data(), uLong(profile.size()));
    packed.resize(packed_size);
    Bytes body = {'i', 'C', 'C', 'P', 'I', 'C', 'C', 0, 0};
    body.insert(body.end(), packed.begin(), packed.end());
    Bytes chunk;
    Be32(chunk, uint32_t(body.size() - 4));
    chunk.insert(chunk.end(), body.begin(), body.end());
    Be32(chunk, uint32_t(crc32(0, body.data(), uInt(body.size()))));
    const size_t after_ihdr = 8 + 4 + 4 + 13 + 4;
    png.insert(png.begin() + std::ptrdiff_t(after_ihdr), chunk.begin(), chunk.end());
    return {png.begin(), png.end()};
}

struct Rgb {
    int r, g, b;
};

uint32_t Pack(Rgb c) {
    return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
}

class KvtoolRenderIcc : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kv::HeadlessContextAvailable()) GTEST_SKIP() << "no OpenGL 3.3 context can be made here";
        kv::SetSystemDisplayProfile(nullptr);
        kv::StartColorManagement();
        kv::ResetColorState();
        const Bytes& adobe = kv::BuiltInProfile("AdobeRGB")->Bytes();
        // Four pictures side by side (centres 64 px apart) and a box below them, on a black slide of 320 x 240.
        dir_.Write("show/adobe.jpg", TaggedJpeg(kAdobeRed, adobe));
        dir_.Write("show/adobe.png", TaggedPng(kAdobeRed, adobe));
        dir_.Write("show/srgb.jpg", TaggedJpeg(kAdobeRed, kv::BuiltInProfile("sRGB")->Bytes()));
        dir_.Write("show/plain.png", PlainPng());
        std::string slide;
        const char* names[] = {"adobe.jpg", "adobe.png", "srgb.jpg", "plain.png"};
        for (int i = 0; i < 4; ++i)
            slide += "object Image\r\n  GUID={p" + std::to_string(i) + "}\r\n  ImageName=" + names[i] +
                     "\r\n  FitMode=None\r\n  Filtering=Nearest\r\n  object KeyPoint\r\n    Position=" +
                     std::to_string(-60 + 40 * i) + ",-20\r\n  end\r\nend\r\n";
        slide += "object Box\r\n  GUID={b}\r\n  Size=64,64\r\n  FitMode=None\r\n  Color1=#FF0000\r\n"
                 "  object KeyPoint\r\n    Position=0,30\r\n  end\r\nend\r\n";
        slide_ = slide;
    }
    void TearDown() override { kv::ResetColorState(); }

    std::string PlainPng() {
        Bytes png = kv::EncodePng(*Solid(kAdobeRed));
        return {png.begin(), png.end()};
    }

    // The colours at the centres of the four pictures, then of the box.
    // command: "render", or "save" (the slide as the print dialog grabs it, as a bitmap).
    std::vector<Rgb> Render(const std::string& color_management, const std::vector<std::string>& switches,
                            const std::string& command = "render") {
        project_ = dir_.Write("show/Project.kvl", "[Main]\r\nopt_scr_width=320\r\nopt_scr_height=240\r\n"
                                                  "ColorManagement=" + color_management +
                                                      "\r\n[Times]\r\nopt_slidescount=1\r\nopt_synchpos1=4000\r\n"
                                                      "[Slide1]\r\n" + slide_);
        const std::string file = dir_ / (command == "save" ? "out.bmp" : "out.png");
        std::vector<std::string> args = {command, project_, "--time", "500", "-o", file};
        args.insert(args.end(), switches.begin(), switches.end());
        kvtest::ToolRun r = kvtest::RunTool(KV_KVTOOL_PATH, args, dir_);
        EXPECT_EQ(r.code, 0) << r.err;
        std::ifstream in(file, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto b = command == "save" ? kv::ReadBmp(bytes) : kv::ReadPng(bytes);
        if (!b) return {};
        std::vector<Rgb> out;
        for (int i = 0; i < 4; ++i) {
            const kv::TBgra8 p = b->PixelAt(64 + 64 * i, 90);
            out.push_back({p.r, p.g, p.b});
        }
        const kv::TBgra8 p = b->PixelAt(160, 165);
        out.push_back({p.r, p.g, p.b});
        return out;
    }

    static constexpr uint32_t kAdobeRed = 0xDB0000;
    kvtest::TempDir dir_;
    std::string project_, slide_;
};

void ExpectNear(const Rgb& got, uint32_t want, int tolerance, const std::string& what) {
    const int w[3] = {int(want >> 16 & 255), int(want >> 8 & 255), int(want & 255)};
    EXPECT_LE(std::abs(got.r - w[0]), tolerance) << what << std::hex << " got " << Pack(got) << " want " << want;
    EXPECT_LE(std::abs(got.g - w[1]), tolerance) << what << std::hex << " got " << Pack(got) << " want " << want;
    EXPECT_LE(std::abs(got.b - w[2]), tolerance) << what << std::hex << " got " << Pack(got) << " want " << want;
}

TEST_F(KvtoolRenderIcc, TaggedPicturesAndPlainColoursForTheDisplay) {
    kv::InstallColorTransformFactories();
    // What the player's own tables make of sRGB (219, 0, 0) on an Adobe RGB display.
    const uint32_t srgb_on_adobe = kv::ConvertColor(kv::BuiltInProfile("AdobeRGB"), kAdobeRed) & 0xFFFFFF;
    const struct {
        const char* what;
        std::string color_management;  // of the show
        std::vector<std::string> switches;
        uint32_t adobe_jpg, adobe_png, srgb_jpg, plain_png, box;
    } cases[] = {
        // Adobe RGB's (219, 0, 0) is sRGB's full red; untagged and sRGB pictures stay.
        // The display's own profile ("?"): there is none here, "sRGB" stands in.
        {"managed, sRGB standing in", "?", {}, 0xFF0000, 0xFF0000, kAdobeRed, kAdobeRed, 0xFF0000},
        {"--noicc: as stored", "?", {"--noicc"}, kAdobeRed, kAdobeRed, kAdobeRed, kAdobeRed, 0xFF0000},
        {"--icc AdobeRGB: the Adobe pictures as stored, the rest converted",
         "?", {"--icc", "AdobeRGB"}, kAdobeRed, kAdobeRed, srgb_on_adobe, srgb_on_adobe, kAdobeRed},
        {"--icc auto finds no display here: as managed", "?", {"--icc", "auto"}, 0xFF0000, 0xFF0000, kAdobeRed,
         kAdobeRed, 0xFF0000},
        {"a show without colour management: as stored", "", {}, kAdobeRed, kAdobeRed, kAdobeRed, kAdobeRed, 0xFF0000},
        {"a show naming the display's profile", "AdobeRGB", {}, kAdobeRed, kAdobeRed, srgb_on_adobe, srgb_on_adobe,
         kAdobeRed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Rgb> got = Render(c.color_management, c.switches);
        ASSERT_EQ(got.size(), 5u);
        ExpectNear(got[0], c.adobe_jpg, 4, "adobe.jpg");
        ExpectNear(got[1], c.adobe_png, 4, "adobe.png");
        ExpectNear(got[2], c.srgb_jpg, 4, "srgb.jpg");
        ExpectNear(got[3], c.plain_png, 4, "plain.png");
        ExpectNear(got[4], c.box, 1, "box");
    }
}

// The print dialog's picture (kvtool save) takes the same switches as the frame drawn.
TEST_F(KvtoolRenderIcc, TheSavedSlideFollowsTheSameSwitches) {
    const std::vector<Rgb> managed = Render("?", {}, "save");
    ASSERT_EQ(managed.size(), 5u);
    ExpectNear(managed[0], 0xFF0000, 4, "adobe.jpg managed");
    const std::vector<Rgb> stored = Render("?", {"--noicc"}, "save");
    ASSERT_EQ(stored.size(), 5u);
    ExpectNear(stored[0], kAdobeRed, 4, "adobe.jpg with --noicc");
}

}  // namespace
