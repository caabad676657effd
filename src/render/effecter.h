#pragma once
// The effect renderer: a slide rendered into an off-screen target and drawn back through a
// transition's draw filter. The filter's polygons (effects/eff_controller.h) are cut along
// the tiles of the target and drawn as textured triangles whose vertex alpha is the
// polygon's opacity; no pixel program of its own.
//
// Targets come from the drawer's pools and go back when the frame's transition is done.
// Thread: the drawing thread, inside a frame.

#include <memory>
#include <vector>

#include "effects/eff_controller.h"
#include "foundation/ref_object.h"
#include "foundation/ref_ptr.h"
#include "render/render_target.h"
#include "render/screen.h"

namespace kv {

class T3DDrawer;
class TDrawItem;

// One cell of a slide's target: draws the pieces it gets with the target as texture.
class TD3DTriTile : public TEffTile {
public:
    TD3DTriTile(T3DScreen& screen, TCustomTexture* texture, const TEffRect& cell, double ox, double oy)
        : screen_(screen), texture_(texture), cell_(cell), ox_(ox), oy_(oy) {}
    void AddTriangles(const TEffVertex* vertices, int count) override;
    void AddSpaceTriangles(const TEffSpaceVertex* vertices, int count) override;
    const TEffRect& Cell() const { return cell_; }

private:
    T3DScreen& screen_;
    TCustomTexture* texture_;
    TEffRect cell_;
    double ox_, oy_;  // the frame pixel the target's top left shows
};

// The grid of tiles over a slide's target.
class TD3DTriController : public TEffController {
public:
    explicit TD3DTriController(T3DScreen& screen) : screen_(screen) {}
    // The target the tiles draw from, whose top left shows frame pixel (ox, oy), and the
    // drawn area (frame pixels) that the grid covers. Tiles are made anew.
    void SetSource(TCustomTexture* texture, double ox, double oy, const TRect& area, int32_t max_tile);

protected:
    std::unique_ptr<TEffTile> CreateTile(const TEffRect& cell, int column, int row) override;

private:
    T3DScreen& screen_;
    TCustomTexture* texture_ = nullptr;
    double ox_ = 0, oy_ = 0;
};

// Slides of a change are kept as pictures from frame to frame: one is drawn again only when
// it says it would draw differently (TDrawItem::DrawsAsBefore), when pictures of the drawer
// were still being written as it was drawn, or when the rectangle changes. Pictures not used
// in a frame go back to their pools when the frame ends.
class TCustomD3DEffecter : public TRefObject {
public:
    // full_pool: the drawer's full-size pool with alpha (slides of two-slide effects); the
    // effecter keeps a pool of its own without alpha of the same size.
    TCustomD3DEffecter(T3DDrawer& drawer, T3DScreen& screen, TRenderTargetManager& full_pool);

    // Follows the drawer's target size (every frame); a new size drops the kept pictures.
    void SetTargetRect(const TRect& target);
    // The item as a picture for the effect rectangle (frame pixels), drawn into a target or
    // kept from the last frame, and its drawn part made the controller's grid. with_alpha:
    // cleared transparent in a target with alpha (slide-based effects), else cleared grey in
    // one without. False when nothing can be drawn (no target, the rectangle outside the
    // frame).
    bool RenderSlide(TDrawItem& item, const TRect& effect_rect, bool with_alpha = false);
    // The controller the filter emits into, drawing from the last slide rendered.
    TD3DTriController& Controller() { return controller_; }
    // The picture of the last slide rendered.
    TRenderTargetTexture* LastTarget() const { return last_; }
    // Ends the transition of the frame: its tiles drawn.
    void Finish();
    // The frame ended: pictures it did not use go back to their pools.
    void FrameDone();
    // The side of the grid's cells: the device's largest texture.
    int32_t MaxTileSide() const;
    // Slides drawn into targets, and pictures used again (for tests and statistics).
    int64_t SlidesRendered() const { return rendered_; }
    int64_t SlidesReused() const { return reused_; }

protected:
    void Dispose() override;

private:
    struct TKept {
        TDrawItem* item = nullptr;
        bool with_alpha = false;
        TRect rect;
        bool complete = false;  // every picture of the drawer was whole when it was drawn
        bool used = false;      // in this frame
        TRenderTargetLease lease;
    };

    T3DDrawer& drawer_;
    T3DScreen& screen_;
    TRenderTargetManager& full_pool_;
    TRef<TRenderTargetManager> own_pool_;
    TD3DTriController controller_;
    TRect target_;
    std::vector<TKept> kept_;
    TRenderTargetTexture* last_ = nullptr;
    int64_t rendered_ = 0, reused_ = 0;
};

}  // namespace kv
