#pragma once
// The root of a slide's object tree (also of custom dialogs and of the content of
// slide-based transitions): its timing, design size, centre and scale on screen, the
// background, the host that supplies pictures, the measuring pass and the hit test.

#include <string>
#include <vector>

#include "model/kvl_object.h"
#include "model/slide_host.h"
#include "model/timeline.h"

namespace kv {

class TIniSection;
class TIniList;

// The slide's background: from its own section when its bstyle is not 0, else from
// [Main] with each key prefixed "opt_".
struct TKvlBackground {
    int style = 0;  // 1 solid colour, 2 tiled image, 3 gradient
    uint32_t color = 0xFF000000;
    std::string image;
    double image_size = 100;  // percent
    int gradient_style = 1;   // 1 one direction, 2 the other
    uint32_t color1 = 0xFF000000, color2 = 0xFF000000;
};

// Mouse event kinds the engine passes to the hit test.
enum TKvlMouseEvent : int { kMouseMove = 0, kMouseDown = 1, kMouseUp = 2, kMouseOther = 3 };

// What a pointer event reached.
struct TKvlHitResult {
    TKvlObject* object = nullptr;  // the topmost object under the pointer (may carry no action)
    TKvlActionInfo action;         // the action to carry out now (kind 0: none)
    bool changed = false;          // a visual state changed: the frame must be redrawn
};

class TKvlSlide : public TKvlObject {
public:
    explicit TKvlSlide(TKvlSlideHost* host, int cycle = 0);

    // Builds the tree from the slide's section; main and times may be null. The design
    // size is the slide's own size in design pixels.
    void Load(const TIniList* main, TIniList& section, const TIniList* times, const TSlideTiming& timing,
              int index, TSizeD design_size);

    TKvlSlideHost* Host() const { return host_; }
    int Index() const { return index_; }
    int Cycle() const { return cycle_; }
    const TSlideTiming& Timing() const { return timing_; }
    TSizeD DesignSize() const { return design_; }
    const TKvlBackground& Background() const { return background_; }
    // Off: the slide draws its objects without its background (the content of a slide-based
    // transition over what lies behind it).
    void SetBackgroundShown(bool on) { background_shown_ = on; }
    // Nothing of the slide changed since its last snapshot (the engine takes one after
    // every frame it draws).
    bool DrawsAsBefore() const override { return snapshot_taken_ && !HasChanged(); }
    void Snapshot(bool recursive) override {
        TKvlObject::Snapshot(recursive);
        snapshot_taken_ = true;
    }
    double AnchorTime(int anchor) const;

    // Where the slide's centre lies in drawing pixels, and its scale in percent of the
    // design size in each direction.
    void SetCentre(TPointF centre);
    TPointF Centre() const { return centre_; }
    void SetScreenScale(double x_percent, double y_percent);
    // The slide's size on screen.
    TSizeD ScreenSize() const;
    // Depth of the tree is multiplied by this before projection.
    void SetPerspectiveFactor(double f) { perspective_ = FiniteOr(f, 1); }
    double PerspectiveFactor() const { return perspective_; }
    // The eye of the current frame (from the host, refreshed by SetTime).
    const TEye& CurrentEye() const { return eye_; }
    double LastTime() const { return last_time_; }

    virtual double GetSlideOpacityFactor() const { return 100; }

    // Sets every object to the slide-local time t and lays the tree out.
    void SetTime(bool recursive, double t) override;
    void UpdateLayout(bool recursive) override;
    TSizeD GetNaturalSize() const override { return design_; }
    TSizeD GetParentSize() const override { return design_; }
    void DrawSelf(TDeviceDrawer& drawer) override;
    void Prepare() override;
    void ReleaseDeviceObjects(TDeviceDrawer& drawer) override;

    // The measuring pass: the largest on-screen size of every object over the slide's
    // keyframe times. Runs once unless forced.
    void MeasureLargestSizes(bool force = false);
    bool Measured() const { return measured_; }
    // True while the measuring pass runs.
    bool Measuring() const { return measuring_; }

    // A pointer event at a point in the slide's pixels (move, down, up, other).
    TKvlHitResult HitTestAt(int event, double x, double y, int buttons);

    // At most this many keyframe times are visited by the measuring pass.
    static constexpr size_t kMaxMeasureTimes = 1024;

protected:
    void Dispose() override;

private:
    void ReadBackground(const TIniList* main, const TIniList& section);

    TKvlSlideHost* host_;
    int cycle_;
    int index_ = 0;
    TSlideTiming timing_;
    TSizeD design_;
    TPointF centre_;
    double scale_x_ = 100, scale_y_ = 100;
    double perspective_ = 1;
    TEye eye_;
    double last_time_ = 0;
    TKvlBackground background_;
    bool background_shown_ = true;
    bool snapshot_taken_ = false;
    TRef<TImage> background_image_;
    TKvlColorGrading background_grading_;  // the background picture's colour table
    bool measured_ = false;
    bool measuring_ = false;
    // The hit test's memory between events.
    TKvlObject* hover_ = nullptr;
    TKvlObject* pressed_object_ = nullptr;
};

// A slide shown on top of the show, opened by name.
class TKvlDialog : public TKvlSlide {
public:
    TKvlDialog(TKvlSlideHost* host, std::string name, bool pausing)
        : TKvlSlide(host), name_(std::move(name)), pausing_(pausing) {}
    const std::string& Name() const { return name_; }
    bool Pausing() const { return pausing_; }
    // 0 (invisible) to 100.
    double Fade() const { return fade_; }
    void SetFade(double fade) { fade_ = std::clamp(FiniteOr(fade, 0), 0.0, 100.0); }
    bool DrawnOnce() const { return drawn_once_; }
    double GetSlideOpacityFactor() const override { return fade_; }
    void Draw(TDeviceDrawer& drawer) override;

private:
    std::string name_;
    bool pausing_;
    double fade_ = 100;
    bool drawn_once_ = false;
};

}  // namespace kv
