/*
 * Builds slide-based custom transitions and installs or removes their builder in the effect
 * factory. BuildSlideEffect turns an effect's section into a content slide, laid out by a second
 * producer over the same source at the show producer's drawing size, and wraps it in a
 * TSlideEffFilter. InstallSlideEffects and RemoveSlideEffects share one lock and one record of the
 * producer the installed builder serves.
 */
#include "engine/slide_effects.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "config/ini.h"
#include "effects/effect_factory.h"
#include "effects/slide_effect_filter.h"
#include "engine/timing.h"
#include "foundation/log.h"

namespace kv {

namespace {

// A function-local static, so every install and removal locks the same mutex.
std::mutex& InstalledLock() {
    static std::mutex m;
    return m;
}
const TSlideProducer*& Installed() {
    static const TSlideProducer* p = nullptr;
    return p;
}

}  // namespace

TRef<TDrawFilter> BuildSlideEffect(TSlideProducer& producer, const TKvlEffect& effect) {
    const TIniObject* defined = effect.Section();
    if (!defined) return nullptr;
    // The content is laid out as a slide of the section's design size (by default the
    // show's) at the slides' own geometry.
    auto& section = const_cast<TIniObject&>(*defined);
    TKvlSource& source = producer.Source();
    const TShowOptions& o = source.Options();
    auto content = MakeRef<TSlideProducer>(TRef<TKvlSource>::Share(&source), MakeRef<TTiming>());
    content->SetDesignSize(std::max(section.ReadInteger("opt_scr_width", o.design_width), 1),
                           std::max(section.ReadInteger("opt_scr_height", o.design_height), 1));
    const TSlideGeometry g = producer.Geometry();
    content->SetGeometry(g.drawing_width, g.drawing_height,
                         section.ReadFlag("CoverMode", true) ? kFitCover : kFitInside);
    TRef<TKvlSlide> slide = content->MakeEffectSlide(section);
    if (!slide) return nullptr;
    slide->Prepare();
    // A missing CustomEffTime gives 2000 ms; a negative one becomes 0.
    const double duration = std::max(0, section.ReadInteger("CustomEffTime", 2000));
    const int32_t behind = section.ReadInteger("CustomEffBg", 0);
    // CustomEffBg 1 puts the outgoing slide behind, 2 the incoming one, and any other value black.
    const auto b = behind == 1   ? TSlideEffFilter::TBehind::kOutgoing
                   : behind == 2 ? TSlideEffFilter::TBehind::kIncoming
                                 : TSlideEffFilter::TBehind::kBlack;
    // The content's pictures that stand for the two slides ask its host for them.
    return MakeRef<TSlideEffFilter>(slide, duration, b, section.ReadFlag("TransparentBg", false),
                                    [content](TImage* outgoing, TImage* incoming) {
                                        content->Host().SetEffectBuffers(outgoing, incoming);
                                    });
}

void InstallSlideEffects(TRef<TSlideProducer> producer) {
    std::lock_guard guard(InstalledLock());
    Installed() = producer.get();
    // The builder holds a reference to producer, keeping it alive while it is installed.
    SetSlideBasedBuilder([producer](const TKvlEffect& effect) -> TRef<TDrawFilter> {
        try {
            return BuildSlideEffect(*producer, effect);
        } catch (const std::exception& e) {
            LogMessage(std::string("Slide-based transition not built: ") + e.what());
            return nullptr;
        }
    });
}

void RemoveSlideEffects(const TSlideProducer* producer) {
    std::lock_guard guard(InstalledLock());
    // A later install for another producer replaced this one, so its builder stays.
    if (Installed() != producer) return;
    Installed() = nullptr;
    SetSlideBasedBuilder(nullptr);
}

}  // namespace kv
