#include "engine/kvl_engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "audio/kvl_music_player.h"
#include "audio/silent_clock.h"
#include "effects/show_source.h"
#include "engine/engine_codes.h"
#include "engine/slide_effects.h"
#include "foundation/clock.h"
#include "foundation/frame_log.h"
#include "foundation/log.h"
#include "model/picture_color.h"
#include "navbar/nav_options.h"
#include "package/load_throttle.h"

namespace kv {

namespace {

std::string Ms(double t) {
    return std::to_string(TruncMs(t));
}

}  // namespace

TKvlEngine::TKvlEngine(TRef<TKvlDrawController> controller, TOptions options, Poster poster)
    : TCustomKvlEngine(std::move(poster)),
      controller_(std::move(controller)),
      options_(std::move(options)),
      timing_(MakeRef<TTiming>()),
      runner_(timing_, TShowRunner::THooks{[this] { PrepareSlides(true); }, [this] { ReplaceStaleMusic(); }, nullptr}),
      paused_(options_.paused) {
    root_ = MakeRef<TRootItem>();
    if (controller_) {
        TRef<TThreadEventList> queue = SharedMessages();
        controller_->SetOnStateChanged([queue] { queue->Wake(); });
    }
    runner_.SetBarriersEnabled(options_.barriers);
    barriers_wanted_.store(options_.barriers);
    first_frame_picture_.store(options_.first_frame_picture);
}

std::string TKvlEngine::HitClassName() const {
    std::lock_guard<std::mutex> guard(hit_lock_);
    return hit_class_;
}

// ---- opening

void TKvlEngine::OpenShow(TRef<TFileAccessor> files, TRef<TIniFile> project, double start_time) {
    OpenSource(OpenKvlSource(std::move(files), std::move(project), options_.program_path), start_time);
}

void TKvlEngine::OpenSource(TRef<TKvlSource> source, double start_time) {
    OpenInt(std::move(source), false, start_time, CurrentRequestId());
}

void TKvlEngine::OpenInt(TRef<TKvlSource> source, bool reopen, double time, int32_t request_id) {
    LogMessage(std::string(reopen ? "Reopen from new position>>>>>>>> " : "Open from new position>>>>>>>> ") +
               Ms(time));
    const uint64_t started = TickCount();
    // What can fail is made before the show that plays goes.
    int32_t width = 0, height = 0;
    controller_->ClientSize(width, height);
    auto loader = MakeRef<TKvlSlideLoader>(source, timing_, int32_t(kSlideCacheCapacity), width, height);
    loader->SetDrawingSize(width, height, options_.fit);

    // The show stands while it changes; it starts again once the new slides are ready.
    runner_.Halt("Stop by Open");
    CloseShow(true, paused_);
    runner_.BeginOpen();

    source_ = std::move(source);
    timeline_ = std::make_unique<TSourceTimeline>(source_);
    runner_.SetTimeline(timeline_.get());
    loader_ = std::move(loader);
    // Custom transitions lay their content out as the slides of this show.
    InstallSlideEffects(TRef<TSlideProducer>::Share(&loader_->Producer()));
    loader_->ConnectEngine(SharedMessages());
    // A shadow made in the background wakes a standing engine to show it.
    loader_->Producer().Host().SetOnBackgroundDone([messages = SharedMessages()] { messages->Wake(); });
    // Until the first frame of the show is drawn the slides it shows have the processor.
    loader_->HoldBuildingAhead(true);

    // Opened while playing, the old show's music plays on until the next halt replaces it.
    if (!runner_.Clock().Player()) {
        runner_.Clock().SetPlayer(MakeClock(source_));
        music_source_ = source_;
    }
    if (!reopen) {
        const TSlideShowParams& p = loader_->Params();
        Notify(kNotifyLayout, {p.width, p.height, p.window_mode});
    }

    TThirdSlide::TSetup setup;
    setup.slide_rect = loader_->GetSlideRect();
    setup.window_width = loader_->DrawingWidth();
    setup.window_height = loader_->DrawingHeight();
    const TSlideGeometry g = loader_->Producer().Geometry();
    setup.slide_width = g.width;
    setup.slide_height = g.height;
    setup.no_controls = options_.no_overlay_controls;
    // The volume the engine keeps on every player it runs (a show switch makes a new one).
    setup.volume = runner_.Clock().Player() ? volume_ : 0;
    setup.duration_ms = TruncMs(std::nearbyint(source_->Duration()));
    setup.options = source_->Options();
    setup.pictures = &loader_->Producer().Host().Pictures();
    setup.navigation = ReadNavOptions(source_->Project());
    setup.dpi = options_.display_dpi;
    setup.builtin_digits = options_.builtin_digits;
    TOverlayCallbacks callbacks;
    callbacks.request_frame = [this] { frame_dirty_ = true; };
    // The bar's slider and mute button set the engine's volume: each pass puts it on the
    // player, so it also holds for the player of the next show.
    callbacks.set_volume = [this](float volume) { SetVolume(volume); };
    callbacks.go_to_time = [this](double ms) {
        DoAction(TKvlActionInfo{kActionGotoTime, int32_t(std::clamp(FiniteOr(ms, 0), 0.0, 2147483647.0)), {}});
    };
    callbacks.is_playing = [this] { return runner_.Running(); };
    callbacks.draw_background_bars = [this](TDeviceDrawer& drawer) { root_->DrawBackgroundBars(drawer); };
    // The logo's colours for the display (colour management): its table lives with the overlay.
    auto logo_table = std::make_shared<TGradeTableHandle>();
    callbacks.logo_color_table = [this, logo_table](const TImage& logo) -> TColorGradeTable* {
        std::shared_ptr<const TGradeTable> table = PictureColorTable(logo);
        TDeviceDrawer* drawer = attached_ ? controller_->Drawer() : nullptr;
        if (!table || !drawer) return nullptr;
        *logo_table = drawer->CreateGradeTable(*table);
        return logo_table->table;
    };
    ReleaseOverlay();
    overlay_ = MakeRef<TThirdSlide>(setup, std::move(callbacks));
    has_dialog_.store(false);
    UpdateNavigationState();

    // Open while playing, too, starts the new show at its start time: the old show's
    // barriers and actions mean nothing in the new one.
    runner_.SetBarriersEnabled(barriers_wanted_.load(std::memory_order_acquire));
    runner_.Seek(time, request_id);
    // This show's own player gets the time and the barrier at once: the music is prepared
    // while the slides are built, not after them.
    if (music_source_ == source_) runner_.PrepareMusic();
    first_frame_reported_ = false;
    awaiting_first_shown_.store(false, std::memory_order_release);
    hold_first_frame_until_ = TickCount() + kFirstFrameHoldMs;
    frame_dirty_ = true;
    LogMessage("Loader Inited To Time : " + std::to_string(TickCount() - started));
}

TRef<TMusicClock> TKvlEngine::MakeClock(TRef<TKvlSource> source) {
    if (!options_.make_show_clock) return MakeShowClock(std::move(source));
    TRef<TMusicClock> clock = options_.make_show_clock(std::move(source));
    if (!clock) clock = MakeRef<TSilentClock>();
    clock->Start();
    clock->SetPlaying(false);
    return clock;
}

void TKvlEngine::ReplaceStaleMusic() {
    if (!source_ || music_source_ == source_ || !runner_.Clock().Player()) return;
    LogMessage("TKvlEngine: the music of the show before is replaced");
    runner_.Clock().SetPlayer(MakeClock(source_));
    music_source_ = source_;
}

void TKvlEngine::CloseShow(bool free_loader, bool free_music) {
    if (loader_) {
        SetLoadThrottleMode(kLoadModeAbort);
        StopLoader(*loader_, Messages());
        SetLoadThrottleMode(LoadModeFor(runner_.Running()));
    }
    if (free_music && runner_.Clock().Player()) {
        runner_.Clock().Player()->SetPlaying(false);
        runner_.Clock().SetPlayer(nullptr);
    }
    if (free_loader) {
        for (const TRef<TDrawContainer>& c : slides_) ReleaseDeviceObjects(*c);
        slides_.clear();
        ++list_version_;
        // The dialogs take their pictures from the loader's host: they go first.
        ReleaseOverlay();
        if (loader_) RemoveSlideEffects(&loader_->Producer());
        loader_.reset();
        has_dialog_.store(false);
    }
}

void TKvlEngine::ProcessAsyncOpen() {
    TOpenParams* request = slot_.BeginProcessing();
    if (!request) return;
    if (request->IsOpen()) {
        LogMessage("TKvlEngine: Process AsyncEvent Open");
        try {
            TRef<TKvlSource> source =
                OpenKvlSource(std::move(request->files), std::move(request->project), options_.program_path);
            OpenInt(std::move(source), false, request->start_time, request->request_id);
        } catch (const EAbort&) {
            throw;
        } catch (const std::exception& e) {
            // The show that plays goes on, and its positions answer the newest request.
            LogMessage(std::string("TKvlEngine: open failed: ") + e.what());
            runner_.AdoptRequest(request->request_id);
        }
    } else {
        LogMessage("TKvlEngine: Process AsyncEvent SetPosition");
        runner_.Seek(request->start_time, request->request_id);
        frame_dirty_ = true;
    }
    LogBool("TKvlEngine: Process AsyncEvent Curren Pause Status: ", paused_);
    paused_ = slot_.EndProcessing();
    LogBool("TKvlEngine: Process AsyncEvent New Pause Status: ", paused_);
}

void TKvlEngine::ReleaseOverlay() {
    if (!overlay_) return;
    if (TDeviceDrawer* drawer = attached_ ? controller_->Drawer() : nullptr) {
        try {
            overlay_->ReleaseDeviceObjects(*drawer);
        } catch (const std::exception& e) {
            LogMessage(std::string("TKvlEngine: overlay release failed: ") + e.what());
        }
    }
    overlay_.reset();
}

// ---- requests

void TKvlEngine::PostOpen(TRef<TFileAccessor> files, TRef<TIniFile> project, double start_time,
                          int32_t request_id) {
    auto params = MakeRef<TOpenParams>();
    params->files = std::move(files);
    params->project = std::move(project);
    params->start_time = start_time;
    params->request_id = request_id;
    Messages().Post(kRequestOpen, params);
}

void TKvlEngine::PostPause(bool pause) {
    Messages().Post(kRequestPause, MakeRef<TModeData>(pause));
}

void TKvlEngine::PostMouse(TRef<TMouseData> mouse) {
    Messages().Post(kRequestMouse, std::move(mouse));
}

void TKvlEngine::PostGrab() {
    Messages().Post(kRequestGrab);
}

void TKvlEngine::PostCloseDialog() {
    Messages().Post(kRequestCloseDialog);
}

void TKvlEngine::PostHelp() {
    Messages().Post(kRequestHelp);
}

void TKvlEngine::PostVolume(float volume) {
    Messages().Post(kRequestVolume, MakeRef<TVolumeData>(volume));
}

void TKvlEngine::SetVolume(float volume) {
    if (!std::isfinite(volume)) return;
    volume = std::clamp(volume, 0.0f, 1.0f);
    volume_ = volume;
    volume_shown_.store(volume, std::memory_order_release);
    if (TMusicClock* player = runner_.Clock().Player()) player->SetVolume(volume);
    // The bar shows the volume whoever set it; its own slider's volume changes nothing there.
    if (overlay_) overlay_->VolumeUpdate(volume);
}

void TKvlEngine::UpdateNavigationState() {
    navigation_state_.store(overlay_ ? overlay_->NavigationState() : 0, std::memory_order_release);
}

void TKvlEngine::HandleMessage(int32_t code, TRefObject* payload) {
    if (attaching_.load(std::memory_order_acquire) && code != kRequestSlideList) {
        deferred_.emplace_back(code, TRef<TRefObject>::Share(payload));
        return;
    }
    switch (code) {
        case kRequestMouse:
            if (auto* mouse = dynamic_cast<TMouseData*>(payload)) {
                last_mouse_ = TRef<TMouseData>::Share(mouse);
                const bool acted = HitTestAndAct(*mouse, true);
                if (!acted && !mouse->default_action.IsNone()) DoAction(mouse->default_action);
            }
            break;
        case kRequestGrab: {
            TRef<TImage> image;
            if (root_->Compose(slides_, timing_->Current(), overlay_.get())) {
                root_->SetFrameArea(loader_ ? loader_->GetSlideRect() : TRect{},
                                    source_ ? source_->Options().BackgroundPixel() : 0);
                if (overlay_) overlay_->SetHideOwnImages(true);
                try {
                    image = controller_->GrabFrame(*root_, loader_ ? loader_->GetSlideRect() : TRect{},
                                                   source_ ? source_->Options().BackgroundPixel() : 0);
                } catch (const std::exception& e) {
                    LogMessage(std::string("TKvlEngine: grab failed: ") + e.what());
                }
                if (overlay_) overlay_->SetHideOwnImages(false);
            }
            if (image) {
                LogMessage("********************* Image " + std::to_string(image->Width()) + "x" +
                           std::to_string(image->Height()));
                TKvlEventData event;
                event.code = kNotifyGrab;
                event.object = image;
                Notify(std::move(event));
            } else {
                LogMessage("********************* Image not Assigned");
            }
            break;
        }
        case kRequestCloseDialog:
            if (overlay_) overlay_->CloseTopDialog();
            frame_dirty_ = true;
            break;
        case kRequestHelp:
            OpenDialog("help");
            break;
        case kRequestSlideList:
            if (auto* data = dynamic_cast<TSlideData*>(payload)) TakeSlideList(*data);
            break;
        case kRequestOpen:
            if (auto* params = dynamic_cast<TOpenParams*>(payload)) slot_.Receive(*params, paused_);
            break;
        case kRequestVolume:
            if (auto* data = dynamic_cast<TVolumeData*>(payload)) SetVolume(data->volume);
            break;
        case kRequestPause:
            if (auto* mode = dynamic_cast<TModeData*>(payload)) {
                if (!slot_.ReceivePause(mode->pause)) {
                    LogBool("TKvlEngine: Before Pause Status: ", paused_);
                    paused_ = mode->pause;
                    LogBool("TKvlEngine: SetPauseEvent Direct: ", paused_);
                }
            }
            break;
        default:
            break;
    }
    has_dialog_.store(overlay_ && overlay_->HasDialog());
}

// ---- slides

void TKvlEngine::ReleaseDeviceObjects(TDrawContainer& container) {
    TDeviceDrawer* drawer = attached_ ? controller_->Drawer() : nullptr;
    if (drawer && container.preloaded && container.Slide()) {
        try {
            container.Slide()->ReleaseDeviceObjects(*drawer);
        } catch (const std::exception& e) {
            LogMessage(std::string("TKvlEngine: release failed: ") + e.what());
        }
    }
    container.preloaded = false;
}

void TKvlEngine::TakeSlideList(TSlideData& data) {
    std::vector<TRef<TDrawContainer>> list;
    for (const TRef<TSlideContainer>& c : data.containers)
        if (auto* d = dynamic_cast<TDrawContainer*>(c.get())) list.push_back(TRef<TDrawContainer>::Share(d));
    // What leaves the list gives its device resources back here, on the drawing thread;
    // the loader frees the rest once this send returns.
    for (const TRef<TDrawContainer>& old : slides_)
        if (std::find(list.begin(), list.end(), old) == list.end()) ReleaseDeviceObjects(*old);
    slides_ = std::move(list);
    ++list_version_;
    LogMessage(data.Describe());
    // Decoded on the loader thread; the textures are made here.
    PreloadListed();
}

void TKvlEngine::PrepareSlides(bool /*running*/) {
    TDeviceDrawer* drawer = attached_ ? controller_->Drawer() : nullptr;
    if (!drawer) return;
    const double offset = timing_->Current();
    for (const TRef<TDrawContainer>& c : slides_) {
        if (!c->Slide()) continue;
        const double local = offset - c->Span().start;
        try {
            c->Slide()->Preload(*drawer);
            LogMessage("PreloadEx Time: " + Ms(local));
            c->Slide()->PreloadEx(*drawer, local);
            c->preloaded = true;
        } catch (const std::exception& e) {
            LogMessage(std::string("TKvlEngine: preload failed: ") + e.what());
        }
    }
}

void TKvlEngine::DeviceRestored() {
    first_frame_reported_ = false;
    awaiting_first_shown_.store(false, std::memory_order_release);
    runner_.Halt("Stop by Reinited");
    for (const TRef<TDrawContainer>& c : slides_) ReleaseDeviceObjects(*c);
    int32_t width = 0, height = 0;
    controller_->ClientSize(width, height);
    if (source_ && loader_ && (std::max(width, 10) != loader_->DrawingWidth() ||
                               std::max(height, 10) != loader_->DrawingHeight())) {
        LogMessage("OpenInt on diff size: " + std::to_string(width) + "x" + std::to_string(height));
        OpenInt(source_, true, runner_.Clock().GetTime(), runner_.RequestId());
    }
    TDeviceDrawer* drawer = attached_ ? controller_->Drawer() : nullptr;
    if (drawer)
        for (size_t i = 1; i < slides_.size(); ++i) {
            try {
                slides_[i]->Slide()->Preload(*drawer);
                slides_[i]->preloaded = true;
            } catch (const std::exception& e) {
                LogMessage(std::string("TKvlEngine: preload failed: ") + e.what());
            }
        }
    frame_dirty_ = true;
    LogMessage("DrawDevice Reinited (Slides:" + std::to_string(slides_.size()) + ")");
}

// ---- the loop

bool TKvlEngine::Start() {
    if (loader_ && !loader_->Active()) loader_->Start();
    return TCustomKvlEngine::Start();
}

bool TKvlEngine::AttachServingLists() {
    // Making the context takes tens of milliseconds, in which the loader would wait in its
    // first send. A helper takes the lists meanwhile: with no drawer yet, taking a list
    // touches no device, and nothing else of the engine runs until the helper has ended.
    attaching_.store(true, std::memory_order_release);
    std::atomic<bool> done{false};
    std::thread helper([&] {
        while (!done.load(std::memory_order_acquire)) {
            Messages().Process();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    bool attached = false;
    try {
        attached = controller_->Attach();
    } catch (...) {
        done.store(true, std::memory_order_release);
        helper.join();
        attaching_.store(false, std::memory_order_release);
        throw;
    }
    done.store(true, std::memory_order_release);
    helper.join();
    attaching_.store(false, std::memory_order_release);
    return attached;
}

void TKvlEngine::PreloadListed() {
    TDeviceDrawer* drawer = attached_ ? controller_->Drawer() : nullptr;
    if (!drawer) return;
    for (const TRef<TDrawContainer>& c : slides_) {
        if (c->preloaded || !c->Slide()) continue;
        try {
            c->Slide()->Preload(*drawer);
            c->Slide()->PreloadEx(*drawer, 0.0);
            c->preloaded = true;
        } catch (const std::exception& e) {
            LogMessage(std::string("TKvlEngine: preload failed: ") + e.what());
        }
    }
}

void TKvlEngine::OnThreadStart() {
    // The drawing context is made current here and stays with this thread.
    attached_ = AttachServingLists();
    if (!attached_) LogMessage("TKvlEngine: no drawing device");
    // Lists taken while there was no drawer get their textures now; the requests that
    // came meanwhile are handled in their order.
    PreloadListed();
    std::vector<std::pair<int32_t, TRef<TRefObject>>> deferred;
    deferred.swap(deferred_);
    for (auto& [code, payload] : deferred) HandleMessage(code, payload.get());
    last_loop_ms_ = TickCount();
}

void TKvlEngine::OnThreadStop() {
    try {
        runner_.Halt("Stop by Close");
        CloseShow(true, true);
        root_->Compose({}, 0, nullptr);
        controller_->Close();
    } catch (const std::exception& e) {
        LogMessage(std::string("TKvlEngine: close failed: ") + e.what());
    }
    attached_ = false;
    running_.store(false);
    TCustomKvlEngine::OnThreadStop();
}

void TKvlEngine::Step() {
    if (Messages().Closed()) return;
    passes_.fetch_add(1, std::memory_order_acq_rel);
    pass_drew_ = false;
    if (TMusicClock* player = runner_.Clock().Player(); player && player->GetVolume() != volume_)
        player->SetVolume(volume_);
    Messages().Process();
    runner_.SetBarriersEnabled(barriers_wanted_.load(std::memory_order_acquire));
    if (slot_.HasPending()) ProcessAsyncOpen();
    if (loader_ && !loader_->Active() && !Terminated()) loader_->Start();

    const uint32_t state = controller_->GetState();
    bool hold = false;
    if ((state & kDrawDeviceWasLost) && (state & kDrawDeviceReady)) {
        DeviceRestored();
        hold = true;
    }
    if (Terminated()) return;

    std::vector<TSlideSpan> spans;
    spans.reserve(slides_.size());
    for (const TRef<TDrawContainer>& c : slides_) spans.push_back(c->Span());
    TPassInputs in;
    in.paused = paused_;
    in.pausing_dialog = overlay_ && overlay_->HasPausingDialog();
    in.pause_when_inactive = source_ && source_->PauseWhenInactive();
    in.hold = hold;
    in.draw_state = state;
    in.slides = spans;
    TPassResult result = runner_.Pass(in);
    running_.store(runner_.Running(), std::memory_order_release);
    if (overlay_) {
        overlay_->SetTime(result.time);
        UpdateNavigationState();
        // A dialog whose fade ended is gone: the window's Esc ends the show again.
        has_dialog_.store(overlay_->HasDialog());
    }
    if (result.timed_action) DoAction(TKvlActionInfo{kActionRunApp, kActionStartedByShow, *result.timed_action});
    if (result.draw.draw) DrawFrame(result.time, result.draw.forced, result.draw.clear_only);
    for (TKvlEventData& n : result.notifications) Notify(std::move(n));

    const uint64_t pass_ms = TickCount() - last_loop_ms_;
    const int64_t wait = PassWaitMs(result.time, pass_ms);
    WaitForWork(wait);
    if (wait > PassSleepMs(pass_ms)) runner_.Clock().Resync();
    last_loop_ms_ = TickCount();
}

int64_t TKvlEngine::PassWaitMs(double time, uint64_t pass_ms) {
    const int64_t busy = PassSleepMs(pass_ms);
    // While frames are drawn, or something waits to be done, the passes go on as they are.
    if (pass_drew_ || frame_dirty_ || slot_.HasPending() || (overlay_ && overlay_->IsFading())) return busy;
    // A navigation bar shown while the pointer moved hides once the pointer has rested
    // long enough, also while the show stands: the pass that starts its fade comes then.
    int64_t bar = std::numeric_limits<int64_t>::max();
    if (overlay_ && NavigationState() == 1) {
        const double in = overlay_->NavigationChangeIn();
        if (in < double(kStandingWaitMs)) bar = std::max(busy, int64_t(std::ceil(in)));
    }
    return std::min(bar, PassWaitMsWithoutBar(time, busy));
}

int64_t TKvlEngine::PassWaitMsWithoutBar(double time, int64_t busy) {
    // Standing: only a request, a new slide list or a wake-up changes anything.
    if (!runner_.Running()) return kStandingWaitMs;
    // Running while the picture stands: nothing moves until the next change. The show clock
    // follows the music, which may run a little fast: wake a little early.
    const double ahead = NextChangeTime(time) - time - 2;
    if (!(ahead > double(busy))) return busy;
    const int64_t step = std::max<int64_t>(options_.still_position_step_ms, busy);
    return ahead >= double(step) ? step : int64_t(ahead);
}

double TKvlEngine::NextChangeTime(double time) const {
    double next = std::numeric_limits<double>::infinity();
    auto consider = [&](double at) {
        if (at > time && at < next) next = at;
    };
    for (const TRef<TDrawContainer>& c : slides_) {
        const TSlideSpan& s = c->Span();
        for (double at : {s.start, s.start + s.effect, s.end, s.visible_end}) consider(at);
        const TKvlSlide* slide = c->Slide();
        if (!slide || !slide->Props() || !(s.start <= time && time <= s.visible_end)) continue;
        const double local = slide->Props()->NextChangeAfter(time - s.start);
        if (local <= time - s.start) return time;
        consider(s.start + local);
    }
    consider(runner_.Barrier().time);
    consider(runner_.NextAction().time);
    if (timeline_ && !timeline_->Repeats()) consider(timeline_->Duration());
    return next;
}

void TKvlEngine::DrawFrame(double time, bool forced, bool clear_only) {
    if (awaiting_first_shown_.load(std::memory_order_acquire)) {
        if (TickCount() < await_first_shown_until_) {
            // Drawn as soon as the first picture is on the screen.
            frame_dirty_ = true;
            return;
        }
        awaiting_first_shown_.store(false, std::memory_order_release);
    }
    // Nothing moved since the last frame: the picture stands as it is (unless a shadow made
    // in the background has arrived: the objects waiting for it take it as they are set).
    const bool background_done = loader_ && loader_->Producer().Host().TakeBackgroundDone();
    if (!forced && !frame_dirty_ && time == drawn_time_ && list_version_ == drawn_version_ &&
        !(overlay_ && overlay_->IsFading()) && !background_done)
        return;
    bool any = false;
    if (clear_only && frame_drawn_) {
        // The window must be drawn again (it was exposed, or has just appeared) while the
        // slides are not ready for the time: it keeps what it shows, the last frame, rather
        // than going black, and the next frame that can be drawn is drawn in full.
        frame_dirty_ = true;
        return;
    }
    if (clear_only) {
        if (HoldFirstFrame(true, time)) return;
        root_->Compose({}, time, overlay_.get());
    } else {
        any = root_->Compose(slides_, time, overlay_.get());
        if (!any) return;
        if (HoldFirstFrame(ShowsOnlyTheBlankBefore(time), time)) return;
        if (!forced && !frame_dirty_ && !root_->Changed()) {
            drawn_time_ = time;
            if (frame_drawn_ && on_frame_stands_) on_frame_stands_(time);
            return;
        }
    }
    if (last_mouse_ && any) HitTestAndAct(*last_mouse_, false);
    const bool keep = !first_frame_reported_ && first_frame_picture_.load(std::memory_order_acquire);
    if (keep) controller_->KeepNextFrame();
    bool drawn = false;
    try {
        root_->SetUnsharpAmount(source_ ? source_->Options().unsharp_amount : 0);
        root_->SetFrameArea(loader_ ? loader_->GetSlideRect() : TRect{},
                            source_ ? source_->Options().BackgroundPixel() : 0);
        drawn = controller_->DrawFrame(*root_, loader_ ? loader_->GetSlideRect() : TRect{},
                                       source_ ? source_->Options().BackgroundPixel() : 0);
    } catch (const std::exception& e) {
        LogMessage(std::string("TKvlEngine: frame not drawn: ") + e.what());
        drawn = false;
    }
    if (!drawn) return;
    if (FrameLogOn()) {
        std::string line = "frame " + Ms(time) + " slides";
        for (TDrawContainer* c : root_->Shown()) line += " " + std::to_string(c->Index());
        FrameLogLine(line);
    }
    root_->Snapshot();
    pass_drew_ = true;
    drawn_time_ = time;
    drawn_version_ = list_version_;
    frame_dirty_ = false;
    frame_drawn_ = true;
    if (!first_frame_reported_) {
        first_frame_reported_ = true;
        if (loader_) loader_->HoldBuildingAhead(false);
        TKvlEventData event;
        event.code = kNotifyFirstFrame;
        if (keep) event.object = controller_->TakeKeptFrame();
        if (event.object) {
            await_first_shown_until_ = TickCount() + uint64_t(std::max(options_.first_frame_show_wait_ms, 0));
            awaiting_first_shown_.store(true, std::memory_order_release);
        }
        Notify(std::move(event));
    }
    ReportFrame(time);
}

bool TKvlEngine::ShowsOnlyTheBlankBefore(double time) const {
    const std::vector<TDrawContainer*>& shown = root_->Shown();
    for (TDrawContainer* c : shown) {
        // A slide whose transition has not begun is not on the screen yet.
        const bool not_begun = root_->InTransition() && c == shown.back() && time <= c->Span().start;
        if (c->Index() >= 0 && !not_begun) return false;
    }
    return true;
}

bool TKvlEngine::HoldFirstFrame(bool blank, double time) const {
    // The window shows with the show's first picture. A frame of nothing but the blank
    // before the first slide waits while the clock runs into the first slide, or will
    // run as soon as the slides are built and the music is ready; a show that stands
    // there shows it.
    if (first_frame_reported_ || !blank) return false;
    // Whatever keeps the show from going on, the window does not wait for ever.
    if (TickCount() >= hold_first_frame_until_) return false;
    if (runner_.Running()) return true;
    if (paused_) return false;
    std::vector<TSlideSpan> spans;
    for (const TRef<TDrawContainer>& c : slides_) spans.push_back(c->Span());
    if (!AreSlidesReady(false, spans, time)) return true;
    TMusicClock* player = runner_.Clock().Player();
    return player && !player->IsReady();
}

void TKvlEngine::ReportFrame(double time) {
    if (!on_frame_) return;
    TFrameInfo info;
    info.time = time;
    info.in_transition = root_->InTransition();
    for (TDrawContainer* c : root_->Shown()) info.slides.push_back(c->Index());
    on_frame_(info, *controller_);
}

// ---- pointer and actions

bool TKvlEngine::HitTestAndAct(const TMouseData& mouse, bool act) {
    bool over_action = false;
    std::string hit_class;
    TKvlActionInfo action;
    bool consumed = false;
    if (overlay_) {
        TOverlayPointer pointer;
        pointer.button = mouse.button;
        pointer.double_click = mouse.double_click;
        pointer.repeat = !act;
        TOverlayHit hit = overlay_->HitTest(mouse.event, mouse.x, mouse.y, mouse.buttons, pointer);
        consumed = hit.consumed;
        action = hit.action;
        if (hit.object && !hit.object->ActionText().empty()) {
            over_action = true;
            hit_class = TKvlObject::ClassOfKind(hit.object->Kind());
        } else if (hit.over_navigation_bar) {
            hit_class = "NavPanel";
        }
    }
    if (!consumed) {
        const double t = timing_->Current() == 0 ? 0.1 : timing_->Current();
        for (size_t i = slides_.size(); i-- > 0;) {
            TDrawContainer& c = *slides_[i];
            if (!(c.Span().start < t && t <= c.Span().visible_end) || !c.Slide()) continue;
            TKvlHitResult r = c.Slide()->HitTestAt(mouse.event, mouse.x, mouse.y, mouse.buttons);
            if (r.changed) frame_dirty_ = true;
            if (r.object && !r.object->ActionText().empty()) {
                over_action = true;
                hit_class = TKvlObject::ClassOfKind(r.object->Kind());
            }
            if (!r.action.IsNone()) {
                action = r.action;
                break;
            }
        }
    }
    bool hit_changed = over_action_.exchange(over_action) != over_action;
    {
        std::lock_guard<std::mutex> guard(hit_lock_);
        if (hit_class_ != hit_class) hit_changed = true;
        hit_class_ = hit_class;
    }
    UpdateNavigationState();
    if (hit_changed) Notify(kNotifyHitChanged);
    if (!act || action.IsNone()) return false;
    DoAction(action);
    return true;
}

void TKvlEngine::OpenDialog(const std::string& name) {
    if (!loader_ || !overlay_) return;
    TRef<TKvlDialog> dialog;
    try {
        dialog = loader_->Producer().MakeDialog(name);
    } catch (const std::exception& e) {
        LogMessage("TKvlEngine: dialog " + name + " not built: " + e.what());
    }
    if (!dialog) return;
    if (TDeviceDrawer* drawer = attached_ ? controller_->Drawer() : nullptr) {
        try {
            dialog->Preload(*drawer);
        } catch (const std::exception& e) {
            LogMessage("TKvlEngine: dialog " + name + " not preloaded: " + e.what());
        }
    }
    overlay_->OpenDialog(std::move(dialog));
    frame_dirty_ = true;
    has_dialog_.store(overlay_->HasDialog());
}

void TKvlEngine::DoAction(const TKvlActionInfo& action) {
    if (action.IsNone()) return;
    switch (action.Kind) {
        case kActionPrevSlide:
        case kActionNextSlide:
        case kActionGotoSlide:
        case kActionRunPresentation:
            if (overlay_) overlay_->ClosePausingDialogs();
            frame_dirty_ = true;
            break;
        case kActionHelp:
            OpenDialog("help");
            return;
        case kActionOpenDialog:
            OpenDialog(action.Text);
            return;
        case kActionCloseDialog:
            if (overlay_ && overlay_->HasDialog()) {
                overlay_->CloseTopDialog();
                frame_dirty_ = true;
                has_dialog_.store(overlay_->HasDialog());
                return;
            }
            break;
        default:
            break;
    }
    TKvlEventData event;
    event.code = kNotifyAction;
    event.data = {action.Kind, action.Number};
    event.text = action.Text;
    Notify(std::move(event));
}

// ---- end

void TKvlEngine::Stop() {
    TCustomKvlEngine::Stop();
    // A thread that never ran leaves the show to close here (no device resources exist).
    CloseShow(true, true);
}

void TKvlEngine::Dispose() {
    TCustomKvlEngine::Dispose();
    CloseShow(true, true);
    source_.reset();
    music_source_.reset();
    timeline_.reset();
    runner_.SetTimeline(nullptr);
    root_.reset();
    controller_.reset();
}

}  // namespace kv
