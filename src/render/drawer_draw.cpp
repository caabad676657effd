// T3DDrawer: pictures, boxes, borders and plain triangles.

#include <algorithm>
#include <cmath>

#include "image/bitmap_store.h"
#include "render/drawer.h"
#include "render/vertex_buffer.h"

namespace kv {

namespace {

TVec3 Add(const TVec3& a, const TVec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
TVec3 Scale(const TVec3& a, double k) {
    return {a.x * k, a.y * k, a.z * k};
}
double Length(const TVec3& a) {
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}
bool Finite(const TVec3& a) {
    return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
}

// Percent opacity as the alpha byte: rounded, clamped to 0 ... 255 (NaN: nothing).
uint32_t OpacityByte(double percent) {
    if (!(percent > 0)) return 0;
    return uint32_t(std::clamp(std::lround(percent * 2.55), 0L, 255L));
}

// An ARGB colour with its alpha multiplied by an opacity byte.
uint32_t WithOpacity(uint32_t argb, uint32_t opacity) {
    uint32_t a = ((argb >> 24) * opacity + 127) / 255;
    return a << 24 | (argb & 0xFFFFFFu);
}

uint32_t MeanColor(uint32_t a, uint32_t b) {
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) out |= ((((a >> s) & 255) + ((b >> s) & 255) + 1) / 2) << s;
    return out;
}

// Corner colours of a box in the order origin, +x, +y, +x+y.
void BoxCorners(const TBoxDrawParams& p, uint32_t out[4]) {
    const uint32_t a = p.color, b = p.color2;
    switch (p.gradient) {
        case kBoxGradientHorizontal:
            out[0] = a, out[1] = b, out[2] = a, out[3] = b;
            break;
        case kBoxGradientVertical:
            out[0] = a, out[1] = a, out[2] = b, out[3] = b;
            break;
        case kBoxGradientTopLeftToBottomRight:
            out[0] = a, out[3] = b, out[1] = out[2] = MeanColor(a, b);
            break;
        case kBoxGradientTopRightToBottomLeft:
            out[1] = a, out[2] = b, out[0] = out[3] = MeanColor(a, b);
            break;
        default:
            out[0] = out[1] = out[2] = out[3] = a;
            break;
    }
}

}  // namespace

// ---- pictures

void T3DDrawer::DrawImage(TImage& image, const TVec3& position, const TImageDrawParams& params,
                          const TVec3& axis_x, const TVec3& axis_y) {
    if (!IsReady()) return;
    // The modulation colour multiplies the picture's colours; its alpha scales the opacity.
    const uint32_t alpha = OpacityByte(params.opacity) * (params.modulation >> 24) / 255;
    if (alpha == 0) return;
    const uint32_t color = alpha << 24 | (params.modulation & 0xFFFFFFu);
    const TVec3 o = MapPoint(position), ax = MapVector(axis_x), ay = MapVector(axis_y);
    // Broken geometry (from a broken show) draws nothing.
    if (!Finite(o) || !Finite(ax) || !Finite(ay)) return;
    if (auto* carried = dynamic_cast<TTextureImage*>(&image)) {
        if (!carried->Texture()) return;
        TImageDrawParams p = params;
        if (!p.HasSourceRect() && !carried->SourceRect().IsEmpty()) {
            const TRectF& r = carried->SourceRect();
            p.src_left = r.left, p.src_top = r.top, p.src_right = r.right, p.src_bottom = r.bottom;
        }
        // A premultiplied picture (a slide rendered with alpha) fades by all four channels.
        const uint32_t c =
            carried->Texture()->Premultiplied() ? alpha << 24 | alpha << 16 | alpha << 8 | alpha : color;
        DrawTextureImage(*carried->Texture(), o, ax, ay, p, c);
        return;
    }
    const int w = image.Width(), h = image.Height();
    if (!image.Store() || w <= 0 || h <= 0) return;
    TRectF src{0, 0, float(w), float(h)};
    if (params.HasSourceRect())
        src = {std::max(params.src_left, 0.0f), std::max(params.src_top, 0.0f),
               std::min(params.src_right, float(w)), std::min(params.src_bottom, float(h))};
    if (src.IsEmpty()) return;

    // The level that suits the size the whole picture is drawn at on the target; the
    // object's own level (chosen for the largest size it takes) wins when it gives one.
    const TVec3 p0 = screen_->ToTargetPixels(o), p1 = screen_->ToTargetPixels(Add(o, ax)),
                p2 = screen_->ToTargetPixels(Add(o, ay));
    const double dx = Length({p1.x - p0.x, p1.y - p0.y, 0}), dy = Length({p2.x - p0.x, p2.y - p0.y, 0});
    const double want_w = dx * w / src.Width(), want_h = dy * h / src.Height();
    const int suitable =
        std::isfinite(want_w) && std::isfinite(want_h) ? ChooseTextureLevel(image, want_w, want_h) : 0;
    const int unbiased = std::clamp(params.level > 0 ? params.level : suitable, 0, kMaxMipLevel);
    // The level-of-detail bias moves the choice of the level itself: a pre-shrunk copy is
    // chosen for nearly every size, so a bias left to the sampler alone would hardly ever
    // apply. Whole levels go into the choice; what is left stays with the sampler.
    const double bias =
        std::isfinite(params.lod_bias) ? std::clamp(double(params.lod_bias), -16.0, 16.0) : 0.0;
    int level = std::clamp(unbiased + int(std::floor(bias)), 0, kMaxMipLevel);
    TMultiTexture* set = textures_->Get(image, level);
    if (!set || set->Tiles().empty()) return;
    bool stand_in = false;
    if (!set->Showable()) {
        // Still being written in slices: a coarser level that is complete stands in for it
        // meanwhile; without one, drawing it finishes it now.
        for (int l = level + 1; l <= kMaxMipLevel && !stand_in; ++l) {
            TMultiTexture* coarser = textures_->Find(image, l);
            if (coarser && !coarser->Tiles().empty() && coarser->Complete())
                set = coarser, level = l, stand_in = true;
        }
    }
    set->SetNearest(!params.smooth);
    // A level drawn at no less than half its size needs no mip-maps; they are made (once)
    // only when the level is reduced further. Sampling mip-maps costs a software device
    // about three times as much, and some blend in the next level even at 1:1.
    // Only the levels this size samples (with the bias left to the sampler, below one
    // level) are made; more levels, when wanted, are written in slices between frames
    // while the picture is drawn from the levels it has.
    if (!stand_in) {
        if (params.use_mipmaps && suitable > level)
            set->RequestMipLevels(suitable - level + 2);
        else
            set->SetMipmaps(false);
        if (!set->Complete()) {
            std::lock_guard guard(lock_);
            QueuePreparation(set);
        }
    }
    set->SetLodBias(float(bias - (level - unbiased)));
    // Only the part that shows is drawn: the quad and the source shrink alike, and the
    // pixels left out were transparent anyway (the padding around a shadow).
    TVec3 qo = o, qx = ax, qy = ay;
    TRectF part = src;
    if (!params.shown_part.IsEmpty()) {
        const TRect& k = params.shown_part;
        part = {std::max(src.left, float(k.left)), std::max(src.top, float(k.top)),
                std::min(src.right, float(k.right)), std::min(src.bottom, float(k.bottom))};
        if (part.IsEmpty()) return;
        const double fx = 1.0 / src.Width(), fy = 1.0 / src.Height();
        qo = Add(o, Add(Scale(ax, (part.left - src.left) * fx), Scale(ay, (part.top - src.top) * fy)));
        qx = Scale(ax, part.Width() * fx);
        qy = Scale(ay, part.Height() * fy);
    }
    const float f = float(std::ldexp(1.0, -level));
    const TRectF s{part.left * f, part.top * f, part.right * f, part.bottom * f};
    // A picture whose grading stays the same is drawn from its graded copy: looking up the
    // tables for every pixel of every frame costs a software device as much again as
    // drawing the picture.
    // Feathered edges keep their colour while their alpha fades, which a premultiplied copy
    // cannot do: those are graded while drawn.
    const bool mipmapped = params.use_mipmaps && suitable > level;
    if (TRenderTargetTexture* copy =
            stand_in || mipmapped || params.antialias ? nullptr : GradedCopy(*set, params, color)) {
        copy->nearest = !params.smooth;
        // The copy is premultiplied: its colour fades with the alpha.
        const uint32_t c = alpha << 24 | alpha << 16 | alpha << 8 | alpha;
        const uint32_t colors[4] = {c, c, c, c};
        TCustomTexture* t = copy;
        screen_->DrawQuad(&t, 1, colors, &s, qo, qx, qy);
        return;
    }
    const bool graded = BindGrading(params);
    set->Draw(*screen_, qo, qx, qy, s, color, params.antialias);
    if (graded) UnbindGrading();
}

void T3DDrawer::DrawTextureImage(TCustomTexture& texture, const TVec3& o, const TVec3& ax, const TVec3& ay,
                                 const TImageDrawParams& params, uint32_t color) {
    TRectF src{0, 0, float(texture.Width()), float(texture.Height())};
    if (params.HasSourceRect()) src = {params.src_left, params.src_top, params.src_right, params.src_bottom};
    texture.nearest = !params.smooth;
    TCustomTexture* t = &texture;
    const bool graded = BindGrading(params);
    if (params.antialias) {
        screen_->DrawQuadAA(&t, 1, kEdgeLeft | kEdgeTop | kEdgeRight | kEdgeBottom, color, &src, o, ax, ay);
    } else {
        const uint32_t colors[4] = {color, color, color, color};
        screen_->DrawQuad(&t, 1, colors, &src, o, ax, ay);
    }
    if (graded) UnbindGrading();
}

void T3DDrawer::PrepareImage(TImage& image, const TImageDrawParams& params) {
    std::lock_guard guard(lock_);
    if (dynamic_cast<TTextureImage*>(&image) || !image.Store()) return;
    TMultiTexture* set = textures_->Get(image, std::clamp(params.level, 0, kMaxMipLevel));
    if (!set) return;
    // Written in slices, within each frame's share, from now on (on the drawing thread).
    if (OnFrameThread()) {
        QueuePreparation(set);
        if (IsReady()) AdvancePreparations();
    } else
        to_prepare_.push_back(TRef<TMultiTexture>::Share(set));
}

void T3DDrawer::ReleaseImage(TImage& image) {
    std::lock_guard guard(lock_);
    std::vector<TRef<TMultiTexture>> sets = textures_->Take(image);
    // No longer prepared either.
    for (const TRef<TMultiTexture>& s : sets) {
        std::erase(to_prepare_, s);
        std::erase(preparing_, s);
    }
    if (OnFrameThread()) {
        PruneGradedCopies();
        return;  // freed here
    }
    for (TRef<TMultiTexture>& s : sets) to_free_.push_back(std::move(s));
}

void T3DDrawer::ResolveGrading(const TImageDrawParams& params, TCustomColorGradeTexture*& a,
                               TCustomColorGradeTexture*& b, float& t) {
    const bool volume = params.grade_mode == kGradeVolume;
    // A table of the other form cannot be read by the program: the identity stands in.
    auto table = [&](TColorGradeTable* g) -> TCustomColorGradeTexture* {
        if (g && g->IsVolume() == volume) return g;
        return IdentityTable(params.grade_mode);
    };
    a = table(params.grade_a);
    b = table(params.grade_b);
    // One table on both sides needs no blend: the programs then read only the first.
    t = a == b ? 0.0f : float(params.grade_t);
}

bool T3DDrawer::BindGrading(const TImageDrawParams& params) {
    if (params.grade_mode != kGradeVolume && params.grade_mode != kGradeStrips) return false;
    const bool volume = params.grade_mode == kGradeVolume;
    if (!ShadersAvailable() || !PushShader(ShaderByName(volume ? "color_grading" : "color_grade_linear")))
        return false;
    TCustomColorGradeTexture *a = nullptr, *b = nullptr;
    float t = 0;
    ResolveGrading(params, a, b, t);
    const float c[4] = {t, 0, 0, 0};
    T3DRenderer* r = screen_->Renderer();
    r->SetShaderConstants(0, c, false, 1);
    r->SetTexture(1, a->GetDeviceTexture());
    r->SetTexture(2, b->GetDeviceTexture());
    return true;
}

void T3DDrawer::UnbindGrading() {
    screen_->Flush();
    if (IsReady()) {
        screen_->Renderer()->SetTexture(1, nullptr);
        screen_->Renderer()->SetTexture(2, nullptr);
    }
    PopShader();
}

// ---- boxes

void T3DDrawer::DrawBox(const TVec3& position, const TVec3& axis_x, const TVec3& axis_y,
                        const TBoxDrawParams& params) {
    if (!IsReady() || !Finite(position) || !Finite(axis_x) || !Finite(axis_y) || !(Length(axis_x) > 0) ||
        !(Length(axis_y) > 0))
        return;
    const uint32_t opacity = OpacityByte(params.opacity);
    if (opacity == 0) return;
    uint32_t colors[4];
    BoxCorners(params, colors);
    for (uint32_t& c : colors) c = WithOpacity(c, opacity);
    if ((colors[0] | colors[1] | colors[2] | colors[3]) >> 24 == 0) return;
    const TVec3 o = MapPoint(position), ax = MapVector(axis_x), ay = MapVector(axis_y);
    if (params.antialias)
        screen_->DrawQuadAA(nullptr, 0, kEdgeLeft | kEdgeTop | kEdgeRight | kEdgeBottom, colors, nullptr, o,
                            ax, ay);
    else
        screen_->DrawTriangles(o, ax, ay, colors);
}

void T3DDrawer::DrawBorder(const TVec3& position, const TVec3& axis_x, const TVec3& axis_y, float width,
                           const TBoxDrawParams& params) {
    const double lx = Length(axis_x), ly = Length(axis_y);
    if (!IsReady() || !Finite(position) || !(width > 0) || !std::isfinite(width) || !(lx > 0) || !(ly > 0) ||
        !std::isfinite(lx) || !std::isfinite(ly))
        return;
    const uint32_t opacity = OpacityByte(params.opacity);
    if (opacity == 0) return;
    const uint32_t c = WithOpacity(params.color, opacity);
    if (c >> 24 == 0) return;
    const uint32_t colors[4] = {c, c, c, c};
    const TVec3 ux = Scale(axis_x, width / lx), uy = Scale(axis_y, width / ly);
    const TVec3 nux = Scale(ux, -1), nuy = Scale(uy, -1);
    const TVec3 wide = Add(axis_x, Scale(ux, 2));
    // Bands that do not overlap (a translucent border stays even); only the edges that do
    // not meet another band are feathered.
    struct TBand {
        TVec3 origin, ex, ey;
        uint32_t edges;
    } bands[4] = {
        {Add(Add(position, nux), nuy), wide, uy, kEdgeLeft | kEdgeTop | kEdgeRight | kEdgeBottom},
        {Add(Add(position, axis_y), nux), wide, uy, kEdgeLeft | kEdgeTop | kEdgeRight | kEdgeBottom},
        {Add(position, nux), ux, axis_y, kEdgeLeft | kEdgeRight},
        {Add(position, axis_x), ux, axis_y, kEdgeLeft | kEdgeRight},
    };
    for (const TBand& b : bands) {
        const TVec3 o = MapPoint(b.origin), ex = MapVector(b.ex), ey = MapVector(b.ey);
        if (params.antialias)
            screen_->DrawQuadAA(nullptr, 0, b.edges, colors, nullptr, o, ex, ey);
        else
            screen_->DrawTriangles(o, ex, ey, colors);
    }
}

// ---- plain triangles

void T3DDrawer::DrawColourQuad(const TColorVertex* corners, int count, double opacity) {
    if (!IsReady() || !corners || (count != 3 && count != 4)) return;
    const uint32_t alpha = OpacityByte(opacity);
    if (alpha == 0) return;
    TUniversalVertex v[4];
    for (int i = 0; i < count; ++i)
        if (!Finite(corners[i].pos)) return;
    for (int i = 0; i < count; ++i) {
        const TVec3 d = screen_->ToDevice(MapPoint(corners[i].pos));
        v[i].x = float(d.x), v[i].y = float(d.y), v[i].z = float(d.z);
        v[i].diffuse = WithOpacity(corners[i].color, alpha);
    }
    TVertexBuffer& batch = screen_->Batcher();
    batch.Begin(nullptr, 0);
    // Corners in order around the quad: a fan from the first.
    batch.AddTriangle(v[0], v[1], v[2]);
    if (count == 4) batch.AddTriangle(v[0], v[2], v[3]);
}

}  // namespace kv
