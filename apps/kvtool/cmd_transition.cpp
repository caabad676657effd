// kvtool transition EFFECT --progress P OLD NEW -o OUT.png [--size WxH] [--background #RRGGBB]
//                   [--strip N]
// Draws the change from picture OLD to picture NEW through a transition at progress P
// (0 ... 1), headless, and writes it as PNG. EFFECT is NAME[:KEY=VALUE,...] with the keys a
// show's description uses ("push:direction=0100", "mosaic:cols=8,rows=8,seed=7",
// "flip:direction=0100,spin_center=1", "curling:direction=8,radius=0.1,pipe=0"); keys left
// out take the defaults `kvtool effects` lists. The pictures are fitted and centred as
// slides on the background (black by default) in a frame of the first picture's size. With
// --strip N, N frames from 0 to 1 side by side instead (P is then not needed).
// Exit 2: an unknown name (custom transitions need a show), a bad EFFECT, P outside 0 ... 1;
// exit 1: a picture that cannot be read.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "commands.h"
#include "config/ini.h"
#include "effect_catalog.h"
#include "effects/effect_manager.h"
#include "effects/kvl_effect.h"
#include "foundation/exceptions.h"
#include "foundation/file_stream.h"
#include "image/image_loader.h"
#include "model/color_value.h"
#include "png_out.h"
#include "render/backends/back_ends.h"
#include "render/device.h"
#include "render/drawer.h"

namespace kvtool {

namespace {

// Upper bound for --strip. The strip's total width is also checked against kMaxSide below.
constexpr int32_t kMaxStrip = 64;
// Each transition is driven as a 1000 ms run, and progress P is passed as P * 1000 ms of it. For
// example, P = 0.25 draws the state at 250 of 1000 ms.
constexpr double kDuration = 1000;

// The effect a EFFECT names, as a show's description of it would make it.
kv::TRef<kv::TKvlEffect> EffectNamed(const std::string& effect_text) {
    // The effect is made by writing a one-slide show text and loading it through the effect
    // manager, so keys are read as a show would read them. With no colon, find gives npos and
    // substr takes the whole text as the name.
    const size_t colon = effect_text.find(':');
    const std::string name = effect_text.substr(0, colon);
    const EffectEntry* entry = FindEffectEntry(name);
    if (!entry) throw UsageError("unknown transition " + name + " (custom transitions need a show)");
    // The keys start out holding the catalog's defaults. Keys left out keep those values, and a
    // key the entry does not list can be rejected below.
    std::map<std::string, std::string> keys;
    for (const EffectKey& k : entry->keys) keys[k.name] = k.value;
    if (colon != std::string::npos) {
        const std::string rest = effect_text.substr(colon + 1);
        size_t pos = 0;
        // The loop runs once past the last comma, because pos may equal rest.size(). For
        // "cols=8,rows=8" (13 characters) it takes "cols=8", then "rows=8" with comma clamped to
        // 13, and then stops at pos 14. A trailing comma or an empty rest ("push:") leaves an
        // empty pair, which fails the KEY=VALUE check.
        while (pos <= rest.size()) {
            const size_t comma = std::min(rest.find(',', pos), rest.size());
            const std::string pair = rest.substr(pos, comma - pos);
            const size_t eq = pair.find('=');
            // eq == 0 rejects an empty key such as "=5". An empty value such as "cols=" passes
            // this check.
            if (eq == std::string::npos || eq == 0) throw UsageError("bad EFFECT: " + pair + " is not KEY=VALUE");
            const std::string key = pair.substr(0, eq), value = pair.substr(eq + 1);
            if (!keys.count(key)) throw UsageError("bad EFFECT: " + name + " has no key " + key);
            // A line break inside a value would end its line in the CRLF text built below and
            // start another key there.
            if (value.find_first_of("\r\n") != std::string::npos) throw UsageError("bad EFFECT: a value spans lines");
            keys[key] = value;
            pos = comma + 1;
        }
    }
    // The section Slide1 holds one effect object that refers to the catalog entry, followed by one
    // line per key in the map's sorted order. The seed is kept out of the text and applied
    // afterwards through WithSeed. For "mosaic:cols=8,rows=8,seed=7", the text gets cols=8 and
    // rows=8, and 7 is held back.
    std::string text = "[Slide1]\r\nobject TheEffect: AnEffect\r\nref=" + entry->name + "\r\n";
    for (const auto& [k, v] : keys)
        if (k != "seed") text += k + "=" + v + "\r\n";
    text += "end\r\n";
    auto doc = kv::MakeRef<kv::TIniFile>();
    doc->LoadFromUtf8(text);
    auto manager = kv::MakeRef<kv::TKVLEffectManager>(doc);
    // Index 0 is the effect of Slide1, the only slide in the text. A null result from Create is
    // reported as an effect that allows no variant.
    kv::TRef<kv::TKvlEffect> effect = kv::TKvlEffect::Create(manager->GetSlideEffect(0));
    if (!effect) throw UsageError("bad EFFECT: " + effect_text + " allows no variant");
    if (effect->NeedsSeed()) {
        double seed = 0;
        // The seed must be a whole number no larger than 2147483647 in size, so the int32_t cast
        // below keeps its value. For example, 7 passes, while 7.5 and 3e9 fail.
        if (!ParseNumber(keys["seed"], seed) || seed != std::floor(seed) || std::fabs(seed) > 2147483647.0)
            throw UsageError("bad EFFECT: seed needs a whole number");
        kv::TRef<kv::TKvlTransition> seeded = effect->WithSeed(int32_t(seed));
        // The seeded transition replaces the effect, viewed as TKvlEffect through dynamic_cast.
        effect = kv::TRef<kv::TKvlEffect>::Share(dynamic_cast<kv::TKvlEffect*>(seeded.get()));
    }
    return effect;
}

kv::TRef<kv::TImage> LoadPicture(const std::string& path) {
    // The error_code overload of is_directory does not throw, and it gives false when the path
    // cannot be checked. A folder gets its own message before any attempt to open it.
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) throw kv::Exception("Cannot open " + path + ": a folder");
    kv::TRef<kv::TStream> stream;
    try {
        stream = kv::MakeRef<kv::TFileStreamEx>(path);
    } catch (const kv::EFileOpenError& e) {
        // The open error's system code is turned into readable text for the message.
        throw kv::Exception("Cannot open " + path + ": " + kv::SystemErrorText(e.Code()));
    }
    std::string error;
    kv::TRef<kv::TImage> image = kv::LoadImage(*stream, path, {}, &error);
    // LoadImage returns null on failure and leaves the reason in error.
    if (!image) throw kv::Exception("Cannot read " + path + ": " + error);
    return image;
}

// A picture as a slide: the background, and the picture fitted and centred.
class TPictureSlide : public kv::TDrawItem {
public:
    TPictureSlide(kv::TRef<kv::TImage> image, int32_t w, int32_t h, uint32_t background)
        : image_(std::move(image)), w_(w), h_(h), background_(background) {}
    void Draw(kv::TDeviceDrawer& d) override {
        kv::TBoxDrawParams box;
        // background_ is 0xRRGGBB, and adding 0xFF000000 makes it an opaque ARGB value. Both
        // colour fields get the same value.
        box.color = box.color2 = 0xFF000000u | background_;
        box.antialias = false;
        // The box is given as an origin plus two edge vectors, and it covers the whole w_ by h_
        // frame.
        d.DrawBox({0, 0, 0}, {double(w_), 0, 0}, {0, double(h_), 0}, box);
        const double iw = image_->Width(), ih = image_->Height();
        // The negated form also catches NaN. A picture with no size gets only the background,
        // which also keeps the division below from running on zero.
        if (!(iw > 0) || !(ih > 0)) return;
        // k is the smaller of the two scale ratios, so the whole picture fits inside the frame.
        // For example, an 800x800 picture in a 1920x1080 frame gives k = min(2.4, 1.35) = 1.35. It
        // is drawn 1080x1080 at x = 420, y = 0.
        const double k = std::min(w_ / iw, h_ / ih), sw = iw * k, sh = ih * k;
        kv::TImageDrawParams p;
        d.DrawImage(*image_, {(w_ - sw) / 2, (h_ - sh) / 2, 0}, p, {sw, 0, 0}, {0, sh, 0});
    }

private:
    kv::TRef<kv::TImage> image_;
    // Size of the frame the picture is fitted into, in pixels.
    int32_t w_, h_;
    // RGB only, with no alpha byte.
    uint32_t background_;
};

// One frame of the change.
class TChangeFrame : public kv::TDrawItem {
public:
    // Holds references only. The two slides and the filter must outlive the frame; RunTransition
    // keeps them in refs through the whole loop.
    TChangeFrame(kv::TDrawItem& old_item, kv::TDrawItem& new_item, kv::TTransitionFilter& filter, double p)
        : old_(old_item), new_(new_item), filter_(filter), p_(p) {}
    void Draw(kv::TDeviceDrawer& d) override {
        d.Clear(0xFF000000u);
        // The time is passed as elapsed and total milliseconds, so p = 0.5 gives 500 of 1000.
        d.DrawTransition(old_, new_, &filter_, {p_ * kDuration, kDuration});
    }

private:
    kv::TDrawItem& old_;
    kv::TDrawItem& new_;
    kv::TTransitionFilter& filter_;
    double p_;
};

}  // namespace

// Arguments are parsed and the effect is built before either picture is read. The frame size is
// then settled, and a headless OpenGL drawer is set up in capture mode. Each frame is drawn, read
// back and copied into one wide buffer, which is written as PNG.
int RunTransition(const std::vector<std::string>& args) {
    std::string effect_text, out;
    std::vector<std::string> pictures;
    double progress = 0;
    bool has_progress = false, has_size = false;
    int32_t width = 0, height = 0, strip = 0;
    uint32_t background = 0;
    // Options may come in any order. The first argument that is not an option is EFFECT, and the
    // rest are pictures. TakeValue advances i past an option's value.
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--progress") {
            // Both ends of the range count: 0 and 1 are accepted.
            has_progress = ParseNumber(TakeValue(args, i), progress) && progress >= 0 && progress <= 1;
            if (!has_progress) throw UsageError("--progress needs a number from 0 to 1");
        } else if (a == "--size") {
            has_size = ParseSize(TakeValue(args, i), width, height);
            if (!has_size) throw UsageError("--size needs WxH, each from 1 to " + std::to_string(kMaxSide));
        } else if (a == "--background") {
            const std::string v = TakeValue(args, i);
            // The text must be exactly 7 characters: '#' followed by six hex digits, checked from
            // index 1 onwards.
            if (v.size() != 7 || v[0] != '#' || v.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
                throw UsageError("--background needs #RRGGBB");
            // Only the 24 colour bits are kept. Alpha is added when the box is drawn.
            background = kv::ParseColorValue(v, 0) & 0xFFFFFFu;
        } else if (a == "--strip") {
            double n = 0;
            // The count must be a whole number from 1 to kMaxStrip, so the int32_t cast keeps its
            // value.
            if (!ParseNumber(TakeValue(args, i), n) || n < 1 || n > kMaxStrip || n != std::floor(n))
                throw UsageError("--strip needs a number of frames from 1 to " + std::to_string(kMaxStrip));
            strip = int32_t(n);
        } else if (a == "-o") {
            out = TakeValue(args, i);
        } else if (!a.empty() && a[0] == '-') {
            throw UsageError("unknown option " + a);
        } else if (effect_text.empty()) {
            effect_text = a;
        } else {
            pictures.push_back(a);
        }
    }
    if (effect_text.empty()) throw UsageError("EFFECT is missing");
    if (pictures.size() != 2) throw UsageError("OLD and NEW pictures are needed");
    if (out.empty()) throw UsageError("-o OUT.png is missing");
    // --progress is required only without --strip. With --strip, a given progress is not used.
    if (!has_progress && strip == 0) throw UsageError("--progress is missing");
    kv::TRef<kv::TKvlEffect> effect = EffectNamed(effect_text);

    kv::TRef<kv::TImage> old_picture = LoadPicture(pictures[0]), new_picture = LoadPicture(pictures[1]);
    // Without --size, the frame takes the OLD picture's size, clamped to 1 ... kMaxSide. The NEW
    // picture is fitted into that frame.
    if (!has_size) {
        width = std::clamp<int32_t>(old_picture->Width(), 1, kMaxSide);
        height = std::clamp<int32_t>(old_picture->Height(), 1, kMaxSide);
    }
    const int32_t frames = strip > 0 ? strip : 1;
    // The product is taken in 64 bits so it cannot overflow. For example, a width of 1000 with 8
    // frames needs a limit of at least 8000.
    if (int64_t(width) * frames > kMaxSide) throw UsageError("the strip would be wider than " + std::to_string(kMaxSide));

    const kv::TRenderBackEnd* gl = kv::FindRenderBackEnd("gl");
    // Both a missing back end and a failed probe give the same message as a failed engine.
    if (!gl || !gl->probe()) throw kv::Exception("No OpenGL context can be made for drawing");
    kv::SetPresentPacing(false);
    kv::TRef<kv::T3DEngine> engine = kv::RenderEngine(gl->name);
    if (!engine) throw kv::Exception("No OpenGL context can be made for drawing");
    // The device is one frame in size. Each frame is drawn there and then copied into the strip.
    auto device = kv::MakeRef<kv::TDrawDevice>(kv::TRect{0, 0, width, height});
    auto drawer = kv::MakeRef<kv::T3DDrawer>(engine.get());
    drawer->Attach(device.get());
    // Capture mode is set before any Draw, because each frame is read back through CapturedPixels.
    drawer->SetCaptureMode(true);

    auto old_slide = kv::MakeRef<TPictureSlide>(old_picture, width, height, background);
    auto new_slide = kv::MakeRef<TPictureSlide>(new_picture, width, height, background);
    // One filter serves every frame of the strip.
    kv::TRef<kv::TTransitionFilter> filter = effect->MakeFilter();
    kv::TPixelBuffer result(width * frames, height);
    for (int32_t f = 0; f < frames; ++f) {
        // In a strip, frame f of N is drawn at f / (N - 1), so it starts at 0 and ends at 1. N = 5
        // gives 0, 0.25, 0.5, 0.75, 1, and N = 1 gives 0 alone.
        const double p = strip > 0 ? (frames > 1 ? double(f) / (frames - 1) : 0.0) : progress;
        auto frame = kv::MakeRef<TChangeFrame>(*old_slide, *new_slide, *filter, p);
        if (!drawer->Draw(*frame)) throw kv::Exception("The frame could not be drawn");
        const kv::TPixelBuffer& px = drawer->CapturedPixels();
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) result.SetArgb(f * width + x, y, px.Argb(x, y));
    }
    WritePng(result, out);
    drawer->ReleaseImage(*old_picture);
    drawer->ReleaseImage(*new_picture);
    return kExitOk;
}

}  // namespace kvtool
