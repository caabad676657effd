#pragma once
// TKvlEngine: plays one open show on its own thread. Each pass of its loop it handles the
// requests of the user interface, opens shows, keeps the slide loader going, runs or holds
// the show clock (TShowRunner), composes the frame from the slides the loader has built and
// draws it through the draw controller when something changed, and posts the position and
// the actions back. The drawing context belongs to the engine thread: the drawer is made
// there, every device call happens there; the loader only builds and decodes.
//
// The user interface constructs it, opens the first show with OpenShow, Starts it and from
// then on posts requests (PostOpen, PostPause, PostMouse, ...). The clock is the open show's
// soundtrack player (silent on the tick counter without a sound device), or the silent
// clock for a show with nothing to play.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "audio/music_clock.h"
#include "engine/custom_engine.h"
#include "engine/draw_controller_base.h"
#include "engine/draw_container.h"
#include "engine/show_loader.h"
#include "engine/request_slot.h"
#include "engine/root_item.h"
#include "engine/show_runner.h"
#include "engine/source_timeline.h"
#include "overlay/third_slide.h"
#include "model/action.h"

namespace kv {

// Payload of request 11. The position is in pixels of the drawing surface (the window's
// client area), where the slides are laid out too.
class TMouseData : public TRefObject {
public:
    int event = kMouseOther;  // TKvlMouseEvent
    int buttons = 0;
    int button = 1;             // the button pressed or released: 1 left, 4 right, 5 middle
    bool double_click = false;  // the second press of a double click
    int x = 0, y = 0;
    int extra = 0;
    TKvlActionInfo default_action;  // carried out when no object takes the event
};

// What a drawn frame showed (for tools and tests).
struct TFrameInfo {
    double time = 0;
    std::vector<int32_t> slides;  // absolute indices, outgoing first
    bool in_transition = false;
};

class TKvlEngine : public TCustomKvlEngine {
public:
    struct TOptions {
        bool paused = false;
        bool no_overlay_controls = false;
        bool barriers = true;
        int32_t fit = kFitInside;
        std::string program_path;  // decides screen-saver mode
        // The first frame of an open is also kept as a picture and handed over with the
        // first-frame notification (SetOnFirstFramePicture), as long as SetFirstFramePicture
        // does not turn it off.
        bool first_frame_picture = false;
        // While the clock runs over a picture that stands, the engine sleeps until the
        // picture next changes, but wakes at least this often to report the position: its
        // listeners see the time in steps of about this much (at least the reports' own
        // 20 ms).
        int32_t still_position_step_ms = 20;
        // After a first frame handed over as a picture, the frames that follow wait until
        // whoever shows that picture says it is on the screen (FirstFrameShown), but at most
        // this long: until then they would only be drawn into a window nobody sees, and take
        // the processor from putting the picture on the screen.
        int32_t first_frame_show_wait_ms = 250;
        // Makes the clock an opened show runs on (its soundtrack player), which the engine
        // then starts; empty: the player over the first sound output that is heard
        // (MakeShowClock). Tests give players over devices of their own.
        std::function<TRef<TMusicClock>(TRef<TKvlSource>)> make_show_clock;
        // The display's vertical pixel density: the video-style navigation bar's size.
        double display_dpi = 96;
        // The navigation bar's time text from the built-in digits only (pictures that are
        // the same on every machine).
        bool builtin_digits = false;
    };

    TKvlEngine(TRef<TKvlDrawController> controller, TOptions options, Poster poster = nullptr);

    // Before Start: opens the first show at once (raises the open's errors).
    void OpenShow(TRef<TFileAccessor> files, TRef<TIniFile> project, double start_time);
    void OpenSource(TRef<TKvlSource> source, double start_time);

    // Starts the slide loader too, so that the first slides are built while the engine
    // thread makes its drawing context.
    bool Start() override;
    void Stop() override;

    // ---- requests (any thread)
    // Opens a show (with a project) or moves to a time (without one).
    void PostOpen(TRef<TFileAccessor> files, TRef<TIniFile> project, double start_time, int32_t request_id);
    void PostSeek(double time, int32_t request_id) { PostOpen(nullptr, nullptr, time, request_id); }
    void PostPause(bool pause);
    void PostMouse(TRef<TMouseData> mouse);
    void PostGrab();
    void PostCloseDialog();
    void PostHelp();
    // The volume the show plays at (0..1; anything else is held to that range). Whatever
    // changes the volume comes this way, so that the navigation bar shows it.
    void PostVolume(float volume);
    // Any thread: whether barriers stop the show; taken up at the next open or pass.
    void SetBarriersEnabled(bool enabled) { barriers_wanted_.store(enabled, std::memory_order_release); }
    // Any thread: whether the first frame of later opens is kept as a picture.
    void SetFirstFramePicture(bool keep) { first_frame_picture_.store(keep, std::memory_order_release); }
    // Any thread: the first frame's picture is on the screen; the frames after it go on.
    void FirstFrameShown() {
        awaiting_first_shown_.store(false, std::memory_order_release);
        Wake();
    }

    // Any thread: something the engine reads without a request changed (the window's
    // state or size, a redraw asked of its device): the standing engine looks at once.
    void WakeUp() { Wake(); }
    // Passes of the main loop so far (for tests).
    uint64_t PassCount() const { return passes_.load(std::memory_order_acquire); }
    // The longest the engine sleeps while the show stands and nothing on screen can change.
    static constexpr int kStandingWaitMs = 500;


    // ---- read by the user interface
    bool IsRunning() const { return running_.load(std::memory_order_acquire); }
    bool HasDialog() const { return has_dialog_.load(std::memory_order_acquire); }
    bool StoppedAtBarrier() const { return runner_.StoppedAtBarrier(); }
    // The show time the engine last settled on (at a barrier: the barrier's time).
    double CurrentTime() const { return timing_->Current(); }
    void ClearStoppedAtBarrier() { runner_.ClearStoppedAtBarrier(); }
    bool OverActionObject() const { return over_action_.load(std::memory_order_acquire); }
    std::string HitClassName() const;
    // The volume the show plays at (0..1).
    float Volume() const { return volume_shown_.load(std::memory_order_acquire); }
    // The navigation bar as of the last pass or pointer event: 0 none or the pointer
    // rests, 1 the pointer moved within the bar's rest time, 2 the pointer is on the bar.
    int NavigationState() const { return navigation_state_.load(std::memory_order_acquire); }

    // Engine thread, after every drawn frame (the drawing context is current).
    using FrameHandler = std::function<void(const TFrameInfo& frame, TKvlDrawController& controller)>;
    // Before Start.
    void SetOnFrame(FrameHandler handler) { on_frame_ = std::move(handler); }
    // Engine thread, after a pass at a new show time in which nothing moved: the frame last
    // drawn stands for that time too. Before Start.
    void SetOnFrameStands(std::function<void(double time)> handler) { on_frame_stands_ = std::move(handler); }
    TKvlDrawController& Controller() const { return *controller_; }

protected:
    void HandleMessage(int32_t code, TRefObject* payload) override;
    void OnThreadStart() override;
    void OnThreadStop() override;
    void Step() override;
    void Dispose() override;

private:
    void OpenInt(TRef<TKvlSource> source, bool reopen, double time, int32_t request_id);
    void CloseShow(bool free_loader, bool free_music);
    // After a halt: a player left from the show before gives way to this show's.
    void ReplaceStaleMusic();
    TRef<TMusicClock> MakeClock(TRef<TKvlSource> source);
    void ProcessAsyncOpen();
    void TakeSlideList(TSlideData& data);
    void PrepareSlides(bool running);
    void DeviceRestored();
    // Makes the drawing context while a helper thread takes the loader's slide lists.
    bool AttachServingLists();
    void PreloadListed();
    // Whether the frame just composed shows only the blank before the first slide.
    bool ShowsOnlyTheBlankBefore(double time) const;
    bool HoldFirstFrame(bool blank, double time) const;
    void DrawFrame(double time, bool forced, bool clear_only);
    void ReportFrame(double time);
    bool HitTestAndAct(const TMouseData& mouse, bool act);
    void DoAction(const TKvlActionInfo& action);
    // The one way the engine's volume changes: the player and the navigation bar follow.
    void SetVolume(float volume);
    void UpdateNavigationState();
    void OpenDialog(const std::string& name);
    void ReleaseDeviceObjects(TDrawContainer& container);
    // Frees the overlay, its textures first.
    void ReleaseOverlay();
    // How long to wait after a pass at show time `time` (see Step).
    int64_t PassWaitMs(double time, uint64_t pass_ms);
    int64_t PassWaitMsWithoutBar(double time, int64_t busy);
    // The earliest show time after `time` at which the picture may change while the clock
    // runs: a slide or transition boundary, a keyframe, a barrier, a timed action, the end.
    double NextChangeTime(double time) const;

    TRef<TKvlDrawController> controller_;
    TOptions options_;
    TRef<TTiming> timing_;
    TShowRunner runner_;
    TRef<TKvlSource> source_;
    // The show whose soundtrack the clock's player plays (an older one after an open while
    // playing, until the next halt).
    TRef<TKvlSource> music_source_;
    std::unique_ptr<TSourceTimeline> timeline_;
    TRef<TKvlSlideLoader> loader_;
    std::vector<TRef<TDrawContainer>> slides_;
    uint64_t list_version_ = 0;
    TRef<TThirdSlide> overlay_;
    TRef<TRootItem> root_;
    TRequestSlot slot_;
    bool paused_ = false;
    bool first_frame_reported_ = false;
    // A first frame of only the blank before the show waits at most this long after an
    // open for one that shows a slide.
    static constexpr uint64_t kFirstFrameHoldMs = 1000;
    uint64_t hold_first_frame_until_ = 0;
    std::atomic<bool> first_frame_picture_{false};
    // The first frame's picture went out and is not on the screen yet (until the tick).
    std::atomic<bool> awaiting_first_shown_{false};
    uint64_t await_first_shown_until_ = 0;
    bool frame_drawn_ = false;
    bool attached_ = false;
    float volume_ = 1.0f;
    uint64_t last_loop_ms_ = 0;
    // The last frame drawn: redrawn only when something differs.
    double drawn_time_ = -1e300;
    uint64_t drawn_version_ = ~uint64_t(0);
    bool frame_dirty_ = true;
    bool pass_drew_ = false;  // this pass drew a frame
    std::atomic<uint64_t> passes_{0};
    TRef<TMouseData> last_mouse_;
    // While the drawing context is made, requests other than slide lists wait here.
    std::atomic<bool> attaching_{false};
    std::vector<std::pair<int32_t, TRef<TRefObject>>> deferred_;
    FrameHandler on_frame_;
    std::function<void(double time)> on_frame_stands_;

    std::atomic<bool> running_{false};
    std::atomic<bool> barriers_wanted_{true};
    std::atomic<bool> has_dialog_{false};
    std::atomic<bool> over_action_{false};
    std::atomic<float> volume_shown_{1.0f};
    std::atomic<int> navigation_state_{0};
    mutable std::mutex hit_lock_;
    std::string hit_class_;
};

}  // namespace kv
