#include "render/texture.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/log.h"

namespace kv {

namespace {

bool IsTargetKind(uint8_t kind) {
    return kind == kTexTarget || kind == kTexTargetAlpha;
}

// Copies the last column and row of the content into the texel beyond it (when the level
// has room), so that linear filtering at the content's edge sees the edge, not padding.
void ExtendEdges(TPixelBuffer& buf, int32_t w, int32_t h) {
    int bpp = BytesPerPixel(buf.format);
    if (w < buf.width)
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(buf.Row(y) + size_t(w) * bpp, buf.Row(y) + size_t(w - 1) * bpp, bpp);
    if (h < buf.height) std::memcpy(buf.Row(h), buf.Row(h - 1), size_t(buf.stride));
}

// Each texel the rounded-down average of the 2 x 2 below it, per channel (bytes per pixel
// fixed, so that the loop vectorises).
template <int kBpp>
void HalveRows(const TPixelBuffer& src, TPixelBuffer& dst, int32_t y0, int32_t y1) {
    for (int32_t y = y0; y < y1; ++y) {
        const uint8_t* a = src.Row(2 * y);
        const uint8_t* b = src.Row(2 * y + 1);
        uint8_t* out = dst.Row(y);
        for (int32_t x = 0; x < dst.width; ++x)
            for (int c = 0; c < kBpp; ++c) {
                size_t i = size_t(2 * x) * kBpp + c;
                out[size_t(x) * kBpp + c] = uint8_t((a[i] + a[i + kBpp] + b[i] + b[i + kBpp]) >> 2);
            }
    }
}

}  // namespace

int32_t DeviceTextureSide(int32_t side) {
    if (side <= 0) return 0;
    int32_t s = 32;
    while (s < side && s < (1 << 30)) s <<= 1;
    return s;
}

void ReduceLevel(const TPixelBuffer& src, TPixelBuffer& dst) {
    ReduceLevelRows(src, dst, 0, dst.height);
}

void ReduceLevelRows(const TPixelBuffer& src, TPixelBuffer& dst, int32_t y0, int32_t y1) {
    int bpp = BytesPerPixel(src.format);
    if (src.Empty() || dst.Empty()) return;
    y0 = std::max(y0, 0), y1 = std::min(y1, dst.height);
    if (src.width == 2 * dst.width && src.height == 2 * dst.height) {
        if (bpp == 4)
            HalveRows<4>(src, dst, y0, y1);
        else
            HalveRows<1>(src, dst, y0, y1);
        return;
    }
    // Not exactly half (odd sides): each texel averages the source block it covers.
    for (int32_t y = y0; y < y1; ++y) {
        int32_t y0 = int32_t(int64_t(y) * src.height / dst.height);
        int32_t y1 = std::max(y0 + 1, int32_t(int64_t(y + 1) * src.height / dst.height));
        uint8_t* out = dst.Row(y);
        for (int32_t x = 0; x < dst.width; ++x) {
            int32_t x0 = int32_t(int64_t(x) * src.width / dst.width);
            int32_t x1 = std::max(x0 + 1, int32_t(int64_t(x + 1) * src.width / dst.width));
            uint32_t sum[4] = {};
            for (int32_t sy = y0; sy < y1; ++sy)
                for (int32_t sx = x0; sx < x1; ++sx)
                    for (int c = 0; c < bpp; ++c) sum[c] += src.Row(sy)[size_t(sx) * bpp + c];
            uint32_t n = uint32_t((y1 - y0) * (x1 - x0));
            for (int c = 0; c < bpp; ++c) out[size_t(x) * bpp + c] = uint8_t(sum[c] / n);
        }
    }
}

// An upload in slices: the level being written and the next row of it. Each level is
// made in memory first (level 0 by FillRows, the others from the level before), with the
// texel beyond its last column and row repeating the edge, and written from there.
struct TCustomTexture::TSlices {
    int level = 0;
    int32_t row = 0;
    int32_t w = 0, h = 0;  // content of the level
    bool whole_levels = false;  // every texel of each level, beyond the edge transparent
    TPixelBuffer pixels;   // the level with its edge texels
    TPixelBuffer before;   // the level before (the source of this one)
};

TCustomTexture::TCustomTexture(T3DScreen* screen, uint8_t kind) : TScreenObject(screen), kind_(kind) {}

TCustomTexture::~TCustomTexture() = default;

void TCustomTexture::SetSize(int32_t width, int32_t height) {
    if (width == width_ && height == height_) return;
    ReleaseDevice();
    width_ = width;
    height_ = height;
    bool empty = width <= 0 || height <= 0;
    device_width_ = empty ? 0 : DeviceTextureSide(width);
    device_height_ = empty ? 0 : DeviceTextureSide(height);
    scale_u_ = device_width_ ? 1.0 / device_width_ : 0;
    scale_v_ = device_height_ ? 1.0 / device_height_ : 0;
}

void TCustomTexture::SetMipmaps(bool on) {
    if (on) mip_levels_ = 0;
    if (on == mipmaps_) return;
    if (on && !mipmaps_ever_) ReleaseDevice();
    mipmaps_ = on;
    mipmaps_ever_ = mipmaps_ever_ || on;
}

void TCustomTexture::RequestMipLevels(int32_t count) {
    mipmaps_ = mipmaps_ever_ = true;
    mip_levels_ = std::max(count, 1);
    // Without a device texture it is made with these levels on first use.
    if (!texture_ || texture_->GetLevelCount() >= LevelsWanted()) return;
    if (!slices_) {
        // Complete with fewer levels: drawn until its successor is written.
        DropStanding();
        standing_ = std::move(texture_);
        return;
    }
    // Being written with too few levels: started again with enough; whatever stands in
    // meanwhile is still drawn.
    slices_.reset();
    texture_->OnDeviceLost = nullptr;
    if (kind_ == kTexColor && Screen()) Screen()->KeepSpareTexture(texture_);
    texture_.reset();
}

void TCustomTexture::DropStanding() {
    if (!standing_) return;
    standing_->OnDeviceLost = nullptr;
    if (kind_ == kTexColor && Screen()) Screen()->KeepSpareTexture(standing_);
    standing_.reset();
}

int32_t TCustomTexture::LevelsWanted() const {
    int32_t levels = 1;
    T3DScreen* screen = Screen();
    if (mipmaps_ && screen && screen->Renderer() && screen->Renderer()->SamplingCaps().anisotropy)
        for (int32_t side = std::max(device_width_, device_height_); side > 1; side >>= 1) ++levels;
    return mip_levels_ > 0 ? std::min(levels, mip_levels_) : levels;
}

void TCustomTexture::SetPremultiplied(bool on) {
    premultiplied_ = on;
    if (texture_) texture_->premultiplied = on;
    if (standing_) standing_->premultiplied = on;
}

void TCustomTexture::SetKind(uint8_t kind) {
    if (kind == kind_) return;
    ReleaseDevice();
    kind_ = kind;
}

void TCustomTexture::ReleaseDevice() {
    slices_.reset();
    DropStanding();
    if (!texture_) return;
    texture_->OnDeviceLost = nullptr;
    // A picture texture may serve the next picture of its size.
    if (kind_ == kTexColor && Screen()) Screen()->KeepSpareTexture(texture_);
    texture_.reset();
}

bool TCustomTexture::PreLoad() {
    T3DTexture* t = GetDeviceTexture();
    return t && t->PreLoad();
}

T3DTexture* TCustomTexture::GetDeviceTexture() {
    if (standing_) {
        if (!Complete()) return standing_.get();
        DropStanding();
    }
    if (texture_ && slices_) {
        // Wanted now: what is left of an upload in slices is written at once.
        int64_t all = INT64_MAX;
        UploadSlice(all);
    }
    if (texture_) return texture_.get();
    if (!CreateDeviceTexture()) return nullptr;
    if (kind_ == kTexColor || kind_ == kTexLuminance) Upload();
    // The upload may have lost the device, which already dropped the texture.
    if (!texture_) return nullptr;
    texture_->OnDeviceLost = [this] { ReleaseDevice(); };
    return texture_.get();
}

bool TCustomTexture::CreateDeviceTexture() {
    T3DScreen* screen = Screen();
    if (width_ <= 0 || height_ <= 0 || !screen || !screen->IsReady()) return false;
    // Held: a creation that finds the device lost frees the screen's renderer.
    TRef<T3DRenderer> r = TRef<T3DRenderer>::Share(screen->Renderer());
    TRef<T3DTexture> tex = r->CreateTexture(kind_, device_width_, mipmaps_, device_height_, LevelsWanted());
    if (!tex && !IsTargetKind(kind_) && r->LastError() == kDxErrOutOfVideoMemory && screen->SpareTextureCount()) {
        // The spares go before a picture goes without its texture.
        screen->DropSpareTextures();
        tex = r->CreateTexture(kind_, device_width_, mipmaps_, device_height_, LevelsWanted());
    }
    if (IsTargetKind(kind_)) {
        LogBool("Rt Create First Attempt Ok= ", bool(tex));
        if (!tex && r->LastError() == kDxErrOutOfVideoMemory) {
            // Out of video memory: give up the spare textures and the uploaded ones in halves
            // (upper half of the list first, none kept as spares); they reload on their next
            // use.
            screen->DropSpareTextures();
            screen->SetKeepSpareTextures(false);
            std::vector<TCustomTexture*> list;
            for (TScreenResource* res : screen->Resources())
                if (auto* t = dynamic_cast<TCustomTexture*>(res))
                    if (t->kind_ == kTexColor || t->kind_ == kTexLuminance) list.push_back(t);
            size_t n = list.size();
            LogInt("tmpTexListcount= ", int64_t(n));
            for (int s = 1; !tex && (size_t(1) << (s - 1)) < n; ++s) {
                int64_t hi = int64_t(n >> (s - 1)) - 1, lo = int64_t(n >> s);
                for (int64_t i = hi; i >= lo; --i) list[size_t(i)]->ReleaseDevice();
                tex = r->CreateTexture(kind_, device_width_, mipmaps_, device_height_, LevelsWanted());
                LogMessage("Released Managed Texs from " + std::to_string(hi) + " to " + std::to_string(lo) +
                           "; Rt Create " + std::to_string(s) + "nd Attempt Ok= " + (tex ? "True" : "False"));
            }
            screen->SetKeepSpareTextures(true);
        }
    }
    if (!tex) return false;
    tex->premultiplied = premultiplied_;
    texture_ = tex;
    return true;
}

bool TCustomTexture::UploadSlice(int64_t& budget) {
    if (!texture_) {
        // Content that comes only whole is written whole.
        const bool rows = kind_ == kTexColor && FillRows(nullptr, 0, 0, 0);
        bool spare = false;
        if (rows && Screen() && Screen()->IsReady()) {
            // The levels CreateTexture would give it.
            texture_ = Screen()->TakeSpareTexture(kind_, device_width_, device_height_, LevelsWanted());
            spare = bool(texture_);
            if (texture_) texture_->premultiplied = premultiplied_;
        }
        if (!texture_ && !CreateDeviceTexture()) return false;
        if (rows && BytesPerPixel(texture_->Format()) == 4) {
            slices_ = std::make_unique<TSlices>();
            // A texture that held another picture is written all over.
            slices_->whole_levels = spare;
        } else if (kind_ == kTexColor || kind_ == kTexLuminance) {
            Upload();
            budget -= int64_t(width_) * height_;
        }
        if (!texture_) return false;
        texture_->OnDeviceLost = [this] { ReleaseDevice(); };
    }
    while (slices_ && budget > 0)
        if (!NextSlice(budget)) {
            // A level that cannot be written: the texture is made again on its next use.
            ReleaseDevice();
            return false;
        }
    if (Complete()) DropStanding();
    return Complete();
}

bool TCustomTexture::NextSlice(int64_t& budget) {
    TRef<T3DTexture> keep = texture_;
    TSlices& s = *slices_;
    T3DSurface* level = keep->GetSurface(s.level);
    if (!level) return false;
    const TSurfaceFormat format = keep->Format();
    if (s.pixels.Empty()) {
        s.w = std::min(std::max(width_ >> s.level, 1), level->Width());
        s.h = std::min(std::max(height_ >> s.level, 1), level->Height());
        if (s.whole_levels)
            s.pixels.Allocate(level->Width(), level->Height(), format);
        else
            s.pixels.Allocate(std::min(s.w + 1, level->Width()), std::min(s.h + 1, level->Height()), format);
        s.row = 0;
    }
    TPixelBuffer& px = s.pixels;
    const int32_t n = int32_t(std::clamp<int64_t>(budget / std::max(px.width, 1), 1, px.height - s.row));
    const int32_t y0 = s.row, y1 = y0 + n;
    // The content rows of this slice.
    const int32_t c1 = std::min(y1, s.h);
    if (y0 < c1) {
        if (s.level == 0) {
            if (!FillRows(px.Row(y0), px.stride, y0, c1)) return false;
        } else {
            TPixelBuffer content;
            content.width = s.w, content.height = s.h, content.stride = px.stride, content.format = format;
            content.data.swap(px.data);
            ReduceLevelRows(s.before, content, y0, c1);
            content.data.swap(px.data);
        }
        if (px.width > s.w)
            for (int32_t y = y0; y < c1; ++y) std::memcpy(px.Row(y) + size_t(s.w) * 4, px.Row(y) + size_t(s.w - 1) * 4, 4);
    }
    if (y0 <= s.h && y1 > s.h && s.h < px.height) std::memcpy(px.Row(s.h), px.Row(s.h - 1), size_t(px.stride));
    const TRect rect{0, y0, px.width, y1};
    const bool ok = level->WriteRows(rect, [&](uint8_t* rows, int32_t stride) {
        for (int32_t y = y0; y < y1; ++y) std::memcpy(rows + size_t(y - y0) * stride, px.Row(y), size_t(px.width) * 4);
    });
    if (!ok || !texture_) return false;
    budget -= int64_t(n) * px.width;
    s.row = y1;
    if (s.row < px.height) return true;
    // The level is written: the next one is made from it.
    if (s.level + 1 >= keep->GetLevelCount()) {
        slices_.reset();
        return true;
    }
    s.before.width = s.w, s.before.height = s.h, s.before.stride = px.stride, s.before.format = format;
    s.before.data.swap(px.data);
    s.pixels = TPixelBuffer();
    ++s.level;
    return true;
}

bool TCustomTexture::Upload() {
    if (!texture_) return false;
    TRef<T3DTexture> keep = texture_;
    return UploadLevels(*keep);
}

bool TCustomTexture::UploadLevels(T3DTexture& tex) {
    TSurfaceFormat format = tex.Format();
    int bpp = BytesPerPixel(format);
    // Each level is made straight in its locked view: level 0 by Fill, level i from level
    // i - 1 while that one is still locked, so no level is copied in between.
    T3DSurface* prev_level = nullptr;
    TPixelBuffer* prev = nullptr;
    int32_t prev_w = 0, prev_h = 0;
    bool ok = true;
    int32_t levels = tex.GetLevelCount();
    if (bpp != 4 && bpp != 1) levels = 1;  // 16-bit levels are not reduced
    for (int32_t i = 0; i < levels && ok; ++i) {
        T3DSurface* level = tex.GetSurface(i);
        if (!level) {
            ok = false;
            break;
        }
        // Content of this level, plus one texel of edge where the level has room.
        int32_t w = std::min(std::max(width_ >> i, 1), level->Width());
        int32_t h = std::min(std::max(height_ >> i, 1), level->Height());
        TRect area{0, 0, std::min(w + 1, level->Width()), std::min(h + 1, level->Height())};
        TPixelBuffer* view = level->Lock(&area, false, true);
        if (!view) {
            ok = false;
            break;
        }
        // The content as a buffer of its own size over the view's rows.
        TPixelBuffer content;
        content.width = w, content.height = h, content.stride = view->stride, content.format = format;
        content.data.swap(view->data);
        if (i == 0) {
            Fill(content);
        } else {
            TPixelBuffer src;
            src.width = prev_w, src.height = prev_h, src.stride = prev->stride, src.format = format;
            src.data.swap(prev->data);
            ReduceLevel(src, content);
            src.data.swap(prev->data);
        }
        content.data.swap(view->data);
        ExtendEdges(*view, w, h);
        if (prev) ok = prev_level->Unlock(prev);
        prev_level = level, prev = view, prev_w = w, prev_h = h;
    }
    if (prev) ok = prev_level->Unlock(prev) && ok;
    return ok;
}

}  // namespace kv
