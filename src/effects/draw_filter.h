#pragma once
// TDrawFilter: how one transition draws its change at a moment. A filter does not draw
// pixels; for the current time it emits polygons of a slide's picture with an opacity at
// every corner into a tile controller (effects/eff_controller.h), which the drawer's
// effect renderer turns into textured triangles. The drawer decides which slide goes
// through the filter (the incoming one, or with the reverse flag the outgoing one) and
// which is drawn plainly beneath.
//
// Made by the effect factory (effects/effect_factory.h) on the first frame of a change and
// kept until the slide is released. Thread: the drawing thread.

#include <array>
#include <cstdint>

#include "effects/eff_controller.h"
#include "foundation/geometry.h"
#include "foundation/ref_object.h"

namespace kv {

// How the drawer puts the two slides of a change together for a filter.
enum class TDrawOrder {
    kOverOld,    // the old slide plainly, the new one through the filter (reversed: swapped)
    kPush,       // the old slide pushed out by RenderOld, then the new one through the filter
    kSlideBased,  // both slides go into the filter's own drawing (custom transitions)
    kFlip,        // one slide through the filter: the old one before half time, then the new
                  // one (reversed: swapped)
    kTwoSlides    // both through the filter, Render the new, RenderOld the old; the new one
                  // first before half time and last from then on (reversed: swapped)
};

class TDrawFilter : public TRefObject {
public:
    // Stores the rectangle (target pixels), the soft-edge width (pixels) and the duration
    // (ms); the time starts at 0. A duration of 0 keeps the progress at 0.
    virtual void Init(const TRect& rect, double feather, double duration);
    // Clamped to 0 ... duration (negative and unreadable times to 0).
    virtual void SetTime(double t);
    // The polygons of the slide that goes through the filter at the current time.
    virtual void Render(TEffController& controller) = 0;
    // After the frame's drawing.
    virtual void Finish() {}
    virtual TDrawOrder Order() const { return TDrawOrder::kOverOld; }
    // kPush, kTwoSlides: the old slide's polygons.
    virtual void RenderOld(TEffController&) {}
    // kOverOld: a rectangle (target pixels) that Render covers wholly with the opaque
    // picture at the current time, so that the slide drawn plainly beneath need not be
    // drawn there. Empty (the default) when the filter does not say.
    virtual TRect CoveredRect() const { return {}; }

    double Duration() const { return duration_; }
    double Time() const { return time_; }
    double Feather() const { return feather_; }
    const TRect& Rect() const { return rect_; }
    // 0 ... 1: the time over the duration (0 for a zero duration).
    double Progress() const;
    // Reversed: the old slide goes through the filter, over the new one drawn plainly.
    bool Reverse() const { return reverse_; }
    // The drawer's whole target, set before the first frame.
    void SetTargetRect(const TRect& r) { target_ = r; }
    const TRect& TargetRect() const { return target_; }

protected:
    explicit TDrawFilter(bool reverse = false) : reverse_(reverse) {}

private:
    double duration_ = 0;
    double inv_duration_ = 0;
    double time_ = 0;
    double feather_ = 0;
    TRect rect_;
    TRect target_;
    bool reverse_;
};

// The soft edge of the shape wipes: 15 points x_i = i * 255 / 14 with values
// y_i = S(x_i), S a smooth step from 0 to 255 (x^2 / 128 below 127.5, mirrored above).
struct TSoftRamp {
    static constexpr int kPoints = 15;
    std::array<double, kPoints> x{}, y{};
    static const TSoftRamp& Get();
    // The smooth step at any x in 0 ... 255.
    static double Step(double x);
};

// The 256-entry smooth step of the sweeping edges: entry i = i * i div 128 below 128,
// entry 255 - i = 255 - entry i.
const std::array<uint8_t, 256>& SweepRamp();

// A quad (corners in order) of one opacity, each vertex its own place in the picture.
void EmitQuad(TEffController& c, double left, double top, double right, double bottom, double alpha);

}  // namespace kv
