/*
 * Turns mip levels of pictures into device textures, splits levels too large for one texture into
 * overlapping tiles, and caches the tile sets per picture and level. TImageTexture copies a
 * rectangle of one level from the picture's bitmap store, either whole (Fill) or in row ranges
 * (FillRows), and zeroes whatever the bitmap cannot supply. TMultiTexture cuts the level into
 * tiles in its constructor, passes settings and upload steps on to each tile, and draws by
 * clipping the source rectangle against each tile's core. TTextureManager makes a set on the first
 * Get, keeps a shared reference to the picture beside it, and drops sets by picture address.
 */
#include "render/image_texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "foundation/log.h"
#include "image/bitmap_store.h"
#include "render/device_factory.h"

namespace kv {

namespace {
// Starting side of the tile-size search below; it only doubles upward, so a max_side under 32
// still gives 32-pixel tiles.
constexpr int32_t kMinTileSide = 32;
}

int ChooseTextureLevel(const TImage& image, double draw_width, double draw_height) {
    // Ceil, then clamp to [1, 1e9] so the int conversion stays in range: a draw width of 0.3
    // becomes 1, and 0 or a negative width also becomes 1.
    auto side = [](double v) { return int(std::clamp(std::ceil(v), 1.0, 1e9)); };
    return ChooseMipLevel(image.Width(), image.Height(), side(draw_width), side(draw_height));
}

// ---- one texture

TImageTexture::TImageTexture(T3DScreen* screen, TRef<TImage> image, int level, TRect part)
    : TCustomTexture(screen, kTexColor), image_(std::move(image)), level_(level), part_(part) {
    // With no image or no store, whole is empty, so part_ ends up empty and the texture has size
    // 0x0.
    TBitmapStore* store = image_ ? image_->Store() : nullptr;
    TRect whole = store ? TRect{0, 0, store->LevelWidth(level), store->LevelHeight(level)} : TRect{};
    // An explicit part is cut to the level's bounds, so tile borders never reach past the level.
    part_ = part_.IsEmpty() ? whole : part_.Intersect(whole);
    SetSize(part_.Width(), part_.Height());
}

void TImageTexture::Dispose() {
    image_.reset();
    TCustomTexture::Dispose();
}

void TImageTexture::Fill(TPixelBuffer& out) {
    // Only BGRA32 buffers are filled; for other formats, or with no store, the buffer is left as
    // it is.
    if (!image_ || !image_->Store() || out.format != TSurfaceFormat::BGRA32) return;
    try {
        TRef<TBitmap> bitmap = image_->GetMipLevel(level_, &PfA8R8G8B8());
        if (!bitmap) return;
        // The smallest of buffer, part and bitmap extent, so a bitmap smaller than the store
        // reported is never read past its edge; a negative result copies nothing (max below).
        int32_t w = std::min({out.width, part_.Width(), bitmap->Width() - part_.left});
        int32_t h = std::min({out.height, part_.Height(), bitmap->Height() - part_.top});
        // "A8R8G8B8" keeps its bytes in the order blue, green, red, alpha: the texture's own.
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(out.Row(y), bitmap->Row(part_.top + y) + size_t(part_.left) * 4,
                        size_t(std::max(w, 0)) * 4);
    } catch (const std::exception& e) {
        // The picture cannot be produced now: the texture stays transparent.
        LogMessage(std::string("Texture of ") + image_->Name() + ": " + e.what());
    }
}

// Row y of the texture goes to rows + (y - y0) * stride. Each row gets up to cw copied pixels and
// zeroes out to Width(). For example, Width 100 and 60 bitmap pixels right of part_.left copies
// 240 bytes and zeroes 160. Rows at or past ch are all zero, and the result is true even when no
// bitmap came.
bool TImageTexture::FillRows(uint8_t* rows, int32_t stride, int32_t y0, int32_t y1) {
    if (y1 <= y0) return true;
    const int32_t w = Width();
    TRef<TBitmap> bitmap;
    try {
        if (image_ && image_->Store()) bitmap = image_->GetMipLevel(level_, &PfA8R8G8B8());
    } catch (const std::exception& e) {
        LogMessage(std::string("Texture of ") + image_->Name() + ": " + e.what());
    }
    // As Fill: what the picture cannot give stays transparent.
    const int32_t cw = bitmap ? std::max(std::min(w, bitmap->Width() - part_.left), 0) : 0;
    const int32_t ch = bitmap ? std::min(Height(), bitmap->Height() - part_.top) : 0;
    for (int32_t y = y0; y < y1; ++y) {
        uint8_t* out = rows + size_t(y - y0) * stride;
        const int32_t copied = y < ch ? cw : 0;
        if (copied > 0) std::memcpy(out, bitmap->Row(part_.top + y) + size_t(part_.left) * 4, size_t(copied) * 4);
        std::memset(out + size_t(copied) * 4, 0, size_t(w - copied) * 4);
    }
    return true;
}

// ---- tile sets

TMultiTexture::TMultiTexture(T3DScreen* screen, TRef<TImage> image, int level, int32_t max_side)
    : level_(level) {
    // A missing store or an empty level leaves tiles_ empty, so Draw, Prepare and the setters do
    // nothing.
    TBitmapStore* store = image ? image->Store() : nullptr;
    width_ = store ? store->LevelWidth(level) : 0;
    height_ = store ? store->LevelHeight(level) : 0;
    if (width_ <= 0 || height_ <= 0) return;
    // The largest power of two the device allows.
    int32_t side = kMinTileSide;
    while (side * 2 <= std::max(max_side, kMinTileSide)) side *= 2;
    // A level that fits gets one tile whose part is the whole level (empty part), with no border.
    if (width_ <= side && height_ <= side) {
        tiles_.push_back({MakeRef<TImageTexture>(screen, image, level), TRect{0, 0, width_, height_}});
        return;
    }
    // Each tile draws a core and carries a border of its neighbours' pixels on every side.
    int32_t border = std::min(kTileBorder, side / 8);
    int32_t core = side - 2 * border;
    // Width 5000 with core 2032 gives cores starting at 0, 2032 and 4064. The middle tile's part
    // is 2024..4072, exactly 2048 wide; the last core is 936 wide.
    for (int32_t top = 0; top < height_; top += core)
        for (int32_t left = 0; left < width_; left += core) {
            TRect c{left, top, std::min(left + core, width_), std::min(top + core, height_)};
            TRect part{std::max(c.left - border, 0), std::max(c.top - border, 0),
                       std::min(c.right + border, width_), std::min(c.bottom + border, height_)};
            tiles_.push_back({MakeRef<TImageTexture>(screen, image, level, part), c});
        }
}

void TMultiTexture::Dispose() {
    tiles_.clear();
    TRefObject::Dispose();
}

void TMultiTexture::SetMipmaps(bool on) {
    for (TTile& t : tiles_) t.texture->SetMipmaps(on);
}

void TMultiTexture::RequestMipLevels(int32_t count) {
    for (TTile& t : tiles_) t.texture->RequestMipLevels(count);
}

void TMultiTexture::SetNearest(bool on) {
    for (TTile& t : tiles_) t.texture->nearest = on;
}

void TMultiTexture::SetLodBias(float bias) {
    for (TTile& t : tiles_) t.texture->lod_bias = bias;
}

void TMultiTexture::Prepare() {
    for (TTile& t : tiles_) t.texture->GetDeviceTexture();
}

bool TMultiTexture::PrepareSlice(int64_t& budget) {
    for (TTile& t : tiles_) {
        if (t.texture->Complete()) continue;
        if (budget <= 0 || !t.texture->UploadSlice(budget)) return false;
    }
    return true;
}

bool TMultiTexture::Complete() const {
    for (const TTile& t : tiles_)
        if (!t.texture->Complete()) return false;
    return true;
}

bool TMultiTexture::Showable() const {
    for (const TTile& t : tiles_)
        if (!t.texture->Showable()) return false;
    return true;
}

void TMultiTexture::Draw(T3DScreen& screen, const TVec3& origin, const TVec3& axis_x, const TVec3& axis_y,
                         const TRectF& src, uint32_t color, bool antialias) {
    if (src.IsEmpty()) return;
    const uint32_t colors[4] = {color, color, color, color};
    auto at = [&](double s, double t) {
        return TVec3{origin.x + s * axis_x.x + t * axis_y.x, origin.y + s * axis_x.y + t * axis_y.y,
                     origin.z + s * axis_x.z + t * axis_y.z};
    };
    // Each tile draws only the overlap of its core with src; tiles with no positive-area overlap
    // are skipped.
    for (TTile& tile : tiles_) {
        float l = std::max(float(tile.core.left), src.left), r = std::min(float(tile.core.right), src.right);
        float t = std::max(float(tile.core.top), src.top), b = std::min(float(tile.core.bottom), src.bottom);
        if (!(r > l) || !(b > t)) continue;
        // Where this piece sits in the whole parallelogram; neighbours compute their shared
        // corners from the same fractions, so their edges meet exactly.
        double s0 = (l - src.left) / src.Width(), s1 = (r - src.left) / src.Width();
        double t0 = (t - src.top) / src.Height(), t1 = (b - src.top) / src.Height();
        TVec3 o = at(s0, t0), right = at(s1, t0), down = at(s0, t1);
        TVec3 e1{right.x - o.x, right.y - o.y, right.z - o.z}, e2{down.x - o.x, down.y - o.y, down.z - o.z};
        const TRect& part = tile.texture->Part();
        // Source coordinates inside the tile's own texture: a part starting at 2024 with l at 2032
        // gives in.left 8, which skips the border.
        TRectF in{l - part.left, t - part.top, r - part.left, b - part.top};
        TCustomTexture* tex = tile.texture.get();
        uint32_t edges = 0;
        // Only sides lying on src's outer bounds are feathered, so seams between tiles stay hard.
        if (antialias) {
            if (l <= src.left) edges |= kEdgeLeft;
            if (t <= src.top) edges |= kEdgeTop;
            if (r >= src.right) edges |= kEdgeRight;
            if (b >= src.bottom) edges |= kEdgeBottom;
        }
        if (edges)
            screen.DrawQuadAA(&tex, 1, edges, color, &in, o, e1, e2);
        else
            screen.DrawQuad(&tex, 1, colors, &in, o, e1, e2);
    }
}

// ---- the cache

int32_t TTextureManager::MaxSide() const {
    // An explicit SetMaxSide value wins. Otherwise the device maximum is capped at 32768, with
    // 2048 when there is no screen or it reports 0.
    if (max_side_ > 0) return max_side_;
    const int32_t side = screen_ ? screen_->MaxTextureSide() : 0;
    return side > 0 ? std::min(side, int32_t(1) << 15) : 2048;
}

TMultiTexture* TTextureManager::Get(TImage& image, int level) {
    // Sets are keyed by picture address and level, so each level of a picture has its own set.
    auto key = std::make_pair(&image, level);
    auto it = sets_.find(key);
    if (it != sets_.end()) return it->second.set.get();
    // The entry holds this reference, which keeps the picture alive as long as its set is cached.
    TRef<TImage> ref = TRef<TImage>::Share(&image);
    TRef<TMultiTexture> set = MakeRef<TMultiTexture>(screen_, ref, level, MaxSide());
    // Taken before the move; it stays valid only while the entry is in sets_ (Release, Take and
    // Clear drop it).
    TMultiTexture* raw = set.get();
    sets_[key] = {std::move(ref), std::move(set)};
    return raw;
}

TMultiTexture* TTextureManager::Find(TImage& image, int level) const {
    auto it = sets_.find(std::make_pair(&image, level));
    return it == sets_.end() ? nullptr : it->second.set.get();
}

std::vector<TRef<TMultiTexture>> TTextureManager::Take(TImage& image) {
    std::vector<TRef<TMultiTexture>> out;
    // The set references move into out and the entries, with their picture references, are erased;
    // other pictures' entries are left alone.
    for (auto it = sets_.begin(); it != sets_.end();) {
        if (it->first.first != &image) {
            ++it;
            continue;
        }
        out.push_back(std::move(it->second.set));
        it = sets_.erase(it);
    }
    return out;
}

void TTextureManager::Release(TImage& image) {
    for (auto it = sets_.begin(); it != sets_.end();)
        it = it->first.first == &image ? sets_.erase(it) : std::next(it);
}

}  // namespace kv
