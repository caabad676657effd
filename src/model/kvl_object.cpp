/*
 * Implements the shared behaviour of slide objects: a tree of TKvlObject built from property sets,
 * evaluated over time, laid out in 3D, drawn, hit-tested and given a drop shadow. A time step is
 * SetTime. SetTimeValues evaluates the animated properties and aliveness. UpdateLayout turns them
 * into world and view transforms and four projected corners. UpdateShadow then refreshes the cast
 * shadows once the slide has been measured. Draw goes through the blur composite when needed,
 * DrawSharp draws shadow, self and children, and Snapshot records the state that HasChanged
 * compares against. Measure and FinishMeasure collect the largest on-screen size used to pick mip
 * levels.
 */
#include "color/convert_color.h"
#include "model/kvl_object.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "config/case_fold.h"
#include "config/ini.h"
#include "foundation/exceptions.h"
#include "foundation/log.h"
#include "model/color_value.h"
#include "model/kvl_slide.h"
#include "model/new_guid.h"
#include "model/shadow_generator.h"
#include "model/slide_host.h"

namespace kv {

namespace {

TFitMode ReadFitMode(const TIniList& ini) {
    const std::string v = ini.ReadText("FitMode", "PlaceInto");
    if (SameName(v, "None")) return TFitMode::None;
    if (SameName(v, "Cover")) return TFitMode::Cover;
    return TFitMode::PlaceInto;
}

}  // namespace

// --- TKvlParams ---

TKvlParams::TKvlParams() {
    // Starts every property at its declared default, so an object without a property set still
    // reads defined values.
    for (int i = 0; i < kKvlPropCount; ++i) values_[size_t(i)] = KvlProp(i).def;
}

void TKvlParams::Dispose() {
    // Unlinks the property set only if it still points back at this object, leaving any other
    // object's link intact.
    if (props_ && props_->LinkedObject() == this) props_->SetLinkedObject(nullptr);
    props_.reset();
    TDrawItem::Dispose();
}

void TKvlParams::ReadValues() {
    if (!props_) return;
    const auto& v = props_->Values();
    // Non-finite evaluated values fall back to the property's default.
    for (int i = 0; i < kKvlPropCount; ++i) values_[size_t(i)] = FiniteOr(v[size_t(i)], KvlProp(i).def);
}

// --- TKvlObject ---

TKvlObject::TKvlObject() = default;

void TKvlObject::Dispose() {
    cast_shadow_.reset();
    shadow_job_.reset();
    // Children lose their parent pointer, so none of them can still reach this disposed object.
    for (auto& c : children_) c->parent_ = nullptr;
    children_.clear();
    grading_ = TKvlColorGrading();
    TKvlParams::Dispose();
}

bool TKvlObject::IsDrawn() const {
    // An object is drawn only when it is alive at the current time, shows its current side, is not
    // hidden by an ancestor and is not hidden by the host callback.
    return alive_ && visible_ && !hidden_by_parent_ && !IsHiddenByHost();
}

std::array<TPointF, 4> TKvlObject::ScreenCorners() const {
    const TKvlSlide* slide = GetSlide();
    const TEye eye = slide ? slide->CurrentEye() : TEye{};
    std::array<TPointF, 4> out;
    for (size_t i = 0; i < 4; ++i) out[i] = kv::ProjectPoint(corners_[i], eye);
    return out;
}

void TKvlObject::SetVisualState(int state) {
    if (state == visual_state_) return;
    visual_state_ = state;
    MarkChanged();
}

bool TKvlObject::HasChanged() const {
    // Compares against the state saved by Snapshot. Any difference in corners, opacity, drawn
    // state or visual state, or any changed child, counts as a change.
    if (changed_ || snap_.drawn != IsDrawn() || snap_.opacity != GetOpacity() || snap_.state != visual_state_)
        return true;
    for (size_t i = 0; i < 4; ++i) {
        if (snap_.corners[i].x != corners_[i].x || snap_.corners[i].y != corners_[i].y ||
            snap_.corners[i].z != corners_[i].z)
            return true;
    }
    for (const auto& c : children_)
        if (c->HasChanged()) return true;
    return false;
}

double TKvlObject::GetBlur() const {
    const TKvlSlide* slide = GetSlide();
    // Blur is a percentage of the slide's design width; for example, 2 on a 1920-wide slide gives
    // 38.4 pixels. Without a slide it is 0.
    return Blur() * 0.01 * (slide ? slide->DesignSize().w : 0);
}

void TKvlObject::SetDrawMode(int mode) {
    draw_mode_ = mode;
    // Passes the mode down to the whole subtree.
    for (auto& c : children_) c->SetDrawMode(mode);
}

namespace {

// Blur in slide pixels that the blur composite renders at full strength.
constexpr double kFullBlurPixels = 8;

// An object with its children, drawn as one picture through the blur composite.
class TBlurredGroup : public TDrawItem {
public:
    explicit TBlurredGroup(TKvlObject& object) : object_(object) {}
    // Draws the sharp content; the drawer blurs the result as one picture.
    void Draw(TDeviceDrawer& drawer) override { object_.DrawSharp(drawer); }

private:
    TKvlObject& object_;
};

}  // namespace

void TKvlObject::Draw(TDeviceDrawer& drawer) {
    // "Blur" softens the object and its children together.
    const double blur = IsDrawn() ? GetBlur() : 0;
    // A NaN or infinite blur falls through to sharp drawing.
    if (blur > 0 && std::isfinite(blur)) {
        auto group = MakeRef<TBlurredGroup>(*this);
        // Strength is measured against kFullBlurPixels; for example, 16 pixels gives 2.
        drawer.DrawBlurred(*group, blur / kFullBlurPixels);
        return;
    }
    DrawSharp(drawer);
}

void TKvlObject::DrawSharp(TDeviceDrawer& drawer) {
    if (IsDrawn()) {
        // One object that fails to draw must not take the frame down with it.
        try {
            DrawShadow(drawer);
            DrawSelf(drawer);
        } catch (const std::exception& e) {
            LogMessage("Object draw error: " + std::string(e.what()));
        }
    }
    // Snapshot runs even when the object is hidden, so HasChanged sees the hidden state. Children
    // are drawn after their parent, so they lie on top.
    Snapshot(false);
    DrawChildren(drawer);
}

// skip_a and skip_b let a caller leave out up to two children, matched by pointer.
void TKvlObject::DrawChildren(TDeviceDrawer& drawer, const TKvlObject* skip_a, const TKvlObject* skip_b) {
    for (auto& c : children_) {
        if (c.get() == skip_a || c.get() == skip_b) continue;
        c->Draw(drawer);
    }
}

double TKvlObject::GetOpacity() const {
    const TKvlSlide* slide = GetSlide();
    // Object opacity is scaled by the slide's factor as a percentage: 80 in a slide at 50 gives
    // 40. Without a slide the factor is 100.
    const double factor = slide ? slide->GetSlideOpacityFactor() : 100;
    return factor * Opacity() / 100;
}

TSizeD TKvlObject::GetParentSize() const {
    return parent_ ? parent_->size_ : TSizeD{};
}

const TKvlTransform* TKvlObject::GetParentTransform() const {
    return parent_ ? &parent_->world_ : nullptr;
}

double TKvlObject::GetAnchorTime(int anchor) const {
    const TKvlSlide* slide = GetSlide();
    return slide ? slide->AnchorTime(anchor) : 0;
}

void TKvlObject::UpdateLayout(bool recursive) {
    const TSizeD natural = GetNaturalSize();
    // Non-finite or negative natural sizes become 0.
    size_ = {std::max(FiniteOr(natural.w, 0), 0.0), std::max(FiniteOr(natural.h, 0), 0.0)};
    const TSizeD p = GetParentSize();
    const double f = FitFactorFor(size_, p);

    TKvlTransform local;
    // Scale is a percentage times the fit factor, so 100 with a factor of 1 leaves the object
    // unscaled.
    ScaledRotation(ScaleX() * f * 0.01, ScaleY() * f * 0.01, AngleX(), AngleY(), Angle(), local.axis);
    // Positions count from the parent's centre: percent of its half size, or design pixels.
    const double half = pos_mode_ == TPosMode::Percent ? 0.005 : 0;
    // Percent mode: PosX 100 on an 800-wide parent gives 100 * 800 * 0.005 = 400, the half width,
    // which puts the origin on the parent's right edge.
    const double px = pos_mode_ == TPosMode::Percent ? PosX() * p.w * half : PosX();
    const double py = pos_mode_ == TPosMode::Percent ? PosY() * p.h * half : PosY();
    TPointF pc{};
    if (parent_) pc = {float(parent_->top_left_.x + parent_->size_.w * 0.5), float(parent_->top_left_.y + parent_->size_.h * 0.5)};
    // Z is a percentage of half the parent's height, so PosZ 100 moves by p.h / 2.
    local.origin = {ClampCoordinate(pc.x + px), ClampCoordinate(pc.y + py), ClampCoordinate(PosZ() * p.h / 200)};
    const TKvlTransform* parent = GetParentTransform();
    // A top-level object uses its local transform as its world transform.
    world_ = parent ? local.InParent(*parent) : local;

    const TKvlSlide* slide = GetSlide();
    const double persp = slide ? slide->PerspectiveFactor() : 1;
    view_ = world_;
    // Only view_ gets the perspective scale on depth; world_ stays unscaled because children build
    // on it.
    for (TVec3& a : view_.axis) a.z *= persp;
    view_.origin.z *= persp;

    // CenterX and CenterY place the pivot. At 0 the object is centred on its origin, at -100 the
    // origin is its left or top edge, and at 100 it is the right or bottom edge.
    top_left_ = {float(ClampCoordinate(-CenterX() * size_.w * 0.005 - size_.w * 0.5)),
                 float(ClampCoordinate(-CenterY() * size_.h * 0.005 - size_.h * 0.5))};
    const double l = top_left_.x, t = top_left_.y, r = l + size_.w, b = t + size_.h;
    corners_ = {view_.Apply(l, t), view_.Apply(r, t), view_.Apply(r, b), view_.Apply(l, b)};

    // The side test: bit 0 hides the front, values above 1 hide the back.
    const bool front = slide ? FrontFaces(corners_[0], corners_[1], corners_[3], slide->CurrentEye()) : true;
    // hide_mode_ 0 shows both sides, 1 hides the front, 2 hides the back and 3 hides both.
    visible_ = front ? (hide_mode_ & 1) == 0 : hide_mode_ <= 1;
    // Hiding by an ancestor always passes down. With ChildInvis, this object's own side visibility
    // passes down as well.
    const bool hide_children = hidden_by_parent_ || (child_invis_ && !visible_);
    for (auto& c : children_) {
        c->hidden_by_parent_ = hide_children;
        // Children get the hidden flag even without recursion, so their IsDrawn reflects it
        // straight away.
        if (recursive) c->UpdateLayout(true);
    }
}

void TKvlObject::AncestorLargestSizeChanged() {
    for (auto& c : children_) c->AncestorLargestSizeChanged();
}

double TKvlObject::FitFactorFor(TSizeD natural, TSizeD parent) const {
    return FitFactor(fit_mode_, natural, parent);
}

std::optional<TPointF> TKvlObject::ProjectPoint(double x, double y) const {
    const TKvlSlide* slide = GetSlide();
    if (!slide) return std::nullopt;
    auto uv = CastOntoPlane(view_, x, y, slide->CurrentEye());
    if (!uv) return std::nullopt;
    // Returns object-local coordinates with the top-left corner at 0, which is the form
    // HitTestSelf compares with size_.
    return TPointF{uv->x - top_left_.x, uv->y - top_left_.y};
}

void TKvlObject::DrawSelf(TDeviceDrawer&) {}

void TKvlObject::BuildChildren() {
    // Nesting stops at kMaxDepth.
    if (!props_ || depth_ >= kMaxDepth) return;
    std::vector<TRef<TKvlObject>> next;
    next.reserve(props_->Children().size());
    for (const TRef<TKvlObjectProps>& ref : props_->Children()) {
        TKvlObjectProps* set = ref.get();
        const TIniList* ini = set->Ini();
        const TKvlObjectKind kind = set->Kind();
        // A kind this player does not know makes no object.
        if (!ini || kind == TKvlObjectKind::None) continue;
        // Objects of an earlier build on the same set keep their pictures.
        TRef<TKvlObject> obj;
        // The first old child with the same set and kind is moved out, so each old object is
        // reused at most once.
        for (auto& old : children_) {
            if (old && old->props_.get() == set && old->kind_ == kind) {
                obj = std::move(old);
                break;
            }
        }
        if (!obj) {
            obj = Create(kind);
            obj->kind_ = kind;
            obj->props_ = ref;
            // The set points back at its new object, which TKvlParams::Dispose later undoes.
            set->SetLinkedObject(obj.get());
        }
        obj->parent_ = this;
        obj->depth_ = depth_ + 1;
        // Reused objects reload their keys too, and every object builds its own children
        // recursively.
        obj->LoadTree(*ini, true);
        next.push_back(std::move(obj));
    }
    // Moved-from entries are skipped; old children not reused lose their parent link.
    for (auto& old : children_)
        if (old) old->parent_ = nullptr;
    children_ = std::move(next);
    MarkChanged();
}

void TKvlObject::LoadFromIni(const TIniList& ini) {
    guid_ = ini.ReadText("GUID");
    // A missing GUID is logged and replaced by a new one, so every object ends up with a GUID.
    if (guid_.empty()) {
        LogMessage("KvlObject GUID not Assigned");
        guid_ = NewGuid();
    }
    fit_mode_ = ReadFitMode(ini);
    pos_mode_ = SameName(ini.ReadText("PosMode", "Percent"), "Absolute") ? TPosMode::Absolute : TPosMode::Percent;
    const bool mask = kind_ == TKvlObjectKind::MaskStencil || kind_ == TKvlObjectKind::MaskContent;
    // Mask objects ignore clicks unless the key says otherwise.
    transp_for_click_ = ini.ReadFlag("TranspForClick", mask);
    tree_node_ = ini.ReadFlag("TreeNode", true);
    // Text objects cast shadows unless the key says otherwise.
    shadow_.enable = ini.ReadFlag("ShadowEnable", kind_ == TKvlObjectKind::Text);
    // A negative size would divide by zero in the blur.
    shadow_.size = std::max(FiniteOr(ini.ReadReal("ShadowSize", 16), 16), 0.0);
    shadow_.color = ManagedColor(ParseColorValue(ini.ReadText("ShadowColor"), 0xFF000000));
    shadow_.opacity = FiniteOr(ini.ReadReal("ShadowOpacity", 59), 59);
    shadow_.distance = FiniteOr(ini.ReadReal("ShadowDistance", 1.5), 1.5);
    shadow_.angle = FiniteOr(ini.ReadReal("ShadowAngle", 45), 45);
    shadow_.spread_index = ini.ReadInteger("ShadowSpreadIndex", 0);
    shadow_.follow_3d = ini.ReadFlag("3DShadow", false);
    hide_mode_ = ini.ReadInteger("HideMode", 0);
    child_invis_ = ini.ReadFlag("ChildInvis", false);
    action_text_ = ini.ReadText("Action");
    action_ = ParseActionText(action_text_);
}

void TKvlObject::LoadTree(const TIniList& ini, bool build_children) {
    LoadFromIni(ini);
    // The order is own keys, then children, then AfterCreate, so subclass set-up sees the loaded
    // keys and the built children.
    if (build_children) BuildChildren();
    AfterCreate();
}

void TKvlObject::SetTimeValues(bool recursive, double t) {
    // Without a property set the object is never alive.
    bool alive = false;
    if (props_) {
        props_->Evaluate(false, t);
        ReadValues();
        alive = props_->AliveAt(t);
    }
    if (alive != alive_) {
        alive_ = alive;
        MarkChanged();
    }
    if (recursive)
        for (auto& c : children_) c->SetTimeValues(true, t);
}

TSizeD TKvlObject::GetNaturalSize() const {
    const TKvlSlide* slide = GetSlide();
    // The default natural size is the slide's design size, or 0 x 0 without a slide.
    return slide ? slide->DesignSize() : TSizeD{};
}

void TKvlObject::SetPressed(bool pressed) {
    if (pressed_ == pressed) return;
    pressed_ = pressed;
    MarkChanged();
}

TKvlSlideHost* TKvlObject::GetHost() const {
    const TKvlSlide* slide = GetSlide();
    return slide ? slide->Host() : nullptr;
}

TKvlSlide* TKvlObject::GetSlide() const {
    const TKvlObject* o = this;
    while (o->parent_) o = o->parent_;
    return const_cast<TKvlSlide*>(dynamic_cast<const TKvlSlide*>(o));
}

bool TKvlObject::IsHiddenByHost() const {
    const TKvlSlideHost* host = GetHost();
    // Without a host or a hide callback, nothing is hidden.
    return host && host->HasHideCallback() && host->IsObjectHidden(*this);
}

void TKvlObject::Preload(TDeviceDrawer& drawer) {
    // Prepares the cast shadow's texture at its level, so the first draw does not have to build
    // it.
    if (cast_shadow_ && cast_shadow_->picture) {
        TImageDrawParams params;
        params.level = cast_shadow_->level;
        drawer.PrepareImage(*cast_shadow_->picture, params);
    }
    for (auto& c : children_) c->Preload(drawer);
}

void TKvlObject::PreloadEx(TDeviceDrawer& drawer, double t) {
    for (auto& c : children_) c->PreloadEx(drawer, t);
}

void TKvlObject::ReleaseDeviceObjects(TDeviceDrawer& drawer) {
    grading_.ReleaseDevice();
    if (cast_shadow_ && cast_shadow_->picture) drawer.ReleaseImage(*cast_shadow_->picture);
    for (auto& c : children_) c->ReleaseDeviceObjects(drawer);
}

const TColorGradeState& TKvlObject::UpdateGrading() {
    if (props_) grading_.Update(*props_);
    return grading_.State();
}

void TKvlObject::GradeDrawParams(TDeviceDrawer& drawer, TImageDrawParams& params, bool video_source) {
    // Video sources are updated with that flag. Without a property set, only picture sources
    // refresh their source-only grading.
    if (props_)
        grading_.Update(*props_, video_source);
    else if (!video_source)
        grading_.UpdateSourceOnly();
    grading_.Fill(drawer, params);
}

TKvlObject* TKvlObject::HitTest(double x, double y, THitFilter filter, void* data) {
    // Children are tested last to first, the reverse of drawing order, so the topmost drawn child
    // wins over its siblings and over this object.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it)
        if (TKvlObject* hit = (*it)->HitTest(x, y, filter, data)) return hit;
    if ((!filter || filter(*this, data)) && HitTestSelf(x, y, false)) return this;
    return nullptr;
}

bool TKvlObject::HitTestSelf(double x, double y, bool full) const {
    // full ignores TranspForClick. HitTest passes false, so objects with TranspForClick let clicks
    // through.
    if (!IsDrawn() || (transp_for_click_ && !full)) return false;
    if (!(size_.w > 0 && size_.h > 0)) return false;
    auto p = ProjectPoint(x, y);
    return p && p->x >= 0 && p->y >= 0 && p->x <= size_.w && p->y <= size_.h;
}

void TKvlObject::SetTime(bool recursive, double t) {
    SetTimeValues(recursive, t);
    UpdateLayout(recursive);
    // Shadows follow the measured sizes: none is made while the slide measures.
    const TKvlSlide* slide = GetSlide();
    // A non-recursive call refreshes only this object's own shadow.
    if (slide && (slide->Measuring() || !slide->Measured())) return;
    UpdateShadow();
    if (!recursive) return;
    // An explicit stack visits every descendant without recursing.
    std::vector<TKvlObject*> stack;
    for (auto& c : children_) stack.push_back(c.get());
    while (!stack.empty()) {
        TKvlObject* o = stack.back();
        stack.pop_back();
        o->UpdateShadow();
        for (auto& c : o->children_) stack.push_back(c.get());
    }
}

void TKvlObject::Snapshot(bool recursive) {
    snap_.corners = corners_;
    snap_.opacity = GetOpacity();
    snap_.drawn = IsDrawn();
    snap_.state = visual_state_;
    // Clearing changed_ here means that only later changes count.
    changed_ = false;
    if (recursive)
        for (auto& c : children_) c->Snapshot(true);
}

void TKvlObject::EdgeVectors(TVec3& position, TVec3& axis_x, TVec3& axis_y) const {
    // The position is corner 0; the x axis runs to corner 1 and the y axis to corner 3, following
    // the corner order set in UpdateLayout.
    position = corners_[0];
    axis_x = {corners_[1].x - corners_[0].x, corners_[1].y - corners_[0].y, corners_[1].z - corners_[0].z};
    axis_y = {corners_[3].x - corners_[0].x, corners_[3].y - corners_[0].y, corners_[3].z - corners_[0].z};
}

void TKvlObject::ResetMeasure() {
    measure_w_ = measure_h_ = 0;
    // zmin starts at the largest coordinate, so the first Measure replaces it.
    measure_zmin_ = kMaxCoordinate;
}

void TKvlObject::Measure() {
    const double zoom = FrameZoom() / 100;
    const auto& c = corners_;
    // Takes the longer of each pair of opposite edges, times the frame zoom, and keeps the maximum
    // over every Measure since ResetMeasure.
    measure_w_ = std::max(measure_w_, zoom * std::max(Distance(c[0], c[1]), Distance(c[3], c[2])));
    measure_h_ = std::max(measure_h_, zoom * std::max(Distance(c[0], c[3]), Distance(c[1], c[2])));
    for (const TVec3& p : c) measure_zmin_ = std::min(measure_zmin_, p.z);
}

void TKvlObject::FinishMeasure(double eye_z) {
    // Nearer than the screen plane shows larger; the factor is capped so an object grazing
    // the eye does not ask for an unbounded picture.
    constexpr double kMaxDepthFactor = 16;
    double k = 1;
    // Applies only when the eye is at negative z and the nearest corner lies in front of it. For
    // example, eye_z -1000 with zmin -500 gives 1 / (1 - 0.5) = 2.
    if (measure_zmin_ > eye_z && eye_z < 0) k = std::min(1 / (1 - measure_zmin_ / eye_z), kMaxDepthFactor);
    const TSizeD next{ClampCoordinate(measure_w_ * k), ClampCoordinate(measure_h_ * k)};
    // Changes of less than a millionth do not count.
    const bool changed = std::fabs(next.w - largest_.w) > 0.000001 || std::fabs(next.h - largest_.h) > 0.000001;
    largest_ = next;
    if (changed) {
        MarkChanged();
        LargestSizeChanged();
        // Children hear of the change through AncestorLargestSizeChanged, which by default only
        // recurses.
        for (auto& c : children_) c->AncestorLargestSizeChanged();
    }
}

// --- Drop shadow ---

double TKvlObject::ShadowDistanceUnit() const {
    const double w = Distance(corners_[0], corners_[1]), h = Distance(corners_[0], corners_[3]);
    // Uses the geometric mean of the edges as a percentage, so ShadowDistance scales with the
    // object.
    return std::sqrt(w * h) / 100;
}

TKvlCastShadow TKvlCastShadow::Make(TKvlSlideHost& host, TShadowParams params) {
    TKvlCastShadow shadow;
    shadow.plain = params.IsPlainShape();
    shadow.level = TShadowGenerator::DrawLevel(params);
    shadow.params = std::move(params);
    try {
        // The picture is opened under a name derived from the params. The visible bounds of its
        // level 0 later limit the part that is drawn.
        shadow.picture = host.OpenImage(ShadowPictureName(shadow.params), 0);
        if (shadow.picture && shadow.picture->Store())
            if (TRef<TBitmap> level0 = shadow.picture->GetMipLevel(0))
                shadow.visible = TShadowGenerator::VisibleBounds(*level0);
    } catch (const EAbort&) {
        // An abort propagates; any other failure is logged and gives a shadow without a picture.
        throw;
    } catch (const std::exception& e) {
        LogMessage("Shadow not made: " + std::string(e.what()));
    }
    return shadow;
}

void TKvlObject::UpdateShadow(TShadowMaking making) {
    std::optional<TShadowParams> params = ShadowParams();
    // When no shadow is wanted, both the shadow and any pending job are dropped.
    if (!params) {
        cast_shadow_.reset();
        shadow_job_.reset();
        return;
    }
    // Equal but for the follows-3D field, which only changes how the picture is drawn.
    const auto same_picture = [&](const TShadowParams& p) {
        TShadowParams q = *params;
        q.follow_3d = p.follow_3d;
        return SameShadow(p, q);
    };
    // The acquire load pairs with the job's release store, so its shadow is complete. A finished
    // job is taken over only if it still matches the current params; a stale result is discarded.
    if (shadow_job_ && shadow_job_->done.load(std::memory_order_acquire)) {
        std::shared_ptr<TKvlShadowJob> job = std::move(shadow_job_);
        if (same_picture(job->params)) {
            cast_shadow_ = std::move(job->shadow);
            MarkChanged();
        }
    }
    if (cast_shadow_ && same_picture(cast_shadow_->params)) {
        // follow_3d is updated in place, because it only affects drawing.
        cast_shadow_->params.follow_3d = params->follow_3d;
        shadow_job_.reset();
        return;
    }
    TKvlSlideHost* host = GetHost();
    if (!host) {
        // Without a host, a shadow without a picture records the params, so the next call finds a
        // match and does not retry.
        cast_shadow_ = TKvlCastShadow{};
        cast_shadow_->plain = params->IsPlainShape();
        cast_shadow_->params = std::move(*params);
        MarkChanged();
        return;
    }
    if (making == TShadowMaking::InBackground) {
        // Already on its way.
        if (shadow_job_ && same_picture(shadow_job_->params)) return;
        auto job = std::make_shared<TKvlShadowJob>(*params);
        // The task holds only a weak reference, so replacing or resetting shadow_job_ frees the
        // job and the task then does nothing.
        std::weak_ptr<TKvlShadowJob> wanted = job;
        // The job runs only while the object still waits for it.
        if (host->RunInBackground([wanted, host] {
                std::shared_ptr<TKvlShadowJob> j = wanted.lock();
                if (!j) return;
                j->shadow = TKvlCastShadow::Make(*host, j->params);
                j->done.store(true, std::memory_order_release);
            })) {
            shadow_job_ = std::move(job);
            return;
        }
    }
    shadow_job_.reset();
    cast_shadow_ = TKvlCastShadow::Make(*host, std::move(*params));
    MarkChanged();
}

bool TKvlObject::ShadowQuad(TVec3& position, TVec3& axis_x, TVec3& axis_y, double& opacity) const {
    if (!cast_shadow_ || !cast_shadow_->picture) return false;
    // Object opacity times the ShadowOpacity percentage; for example, 80 and 59 give 47.2.
    opacity = ShadowBaseOpacity() * shadow_.opacity / 100;
    if (!(opacity > 0)) return false;
    const TShadowParams& p = cast_shadow_->params;
    const TImage& picture = *cast_shadow_->picture;
    // Where the object lies in the picture: the blur border, then the margins.
    double s = 1;
    const auto shape = TShadowGenerator::ShapeSize(p, &s);
    if (!shape) return false;
    const double inner_w = (double(p.right) - p.left) / s, inner_h = (double(p.bottom) - p.top) / s;
    const int pad = TDropShadow::Padding(double(p.blur) / s);
    // A picture of another size is the stand-in of a shadow that could not be made.
    if (picture.Width() != shape->first + 2 * pad || picture.Height() != shape->second + 2 * pad) return false;
    // An empty inner size would divide by zero below.
    if (!(inner_w > 0) || !(inner_h > 0)) return false;
    const double full_w = p.FullWidth() / s, full_h = p.FullHeight() / s;
    // u0 and v0 give the picture's top-left in units of the object's size. They are negative
    // because the picture reaches past the object by half its extra size plus the margins.
    const double u0 = -((picture.Width() - full_w) / 2 + p.margin_x / s) / inner_w;
    const double v0 = -((picture.Height() - full_h) / 2 + p.margin_y / s) / inner_h;
    // us and vs stretch the object's axes to span the whole picture.
    const double us = picture.Width() / inner_w, vs = picture.Height() / inner_h;
    TVec3 pos, ax, ay;
    EdgeVectors(pos, ax, ay);
    // The offset: in slide coordinates, or along the object's own axes.
    const double length = shadow_.distance * ShadowDistanceUnit();
    // An angle of 0 points along +x and 90 along +y.
    const double angle = shadow_.angle * 3.14159265358979323846 / 180;
    const double c = std::cos(angle) * length, sn = std::sin(angle) * length;
    TVec3 offset{float(c), float(sn), 0};
    if (p.follow_3d) {
        const double lx = std::sqrt(double(ax.x) * ax.x + double(ax.y) * ax.y + double(ax.z) * ax.z);
        const double ly = std::sqrt(double(ay.x) * ay.x + double(ay.y) * ay.y + double(ay.z) * ay.z);
        // Dividing by the axis lengths keeps the offset's length in slide units while it runs
        // along the object's own axes.
        const double kx = lx > 0 ? c / lx : 0, ky = ly > 0 ? sn / ly : 0;
        offset = {float(ax.x * kx + ay.x * ky), float(ax.y * kx + ay.y * ky), float(ax.z * kx + ay.z * ky)};
    }
    position = {float(pos.x + ax.x * u0 + ay.x * v0 + offset.x), float(pos.y + ax.y * u0 + ay.y * v0 + offset.y),
                float(pos.z + ax.z * u0 + ay.z * v0 + offset.z)};
    axis_x = {float(ax.x * us), float(ax.y * us), float(ax.z * us)};
    axis_y = {float(ay.x * vs), float(ay.y * vs), float(ay.z * vs)};
    // A non-finite position rejects the quad.
    return std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z);
}

void TKvlObject::DrawShadow(TDeviceDrawer& drawer) {
    if (!shadow_.enable) return;
    // Refreshes the shadow at draw time, so it matches the latest layout.
    UpdateShadow();
    TVec3 pos, ax, ay;
    double opacity = 0;
    if (!ShadowQuad(pos, ax, ay, opacity)) return;
    TImageDrawParams params;
    // Opacity is capped at 100.
    params.opacity = std::min(opacity, 100.0);
    params.modulation = shadow_.color;
    params.shown_part = cast_shadow_->visible;
    // The blurred picture loses nothing at the level that still covers its size on screen,
    // nor at the one that still holds its blur: the coarser of the two is drawn.
    const TImage& picture = *cast_shadow_->picture;
    const double w = std::sqrt(double(ax.x) * ax.x + double(ax.y) * ax.y + double(ax.z) * ax.z);
    const double h = std::sqrt(double(ay.x) * ay.x + double(ay.y) * ay.y + double(ay.z) * ay.z);
    // A level is picked only for screen sizes from 1 up to below 1e9; otherwise the default level
    // stays.
    if (w >= 1 && h >= 1 && w < 1e9 && h < 1e9)
        params.level = ChooseMipLevel(picture.Width(), picture.Height(), int(std::ceil(w)), int(std::ceil(h)));
    params.level = std::max(params.level, cast_shadow_->level);
    drawer.DrawImage(*cast_shadow_->picture, pos, params, ax, ay);
}

}  // namespace kv
