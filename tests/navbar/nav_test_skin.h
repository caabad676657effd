#pragma once
// Small skins for the navigation bar's tests, drawn here: pictures are flat blocks of one
// colour each, so that a pixel of the bar tells which picture lies there.

#include <map>
#include <string>

#include "config/ini.h"
#include "image/bitmap.h"
#include "navbar/nav_bar.h"
#include "navbar/nav_pixels.h"

namespace kvtest {

// Opaque colours as B, G, R, A.
inline kv::TBgra8 Colour(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    return kv::TBgra8{b, g, r, a};
}

inline void Fill(kv::TBitmap& bitmap, const kv::TRect& r, kv::TBgra8 c) {
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) bitmap.SetPixel(x, y, c);
}

inline bool SamePixel(kv::TBgra8 a, kv::TBgra8 b) {
    return a.b == b.b && a.g == b.g && a.r == b.r && a.a == b.a;
}

// Pictures by file name; a name not there cannot be loaded.
struct TestPictures {
    std::map<std::string, kv::TRef<kv::TBitmap>> files;
    std::map<std::string, int> loads;

    kv::TRef<kv::TBitmap> Load(const std::string& path) {
        ++loads[path];
        auto it = files.find(path);
        return it == files.end() ? nullptr : it->second;
    }
};

inline kv::TRef<kv::TIniFile> Ini(const std::string& text) {
    auto ini = kv::MakeRef<kv::TIniFile>();
    ini->LoadFromUtf8(text);
    return ini;
}

}  // namespace kvtest
