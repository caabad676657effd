/*
 * Turns an effect instance into a draw filter. Its type selects a maker, and the instance's first
 * allowed direction and action pick the variant and its constructor arguments. Custom effects go
 * to a builder that any thread may install, held in a function-local static behind a mutex.
 * Anything unrecognised, and any custom effect the builder cannot make, falls back to
 * TAlphaFilter. CreateDrawFilter then initialises the chosen filter with the viewport, a feather
 * scaled by the viewport's width, and the duration.
 */
#include "effects/effect_factory.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

#include "effects/flat_filters.h"
#include "effects/overturn_effect.h"
#include "effects/roll_effect.h"
#include "effects/shape_filters.h"
#include "effects/sweep_filters.h"
#include "effects/two_slides_effect.h"

namespace kv {

namespace {

// Function-local statics are built on first use, which avoids initialisation-order issues between
// translation units.
std::mutex& BuilderLock() {
    static std::mutex m;
    return m;
}

TSlideBasedBuilder& Builder() {
    static TSlideBasedBuilder b;
    return b;
}

// The first allowed direction, or -1.
int FirstDirection(const TKvlEffect& e) {
    for (int i = 0; i < e.DirectionCount(); ++i)
        if (e.Direction(i)) return i;
    // With no allowed direction every caller still gets a variant: the switches take their default
    // case, SlideFromFlag clamps -1 to 0, and MakeHourHand indexes with max(d, 0).
    return -1;
}

// Whether the first allowed action is the second one (action flag 1).
bool SecondAction(const TKvlEffect& e) {
    // True only when action 0 is off and action 1 is on; with both on, the first one wins.
    return !e.Action(0) && e.Action(1);
}

TSlideFrom SlideFromFlag(int flag) {
    // Flags in the order the direction string is read: bottom, right, left, top... as
    // codes: flag 0 -> 2, 1 -> 4, 2 -> 1, 3 -> 3.
    static constexpr std::array<TSlideFrom, 4> kFrom = {TSlideFrom::kRight, TSlideFrom::kBottom, TSlideFrom::kLeft,
                                                        TSlideFrom::kTop};
    return kFrom[size_t(std::clamp(flag, 0, 3))];
}

TRef<TDrawFilter> MakeHourHand(const TKvlEffect& e, const TRect& viewport) {
    const int d = FirstDirection(e);
    const bool back = SecondAction(e);
    // Direction 4 alone yields a clock turning about the rectangle's centre, not a broom.
    if (d == 4) return MakeRef<TClockEffect>(0.5, 0.5, back);
    // The 3 x 3 grid, row by row, without its centre: where the broom's pivot stands.
    static constexpr std::array<int, 9> kCode = {8, 1, 5, 4, 0, 2, 7, 3, 6};
    const THourHandParams* p = e.ParamsAs<THourHandParams>();
    // The pivot stands out by a share of the rectangle's size; beyond a hundred times it the
    // edge hardly turns (and the geometry must stay finite).
    constexpr double kMaxOffset = 100;
    const double offset = p && std::isfinite(p->offset) ? std::clamp(p->offset, 0.0, kMaxOffset) : 0.0;
    // The mean of the viewport's sides times the share. Example: 1920 x 1080 with offset 0.1 gives
    // 1500 * 0.1 = 150 pixels.
    const double width = (viewport.Width() + viewport.Height()) / 2.0 * offset;
    // The second action adds 8 to the looked-up code.
    return MakeRef<TBroomEffect>(kCode[size_t(std::max(d, 0))] + (back ? 8 : 0), width);
}

TRef<TDrawFilter> MakeShapes(const TKvlEffect& e) {
    const TShapesParams* p = e.ParamsAs<TShapesParams>();
    // Percentages become fractions, so centre_x 25 gives 0.25, and missing parameters centre the
    // shape at 0.5.
    const double cx = (p ? p->center_x : 50) / 100.0, cy = (p ? p->center_y : 50) / 100.0;
    // Action 0 closes onto the centre: the old slide shrinks over the new one.
    const bool close = !SecondAction(e);
    switch (FirstDirection(e)) {
        case 1: return MakeRef<TRhombFilter>(cx, cy, close);
        case 2: return MakeRef<TSquareFilter>(cx, cy, close);
        default: return MakeRef<TCircleFilter>(cx, cy, close);
    }
}

TRef<TDrawFilter> MakeGates(const TKvlEffect& e) {
    switch (FirstDirection(e)) {
        case 1: return MakeRef<TVLines>(0.5, 0.5, true);
        case 2: return MakeRef<TDiagLines>(8, 1);
        case 3: return MakeRef<TDiagLines>(8, 3);
        case 4: return MakeRef<THLines>(0.5, 0.5, false);
        case 5: return MakeRef<TVLines>(0.5, 0.5, false);
        case 6: return MakeRef<TDiagLines>(8, 2);
        case 7: return MakeRef<TDiagLines>(8, 4);
        default: return MakeRef<THLines>(0.5, 0.5, true);
    }
}

TRef<TDrawFilter> MakePage(const TKvlEffect& e) {
    switch (FirstDirection(e)) {
        case 1: return MakeRef<TVLines>(1, 0);
        case 2: return MakeRef<TDiagLines>(10, 3);
        case 3: return MakeRef<THLines>(0, 1);
        case 4: return MakeRef<THLines>(0, 0);
        case 5: return MakeRef<TDiagLines>(10, 4);
        case 6: return MakeRef<TVLines>(0, 0);
        case 7: return MakeRef<TDiagLines>(10, 1);
        default: return MakeRef<TDiagLines>(10, 2);
    }
}

TRef<TDrawFilter> MakeMosaic(const TKvlEffect& e) {
    const TMosaicParams* p = e.ParamsAs<TMosaicParams>();
    // Without parameters: a single cell with seed 0 and appearance 0.
    if (!p) return MakeRef<TRandomFilter>(1, 1, 0, 0);
    const int32_t appearance = std::max(p->appearance, 0);
    // Negative appearances become 0. Values of 100 and above are all passed as 1000.
    return MakeRef<TRandomFilter>(p->cols, p->rows, p->seed, appearance < 100 ? appearance : 1000);
}

TRef<TDrawFilter> MakeCurl(const TKvlEffect& e, const TRect& viewport) {
    const TCurlingParams p = e.ParamsAs<TCurlingParams>() ? *e.ParamsAs<TCurlingParams>() : TCurlingParams{};
    // Direction flags row by row over the 3 x 3 grid without its centre: top-left, top,
    // top-right, left, right, bottom-left, bottom, bottom-right.
    auto on = [&e](int i) { return e.Direction(i); };
    TRollEffect2::TSetup s;
    // Kind 15 when any corner direction (0, 2, 5 or 7) is on, otherwise 14.
    s.kind = on(0) || on(2) || on(5) || on(7) ? 15 : 14;
    if (on(0))
        s.code = 3;
    else if (on(1) || on(2))
        s.code = 4;
    else if (on(3))
        s.code = 3;
    else if (on(4))
        s.code = 1;
    else if (on(5) || on(6))
        s.code = 2;
    else
        s.code = 1;
    // The second action shifts every code by 4.
    if (SecondAction(e)) s.code += 4;
    s.pipe = p.pipe == 1;
    // Whole pixels; a radius past any slide's size is cut to the diagonal by the filter.
    const double radius = std::isfinite(p.radius) ? std::clamp(p.radius, 0.0, 100.0) : 0.0;
    // The radius is a share of the viewport's width: 0.05 on a 1920-pixel width gives 96 pixels.
    s.radius = int32_t(std::lround(viewport.Width() * radius));
    s.use_color = p.use_color;
    // Only the low 24 bits are kept.
    s.color = uint32_t(p.color) & 0xFFFFFFu;
    s.use_volume = p.use_volume;
    s.volume = std::isfinite(p.volume) ? p.volume : 0.125;
    return MakeRef<TRollEffect2>(s);
}

TRef<TDrawFilter> MakeFlip(const TKvlEffect& e) {
    const TFlipParams p = e.ParamsAs<TFlipParams>() ? *e.ParamsAs<TFlipParams>() : TFlipParams{};
    // A spinning centre adds 4 to the code taken from the direction.
    const int32_t code = int32_t(SlideFromFlag(FirstDirection(e))) + (p.spin_center ? 4 : 0);
    return MakeRef<TOverturnEffect>(code, p.nonlinear_speed, p.volume);
}

TRef<TDrawFilter> MakeSwap(const TKvlEffect& e) {
    const TSwapParams p = e.ParamsAs<TSwapParams>() ? *e.ParamsAs<TSwapParams>() : TSwapParams{};
    return MakeRef<TTwoSlidesEffect>(SlideFromFlag(FirstDirection(e)), p.angle, p.distance, p.depth);
}

TRef<TDrawFilter> MakeFilterOf(const TRect& viewport, const TKvlEffect& e) {
    switch (e.Type()) {
        case TEffectType::kHourHand: return MakeHourHand(e, viewport);
        case TEffectType::kShapes: return MakeShapes(e);
        case TEffectType::kGates: return MakeGates(e);
        case TEffectType::kPage: return MakePage(e);
        case TEffectType::kMosaic: return MakeMosaic(e);
        case TEffectType::kPush: return MakeRef<TPushFilter>(SlideFromFlag(FirstDirection(e)));
        case TEffectType::kSlide: return MakeRef<TSlideFilter>(SlideFromFlag(FirstDirection(e)));
        case TEffectType::kCurling: return MakeCurl(e, viewport);
        case TEffectType::kFlip: return MakeFlip(e);
        case TEffectType::kSwap: return MakeSwap(e);
        case TEffectType::kCustom: {
            TSlideBasedBuilder builder;
            {
                std::lock_guard guard(BuilderLock());
                // The builder is copied under the lock and then called outside it. A slow builder
                // thus does not block installs, and a builder that itself calls
                // SetSlideBasedBuilder does not deadlock.
                builder = Builder();
            }
            if (builder)
                if (TRef<TDrawFilter> f = builder(e)) return f;
            // Taken both when no builder is installed and when it returns null.
            return MakeRef<TAlphaFilter>();
        }
        default: return MakeRef<TAlphaFilter>();
    }
}

}  // namespace

void SetSlideBasedBuilder(TSlideBasedBuilder builder) {
    std::lock_guard guard(BuilderLock());
    Builder() = std::move(builder);
}

TRef<TDrawFilter> CreateDrawFilter(const TRect& viewport, const TKvlEffect& effect, double duration,
                                   double smoothing) {
    TRef<TDrawFilter> f = MakeFilterOf(viewport, effect);
    // Example: smoothing 0.02 on a 1920-pixel-wide viewport gives a 38.4-pixel feather; negative
    // smoothing gives 0.
    const double feather = std::isfinite(smoothing) ? std::max(smoothing, 0.0) * viewport.Width() : 0.0;
    // A non-finite duration reaches Init as 0, and Init also turns a negative one into 0.
    f->Init(viewport, feather, std::isfinite(duration) ? duration : 0.0);
    return f;
}

}  // namespace kv
