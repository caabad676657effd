#pragma once
// Picture objects: a picture of the show (or a generated one), optionally a frame atlas,
// cropped, forced to an aspect ratio, zoomed into by the frame properties, with a border.
// Texts and buttons are pictures too.

#include "model/frame_atlas.h"
#include "model/kvl_object.h"

namespace kv {

enum class TFiltering { Default, Nearest, Bilinear };

struct TRectD {
    double left = 0, top = 0, right = 0, bottom = 0;
    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
};

// Keys that pictures and videos share.
TRectD ReadCropRect(const TIniList& ini);
// The part of window a zoom (percent, above 100 shows less) shows; the offsets (-100 to one
// edge, 100 to the other) move that part within the window.
TRectD ZoomedPart(const TRectD& window, double zoom, double offset_x, double offset_y);
// "ImageIndex": nullopt when missing or not a number.
std::optional<int32_t> ReadImageIndex(const TIniList& ini);

class TKvlImage : public TKvlObject {
public:
    const std::string& ImageName() const { return image_name_; }
    bool Antialiased() const { return antialiased_; }
    TFiltering Filtering() const { return filtering_; }
    int ReplaceWithEffectBuffer() const { return replace_with_buffer_; }
    const TFrameAtlas& Atlas() const { return atlas_; }
    bool HasImageIndex() const { return has_image_index_; }
    int32_t ImageIndex() const { return image_index_; }
    // The frame of the atlas shown now (0 without a running atlas).
    int64_t CurrentFrame() const { return frame_; }
    // The part of the picture shown now, in picture pixels; empty when nothing is shown.
    const TRectD& TextureWindow() const { return window_; }
    // The mip level the drawer is asked for, from the largest on-screen size.
    int ResolutionLevel() const;

    void LoadFromIni(const TIniList& ini) override;
    void AfterCreate() override;
    TSizeD GetNaturalSize() const override;
    void SetTimeValues(bool recursive, double t) override;
    void UpdateLayout(bool recursive) override;
    void DrawSelf(TDeviceDrawer& drawer) override;
    TImage* GetSourceBitmap() const override { return image_.get(); }
    void Preload(TDeviceDrawer& drawer) override;
    void ReleaseDeviceObjects(TDeviceDrawer& drawer) override;

    // Builds the drawer's textures for the picture now.
    virtual void PrepareTexture(TDeviceDrawer& drawer);
    // Opens the picture through the slide host.
    virtual void ResolveImage();
    // Opacity for drawing, percent.
    virtual double GetDrawOpacity() const { return GetOpacity(); }
    std::optional<TShadowParams> ShadowParams() const override;

protected:
    void Dispose() override;
    double ShadowBaseOpacity() const override { return GetDrawOpacity(); }
    // The shadow's blur in source pixels at `level`, for a picture part of w x h pixels at
    // level 0.
    virtual double ShadowBlur(int level, double w, double h) const;
    // Texts and buttons cast the shadow of their whole picture, without margins.
    virtual bool ShadowOfWholePicture() const { return false; }
    TImageDrawParams DrawParams() const;
    // The picture rectangle before zoom: the atlas cell, the crop rectangle, the aspect.
    TRectD BaseWindow() const;

    std::string image_name_;
    bool antialiased_ = true;
    TFiltering filtering_ = TFiltering::Default;
    double mip_lod_bias_ = 0;
    int replace_with_buffer_ = 0;
    bool enable_border_ = false;
    bool enable_crop_ = false;
    bool enable_aspect_ = false;
    double border_width_ = 1.5;
    uint32_t border_color_ = 0xFFFFFFFF;
    TRectD crop_;
    double aspect_ = 0;
    bool anim_enable_ = false;
    TFrameAtlas atlas_;
    bool has_image_index_ = false;
    int32_t image_index_ = 0;
    bool restore_alpha_ = false;

    TRef<TImage> image_;
    int64_t frame_ = 0;
    TRectD window_;
};

}  // namespace kv
