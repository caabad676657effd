// The navigation bar's description reader and both bars on arbitrary descriptions: every
// picture name gives a small picture whose size comes from the name, the bar is built for
// a few widths, scales and button lists, and pointer, time and volume events run over it.
// Author mistakes raise ENavDescriptionError; nothing else may escape, crash, or ask for
// unbounded memory.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "config/ini.h"
#include "navbar/classic_bar.h"
#include "navbar/nav_pixels.h"
#include "navbar/video_bar.h"

namespace {

kv::TRef<kv::TBitmap> Picture(const std::string& name) {
    uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ uint8_t(c)) * 16777619u;
    if (h % 7 == 0) return nullptr;  // a picture that cannot be loaded
    auto b = kv::NewNavBitmap(int32_t(1 + h % 97), int32_t(1 + (h >> 8) % 61));
    for (int y = 0; y < b->Height(); ++y)
        for (int x = 0; x < b->Width(); ++x)
            b->SetPixel(x, y, kv::TBgra8{uint8_t(x * 7), uint8_t(y * 5), uint8_t(h), uint8_t(x ^ y)});
    return b;
}

void Exercise(kv::TCustomNavBar& bar, uint32_t seed) {
    const std::vector<std::string> names = {"home",  "backward", "forward", "pause",
                                            "print", "help",     "exit",    "Home"};
    std::vector<std::string> shown;
    for (size_t i = 0; i < names.size(); ++i)
        if (seed >> i & 1) shown.push_back(names[i]);
    bar.SetWidth(int32_t(seed % 700));
    if (seed & 0x100)
        bar.SetHeight(int32_t((seed >> 9) % 120));
    else
        bar.SetScale(double((seed >> 9) % 200) / 96);
    bar.SetShownButtons(shown);
    bar.TimeUpdate(0);
    bar.VolumeUpdate(0.5f);
    const kv::TBitmap* image = bar.Image();
    const int w = image ? image->Width() : 10, h = image ? image->Height() : 10;
    for (int i = 0; i < 8; ++i) {
        const int kind = int((seed >> (i % 20)) % 3);
        const int x = int((seed * (i + 3)) % uint32_t(w + 20)) - 10,
                  y = int((seed >> 3) * (i + 1) % uint32_t(h + 20)) - 10;
        bar.PointerEvent(i % 5 == 0 ? kv::kNavRight : kv::kNavLeft, kind, x, y, i % 7 == 0);
        bar.TimeUpdate(double(i) * 12345.6);
        bar.VolumeUpdate(float(i % 4) / 3);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint32_t seed =
        uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    auto doc = kv::MakeRef<kv::TIniFile>();
    if (!doc->LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data) + 4, size - 4))) return 0;
    kv::TNavBarCallbacks c;
    c.load_picture = Picture;
    c.is_playing = [seed] { return (seed & 0x80000000u) != 0; };
    c.duration = [seed] { return double(seed % 5000000); };
    c.exit_button = (seed & 0x40000000u) != 0;
    kv::TRef<kv::TCustomNavBar> bar;
    if (doc->ReadFlag("Common", "VideoStyle", false))
        bar = kv::MakeRef<kv::TVideoNavBar>(c, true);
    else
        bar = kv::MakeRef<kv::TNavBar>(c, (seed & 1) != 0, int32_t(seed % 721) - 360);
    try {
        bar->LoadDescription(*doc, seed & 2 ? "skin/" : "");
        Exercise(*bar, seed);
    } catch (const kv::ENavDescriptionError&) {
    }
    return 0;
}
