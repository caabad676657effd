// kvtool play SHOW [--until MS] [--size WxH] [--dpi N] [--frames-at T1,T2,... --out DIR] [--start MS]
//                  [--pause-at MS]
// Plays a show headless, in real time, on the engine's own threads (engine and loader)
// with an off-screen drawing surface, and prints every notification as one JSON line:
//   {"event": "first_frame"}
//   {"event": "position", "time": ms, "duration": ms, "ended": false}
//   {"event": "action", "type": t, "param": p, "text": "..."}
//   {"event": "layout", "width": w, "height": h, "mode": m}
//   {"event": "barrier", "time": ms}
// --frames-at writes the frame on screen at each of those show times as frame_<T>.png into
// DIR (the frame shown last at or before T; the first one after T when none was before).
// It exits when the show ends, at --until (show time), when the show stands where no
// input can move it on (a barrier, or --pause-at), or, with --until, when the wall clock
// has run the --until time plus 10 s (a show that stands at one time, or loops below it);
// the last line on standard error says which.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "color_options.h"
#include "commands.h"
#include "effects/show_source.h"
#include "engine/engine_codes.h"
#include "engine/kvl_engine.h"
#include "engine/play_surface.h"
#include "foundation/exceptions.h"
#include "image/png_codec.h"
#include "json_out.h"
#include "package/show_locator.h"

namespace kvtool {

kv::TRef<kv::TKvlShowLocator> OpenShowOrFail(const std::string& path);

namespace {

bool ParseMs(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == 0 && std::isfinite(out) && std::fabs(out) < 1e15;
}

// The user-interface thread of the tool: functions posted by the engine run here in order.
class TUiQueue {
public:
    bool Post(std::function<void()> f) {
        std::lock_guard<std::mutex> g(lock_);
        queue_.push_back(std::move(f));
        ready_.notify_one();
        return true;
    }
    // Runs what arrived, waiting up to ms for the first.
    void RunFor(int ms) {
        std::deque<std::function<void()>> batch;
        {
            std::unique_lock<std::mutex> g(lock_);
            ready_.wait_for(g, std::chrono::milliseconds(ms), [&] { return !queue_.empty(); });
            batch.swap(queue_);
        }
        for (auto& f : batch) f();
    }

private:
    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
};

void Print(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The frame on screen at one asked time: the last one shown at or before it (a frame
// stands until the next is drawn), else the first one after it.
struct TWantedFrame {
    double time = 0;
    double shown_at = -INFINITY;
    bool at_or_before = false;
    kv::TRef<kv::TBitmap> picture;

    bool Wants(double frame_time) const {
        if (frame_time <= time) return !at_or_before || frame_time >= shown_at;
        return !picture;
    }
    void Take(double frame_time, kv::TRef<kv::TBitmap> frame) {
        shown_at = frame_time;
        at_or_before = frame_time <= time;
        picture = std::move(frame);
    }
};

// What the command line asks for.
struct TPlayArgs {
    std::string show_path, out_dir;
    double until = INFINITY, start = 0, pause_at = INFINITY;
    int width = 1280, height = 720;
    double dpi = 96;
    std::vector<TWantedFrame> wanted;
    ColorOptions colors;
};

TPlayArgs ParsePlayArgs(const std::vector<std::string>& args) {
    TPlayArgs p;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (TakeColorOption(args, i, p.colors)) {
        } else if (a == "--until") {
            if (!ParseMs(TakeValue(args, i), p.until)) throw UsageError("--until needs milliseconds");
        } else if (a == "--start") {
            if (!ParseMs(TakeValue(args, i), p.start)) throw UsageError("--start needs milliseconds");
        } else if (a == "--pause-at") {
            if (!ParseMs(TakeValue(args, i), p.pause_at)) throw UsageError("--pause-at needs milliseconds");
        } else if (a == "--size") {
            const std::string v = TakeValue(args, i);
            if (std::sscanf(v.c_str(), "%dx%d", &p.width, &p.height) != 2 || p.width < 1 || p.height < 1 ||
                p.width > 16384 || p.height > 16384)
                throw UsageError("--size needs WxH");
        } else if (a == "--dpi") {
            p.dpi = RangedNumber(a, TakeValue(args, i), 1, 10000);
        } else if (a == "--frames-at") {
            std::string v = TakeValue(args, i);
            size_t at = 0;
            while (at <= v.size()) {
                const size_t comma = std::min(v.find(',', at), v.size());
                TWantedFrame f;
                if (!ParseMs(v.substr(at, comma - at), f.time))
                    throw UsageError("--frames-at needs T1,T2,...");
                p.wanted.push_back(f);
                at = comma + 1;
            }
        } else if (a == "--out") {
            p.out_dir = TakeValue(args, i);
        } else {
            TakeShowPath(a, p.show_path);
        }
    }
    if (p.show_path.empty()) throw UsageError("SHOW is missing");
    if (!p.wanted.empty() && p.out_dir.empty()) throw UsageError("--frames-at needs --out DIR");
    return p;
}

// Where the played show stands, as its notifications tell.
struct TPlayState {
    bool ended = false, first_frame = false;
    double last_time = 0;
};

// Prints every notification of the engine as one JSON line and keeps the state up to date.
void ReportEvents(kv::TKvlEngine& engine, int64_t duration, TPlayState& state) {
    engine.SetOnFirstFrame([&state] {
        state.first_frame = true;
        Print("{\"event\": \"first_frame\"}");
    });
    engine.SetOnPosition([&state, duration](int64_t t, bool end) {
        state.last_time = double(t);
        state.ended |= end;
        Print("{\"event\": \"position\", \"time\": " + std::to_string(t) + ", \"duration\": " +
              std::to_string(duration) + ", \"ended\": " + (end ? "true" : "false") + "}");
    });
    engine.SetOnEvent([](const kv::TKvlEventData& e) {
        if (e.code == kv::kNotifyAction) {
            std::string line = "{\"event\": \"action\", \"type\": " + std::to_string(e.Data(0)) +
                               ", \"param\": " + std::to_string(e.Data(1)) + ", \"text\": ";
            AppendJsonString(line, e.text);
            Print(line + "}");
        } else if (e.code == kv::kNotifyLayout) {
            Print("{\"event\": \"layout\", \"width\": " + std::to_string(e.Data(0)) + ", \"height\": " +
                  std::to_string(e.Data(1)) + ", \"mode\": " + std::to_string(e.Data(2)) + "}");
        }
    });
}

// Keeps, for each wanted time, the frame on screen at that time (engine thread). A pass
// whose frame stood unchanged offers the frame last drawn again.
void CaptureFrames(kv::TKvlEngine& engine, kv::TKvlDrawController& controller, std::vector<TWantedFrame>& wanted,
                   std::mutex& lock, kv::TRef<kv::TBitmap>& last_picture) {
    auto offer = [&wanted, &controller, &last_picture](double frame_time) {
        for (TWantedFrame& w : wanted) {
            if (!w.Wants(frame_time)) continue;
            if (!last_picture) last_picture = controller.ReadFrame();
            if (last_picture) w.Take(frame_time, last_picture);
        }
    };
    engine.SetOnFrame([offer, &lock, &last_picture](const kv::TFrameInfo& frame, kv::TKvlDrawController&) {
        std::lock_guard<std::mutex> g(lock);
        last_picture.reset();
        offer(frame.time);
    });
    engine.SetOnFrameStands([offer, &lock](double time) {
        std::lock_guard<std::mutex> g(lock);
        offer(time);
    });
}

// Runs the user-interface queue until the show ends, reaches --until, stands where no input
// can move it on (a barrier, or paused at --pause-at), or the wall clock bounds the run;
// says which on standard error.
void PlayUntilDone(TUiQueue& ui, kv::TKvlEngine& engine, const TPlayArgs& args, const TPlayState& state) {
    // Show time can stand still or loop below --until: the wall clock bounds the run.
    const auto wall_start = std::chrono::steady_clock::now();
    const double wall_limit_ms = std::isfinite(args.until) ? std::max(0.0, args.until) + 10000.0 : INFINITY;
    auto wall_ms = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_start).count();
    };
    bool pause_posted = false;
    int standing_passes = 0;
    const char* reason = nullptr;
    for (;;) {
        ui.RunFor(20);
        if (state.ended) {
            reason = "the show ended";
            break;
        }
        if (state.last_time >= args.until) {
            reason = "show time reached --until";
            break;
        }
        if (state.first_frame && engine.StoppedAtBarrier()) {
            ui.RunFor(30);  // the reports of the pass that reached it
            Print("{\"event\": \"barrier\", \"time\": " + std::to_string(kv::TruncMs(engine.CurrentTime())) +
                  "}");
            reason = "the show stands at a barrier";
            break;
        }
        if (!pause_posted && state.last_time >= args.pause_at) {
            engine.PostPause(true);
            pause_posted = true;
        }
        // Paused: once the engine stands, nothing will move the show on.
        standing_passes = pause_posted && !engine.IsRunning() ? standing_passes + 1 : 0;
        if (standing_passes > 10) {
            reason = "the show stands paused";
            break;
        }
        if (wall_ms() >= wall_limit_ms) {
            reason = "the wall clock ran --until plus 10 s";
            break;
        }
    }
    std::fprintf(stderr, "play: stopped: %s\n", reason);
}

void WriteFrames(const std::vector<TWantedFrame>& wanted, const std::string& out_dir) {
    std::filesystem::create_directories(out_dir);
    for (const TWantedFrame& w : wanted) {
        if (!w.picture) {
            std::fprintf(stderr, "no frame drawn for %g ms\n", w.time);
            continue;
        }
        char name[64];
        std::snprintf(name, sizeof name, "frame_%lld.png", static_cast<long long>(kv::TruncMs(w.time)));
        kv::SavePng(*w.picture, (std::filesystem::path(out_dir) / name).string());
    }
}

}  // namespace

int RunPlay(const std::vector<std::string>& arguments) {
    TPlayArgs args = ParsePlayArgs(arguments);

    ApplyColorOptions(args.colors);
    auto show = OpenShowOrFail(args.show_path);
    if (!show->Project()) throw kv::Exception("The show has no project");
    kv::TRef<kv::TKvlSource> source = kv::OpenKvlSource(*show);
    const int64_t duration = kv::TruncMs(source->Duration());

    TUiQueue ui;
    kv::TRef<kv::TKvlDrawController> controller =
        kv::MakePlaySurface(args.width, args.height, !args.wanted.empty());
    kv::TKvlEngine::TOptions options;
    options.display_dpi = args.dpi;
    auto engine = kv::MakeRef<kv::TKvlEngine>(controller, options,
                                              [&](std::function<void()> f) { return ui.Post(std::move(f)); });

    TPlayState state;
    state.last_time = args.start;
    ReportEvents(*engine, duration, state);
    std::mutex frames_lock;
    kv::TRef<kv::TBitmap> last_picture;  // the frame last drawn, read once it is wanted
    if (!args.wanted.empty()) CaptureFrames(*engine, *controller, args.wanted, frames_lock, last_picture);

    engine->OpenSource(source, args.start);
    engine->Start();
    PlayUntilDone(ui, *engine, args, state);
    engine->Stop();
    ui.RunFor(0);

    if (!args.wanted.empty()) WriteFrames(args.wanted, args.out_dir);
    return kExitOk;
}

}  // namespace kvtool
