#pragma once
// The automatic hiding of a navigation bar: a rest detector follows the pointer (a move of
// more than 5 pixels, city-block, counts as moving), and the bar fades out once the pointer
// rested longer than the limit and fades in when it moves again. A hovered bar never
// hides. A fade reversed half way goes on from the opacity it reached. Times are ms of
// whatever clock the caller uses.

#include <cstdint>

namespace kv {

class TNavHider {
public:
    static constexpr int32_t kRestDistance = 5;

    // enabled false: the bar always shows fully.
    TNavHider(bool enabled, int32_t rest_limit_ms, int32_t show_fade_ms, int32_t hide_fade_ms);

    // Every pointer event over the show.
    void Pointer(int32_t x, int32_t y, double now);
    // Every drawn frame: the opacity (0..100) the bar is drawn with now.
    double Update(double now, bool pointer_inside);
    // A fade runs (frames must go on).
    bool Fading(double now) const;
    // The pointer moved within the rest limit.
    bool Moving(double now) const;
    // Milliseconds from now until Update must look again because the pointer's rest
    // decides otherwise (the bar is due to hide, or to show): 0 when it is due already,
    // infinity while nothing but a pointer event can change it. Running fades aside.
    double NextChangeIn(double now, bool pointer_inside) const;
    bool Shown() const { return shown_; }
    bool Enabled() const { return enabled_; }

private:
    double Progress(double now) const;

    bool enabled_;
    double limit_;
    int32_t show_fade_, hide_fade_;
    bool shown_ = false;
    bool fade_ = false;
    double fade_start_ = 0, fade_end_ = 0;
    bool have_position_ = false;
    int32_t x_ = 0, y_ = 0;
    bool moved_ = false;  // false: rested since the start
    double moved_at_ = 0;
};

}  // namespace kv
