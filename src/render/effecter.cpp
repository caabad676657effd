#include "render/effecter.h"

#include <algorithm>
#include <cmath>

#include "render/drawer.h"
#include "render/vertex_buffer.h"

namespace kv {

// ---- tiles

void TD3DTriTile::AddTriangles(const TEffVertex* vertices, int count) {
    if (!texture_ || !screen_.IsReady()) return;
    TVertexBuffer& batch = screen_.Batcher();
    // The target holds the slide at the frame's pixels: pieces that take it from a whole
    // pixel's distance sample it at texel centres, where the nearest texel is what linear
    // filtering gives, at a fraction of its cost. Pieces moved by a fraction (a push under
    // way) filter.
    bool whole = true;
    for (int i = 0; i < count && whole; ++i) {
        const TEffVertex& e = vertices[i];
        const double du = e.u - ox_ - e.x, dv = e.v - oy_ - e.y;
        whole = std::fabs(du - std::round(du)) < 1e-6 && std::fabs(dv - std::round(dv)) < 1e-6;
    }
    if (texture_->nearest != whole) {
        batch.Flush();  // what is batched already keeps its filtering
        texture_->nearest = whole;
    }
    TCustomTexture* textures[1] = {texture_};
    batch.Begin(textures, 1);
    const double su = texture_->ScaleU(), sv = texture_->ScaleV();
    TUniversalVertex v[3];
    for (int i = 0; i + 2 < count; i += 3) {
        for (int k = 0; k < 3; ++k) {
            const TEffVertex& e = vertices[i + k];
            const TVec3 d = screen_.ToDevice({e.x, e.y, 0});
            TUniversalVertex& u = v[k];
            u.x = float(d.x), u.y = float(d.y), u.z = float(d.z);
            u.tex[0][0] = float((e.u - ox_) * su);
            u.tex[0][1] = float((e.v - oy_) * sv);
            const uint32_t a = uint32_t(std::clamp(std::lround(e.alpha), 0L, 255L));
            // A target with alpha holds premultiplied colour: the opacity scales all four.
            u.diffuse = texture_->Premultiplied() ? a << 24 | a << 16 | a << 8 | a : a << 24 | 0xFFFFFFu;
        }
        batch.AddTriangle(v[0], v[1], v[2]);
    }
}

void TD3DTriTile::AddSpaceTriangles(const TEffSpaceVertex* vertices, int count) {
    if (!texture_ || !screen_.IsReady()) return;
    TVertexBuffer& batch = screen_.Batcher();
    TCustomTexture* textures[1] = {texture_};
    const double su = texture_->ScaleU(), sv = texture_->ScaleV();
    const bool premultiplied = texture_->Premultiplied();
    // A piece lying in the slide plane where its picture is, a whole pixel's distance
    // away, is sampled at the nearest texel, as for the flat pieces.
    bool whole = count > 0;
    for (int i = 0; i < count && whole; ++i) {
        const TEffSpaceVertex& e = vertices[i];
        const double du = e.u - ox_ - e.x, dv = e.v - oy_ - e.y;
        whole = e.z == 0 && std::fabs(du - std::round(du)) < 1e-6 && std::fabs(dv - std::round(dv)) < 1e-6;
    }
    if (texture_->nearest != whole) {
        batch.Flush();  // what is batched already keeps its filtering
        texture_->nearest = whole;
    }
    TUniversalVertex v[3];
    int batch_textures = -1;
    for (int i = 0; i + 2 < count; i += 3) {
        const int wanted = vertices[i].textured ? 1 : 0;
        if (wanted != batch_textures) {
            batch.Begin(textures, wanted);
            batch_textures = wanted;
        }
        for (int k = 0; k < 3; ++k) {
            const TEffSpaceVertex& e = vertices[i + k];
            // Positions with depth: the camera divides, so the picture is interpolated
            // perspective-correctly across the triangle.
            const TVec3 d = screen_.ToDevice({e.x, e.y, e.z});
            TUniversalVertex& u = v[k];
            u.x = float(d.x), u.y = float(d.y), u.z = float(d.z);
            u.tex[0][0] = float((e.u - ox_) * su);
            u.tex[0][1] = float((e.v - oy_) * sv);
            uint32_t c = e.color;
            if (premultiplied && wanted) {
                // Premultiplied colour: the opacity scales the shade as well.
                const uint32_t a = c >> 24;
                auto scaled = [a](uint32_t ch) { return (ch * a + 127) / 255; };
                c = a << 24 | scaled(c >> 16 & 255) << 16 | scaled(c >> 8 & 255) << 8 | scaled(c & 255);
            }
            u.diffuse = c;
        }
        batch.AddTriangle(v[0], v[1], v[2]);
    }
}

void TD3DTriController::SetSource(TCustomTexture* texture, double ox, double oy, const TRect& area,
                                  int32_t max_tile) {
    texture_ = texture;
    ox_ = ox, oy_ = oy;
    SetGrid(area, max_tile);
}

std::unique_ptr<TEffTile> TD3DTriController::CreateTile(const TEffRect& cell, int, int) {
    return std::make_unique<TD3DTriTile>(screen_, texture_, cell, ox_, oy_);
}

// ---- the effecter

TCustomD3DEffecter::TCustomD3DEffecter(T3DDrawer& drawer, T3DScreen& screen, TRenderTargetManager& full_pool)
    : drawer_(drawer),
      screen_(screen),
      full_pool_(full_pool),
      own_pool_(MakeRef<TRenderTargetManager>(false)),
      controller_(screen) {}

void TCustomD3DEffecter::SetTargetRect(const TRect& target) {
    if (target.Width() != target_.Width() || target.Height() != target_.Height()) kept_.clear();
    target_ = target;
    own_pool_->SetSize(target.Width(), target.Height());
}

int32_t TCustomD3DEffecter::MaxTileSide() const {
    // A cell is at most what one texture of the device holds (a frame wider than that
    // splits); an engine that does not say gets the size every device takes.
    const int32_t side = screen_.MaxTextureSide();
    return side > 0 ? side : 2048;
}

bool TCustomD3DEffecter::RenderSlide(TDrawItem& item, const TRect& effect_rect, bool with_alpha) {
    controller_.EndTiles();
    controller_.SetSource(nullptr, 0, 0, {}, 1);
    last_ = nullptr;
    const TRect visible = effect_rect.Intersect(target_);
    if (visible.IsEmpty() || !screen_.IsReady()) return false;
    TKept* kept = nullptr;
    for (TKept& k : kept_)
        if (k.item == &item && k.with_alpha == with_alpha && !k.used) kept = &k;
    if (kept && kept->complete && kept->rect == visible && kept->lease && item.DrawsAsBefore()) {
        ++reused_;
    } else {
        if (!kept) {
            kept_.push_back({});
            kept = &kept_.back();
            kept->item = &item;
            kept->with_alpha = with_alpha;
        }
        if (!kept->lease) kept->lease = with_alpha ? full_pool_.Acquire(&screen_) : own_pool_->Acquire(&screen_);
        T3DTexture* device = kept->lease ? kept->lease->GetDeviceTexture() : nullptr;
        kept->complete = false;
        if (!device) return false;
        const size_t depth = screen_.RenderTargetDepth();
        screen_.PushRenderTarget(device);
        if (screen_.RenderTargetDepth() <= depth && depth != 0) return false;
        {
            // Only the effect's part of the target is cleared and drawn.
            struct TPop {
                T3DScreen& s;
                ~TPop() {
                    s.SetScissor(nullptr);
                    s.PopRenderTarget();
                }
            } pop{screen_};
            screen_.SetScissor(&visible);
            screen_.Clear(with_alpha ? 0x00000000u : 0x00808080u, true);
            drawer_.Draw(item);
        }
        ++rendered_;
        kept->rect = visible;
        kept->complete = drawer_.PreparingCount() == 0;
    }
    kept->used = true;
    last_ = kept->lease.get();
    controller_.SetSource(last_, 0, 0, visible, MaxTileSide());
    return true;
}

void TCustomD3DEffecter::Finish() {
    controller_.EndTiles();
    controller_.SetSource(nullptr, 0, 0, {}, 1);
    last_ = nullptr;
    // The triangles that read the pictures are drawn before any of them is drawn into again.
    if (screen_.IsReady()) screen_.Flush();
    // Elsewhere (a slide-based change's content draws them scaled) the pictures filter.
    for (TKept& k : kept_)
        if (k.lease) k.lease->nearest = false;
}

void TCustomD3DEffecter::FrameDone() {
    std::erase_if(kept_, [](const TKept& k) { return !k.used; });
    for (TKept& k : kept_) k.used = false;
}

void TCustomD3DEffecter::Dispose() {
    kept_.clear();
    own_pool_.reset();
    TRefObject::Dispose();
}

}  // namespace kv
