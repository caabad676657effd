#pragma once
// Textures of pictures: a rectangle of one mip level of a bitmap store (TImageTexture),
// the set of tiles that covers a level larger than the device allows (TMultiTexture), and
// the drawer's cache of tile sets per picture and level (TTextureManager).
//
// Tiles overlap: each tile's texture carries kTileBorder pixels of its neighbours around
// its own part, so that linear filtering (and the first mip levels) at a seam reads the same
// pixels on both sides and no seam shows.
//
// Thread: the drawing thread (textures fill themselves from the store inside a scene; the
// store's own lock makes that safe against the loader). Ownership: counted; a texture holds
// its picture, so the picture lives as long as its textures.

#include <cstdint>
#include <map>
#include <vector>

#include "foundation/geometry.h"
#include "image/image.h"
#include "render/texture.h"

namespace kv {

inline constexpr int32_t kTileBorder = 8;

// The mip level of a picture that suits drawing it at draw_width x draw_height screen
// pixels (the smallest level still at least that large).
int ChooseTextureLevel(const TImage& image, double draw_width, double draw_height);

class TImageTexture : public TCustomTexture {
public:
    // The part (pixels of that level; the whole level for an empty rectangle) of a picture's
    // mip level. Its size is fixed here.
    TImageTexture(T3DScreen* screen, TRef<TImage> image, int level, TRect part = {});

    TImage* Image() const { return image_.get(); }
    int Level() const { return level_; }
    const TRect& Part() const { return part_; }

protected:
    void Dispose() override;
    // Copies the part from the store (straight alpha, "A8R8G8B8"); a picture that cannot be
    // produced leaves it transparent.
    void Fill(TPixelBuffer& level0) override;
    bool FillRows(uint8_t* rows, int32_t stride, int32_t y0, int32_t y1) override;

private:
    TRef<TImage> image_;
    int level_;
    TRect part_;
};

// The tiles of one mip level of a picture. A level within the device's maximum side is one
// tile without border.
class TMultiTexture : public TRefObject {
public:
    struct TTile {
        TRef<TImageTexture> texture;
        TRect core;  // the level pixels this tile draws
    };

    // max_side: the largest texture side to use (the device's "maxtexwidth"), at least 32.
    TMultiTexture(T3DScreen* screen, TRef<TImage> image, int level, int32_t max_side);

    int Level() const { return level_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    const std::vector<TTile>& Tiles() const { return tiles_; }

    // Applied to every tile.
    void SetMipmaps(bool on);
    // Mip-maps of at least `count` levels, written in slices while each tile's texture
    // there now is drawn (TCustomTexture::RequestMipLevels).
    void RequestMipLevels(int32_t count);
    void SetNearest(bool on);
    void SetLodBias(float bias);
    // Builds every tile's device texture now (off the frame's critical path).
    void Prepare();
    // Builds the tiles' device textures in slices: about `budget` pixels now (taken off
    // it); true once every tile is complete.
    bool PrepareSlice(int64_t& budget);
    // Every tile's device texture holds its content.
    bool Complete() const;
    // Every tile can be drawn without writing anything now.
    bool Showable() const;

    // Draws the source rectangle src (pixels of this level) as the parallelogram origin +
    // s * axis_x + t * axis_y (s, t from 0 to 1) in colour (ARGB; white with an alpha for
    // opacity). With antialias the outer edges of the whole picture are feathered.
    void Draw(T3DScreen& screen, const TVec3& origin, const TVec3& axis_x, const TVec3& axis_y,
              const TRectF& src, uint32_t color, bool antialias = false);

protected:
    void Dispose() override;

private:
    int level_;
    int32_t width_, height_;
    std::vector<TTile> tiles_;
};

// The drawer's tile sets, one per picture and level, kept until the picture is released.
class TTextureManager {
public:
    explicit TTextureManager(T3DScreen* screen) : screen_(screen) {}

    // The tile set of a picture's level, made on first request.
    TMultiTexture* Get(TImage& image, int level);
    // The tile set of a picture's level if there is one; never makes one.
    TMultiTexture* Find(TImage& image, int level) const;
    // Frees every tile set of the picture.
    void Release(TImage& image);
    // Forgets every tile set of the picture and hands them over (to be freed on the drawing
    // thread by the caller).
    std::vector<TRef<TMultiTexture>> Take(TImage& image);
    void Clear() { sets_.clear(); }
    size_t Count() const { return sets_.size(); }
    // The largest texture side; 0 (default) takes the device's maximum.
    void SetMaxSide(int32_t side) { max_side_ = side; }
    int32_t MaxSide() const;

private:
    struct TEntry {
        TRef<TImage> image;
        TRef<TMultiTexture> set;
    };
    T3DScreen* screen_;
    int32_t max_side_ = 0;
    std::map<std::pair<TImage*, int>, TEntry> sets_;
};

}  // namespace kv
