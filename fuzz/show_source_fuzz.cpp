// Opening a show's source on an arbitrary project text: the open either succeeds or fails
// with its own error, and an opened source keeps its timeline consistent and answers every
// question about any slide index without crashing or running away.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/ini.h"
#include "effects/show_source.h"
#include "foundation/exceptions.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto doc = kv::MakeRef<kv::TIniFile>();
    if (!doc->LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
    kv::TRef<kv::TKvlSource> source;
    try {
        source = kv::OpenKvlSource(nullptr, doc, size % 2 ? "player.scr" : "player");
    } catch (const kv::TCommonException&) {
        return 0;
    }
    const int32_t count = source->SlideCount();
    Check(count >= 0 && count <= kv::TKvlSource::kMaxSlides);
    const int32_t asked = std::min(count, 64) * 3 + 2;
    for (int32_t i = -2; i < asked; ++i) {
        const kv::TSlideTiming t = source->SlideTiming(i);
        Check(t.start <= t.end && t.end <= t.visible_end);
        Check(t.effect >= 0 && t.effect <= t.end - t.start);
        (void)source->EndAction(i);
        (void)source->StartAction(i);
        (void)source->SlideId(i);
        if (count > 0 && i >= 0) {
            const kv::TTransitionChoice c = source->ChooseTransition(i);
            Check(c.duration >= 0 && (c.effect != nullptr) == (c.duration > 0));
        }
        const double at = t.start + (t.end - t.start) / 2;
        const int32_t found = source->SlideAt(at);
        if (!source->IsStill() && i >= 0 && t.end > t.start) Check(found == i);
    }
    for (double t : {-1.0, 0.0, 0.5, 1e9, 1e300, std::nan("")}) (void)source->SlideAt(t);
    return 0;
}
