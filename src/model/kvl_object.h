#pragma once
// The visual half of a slide object. Every object pairs with its animated property set
// (TKvlObjectProps); both form parallel trees under the slide. Per frame the engine sets
// the slide-local time (values, life span, layout), then the drawer draws the tree.
//
// Frames: an object's own frame has its origin at its rotation centre; its rectangle runs
// from TopLeft() over Size() in design pixels. The world transform maps it into the
// slide's pixels (x right, y down, z away from the viewer).

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/action.h"
#include "model/color_grading.h"
#include "model/draw_interface.h"
#include "model/layout.h"
#include "model/object_kind.h"
#include "model/object_props.h"
#include "model/shadow_params.h"

namespace kv {

class TIniList;
class TKvlSlide;
class TKvlSlideHost;

// Reads the current animated values of the property set, in stored units.
class TKvlParams : public TDrawItem {
public:
    TKvlObjectProps* Props() const { return props_.get(); }
    double Value(int index) const { return values_[size_t(index)]; }
    double Opacity() const { return values_[kPropOpacity]; }
    double PosX() const { return values_[kPropPosX]; }
    double PosY() const { return values_[kPropPosY]; }
    double PosZ() const { return values_[kPropPosZ]; }
    double ScaleX() const { return values_[kPropScaleX]; }
    double ScaleY() const { return values_[kPropScaleY]; }
    double Angle() const { return values_[kPropAngle]; }
    double AngleX() const { return values_[kPropAngleX]; }
    double AngleY() const { return values_[kPropAngleY]; }
    double CenterX() const { return values_[kPropCenterX]; }
    double CenterY() const { return values_[kPropCenterY]; }
    double Blur() const { return values_[kPropBlur]; }
    double FrameZoom() const { return values_[kPropFrameS]; }
    double FrameX() const { return values_[kPropFrameX]; }
    double FrameY() const { return values_[kPropFrameY]; }

protected:
    TKvlParams();
    void Dispose() override;
    // Copies the set's current values; broken numbers fall back to the defaults.
    void ReadValues();

    TRef<TKvlObjectProps> props_;
    std::array<double, kKvlPropCount> values_{};
};

// Settings of an object's drop shadow (drawn by the shadow part).
struct TKvlShadowSettings {
    bool enable = false;
    double size = 16;
    uint32_t color = 0xFF000000;
    double opacity = 59;
    double distance = 1.5;
    double angle = 45;
    int spread_index = 0;
    bool follow_3d = false;
};

// The drop shadow an object casts now: its parameters and its picture ("Shadow: " name).
struct TKvlCastShadow {
    TShadowParams params;
    TRef<TImage> picture;
    bool plain = false;  // the shadow of a plain shape (box, video)
    // The part of the picture that shows (picture pixels): the blur's transparent padding
    // around it is not drawn. Empty: the whole picture.
    TRect visible;
    // The mip level it is drawn from at least (TShadowGenerator::DrawLevel).
    int level = 0;

    // Opens (makes) the picture of these parameters through the host and finds its visible
    // part. Runs on any thread: it touches nothing of an object.
    static TKvlCastShadow Make(TKvlSlideHost& host, TShadowParams params);
};

// A shadow picture being made in the background for an object whose shadow changed; the
// old one is drawn until it is done.
struct TKvlShadowJob {
    explicit TKvlShadowJob(TShadowParams p) : params(std::move(p)) {}
    const TShadowParams params;
    TKvlCastShadow shadow;  // the worker's until done
    std::atomic<bool> done{false};
};

// Where a changed shadow picture is made: at once (the loader preparing a slide), or in
// the host's background when it has one (a slide that plays).
enum class TShadowMaking { Now, InBackground };

// Visual states of clickable objects.
enum TKvlVisualState : int { kStateNormal = 0, kStateHover = 1, kStatePressed = 2 };

class TKvlObject : public TKvlParams {
public:
    // Object trees deeper than this are cut (the INI format nests no deeper anyway).
    static constexpr int kMaxDepth = 256;

    TKvlObject();

    // The kind; None for a slide.
    TKvlObjectKind Kind() const { return kind_; }
    const std::string& Guid() const { return guid_; }
    TKvlObject* Parent() const { return parent_; }
    int ChildCount() const { return int(children_.size()); }
    TKvlObject* Child(int index) const { return children_[size_t(index)].get(); }
    int Depth() const { return depth_; }

    // Keys of every object.
    TFitMode FitMode() const { return fit_mode_; }
    TPosMode PosMode() const { return pos_mode_; }
    bool TranspForClick() const { return transp_for_click_; }
    bool TreeNode() const { return tree_node_; }
    const TKvlShadowSettings& Shadow() const { return shadow_; }
    int HideMode() const { return hide_mode_; }
    bool ChildInvis() const { return child_invis_; }
    const std::string& ActionText() const { return action_text_; }
    const TKvlActionInfo& Action() const { return action_; }

    // State after SetTime.
    bool IsAlive() const { return alive_; }
    // The side test's verdict.
    bool IsVisible() const { return visible_; }
    bool IsHiddenByParent() const { return hidden_by_parent_; }
    // Drawn this frame: alive, visible by the side test, not hidden by parent or host.
    bool IsDrawn() const;
    TSizeD Size() const { return size_; }
    // The rectangle's top-left corner in the object's own frame.
    TPointF TopLeft() const { return top_left_; }
    // Own frame to slide space, with the slide's perspective factor applied to depth.
    const TKvlTransform& Transform() const { return view_; }
    // The rectangle's corners in slide space: top-left, top-right, bottom-right, bottom-left.
    const std::array<TVec3, 4>& Corners() const { return corners_; }
    // The corners projected onto the screen plane, in slide pixels.
    std::array<TPointF, 4> ScreenCorners() const;
    // The largest size the object reaches on screen over the slide (the measuring pass).
    TSizeD LargestScreenSize() const { return largest_; }
    int VisualState() const { return visual_state_; }
    virtual void SetVisualState(int state);
    bool IsPressed() const { return pressed_; }

    // --- Operations, in the order the rest of the system relies on. ---
    virtual bool HasChanged() const;
    // Blur in slide pixels.
    virtual double GetBlur() const;
    virtual void SetDrawMode(int mode);
    void Draw(TDeviceDrawer& drawer) override;
    // Draws the object and its children without its blur.
    void DrawSharp(TDeviceDrawer& drawer);
    // Opacity in percent, with the slide's factor.
    virtual double GetOpacity() const;
    virtual void UpdateLayout(bool recursive);
    // Anchor times of the slide: 0 start, 1 end of its transition, 2 start of the next
    // transition, 3 end of the visible span.
    virtual double GetAnchorTime(int anchor) const;
    virtual TSizeD GetParentSize() const;
    virtual const TKvlTransform* GetParentTransform() const;
    // The screen point (slide pixels) cast onto the object's plane, in the object's
    // rectangle coordinates (0..width, 0..height when inside).
    virtual std::optional<TPointF> ProjectPoint(double x, double y) const;
    virtual void DrawSelf(TDeviceDrawer& drawer);
    virtual TImage* GetSourceBitmap() const { return nullptr; }
    virtual void BuildChildren();
    virtual void LoadFromIni(const TIniList& ini);
    virtual void LoadTree(const TIniList& ini, bool build_children);
    virtual void SetTimeValues(bool recursive, double t);
    virtual void AfterCreate() {}
    virtual TSizeD GetNaturalSize() const;
    virtual void SetPressed(bool pressed);
    // The colour grading as of the current time (brought up to date here).
    const TColorGradeState& UpdateGrading();
    const TKvlColorGrading& Grading() const { return grading_; }
    virtual TKvlSlideHost* GetHost() const;
    virtual TKvlSlide* GetSlide() const;
    virtual bool IsHiddenByHost() const;
    virtual void Preload(TDeviceDrawer& drawer);
    virtual void PreloadEx(TDeviceDrawer& drawer, double t);
    virtual void ReleaseDeviceObjects(TDeviceDrawer& drawer);
    // The topmost object at the screen point whose class passes the filter (nullptr: any),
    // children from the top down before the object itself.
    using THitFilter = bool (*)(const TKvlObject& object, void* data);
    virtual TKvlObject* HitTest(double x, double y, THitFilter filter = nullptr, void* data = nullptr);
    // The point lies on the object; with full, also when clicks pass through it.
    virtual bool HitTestSelf(double x, double y, bool full) const;
    virtual void SetTime(bool recursive, double t);
    virtual void Snapshot(bool recursive);

    // --- Drop shadow. ---
    // The parameters of the shadow the object casts now; nullopt when it casts none.
    virtual std::optional<TShadowParams> ShadowParams() const { return std::nullopt; }
    // Slide pixels of one unit of ShadowDistance: by default a hundredth of the square root
    // of the object's on-screen width times height.
    virtual double ShadowDistanceUnit() const;
    // Makes the shadow picture when the parameters changed (only the follows-3D field
    // changing keeps the picture). In the background, the shadow cast so far stays until
    // the new picture is done; a later call takes it.
    void UpdateShadow(TShadowMaking making = TShadowMaking::InBackground);
    const TKvlCastShadow* CastShadow() const { return cast_shadow_ ? &*cast_shadow_ : nullptr; }
    // A new shadow picture is being made in the background.
    bool ShadowPending() const { return shadow_job_ != nullptr; }
    // The quad the shadow picture is drawn on (offset included) and its opacity; false when
    // no shadow is drawn.
    bool ShadowQuad(TVec3& position, TVec3& axis_x, TVec3& axis_y, double& opacity) const;

    // The measuring pass's running extents (kept by the slide).
    void ResetMeasure();
    void Measure();
    void FinishMeasure(double eye_z);

    // Creates the object that shows an object of this kind.
    static TRef<TKvlObject> Create(TKvlObjectKind kind);
    // "TKvlImage", "TKvlBox", ... ("TKvlSlide" for None).
    static std::string_view ClassOfKind(TKvlObjectKind kind);

protected:
    void Dispose() override;
    void MarkChanged() { changed_ = true; }
    // The measuring pass found a new largest on-screen size (texts re-rasterise).
    virtual void LargestSizeChanged() {}
    // An ancestor's largest on-screen size changed: by default the children hear of it.
    virtual void AncestorLargestSizeChanged();
    // The factor that fits the natural size into the parent (texts fit by height).
    virtual double FitFactorFor(TSizeD natural, TSizeD parent) const;
    // Drawing with the drawer's conventions: corner 0 and the two edge vectors.
    void EdgeVectors(TVec3& position, TVec3& axis_x, TVec3& axis_y) const;
    // Fills the record's colour grading for the current time (at each draw).
    // With `video_source`, tables for a frame drawn from its planes (model/color_grading.h).
    void GradeDrawParams(TDeviceDrawer& drawer, TImageDrawParams& params, bool video_source = false);
    // The opacity the shadow's opacity is a share of.
    virtual double ShadowBaseOpacity() const { return GetOpacity(); }
    void DrawShadow(TDeviceDrawer& drawer);
    // Draws the children in list order (skipping `except` ones).
    void DrawChildren(TDeviceDrawer& drawer, const TKvlObject* skip_a = nullptr, const TKvlObject* skip_b = nullptr);

    TKvlObjectKind kind_ = TKvlObjectKind::None;
    std::string guid_;
    TKvlObject* parent_ = nullptr;
    std::vector<TRef<TKvlObject>> children_;
    int depth_ = 0;
    int draw_mode_ = 0;

    TFitMode fit_mode_ = TFitMode::PlaceInto;
    TPosMode pos_mode_ = TPosMode::Percent;
    bool transp_for_click_ = false;
    bool tree_node_ = true;
    TKvlShadowSettings shadow_;
    std::optional<TKvlCastShadow> cast_shadow_;
    std::shared_ptr<TKvlShadowJob> shadow_job_;
    int hide_mode_ = 0;
    bool child_invis_ = false;
    std::string action_text_;
    TKvlActionInfo action_;

    TSizeD size_;
    TPointF top_left_;
    TKvlTransform world_;  // without the perspective factor: what children build on
    TKvlTransform view_;
    std::array<TVec3, 4> corners_{};
    bool alive_ = false;
    bool visible_ = true;
    bool hidden_by_parent_ = false;
    bool pressed_ = false;
    int visual_state_ = kStateNormal;
    bool changed_ = true;
    TKvlColorGrading grading_;

    // What the last Snapshot saw.
    struct TSnap {
        std::array<TVec3, 4> corners{};
        double opacity = -1;
        bool drawn = false;
        int state = 0;
    } snap_;

    // Measuring pass.
    double measure_w_ = 0, measure_h_ = 0, measure_zmin_ = 0;
    TSizeD largest_;
};

}  // namespace kv
