#pragma once
// What slide objects see of the drawer. The model never draws: objects, slides and the
// root item implement TDrawItem and call the operations of TDeviceDrawer, which the
// render subsystem implements over the device (T3DDrawer), and which tests replace by a
// recording drawer. Coordinates are slide pixels: x right, y down, z away from the viewer.

#include <cstdint>

#include "foundation/geometry.h"
#include "foundation/ref_object.h"
#include "foundation/ref_ptr.h"
#include "image/image.h"
#include "model/grade_table.h"

namespace kv {

class TDeviceDrawer;
class TTransitionFilter;  // model/transition_filter.h
struct TTransitionFrame;
class TColorGradeTable;  // a colour-grading look-up table; defined by the drawer's side

// Something that can be drawn: a slide, the root item, an overlay.
class TDrawItem : public TRefObject {
public:
    // Called before drawing, outside the frame.
    virtual void Prepare() {}
    // Post-pass amount: < 0 sharpens (unsharp amount), > 0 softens (blur strength), 0 none.
    virtual double GetPostAmount() { return 0; }
    // Runs after Draw in all cases, also after an exception.
    virtual void AfterDraw(TDeviceDrawer&) {}
    virtual void Draw(TDeviceDrawer& drawer) = 0;
    // Whether the item would draw exactly as when the engine last marked its frame drawn
    // (a picture of it kept since may be drawn instead); false when it cannot tell.
    virtual bool DrawsAsBefore() const { return false; }
};

// How an image draw grades its colours: not at all, through volume tables or through
// strip tables (A and B blended by grade_t).
enum TColorGradeMode : int {
    kGradeNone = 0,
    kGradeVolume = 1,
    kGradeStrips = 2,
};

// A grading table the drawer made from a table in plain memory: `table` goes into draw
// records, `owner` keeps it alive (let go on the drawing thread).
struct TGradeTableHandle {
    TRef<TRefObject> owner;
    TColorGradeTable* table = nullptr;
};

// Parameters of an image draw, from the object.
struct TImageDrawParams {
    bool antialias = false;       // antialiased edges
    double opacity = 100;         // percent 0 ... 100
    bool smooth = true;           // false = nearest filtering
    float src_left = 0, src_top = 0, src_right = 0, src_bottom = 0;  // empty = whole image
    int level = 0;                // resolution level k: the image is used at 1/2^k of its size
    TColorGradeMode grade_mode = kGradeNone;
    TColorGradeTable* grade_a = nullptr;
    TColorGradeTable* grade_b = nullptr;
    double grade_t = 0;           // blend between tables A and B
    float lod_bias = 0;
    bool use_mipmaps = true;
    uint32_t modulation = 0xFFFFFFFF;  // ARGB multiplied into every pixel (texts colour their picture)
    // The part of the picture (pixels at full size) outside which it is fully transparent:
    // the drawer may leave the rest of the quad out. Empty: the whole picture.
    TRect shown_part;

    bool HasSourceRect() const { return src_right > src_left && src_bottom > src_top; }
};

// Gradient kinds of a box (TBoxDrawParams::gradient): solid, or from color to color2
// across the box in one of four directions.
enum TBoxGradient : int {
    kBoxSolid = 0,
    kBoxGradientTopLeftToBottomRight = 1,
    kBoxGradientTopRightToBottomLeft = 2,
    kBoxGradientVertical = 5,    // top to bottom
    kBoxGradientHorizontal = 6,  // left to right
};

// A box: a coloured rectangle with optional antialiased edges and a gradient.
struct TBoxDrawParams {
    uint32_t color = 0xFF000000;   // ARGB at the first corner (or the only colour)
    uint32_t color2 = 0xFF000000;  // ARGB at the far side of the gradient
    TBoxGradient gradient = kBoxSolid;
    double opacity = 100;          // percent
    bool antialias = true;
};

// One corner of a coloured quad or triangle.
struct TColorVertex {
    TVec3 pos;
    uint32_t color = 0xFFFFFFFF;  // ARGB
};

// A video frame buffer created by the drawer; the video source locks a plane, fills it
// and unlocks it. Planes: 0 = Y, 1 = U, 2 = V, 3 = grey, 4 = RGBA.
class TVideoFrame : public TRefObject {
public:
    enum class Kind { Yuv, Rgba, Gray };
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual Kind FrameKind() const = 0;
    // Returns the plane's memory and its row pitch in bytes, or nullptr.
    virtual uint8_t* LockPlane(int plane, int& pitch) = 0;
    virtual void UnlockPlane(int plane) = 0;
};

struct TVideoDrawParams {
    TImageDrawParams image;
    bool chroma_key = false;
    int deinterlace = 0;      // 0 off, 1 and 2 select the field
    float deltas[4] = {};     // colour adjustments of the video object
    float chromakey[4] = {};  // key colour and tolerance
};

class TDeviceDrawer {
public:
    virtual ~TDeviceDrawer() = default;

    // Frame protocol: a top-level call draws one whole frame; nested calls draw inside it.
    virtual bool Draw(TDrawItem& item) = 0;
    virtual bool IsReady() = 0;
    virtual bool IsDrawingForEffect() = 0;

    virtual void Clear(uint32_t argb, float depth = 1.0f) = 0;
    virtual void ClearRect(uint32_t argb, const TRect& rect) = 0;
    virtual void SetViewport(const TRect& rect) = 0;
    virtual void SetScale(float x, float y) = 0;

    // Draws an image as the parallelogram position + u*axis_x + v*axis_y, where the axes
    // already carry the size in slide pixels.
    virtual void DrawImage(TImage& image, const TVec3& position, const TImageDrawParams& params,
                           const TVec3& axis_x, const TVec3& axis_y) = 0;
    // Builds the image's device textures now (off the frame), or frees them.
    virtual void PrepareImage(TImage& image, const TImageDrawParams& params) = 0;
    virtual void ReleaseImage(TImage& image) = 0;

    virtual void DrawBox(const TVec3& position, const TVec3& axis_x, const TVec3& axis_y,
                         const TBoxDrawParams& params) = 0;
    // Four boxes of the given width around the rectangle; nothing for a width <= 0.
    virtual void DrawBorder(const TVec3& position, const TVec3& axis_x, const TVec3& axis_y, float width,
                            const TBoxDrawParams& params) = 0;
    // Untextured quad (4 corners) or triangle (3 corners) with corner colours.
    virtual void DrawColourQuad(const TColorVertex* corners, int count, double opacity) = 0;

    // A grading table with the texels of `table` (model/grade_table.h), uploaded when it is
    // first drawn and again after a device loss. Drawers without a device make none.
    virtual TGradeTableHandle CreateGradeTable(const TGradeTable& /*table*/) { return {}; }

    virtual TRef<TVideoFrame> CreateVideoFrame(int width, int height, TVideoFrame::Kind kind) = 0;
    virtual void DrawVideoFrame(TVideoFrame& frame, const TVec3& position, const TVec3& axis_x,
                                const TVec3& axis_y, const TVideoDrawParams& params) = 0;

    // The content drawn through the mask: the mask's brightest channel becomes the alpha.
    virtual void DrawMasked(TDrawItem& content, TDrawItem& mask, double opacity, TImage* pattern) = 0;

    // ---- what the root item asks of the drawer during a frame
    // The change between two slides: the filter draws both (model/transition_filter.h);
    // without a filter, a cut to the new slide.
    virtual void DrawTransition(TDrawItem& old_item, TDrawItem& new_item, TTransitionFilter* filter,
                                const TTransitionFrame& frame);
    // The window outside the slide area (grown by one pixel) filled with the colour made
    // opaque: the letterbox bands over whatever reaches past the slides. Drawers without a
    // window draw nothing.
    virtual void DrawBackgroundBars(const TRect& /*slide_rect*/, uint32_t /*rgb*/) {}
    // The unsharp pass around the slides: what is drawn between the two calls is sharpened
    // by amount (> 0) when it ends. Drawers without post passes draw straight through.
    virtual void BeginPostPass() {}
    virtual void EndPostPass(double /*amount*/) {}
    // The item softened by the blur composite: strength 0 … 1 mixes in the blurred picture,
    // 1 and more blur it fully and once more. Drawers without it draw the item plainly.
    virtual void DrawBlurred(TDrawItem& item, double strength) {
        (void)strength;
        item.Draw(*this);
    }
};

}  // namespace kv
