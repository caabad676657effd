// T3DDrawer: passes through off-screen targets: the unsharp post pass, the blur composite,
// masks, and the slide change.

#include <algorithm>
#include <cmath>
#include <optional>

#include "effects/kvl_filter.h"
#include "effects/slide_effect_filter.h"
#include "render/drawer.h"
#include "render/effecter.h"
#include "render/renderer.h"

namespace kv {

namespace {

constexpr double kLeastStrength = 0.00001;
constexpr int kMaxPatternTiles = 4096;
// How far (target pixels) a blur reaches beyond what is drawn: four passes of three
// half-size texels each way at most, and the filtering of the two changes of size.
constexpr int32_t kBlurReach = 20;
// Half-size texels each blur pass reads beyond its own, with room to spare; and the ring
// around the area that the first half-size pass writes (so that every later pass, one
// ring step smaller, reads only what this frame wrote).
constexpr int32_t kBlurPassStep = 4;
constexpr int32_t kBlurRing = 5 * kBlurPassStep;

TRect Grown(const TRect& r, int32_t by) {
    return {r.left - by, r.top - by, r.right + by, r.bottom + by};
}

// Pops the render target pushed by its owner, also when drawing raises.
class TTargetScope {
public:
    TTargetScope(T3DScreen& screen, TRenderTargetTexture* target) : screen_(screen) {
        T3DTexture* t = target ? target->GetDeviceTexture() : nullptr;
        if (t) {
            const size_t depth = screen_.RenderTargetDepth();
            screen_.PushRenderTarget(t);
            pushed_ = screen_.RenderTargetDepth() > depth || depth == 0;
        }
    }
    ~TTargetScope() { Pop(); }
    void Pop() {
        if (pushed_) screen_.PopRenderTarget();
        pushed_ = false;
    }
    bool Pushed() const { return pushed_; }

private:
    T3DScreen& screen_;
    bool pushed_ = false;
};

// The smallest rectangle that holds every pixel of whole outside cover (empty when cover
// takes all of it); none when that is whole itself.
std::optional<TRect> OutsideOf(const TRect& whole, const TRect& cover) {
    if (cover.IsEmpty() || whole.IsEmpty()) return std::nullopt;
    TRect rest = whole;
    const bool full_height = cover.top <= whole.top && cover.bottom >= whole.bottom;
    const bool full_width = cover.left <= whole.left && cover.right >= whole.right;
    if (full_height && full_width) return TRect{whole.left, whole.top, whole.left, whole.top};
    if (full_height && cover.left <= whole.left)
        rest.left = cover.right;
    else if (full_height && cover.right >= whole.right)
        rest.right = cover.left;
    else if (full_width && cover.top <= whole.top)
        rest.top = cover.bottom;
    else if (full_width && cover.bottom >= whole.bottom)
        rest.bottom = cover.top;
    else
        return std::nullopt;
    return rest;
}

// Sets a scissor rectangle on the current target and puts the one before back.
class TScissorScope {
public:
    TScissorScope(T3DScreen& screen, const TRect& rect) : screen_(screen) {
        if (const TRect* s = screen_.Scissor()) had_ = true, before_ = *s;
        // Inside the limit already set, if any.
        const TRect r = had_ ? rect.Intersect(before_) : rect;
        screen_.SetScissor(&r);
    }
    ~TScissorScope() { screen_.SetScissor(had_ ? &before_ : nullptr); }

private:
    T3DScreen& screen_;
    bool had_ = false;
    TRect before_;
};

// Drawing only measures (into bounds) while it lives.
class TMeasureScope {
public:
    TMeasureScope(T3DScreen& screen, TDrawnBounds* bounds) : screen_(screen), before_(screen.Measuring()) {
        screen_.SetMeasure(bounds);
    }
    ~TMeasureScope() { screen_.SetMeasure(before_); }

private:
    T3DScreen& screen_;
    TDrawnBounds* before_;
};

uint32_t OpacityColor(double percent) {
    if (!(percent > 0)) return 0xFFFFFFu;
    return uint32_t(std::clamp(std::lround(percent * 2.55), 0L, 255L)) << 24 | 0xFFFFFFu;
}

}  // namespace

// A full-size or half-size pass target drawn back over the whole target (target pixels).
void T3DDrawer::DrawTargetQuad(TCustomTexture* const* textures, int count, const TRectF* src,
                               uint32_t color) {
    const uint32_t colors[4] = {color, color, color, color};
    const double w = target_.Width(), h = target_.Height();
    screen_->DrawQuad(textures, count, colors, src, {0, 0, 0}, {w, 0, 0}, {0, h, 0});
}

// ---- unsharp post pass

void T3DDrawer::BeginPostPass() {
    if (TDrawnBounds* b = screen_->Measuring()) {
        b->whole = true;  // the pass is drawn back over the whole target
        return;
    }
    if (!IsReady() || InPostPass()) return;
    TRenderTargetLease target = full_pool_->Acquire(screen_.get());
    T3DTexture* t = target ? target->GetDeviceTexture() : nullptr;
    if (!t) return;
    screen_->PushRenderTarget(t);
    screen_->Clear(0x00000000);
    post_target_ = std::move(target);
}

void T3DDrawer::EndPostPass(double amount) {
    if (!post_target_) return;
    TRenderTargetLease target = std::move(post_target_);
    screen_->PopRenderTarget();
    if (!IsReady()) return;
    TCustomTexture* t = target.get();
    const TRectF src{0, 0, float(target_.Width()), float(target_.Height())};
    const bool sharpen = amount != 0 && ShadersAvailable() && PushShader(ShaderByName("unsharp"));
    if (sharpen) {
        // Registers: one texel of the target (u, v), the threshold, the amount.
        const float c[3][4] = {{float(1.0 / t->DeviceWidth()), float(1.0 / t->DeviceHeight()), 0, 0},
                               {0, 0, 0, 0},
                               {float(amount / 100), 0, 0, 0}};
        screen_->Renderer()->SetShaderConstants(0, &c[0][0], false, 3);
    }
    DrawTargetQuad(&t, 1, &src, 0xFFFFFFFFu);
    if (sharpen) PopShader();
}

// ---- blur composite

void T3DDrawer::BlurPass(TRenderTargetTexture* from, TRenderTargetTexture* to, bool horizontal, double e,
                         const TRect* region) {
    TTargetScope scope(*screen_, to);
    if (!scope.Pushed()) return;
    std::optional<TScissorScope> limit;
    if (region) limit.emplace(*screen_, *region);
    screen_->Clear(0x00000000);
    if (!PushShader(ShaderByName(horizontal ? "gauss_blur_h7" : "gauss_blur_v7"))) return;
    const float step = float(horizontal ? 1.0 / from->DeviceWidth() : 1.0 / from->DeviceHeight());
    // Weights for the offsets 3, 2, 1 and 0, then the step.
    const float c[2][4] = {
        {float(0.065722 * e), float(0.108356 * e), float(0.17865 * e), float(0.294544 * e + (1 - e))},
        {step, 0, 0, 0}};
    screen_->Renderer()->SetShaderConstants(0, &c[0][0], false, 2);
    const float hw = float(target_.Width() / 2), hh = float(target_.Height() / 2);
    const TRectF src{0, 0, hw, hh};
    TCustomTexture* t = from;
    const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    screen_->DrawQuad(&t, 1, white, &src, {0, 0, 0}, {hw, 0, 0}, {0, hh, 0});
    PopShader();
}

void T3DDrawer::DrawBlurred(TDrawItem& item, double strength) {
    if (TDrawnBounds* b = screen_->Measuring()) {
        b->whole = true;  // the blur spreads and is drawn back over the whole target
        return;
    }
    if (!IsReady()) return;
    TRenderTargetLease big = full_pool_->Acquire(screen_.get());
    TRenderTargetLease a = half_pool_->Acquire(screen_.get()), b = half_pool_->Acquire(screen_.get());
    if (!big || !a || !b || !ShadersAvailable() || target_.Width() < 2 || target_.Height() < 2) {
        DrawPlain(item);
        return;
    }
    const float w = float(target_.Width()), h = float(target_.Height());
    const float hw = float(target_.Width() / 2), hh = float(target_.Height() / 2);
    // Strengths of 1 and more are fully blurred and blurred once more.
    const bool strong = strength >= 1;
    // Limited, every pass keeps to the area the blurred item can change (what it draws and
    // as far as the blur spreads); outside it the result is transparent and the composite
    // changes nothing. Each pass writes a little beyond what the next one reads, so the
    // pixels inside are those of passes over the whole target.
    TRect area;
    {
        TTargetScope scope(*screen_, big.get());
        if (!scope.Pushed()) return;
        if (limited_blur_) {
            TDrawnBounds bounds;
            {
                TMeasureScope measure(*screen_, &bounds);
                DrawPlain(item);
            }
            area = bounds.Pixels(target_.Intersect(screen_->GetTargetRect()), kBlurReach);
            if (area.IsEmpty()) return;
        }
        {
            std::optional<TScissorScope> limit;
            if (limited_blur_) limit.emplace(*screen_, Grown(area, 2 * kBlurRing + 4));
            screen_->Clear(0x00000000);
        }
        DrawPlain(item);
    }
    // The half-size pixels of the area; the passes' regions, one step smaller each.
    const TRect half{area.left / 2, area.top / 2, (area.right + 1) / 2, (area.bottom + 1) / 2};
    int step = 0;
    TRect region;
    auto next_region = [&]() -> const TRect* {
        if (!limited_blur_) return nullptr;
        region = Grown(half, kBlurRing - kBlurPassStep * step++);
        return &region;
    };
    {
        // The sharp picture at half size.
        TTargetScope scope(*screen_, a.get());
        if (!scope.Pushed()) return;
        std::optional<TScissorScope> limit;
        if (const TRect* r = next_region()) limit.emplace(*screen_, *r);
        screen_->Clear(0x00000000);
        const TRectF src{0, 0, w, h};
        TCustomTexture* t = big.get();
        const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        screen_->DrawQuad(&t, 1, white, &src, {0, 0, 0}, {hw, 0, 0}, {0, hh, 0});
    }
    for (int pass = 0; pass < (strong ? 2 : 1); ++pass) {
        BlurPass(a.get(), b.get(), true, 1.0, next_region());
        BlurPass(b.get(), a.get(), false, 1.0, next_region());
    }
    const double mix =
        strong ? 1.0 : std::clamp((strength - kLeastStrength) / (1 - kLeastStrength), 0.0, 1.0);
    if (!PushShader(ShaderByName("gauss_mix"))) return;
    const float c[4] = {float(mix), 0, 0, 0};
    screen_->Renderer()->SetShaderConstants(0, c, false, 1);
    TCustomTexture* textures[2] = {big.get(), a.get()};
    const TRectF src[2] = {{0, 0, w, h}, {0, 0, hw, hh}};
    {
        std::optional<TScissorScope> limit;
        if (limited_blur_) limit.emplace(*screen_, area);
        DrawTargetQuad(textures, 2, src, 0xFFFFFFFFu);
    }
    PopShader();
}

// ---- masks

void T3DDrawer::DrawPattern(TImage& pattern, const TRect* area) {
    const int pw = pattern.Width(), ph = pattern.Height();
    if (pw <= 0 || ph <= 0) return;
    const TVec3 o = MapPoint({0, 0, 0}), one = MapVector({1, 1, 0});
    if (!(one.x > 0) || !(one.y > 0)) return;
    // Slide pixels of a rectangle of target pixels, and the first tile that reaches it.
    struct TSpan {
        double x0, y0, x1, y1, sx, sy;
    };
    auto span = [&](const TRect& r) {
        const double x0 = (r.left - o.x) / one.x, y0 = (r.top - o.y) / one.y;
        return TSpan{x0, y0, (r.right - o.x) / one.x, (r.bottom - o.y) / one.y, std::floor(x0 / pw) * pw,
                     std::floor(y0 / ph) * ph};
    };
    // Too many tiles over the whole target: none at all.
    const TSpan whole = span({0, 0, target_.Width(), target_.Height()});
    if (std::ceil((whole.x1 - whole.sx) / pw) * std::ceil((whole.y1 - whole.sy) / ph) > kMaxPatternTiles) return;
    // Only the tiles that reach the area drawn.
    if (area && area->IsEmpty()) return;
    const TSpan s = area ? span(*area) : whole;
    TImageDrawParams params;
    for (double y = s.sy; y < s.y1; y += ph)
        for (double x = s.sx; x < s.x1; x += pw)
            DrawImage(pattern, {x, y, 0}, params, {double(pw), 0, 0}, {0, double(ph), 0});
}

bool T3DDrawer::DrawIntoTarget(TRenderTargetTexture* target, uint32_t clear, TImage* pattern, TDrawItem& item,
                               int& pass_counter, const TRect* area) {
    TTargetScope scope(*screen_, target);
    if (!scope.Pushed()) return false;
    std::optional<TScissorScope> limit;
    if (area) limit.emplace(*screen_, *area);
    screen_->Clear(clear);
    if (pattern) DrawPattern(*pattern, area);
    struct TCount {
        int& n;
        explicit TCount(int& c) : n(++c) {}
        ~TCount() { --n; }
    } count(pass_counter);
    Draw(item);
    return true;
}

TRect T3DDrawer::MaskArea(TRenderTargetTexture* target, TDrawItem& mask) {
    TTargetScope scope(*screen_, target);
    if (!scope.Pushed()) return {};
    TDrawnBounds bounds;
    {
        TMeasureScope measure(*screen_, &bounds);
        Draw(mask);
    }
    // The target's pixels that the slide shows (the pass targets may be larger).
    const TRect limit = target_.Intersect(screen_->GetTargetRect());
    // One pixel more than the vertices reach: the device's rounding at the edges.
    return bounds.Pixels(limit, 1);
}

void T3DDrawer::DrawMasked(TDrawItem& content, TDrawItem& mask, double opacity, TImage* pattern) {
    // Masks need pixel programs; without them the masked content is left out.
    if (!IsReady() || !ShadersAvailable()) return;
    // Measuring the item that holds this mask: only where the mask draws can change.
    if (screen_->Measuring()) {
        Draw(mask);
        return;
    }
    const uint32_t color = OpacityColor(opacity);
    if (color >> 24 == 0) return;
    TRenderTargetLease a = full_pool_->Acquire(screen_.get()), b = full_pool_->Acquire(screen_.get());
    if (!a || !b) return;
    // Outside what the mask draws, its target is opaque black and the composite changes
    // nothing: every pass keeps to the mask's area on the target. The passes reach one
    // pixel further than the composite, so that its filtering at the edge reads what the
    // passes drew there.
    const TRect limit = target_.Intersect(screen_->GetTargetRect());
    TRect composite = limited_masks_ ? MaskArea(a.get(), mask) : limit;
    TRect passes = composite.IsEmpty() ? TRect{}
                                       : TRect{composite.left - 1, composite.top - 1, composite.right + 1,
                                               composite.bottom + 1}
                                             .Intersect(limit);
    const TRect* area = limited_masks_ ? &passes : nullptr;
    // Where the mask draws nothing, its target stays opaque black: no alpha.
    if (!DrawIntoTarget(a.get(), 0x00000000, pattern, content, content_passes_, area) ||
        !DrawIntoTarget(b.get(), 0xFF000000, nullptr, mask, mask_passes_, area))
        return;
    if (composite.IsEmpty()) return;
    if (!PushShader(ShaderByName("premul3"))) return;
    screen_->Flush();
    T3DRenderer* r = screen_->Renderer();
    const uint8_t blend = r->BlendMode();
    r->SetBlendMode(kBlendSeparateAlpha);
    TCustomTexture* textures[2] = {b.get(), a.get()};
    const TRectF src[2] = {{0, 0, float(target_.Width()), float(target_.Height())},
                           {0, 0, float(target_.Width()), float(target_.Height())}};
    {
        std::optional<TScissorScope> scissor;
        if (limited_masks_) scissor.emplace(*screen_, composite);
        DrawTargetQuad(textures, 2, src, color);
        screen_->Flush();
    }
    if (IsReady()) screen_->Renderer()->SetBlendMode(blend);
    PopShader();
}

// ---- the slide change

void T3DDrawer::DrawTransition(TDrawItem* old_item, TDrawItem* new_item, TTransitionParams& params) {
    if (!params.is_transition) {
        if (old_item) Draw(*old_item);
        return;
    }
    if (!params.filter && params.effect) params.filter = params.effect->MakeFilter();
    if (!new_item) return;
    if (!old_item || !params.filter) {
        Draw(*new_item);
        return;
    }
    DrawTransition(*old_item, *new_item, params.filter.get(), {params.elapsed, params.duration});
}

void T3DDrawer::DrawTransition(TDrawItem& old_item, TDrawItem& new_item, TTransitionFilter* filter,
                               const TTransitionFrame& frame) {
    auto* kvl = dynamic_cast<TKvlFilter*>(filter);
    if (!kvl) {
        TDeviceDrawer::DrawTransition(old_item, new_item, filter, frame);
        return;
    }
    // Measured, not drawn: both slides may show.
    if (screen_->Measuring()) {
        Draw(old_item);
        Draw(new_item);
        return;
    }
    TDrawFilter* f = kvl->FilterFor(EffectiveViewport(), frame.duration);
    f->SetTargetRect(target_);
    if (!(frame.elapsed >= 0 && frame.elapsed < frame.duration) || !IsReady()) {
        Draw(new_item);
        return;
    }
    f->SetTime(frame.elapsed);
    if (!effecter_) {
        effecter_ = MakeRef<TCustomD3DEffecter>(*this, *screen_, *full_pool_);
        effecter_->SetTargetRect(target_);
    }
    DrawThroughFilter(old_item, new_item, *f);
}

void T3DDrawer::DrawThroughFilter(TDrawItem& old_item, TDrawItem& new_item, TDrawFilter& f) {
    TCustomD3DEffecter& e = *effecter_;
    struct TFinish {
        TCustomD3DEffecter& e;
        TDrawFilter& f;
        ~TFinish() {
            f.Finish();
            e.Finish();
        }
    } finish{e, f};
    const TRect rect = f.Rect();
    switch (f.Order()) {
        case TDrawOrder::kSlideBased:
            DrawSlideBased(old_item, new_item, f);
            break;
        case TDrawOrder::kPush:
            if (e.RenderSlide(old_item, rect)) f.RenderOld(e.Controller());
            if (e.RenderSlide(new_item, rect)) f.Render(e.Controller());
            break;
        case TDrawOrder::kFlip: {
            const bool second_half = (f.Progress() >= 0.5) != f.Reverse();
            if (e.RenderSlide(second_half ? new_item : old_item, rect)) f.Render(e.Controller());
            break;
        }
        case TDrawOrder::kTwoSlides: {
            // Each slide's geometry follows from which slide it is, never from the order.
            const bool new_last = (f.Progress() >= 0.5) != f.Reverse();
            TDrawItem* order[2] = {&new_item, &old_item};
            if (new_last) std::swap(order[0], order[1]);
            for (TDrawItem* item : order) {
                if (!e.RenderSlide(*item, rect, true)) continue;
                if (item == &new_item)
                    f.Render(e.Controller());
                else
                    f.RenderOld(e.Controller());
            }
            break;
        }
        default: {
            TDrawItem& plain = f.Reverse() ? new_item : old_item;
            TDrawItem& through = f.Reverse() ? old_item : new_item;
            // Where the filter covers the frame with its slide, the plain one would only be
            // drawn over: it is drawn in the rest.
            const std::optional<TRect> rest =
                OutsideOf(target_, f.CoveredRect().Intersect(rect).Intersect(target_));
            if (rest) {
                TScissorScope limit(*screen_, *rest);
                Draw(plain);
            } else {
                Draw(plain);
            }
            if (e.RenderSlide(through, rect))
                f.Render(e.Controller());
            else if (rest)
                Draw(plain);  // nothing covers the rest after all
            break;
        }
    }
}

void T3DDrawer::DrawSlideBased(TDrawItem& old_item, TDrawItem& new_item, TDrawFilter& f) {
    auto& filter = static_cast<TSlideEffFilter&>(f);
    const TRect rect = f.Rect().Intersect(target_);
    if (rect.IsEmpty()) return;
    // Both slides as pictures with alpha, told that they are drawn for the effect.
    TDrawItem* items[2] = {&old_item, &new_item};
    TRef<TTextureImage> buffers[2];
    const TRectF src{float(rect.left), float(rect.top), float(rect.right), float(rect.bottom)};
    for (int i = 0; i < 2; ++i) {
        drawing_for_effect_ = true;
        bool drawn = false;
        try {
            drawn = effecter_->RenderSlide(*items[i], rect, true);
        } catch (...) {
            drawing_for_effect_ = false;
            throw;
        }
        drawing_for_effect_ = false;
        if (!drawn || !effecter_->LastTarget()) continue;
        buffers[i] =
            MakeRef<TTextureImage>(TRef<TCustomTexture>::Share(effecter_->LastTarget()), "slide effect buffer");
        buffers[i]->SetSourceRect(src);
    }
    effecter_->Finish();
    filter.SetBuffers(buffers[0].get(), buffers[1].get());
    ClearRect(0xFF000000u, rect);
    if (filter.Behind() == TSlideEffFilter::TBehind::kOutgoing) Draw(old_item);
    if (filter.Behind() == TSlideEffFilter::TBehind::kIncoming) Draw(new_item);
    Draw(filter.Slide());
    // The content's triangles read the pictures: drawn before they are drawn into again.
    screen_->Flush();
    filter.SetBuffers(nullptr, nullptr);
}

}  // namespace kv
