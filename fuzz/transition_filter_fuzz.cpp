// The transitions of an arbitrary project: each slide's effect made into its draw filter
// for a small viewport and rendered at several moments into a controller that checks every
// piece it gets: finite corners inside the grid's cells, opacities from 0 to 255, and for
// the 3D kinds depths that stay behind the eye.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "config/ini.h"
#include "effects/effect_factory.h"
#include "effects/kvl_effect.h"
#include "effects/show_source.h"
#include "foundation/exceptions.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

class CheckingTile : public kv::TEffTile {
public:
    explicit CheckingTile(const kv::TEffRect& cell) : cell_(cell) {}
    void AddTriangles(const kv::TEffVertex* v, int count) override {
        Check(count % 3 == 0);
        for (int i = 0; i < count; ++i) {
            Check(std::isfinite(v[i].x) && std::isfinite(v[i].y));
            Check(v[i].u >= cell_.left - 1e-6 && v[i].u <= cell_.right + 1e-6);
            Check(v[i].v >= cell_.top - 1e-6 && v[i].v <= cell_.bottom + 1e-6);
            Check(v[i].alpha >= -1e-6 && v[i].alpha <= 255 + 1e-6);
        }
    }
    void AddSpaceTriangles(const kv::TEffSpaceVertex* v, int count) override {
        Check(count % 3 == 0);
        for (int i = 0; i < count; ++i) {
            Check(std::isfinite(v[i].x) && std::isfinite(v[i].y) && std::isfinite(v[i].z));
            // Never at the eye or behind it (the eye stands the target's height in front).
            Check(v[i].z >= -0.9 * 36 - 1e-6);
            Check(v[i].u >= cell_.left - 1e-6 && v[i].u <= cell_.right + 1e-6);
            Check(v[i].v >= cell_.top - 1e-6 && v[i].v <= cell_.bottom + 1e-6);
        }
    }

private:
    kv::TEffRect cell_;
};

class CheckingController : public kv::TEffController {
protected:
    std::unique_ptr<kv::TEffTile> CreateTile(const kv::TEffRect& cell, int, int) override {
        return std::make_unique<CheckingTile>(cell);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto doc = kv::MakeRef<kv::TIniFile>();
    if (!doc->LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
    kv::TRef<kv::TKvlSource> source;
    try {
        source = kv::OpenKvlSource(nullptr, doc, "player");
    } catch (const kv::TCommonException&) {
        return 0;
    }
    const kv::TRect view{3, 2, 67, 38};
    CheckingController controller;
    controller.SetGrid(view, 16);
    for (int32_t i = 0; i < std::min(source->SlideCount(), 4); ++i) {
        const kv::TTransitionChoice c = source->ChooseTransition(i);
        auto* effect = dynamic_cast<kv::TKvlEffect*>(c.effect.get());
        if (!effect) continue;
        kv::TRef<kv::TDrawFilter> f = kv::CreateDrawFilter(view, *effect, c.duration, effect->Smoothing());
        f->SetTargetRect({0, 0, 72, 36});
        for (double p : {0.37, 1.0}) {
            f->SetTime(p * c.duration);
            f->Render(controller);
            f->RenderOld(controller);
            controller.EndTiles();
        }
    }
    return 0;
}
