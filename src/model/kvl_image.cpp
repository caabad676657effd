/*
 * Loads a picture object's keys and turns them into a source window and draw parameters.
 * LoadFromIni stores the keys, and AfterCreate calls ResolveImage, which opens the picture through
 * the slide host and seeds the colour grading. SetTimeValues advances the atlas frame.
 * UpdateLayout then derives window_ from BaseWindow (atlas cell, crop, aspect) and the frame zoom.
 * DrawParams, DrawSelf and ShadowParams all read window_ and the mip level chosen from the
 * measured largest on-screen size. A nonzero ReplaceWithEffectBuffer swaps the picture for a host
 * effect buffer when drawing and switches off shadows and the picture-based natural size.
 */
#include "color/convert_color.h"
#include "model/kvl_image.h"

#include <algorithm>
#include <cmath>

#include "config/case_fold.h"
#include "config/ini.h"
#include "image/bitmap_store.h"
#include "model/color_value.h"
#include "model/picture_color.h"
#include "model/slide_host.h"

namespace kv {

namespace {

// Missing or unrecognised text gives Default, which DrawParams treats as smooth, the same as
// Bilinear.
TFiltering ReadFiltering(const TIniList& ini) {
    const std::string v = ini.ReadText("Filtering", "Default");
    if (SameName(v, "Nearest")) return TFiltering::Nearest;
    if (SameName(v, "Bilinear")) return TFiltering::Bilinear;
    return TFiltering::Default;
}

}  // namespace

// Reads four reals as left, top, right, bottom; missing or non-finite parts become 0 through
// FiniteOr.
TRectD ReadCropRect(const TIniList& ini) {
    const TCommaList crop(ini.ReadText("CropRect"), ',');
    return {FiniteOr(crop.Real(0, 0), 0), FiniteOr(crop.Real(1, 0), 0), FiniteOr(crop.Real(2, 0), 0),
            FiniteOr(crop.Real(3, 0), 0)};
}

TRectD ZoomedPart(const TRectD& window, double zoom, double offset_x, double offset_y) {
    const double z = zoom / 100;
    // A zoom of 100 or less, a NaN zoom, or an empty window leaves the window unchanged.
    if (!(z > 1) || window.Width() <= 0 || window.Height() <= 0) return window;
    // Worked example: a window 0..200 wide at zoom 200 gives z 2 and w 100. With offset_x 100, fx
    // is 1 and cx = 100 + 1 * (200 - 100) / 2 = 150, so the part is 100..200, the right half.
    const double w = window.Width() / z, h = window.Height() / z;
    // Offsets beyond ±100 are clamped, so the part never leaves the window.
    const double fx = std::clamp(offset_x / 100, -1.0, 1.0), fy = std::clamp(offset_y / 100, -1.0, 1.0);
    const double cx = (window.left + window.right) / 2 + fx * (window.Width() - w) / 2;
    const double cy = (window.top + window.bottom) / 2 + fy * (window.Height() - h) / 2;
    return {cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
}

std::optional<int32_t> ReadImageIndex(const TIniList& ini) {
    const TIniItem* index = ini.FindKey("ImageIndex");
    // A missing key gives nullopt; otherwise the result is whatever ParseIniInteger returns.
    return index ? ParseIniInteger(index->Value()) : std::nullopt;
}

void TKvlImage::Dispose() {
    // Releases the picture reference before the base class tears down the shared state.
    image_.reset();
    TKvlObject::Dispose();
}

void TKvlImage::LoadFromIni(const TIniList& ini) {
    TKvlObject::LoadFromIni(ini);
    image_name_ = ini.ReadText("ImageName");
    antialiased_ = ini.ReadFlag("Antialiased", true);
    filtering_ = ReadFiltering(ini);
    mip_lod_bias_ = FiniteOr(ini.ReadReal("MipLodBias", 0), 0);
    // A nonzero value selects a host effect buffer by number in place of ImageName.
    replace_with_buffer_ = ini.ReadInteger("ReplaceWithEffectBuffer", 0);
    enable_border_ = ini.ReadFlag("EnableBorder", false);
    enable_crop_ = ini.ReadFlag("EnableCrop", false);
    enable_aspect_ = ini.ReadFlag("EnableAspect", false);
    border_width_ = FiniteOr(ini.ReadReal("BorderWidth", 1.5), 1.5);
    border_color_ = ManagedColor(ParseColorValue(ini.ReadText("BorderColor"), 0xFFFFFFFF));
    crop_ = ReadCropRect(ini);
    aspect_ = FiniteOr(ini.ReadReal("Aspect", 0), 0);
    // An AniImage kind always animates, whatever AnimEnable says.
    anim_enable_ = ini.ReadFlag("AnimEnable", false) || kind_ == TKvlObjectKind::AniImage;
    // Without animation the atlas is default-constructed, so all the Anim* keys are ignored.
    atlas_ = anim_enable_ ? TFrameAtlas(ini.ReadInteger("AnimColumns", 1), ini.ReadInteger("AnimRows", 1),
                                        ini.ReadInteger("AnimCount", 0), ini.ReadInteger("AnimRepCount", 0),
                                        ini.ReadReal("AnimOffset", 0), ini.ReadText("AnimInterval"))
                          : TFrameAtlas();
    const auto index = ReadImageIndex(ini);
    // has_image_index_ keeps a missing index apart from an explicit 0.
    has_image_index_ = index.has_value();
    image_index_ = index.value_or(0);
    restore_alpha_ = ini.ReadFlag("RestoreAlpha", false);
}

void TKvlImage::AfterCreate() {
    ResolveImage();
}

void TKvlImage::ResolveImage() {
    // Clears both the picture and the grading source first, so a skipped or failed open leaves
    // nothing stale behind.
    image_.reset();
    grading_.SetSourceTable(nullptr);
    // Effect-buffer objects never open ImageName; DrawSelf fetches their picture on each draw.
    if (image_name_.empty() || replace_with_buffer_ != 0) return;
    // Without a host, image_ stays empty and the grading gets a null source table.
    if (TKvlSlideHost* host = GetHost()) image_ = host->OpenImage(image_name_, 0);
    // The picture's colours for the display (colour management): every grading starts there.
    grading_.SetSourceTable(image_ ? PictureColorTable(*image_) : nullptr);
}

TRectD TKvlImage::BaseWindow() const {
    // No picture gives an empty rectangle, and with it a natural size of 0 x 0.
    if (!image_) return {};
    TRectD r{0, 0, double(image_->Width()), double(image_->Height())};
    if (atlas_.IsAnimated()) {
        // The picture is split evenly into cells. For example, 400x300 with 4 columns and 3 rows
        // gives 100x100 cells, and frame_ picks the cell's column and row.
        const double cw = r.right / atlas_.Columns(), ch = r.bottom / atlas_.Rows();
        r = {atlas_.CellColumn(frame_) * cw, atlas_.CellRow(frame_) * ch, 0, 0};
        r.right = r.left + cw;
        r.bottom = r.top + ch;
    }
    // Only a crop with positive width and height is applied.
    if (enable_crop_ && crop_.right > crop_.left && crop_.bottom > crop_.top) {
        // The crop rectangle is in pixels of the picture (of the cell for atlases).
        TRectD c{r.left + crop_.left, r.top + crop_.top, r.left + crop_.right, r.top + crop_.bottom};
        // Clamping keeps the crop inside the current rectangle, so an oversized crop is cut at the
        // edges and can never be inverted.
        c.left = std::clamp(c.left, r.left, r.right);
        c.right = std::clamp(c.right, c.left, r.right);
        c.top = std::clamp(c.top, r.top, r.bottom);
        c.bottom = std::clamp(c.bottom, c.top, r.bottom);
        r = c;
    }
    if (enable_aspect_ && aspect_ > 0 && r.Width() > 0 && r.Height() > 0) {
        // The middle part of the window with the forced proportions.
        const double w = r.Width(), h = r.Height();
        // Worked example: 200x100 (ratio 2) with aspect 1 is too wide, so nw is 100 and left moves
        // by 50, giving the middle 100x100.
        if (w / h > aspect_) {
            const double nw = h * aspect_;
            r.left += (w - nw) / 2;
            r.right = r.left + nw;
        } else {
            const double nh = w / aspect_;
            r.top += (h - nh) / 2;
            r.bottom = r.top + nh;
        }
    }
    return r;
}

TSizeD TKvlImage::GetNaturalSize() const {
    // Effect-buffer objects fall back to the base natural size, the slide's design size.
    if (replace_with_buffer_ != 0) return TKvlObject::GetNaturalSize();
    const TRectD r = BaseWindow();
    return {r.Width(), r.Height()};
}

void TKvlImage::SetTimeValues(bool recursive, double t) {
    TKvlObject::SetTimeValues(recursive, t);
    const int64_t frame = atlas_.FrameAt(t);
    // Only a real frame change marks the object changed, so an unchanged frame causes no redraw.
    if (frame != frame_) {
        frame_ = frame;
        MarkChanged();
    }
}

void TKvlImage::UpdateLayout(bool recursive) {
    TKvlObject::UpdateLayout(recursive);
    // Recomputed on every layout, after the base class has updated the size and the frame
    // properties.
    window_ = ZoomedPart(BaseWindow(), FrameZoom(), FrameX(), FrameY());
}

int TKvlImage::ResolutionLevel() const {
    const double w = window_.Width(), h = window_.Height();
    // Without a measured largest size or a non-empty window, the level is 0 (full resolution).
    if (!(largest_.w > 0 && largest_.h > 0) || !(w > 0 && h > 0)) return 0;
    int k = 0;
    while (k < kMaxMipLevel && std::ldexp(w, -(k + 1)) >= largest_.w && std::ldexp(h, -(k + 1)) >= largest_.h) ++k;
    return k;
}

TImageDrawParams TKvlImage::DrawParams() const {
    TImageDrawParams p;
    p.antialias = antialiased_;
    p.opacity = GetDrawOpacity();
    // Only Nearest turns smoothing off.
    p.smooth = filtering_ != TFiltering::Nearest;
    p.src_left = float(window_.left);
    p.src_top = float(window_.top);
    p.src_right = float(window_.right);
    p.src_bottom = float(window_.bottom);
    p.level = ResolutionLevel();
    p.lod_bias = float(mip_lod_bias_);
    return p;
}

void TKvlImage::DrawSelf(TDeviceDrawer& drawer) {
    TImage* picture = image_.get();
    TImageDrawParams params = DrawParams();
    if (replace_with_buffer_ != 0) {
        TKvlSlideHost* host = GetHost();
        picture = host ? host->EffectBuffer(replace_with_buffer_) : nullptr;
        // The picture window does not apply to an effect buffer, so its source rectangle is
        // zeroed.
        params.src_left = params.src_top = params.src_right = params.src_bottom = 0;
    }
    // Drawing is also skipped when the opacity is zero, negative or NaN.
    if (!picture || !(params.opacity > 0)) return;
    // Grading is applied after the source is chosen, so effect buffers get the object's grading
    // too.
    GradeDrawParams(drawer, params);
    TVec3 pos, ax, ay;
    EdgeVectors(pos, ax, ay);
    drawer.DrawImage(*picture, pos, params, ax, ay);
    if (enable_border_ && border_width_ > 0) {
        TBoxDrawParams border;
        // The border uses one solid colour for both ends and the picture's opacity. It is drawn
        // after the picture, so it lies on top.
        border.color = border.color2 = border_color_;
        border.opacity = params.opacity;
        border.antialias = antialiased_;
        drawer.DrawBorder(pos, ax, ay, float(border_width_), border);
    }
}

void TKvlImage::PrepareTexture(TDeviceDrawer& drawer) {
    // Uses the current DrawParams, so the prepared textures match the window and level that
    // drawing will ask for.
    if (image_) drawer.PrepareImage(*image_, DrawParams());
}

void TKvlImage::Preload(TDeviceDrawer& drawer) {
    PrepareTexture(drawer);
    TKvlObject::Preload(drawer);
}

void TKvlImage::ReleaseDeviceObjects(TDeviceDrawer& drawer) {
    if (image_) drawer.ReleaseImage(*image_);
    TKvlObject::ReleaseDeviceObjects(drawer);
}

double TKvlImage::ShadowBlur(int level, double w, double h) const {
    // The blur grows with the geometric mean of the part's size and halves with each mip level.
    // For example, size 16 at level 1 on 400x400 gives 16 * 0.5 * 400 / 400 = 8.
    return shadow_.size * std::ldexp(1.0, -level) * std::sqrt(std::max(w * h, 0.0)) / 400;
}

std::optional<TShadowParams> TKvlImage::ShadowParams() const {
    // A shadow needs the opened picture; effect-buffer objects cast none.
    if (!shadow_.enable || !image_ || replace_with_buffer_ != 0) return std::nullopt;
    TShadowParams p;
    p.source = image_->Name();
    p.level = ResolutionLevel();
    p.follow_3d = shadow_.follow_3d;
    p.spread = shadow_.spread_index;
    p.atlas = atlas_.IsAnimated();
    // Source coordinates are scaled to the chosen mip level; for example, level 2 divides them by
    // 4.
    const double k = std::ldexp(1.0, -p.level);
    TRectD r = ShadowOfWholePicture() ? TRectD{0, 0, double(image_->Width()), double(image_->Height())} : BaseWindow();
    if (!(r.Width() > 0 && r.Height() > 0)) return std::nullopt;
    p.left = float(r.left * k);
    p.top = float(r.top * k);
    p.right = float(r.right * k);
    p.bottom = float(r.bottom * k);
    // An enabled border adds its width as margins on both axes, scaled to the same level.
    if (!ShadowOfWholePicture() && enable_border_ && border_width_ > 0) p.margin_x = p.margin_y = float(border_width_ * k);
    // Whole-picture and atlas shadows use a fully opaque background; otherwise the top byte of the
    // border colour is used.
    p.background_alpha = ShadowOfWholePicture() || p.atlas ? 255 : int32_t(border_color_ >> 24);
    p.blur = float(ShadowBlur(p.level, r.Width(), r.Height()));
    return p;
}

}  // namespace kv
