/*
 * Acts as the root of a slide's object tree. Load reads the timing, design size, background and
 * animated properties, builds the children and sets time 0. UpdateLayout turns the centre, screen
 * scale and the slide's own values into the transform the children build on. DrawSelf paints only
 * the background. Prepare runs the measuring pass, which steps the tree through its keyframe times
 * and then restores the last time, before making shadows at once. HitTestAt keeps the hovered and
 * pressed objects between pointer events.
 */
#include "color/convert_color.h"
#include "model/kvl_slide.h"

#include <algorithm>
#include <cmath>

#include "config/ini.h"
#include "model/color_value.h"
#include "model/picture_color.h"

namespace kv {

namespace {

// Visits every object below the root, depth first, without recursion.
template <class Fn>
void ForEachBelow(TKvlObject& root, Fn fn) {
    // Children are pushed in reverse so the first child pops first, giving pre-order in list
    // order; the root itself is never visited.
    std::vector<TKvlObject*> stack;
    for (int i = root.ChildCount() - 1; i >= 0; --i) stack.push_back(root.Child(i));
    while (!stack.empty()) {
        TKvlObject* o = stack.back();
        stack.pop_back();
        fn(*o);
        for (int i = o->ChildCount() - 1; i >= 0; --i) stack.push_back(o->Child(i));
    }
}

// Duplicates are kept and the order is undefined; the caller sorts and removes them.
void CollectTimes(const TKvlObjectProps& root, std::vector<double>& out) {
    std::vector<const TKvlObjectProps*> stack{&root};
    while (!stack.empty()) {
        const TKvlObjectProps* s = stack.back();
        stack.pop_back();
        for (const auto& k : s->KeyFrames()) out.push_back(k->Time());
        for (const auto& c : s->Children()) stack.push_back(c.get());
    }
}

// Non-finite input counts as 0, and the clamp keeps the cast in int32 range, e.g. 1234.6 gives
// 1235 and 1e12 gives 2147483647.
int32_t WholeMs(double v) {
    return int32_t(std::clamp(std::nearbyint(FiniteOr(v, 0)), -2147483647.0, 2147483647.0));
}

// The anchor durations of a slide's keyframes from its timing.
TKvlAnchorDurations SlideAnchors(const TSlideTiming& t) {
    TKvlAnchorDurations a;
    a.transition = WholeMs(t.effect);
    a.next_transition = WholeMs(t.next_effect);
    // The visible span is the slide's length plus the next transition, e.g. start 1000, end 6000,
    // next_effect 500 gives 5500.
    a.visible = WholeMs(FiniteOr(t.end - t.start, 0) + FiniteOr(t.next_effect, 0));
    return a;
}

bool HasStates(const TKvlObject* o) {
    // Only buttons and texts carrying an action take hover and pressed states; null gives false.
    return o && (o->Kind() == TKvlObjectKind::Button || o->Kind() == TKvlObjectKind::Text) && !o->Action().IsNone();
}

}  // namespace

TKvlSlide::TKvlSlide(TKvlSlideHost* host, int cycle) : host_(host), cycle_(cycle) {}

void TKvlSlide::Dispose() {
    // These raw pointers into the tree are cleared before the children go, so no later event
    // reaches a disposed object.
    hover_ = pressed_object_ = nullptr;
    background_image_.reset();
    TKvlObject::Dispose();
}

void TKvlSlide::Load(const TIniList* main, TIniList& section, const TIniList* /*times*/, const TSlideTiming& timing,
                     int index, TSizeD design_size) {
    hover_ = pressed_object_ = nullptr;
    index_ = index;
    timing_ = timing;
    // Non-finite or negative design sizes become 0.
    design_ = {std::max(FiniteOr(design_size.w, 0), 0.0), std::max(FiniteOr(design_size.h, 0), 0.0)};
    // The centre defaults to the middle only while it is still (0,0), so a centre set earlier
    // through SetCentre survives a reload.
    if (centre_.x == 0 && centre_.y == 0) centre_ = {float(design_.w / 2), float(design_.h / 2)};
    ReadBackground(main, section);
    props_ = MakeRef<TKvlObjectProps>();
    props_->SetLinkedObject(this);
    // The property set must be loaded before BuildChildren, and SetTime(true, 0) then gives the
    // new tree values and a layout.
    props_->Load(section, SlideAnchors(timing_), TKvlTimeScale::Read(section));
    guid_ = "slide";
    BuildChildren();
    // A reloaded tree must be measured again.
    measured_ = false;
    SetTime(true, 0);
}

void TKvlSlide::ReadBackground(const TIniList* main, const TIniList& section) {
    const bool own = section.ReadInteger("bstyle", 0) != 0;
    // Keys missing from the chosen section keep the TKvlBackground defaults.
    const TIniList* from = own ? &section : main;
    TKvlBackground b;
    if (from) {
        const std::string p = own ? "" : "opt_";
        b.style = from->ReadInteger(p + "bstyle", 0);
        b.color = ManagedColor(ParseColorValue(from->ReadText(p + "bcolor"), b.color));
        b.image = from->ReadText(p + "bfn");
        b.image_size = FiniteOr(from->ReadReal(p + "bsize", 100), 100);
        b.gradient_style = from->ReadInteger(p + "bcolorstyle", 1);
        b.color1 = ManagedColor(ParseColorValue(from->ReadText(p + "bcolor1"), b.color1));
        b.color2 = ManagedColor(ParseColorValue(from->ReadText(p + "bcolor2"), b.color2));
    }
    background_ = b;
    background_image_.reset();
    // The picture is opened only for style 2 with a name and a host; the grading's source table
    // follows it and is null without one.
    if (b.style == 2 && !b.image.empty() && host_) background_image_ = host_->OpenImage(b.image, 0);
    background_grading_.SetSourceTable(background_image_ ? PictureColorTable(*background_image_) : nullptr);
}

double TKvlSlide::AnchorTime(int anchor) const {
    // Anchors outside 0..3 give 0.
    if (anchor < 0 || anchor > 3) return 0;
    return SlideAnchors(timing_).AnchorTime(TKvlAnchor(anchor));
}

void TKvlSlide::SetCentre(TPointF centre) {
    centre_ = {float(ClampCoordinate(centre.x)), float(ClampCoordinate(centre.y))};
}

void TKvlSlide::SetScreenScale(double x_percent, double y_percent) {
    scale_x_ = FiniteOr(x_percent, 100);
    scale_y_ = FiniteOr(y_percent, 100);
}

TSizeD TKvlSlide::ScreenSize() const {
    // fabs keeps a mirrored (negative) scale positive, e.g. width 1920 at -50% gives 960.
    return {design_.w * std::fabs(scale_x_) / 100, design_.h * std::fabs(scale_y_) / 100};
}

void TKvlSlide::SetTime(bool recursive, double t) {
    // Non-finite times become 0; the stored time is what the measuring pass restores.
    last_time_ = FiniteOr(t, 0);
    TKvlObject::SetTime(recursive, last_time_);
}

void TKvlSlide::UpdateLayout(bool recursive) {
    eye_ = host_ ? host_->Eye(*this) : TKvlSlideHost::DefaultEye(*this);
    size_ = design_;
    world_ = {};
    // The screen scale and ScaleX are both percent, hence 0.0001, e.g. 50 × 100 × 0.0001 = 0.5.
    ScaledRotation(scale_x_ * ScaleX() * 0.0001, scale_y_ * ScaleY() * 0.0001, AngleX(), AngleY(), Angle(), world_.axis);
    world_.origin = {centre_.x, centre_.y, 0};
    view_ = world_;
    // Only view_ has depth scaled by the perspective factor; children build on world_.
    for (TVec3& a : view_.axis) a.z *= perspective_;
    // CenterX runs from -100 (left edge) to 100 (right edge), e.g. width 1920 with CenterX 100
    // gives -1920, so the origin lies on the right edge.
    top_left_ = {float(-CenterX() * size_.w * 0.005 - size_.w * 0.5), float(-CenterY() * size_.h * 0.005 - size_.h * 0.5)};
    const double l = top_left_.x, t = top_left_.y, r = l + size_.w, b = t + size_.h;
    corners_ = {view_.Apply(l, t), view_.Apply(r, t), view_.Apply(r, b), view_.Apply(l, b)};
    visible_ = true;
    for (int i = 0; i < ChildCount(); ++i) {
        TKvlObject* c = Child(i);
        c->UpdateLayout(recursive);
    }
}

void TKvlSlide::DrawSelf(TDeviceDrawer& drawer) {
    if (!background_shown_) return;
    const TKvlBackground& b = background_;
    TVec3 pos, ax, ay;
    EdgeVectors(pos, ax, ay);
    TBoxDrawParams box;
    box.opacity = GetOpacity();
    box.antialias = false;
    if (b.style == 1) {
        box.color = box.color2 = b.color;
        drawer.DrawBox(pos, ax, ay, box);
    } else if (b.style == 3) {
        box.color = b.color1;
        box.color2 = b.color2;
        // gradient_style 2 is horizontal; every other value is vertical.
        box.gradient = b.gradient_style == 2 ? kBoxGradientHorizontal : kBoxGradientVertical;
        drawer.DrawBox(pos, ax, ay, box);
    } else if (b.style == 2 && background_image_) {
        // Tiles of the picture at its size in percent, one centred on the slide, the others
        // laid around it.
        const double f = b.image_size / 100;
        const double tw = background_image_->Width() * f, th = background_image_->Height() * f;
        // Tiles under one pixel or an empty slide draw no background.
        if (!(tw >= 1 && th >= 1) || !(design_.w > 0 && design_.h > 0)) return;
        constexpr double kMaxTiles = 4096;
        // Too many tiles draw nothing, e.g. 1920×1080 with 10×10 tiles needs 193 × 109 = 21037.
        if (std::ceil(design_.w / tw + 1) * std::ceil(design_.h / th + 1) > kMaxTiles) return;
        const double cx = top_left_.x + design_.w / 2 - tw / 2, cy = top_left_.y + design_.h / 2 - th / 2;
        // Steps back whole tiles from the centred one to at or past the left edge, e.g. width 1000
        // and tw 300: cx is l+350, x0 is l-250, giving tiles at l-250, l+50, l+350, l+650 and
        // l+950.
        const double x0 = cx - std::ceil((cx - top_left_.x) / tw) * tw;
        const double y0 = cy - std::ceil((cy - top_left_.y) / th) * th;
        TImageDrawParams params;
        params.opacity = GetOpacity();
        // The grading is filled once and shared by every tile.
        background_grading_.UpdateSourceOnly();
        background_grading_.Fill(drawer, params);
        // One tile's edge vectors in view space, so tiles follow the slide's rotation and
        // perspective.
        const TVec3 ux{view_.axis[0].x * tw, view_.axis[0].y * tw, view_.axis[0].z * tw};
        const TVec3 uy{view_.axis[1].x * th, view_.axis[1].y * th, view_.axis[1].z * th};
        for (double y = y0; y < top_left_.y + design_.h; y += th)
            for (double x = x0; x < top_left_.x + design_.w; x += tw)
                drawer.DrawImage(*background_image_, view_.Apply(x, y), params, ux, uy);
    }
}

void TKvlSlide::ReleaseDeviceObjects(TDeviceDrawer& drawer) {
    background_grading_.ReleaseDevice();
    TKvlObject::ReleaseDeviceObjects(drawer);
}

void TKvlSlide::Prepare() {
    MeasureLargestSizes(false);
    // The shadows of the current time are made here, where the slide is built; once it
    // plays, changed ones are made in the host's background.
    UpdateShadow(TShadowMaking::Now);
    ForEachBelow(*this, [](TKvlObject& o) { o.UpdateShadow(TShadowMaking::Now); });
}

void TKvlSlide::MeasureLargestSizes(bool force) {
    // The pass runs once per load unless forced.
    if (measured_ && !force) return;
    // Time 0 is always sampled.
    std::vector<double> times{0};
    if (props_) CollectTimes(*props_, times);
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    if (times.size() > kMaxMeasureTimes) {
        // Evenly spread samples, first and last kept.
        std::vector<double> sample;
        for (size_t i = 0; i < kMaxMeasureTimes; ++i)
            sample.push_back(times[i * (times.size() - 1) / (kMaxMeasureTimes - 1)]);
        times.swap(sample);
    }
    ForEachBelow(*this, [](TKvlObject& o) { o.ResetMeasure(); });
    measuring_ = true;
    const double saved = last_time_;
    for (double t : times) {
        // When the host stops wanting the slide, the loop stops early, yet the time is restored,
        // the measurements are finished and measured_ is still set.
        if (host_ && !host_->IsSlideWanted(*this)) break;
        SetTime(true, t);
        ForEachBelow(*this, [](TKvlObject& o) { o.Measure(); });
    }
    // Restoring the saved time leaves values and layout as they were before the pass.
    SetTime(true, saved);
    measuring_ = false;
    const double eye_z = eye_.pos.z;
    ForEachBelow(*this, [eye_z](TKvlObject& o) { o.FinishMeasure(eye_z); });
    measured_ = true;
}

TKvlHitResult TKvlSlide::HitTestAt(int event, double x, double y, int /*buttons*/) {
    TKvlHitResult r;
    // Moves (for hover) and button events reach the objects; other events do not.
    if (event != kMouseMove && event != kMouseDown && event != kMouseUp) return r;
    TKvlObject* hit = nullptr;
    // Children are tested from the last (topmost) down and the first hit wins; the slide itself is
    // never returned.
    for (int i = ChildCount() - 1; i >= 0 && !hit; --i) hit = Child(i)->HitTest(x, y);
    r.object = hit;

    TKvlObject* hover = HasStates(hit) ? hit : nullptr;
    // The previous hovered object is returned to normal, and the change asks for a redraw.
    if (hover_ != hover) {
        if (hover_) hover_->SetVisualState(kStateNormal);
        hover_ = hover;
        r.changed = true;
    }
    switch (event) {
        case kMouseDown:
            if (pressed_object_) pressed_object_->SetPressed(false);
            // Any object hit becomes pressed, even one without an action.
            pressed_object_ = hit;
            if (hit) hit->SetPressed(true);
            break;
        case kMouseUp:
            // An action fires only when the button is released over the object that was pressed;
            // releasing elsewhere cancels it.
            if (pressed_object_ && pressed_object_ == hit) r.action = hit->Action();
            if (pressed_object_) pressed_object_->SetPressed(false);
            pressed_object_ = nullptr;
            break;
        default:
            break;
    }
    if (hover_) {
        const int state = pressed_object_ == hover_ ? kStatePressed : kStateHover;
        // Compared before setting, so a redraw is flagged only on a real change.
        if (hover_->VisualState() != state) r.changed = true;
        hover_->SetVisualState(state);
    }
    return r;
}

void TKvlDialog::Draw(TDeviceDrawer& drawer) {
    TKvlSlide::Draw(drawer);
    // Set only after the first full draw has returned.
    drawn_once_ = true;
}

}  // namespace kv
