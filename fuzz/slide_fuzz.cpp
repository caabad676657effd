// A slide section from arbitrary bytes: it loads or is cut, every time it is set to gives
// finite corners, and drawing, the hit test and the measuring pass neither crash nor hang.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/ini.h"
#include "image/bitmap_store.h"
#include "model/kvl_slide.h"
#include "model/null_drawer.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

class SizedStore : public kv::TBitmapStore {
public:
    SizedStore(int w, int h) : kv::TBitmapStore(w, h) {}
};

// Pictures whose size comes from their name, including empty ones.
class FuzzHost : public kv::TKvlSlideHost {
public:
    kv::TRef<kv::TImage> OpenImage(const std::string& name, int) override {
        const int w = int(name.size() * 37 % 300), h = int(name.size() * 11 % 200);
        return kv::MakeRef<kv::TImage>(kv::MakeRef<SizedStore>(w, h), name);
    }
};

// Draws nothing, but every position it is given must be finite.
class CheckingDrawer : public kv::TNullDrawer {
public:
    void DrawImage(kv::TImage&, const kv::TVec3& p, const kv::TImageDrawParams&, const kv::TVec3& ax,
                   const kv::TVec3& ay) override {
        Check(std::isfinite(p.x + p.y + p.z + ax.x + ax.y + ax.z + ay.x + ay.y + ay.z));
    }
    void DrawBox(const kv::TVec3& p, const kv::TVec3&, const kv::TVec3&, const kv::TBoxDrawParams&) override {
        Check(std::isfinite(p.x + p.y + p.z));
    }
};

void CheckTree(const kv::TKvlObject& o) {
    for (const kv::TVec3& c : o.Corners()) Check(std::isfinite(c.x) && std::isfinite(c.y) && std::isfinite(c.z));
    for (const kv::TPointF& c : o.ScreenCorners()) Check(std::isfinite(c.x) && std::isfinite(c.y));
    Check(o.Depth() <= kv::TKvlObject::kMaxDepth);
    for (int i = 0; i < o.ChildCount(); ++i) CheckTree(*o.Child(i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto doc = kv::MakeRef<kv::TIniFile>();
    doc->LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    kv::TIniList* section = doc->Sections().empty() ? static_cast<kv::TIniList*>(doc.get()) : doc->Sections().front();
    FuzzHost host;
    auto slide = kv::MakeRef<kv::TKvlSlide>(&host);
    const double length = size % 7 == 0 ? 0 : double(size) * 31;
    slide->Load(doc.get(), *section, nullptr, {0, length, length / 4, size % 3 ? 500.0 : 0.0}, 0,
                {double(size % 5 ? 640 : 0), double(size % 11 ? 480 : 0)});
    CheckingDrawer drawer;
    for (double t : {0.0, 250.0, 1000.0, -5.0, 1e12, length}) {
        slide->SetTime(true, t);
        CheckTree(*slide);
        drawer.Draw(*slide);
        slide->HitTestAt(kv::kMouseMove, 320, 240, 0);
        slide->HitTestAt(kv::kMouseDown, 100, 100, 1);
        slide->HitTestAt(kv::kMouseUp, 100, 100, 0);
    }
    slide->MeasureLargestSizes();
    CheckTree(*slide);
    return 0;
}
