// kvtool play SHOW [--until MS] [--size WxH] [--frames-at T1,T2,... --out DIR] [--start MS]
//                  [--pause-at MS]
// Plays a show headless, in real time, on the engine's own threads (engine and loader)
// with an off-screen drawing surface, and prints every notification as one JSON line:
//   {"event": "first_frame"}
//   {"event": "position", "time": ms, "duration": ms, "ended": false}
//   {"event": "action", "type": t, "param": p, "text": "..."}
//   {"event": "layout", "width": w, "height": h, "mode": m}
//   {"event": "barrier", "time": ms}
// --frames-at writes the frames drawn nearest those show times as frame_<T>.png into DIR.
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

#include "commands.h"
#include "effects/open_source.h"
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

// The frame drawn nearest one asked time.
struct TWantedFrame {
    double time = 0;
    double distance = INFINITY;
    kv::TRef<kv::TBitmap> picture;
};

}  // namespace

int RunPlay(const std::vector<std::string>& args) {
    std::string show_path, out_dir;
    double until = INFINITY, start = 0, pause_at = INFINITY;
    int width = 1280, height = 720;
    std::vector<TWantedFrame> wanted;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--until") {
            if (!ParseMs(TakeValue(args, i), until)) throw UsageError("--until needs milliseconds");
        } else if (a == "--start") {
            if (!ParseMs(TakeValue(args, i), start)) throw UsageError("--start needs milliseconds");
        } else if (a == "--pause-at") {
            if (!ParseMs(TakeValue(args, i), pause_at)) throw UsageError("--pause-at needs milliseconds");
        } else if (a == "--size") {
            const std::string v = TakeValue(args, i);
            if (std::sscanf(v.c_str(), "%dx%d", &width, &height) != 2 || width < 1 || height < 1 || width > 16384 ||
                height > 16384)
                throw UsageError("--size needs WxH");
        } else if (a == "--frames-at") {
            std::string v = TakeValue(args, i);
            size_t at = 0;
            while (at <= v.size()) {
                const size_t comma = std::min(v.find(',', at), v.size());
                TWantedFrame f;
                if (!ParseMs(v.substr(at, comma - at), f.time)) throw UsageError("--frames-at needs T1,T2,...");
                wanted.push_back(f);
                at = comma + 1;
            }
        } else if (a == "--out") {
            out_dir = TakeValue(args, i);
        } else {
            TakeShowPath(a, show_path);
        }
    }
    if (show_path.empty()) throw UsageError("SHOW is missing");
    if (!wanted.empty() && out_dir.empty()) throw UsageError("--frames-at needs --out DIR");

    auto show = OpenShowOrFail(show_path);
    if (!show->Project()) throw kv::Exception("The show has no project");
    kv::TRef<kv::TKvlSource> source = kv::OpenKvlSource(*show);
    const int64_t duration = kv::TruncMs(source->Duration());

    TUiQueue ui;
    kv::TRef<kv::TKvlDrawController> controller = kv::MakePlaySurface(width, height, !wanted.empty());
    kv::TKvlEngine::TOptions options;
    auto engine = kv::MakeRef<kv::TKvlEngine>(controller, options, [&](std::function<void()> f) {
        return ui.Post(std::move(f));
    });

    bool ended = false, first_frame = false;
    double last_time = start;
    engine->SetOnFirstFrame([&] {
        first_frame = true;
        Print("{\"event\": \"first_frame\"}");
    });
    engine->SetOnPosition([&](int64_t t, bool end) {
        last_time = double(t);
        ended |= end;
        Print("{\"event\": \"position\", \"time\": " + std::to_string(t) + ", \"duration\": " +
              std::to_string(duration) + ", \"ended\": " + (end ? "true" : "false") + "}");
    });
    engine->SetOnEvent([&](const kv::TKvlEventData& e) {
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
    std::mutex frames_lock;
    if (!wanted.empty())
        engine->SetOnFrame([&](const kv::TFrameInfo& frame, kv::TKvlDrawController& c) {
            std::lock_guard<std::mutex> g(frames_lock);
            bool read = false;
            kv::TRef<kv::TBitmap> picture;
            for (TWantedFrame& w : wanted) {
                const double d = std::fabs(frame.time - w.time);
                if (d >= w.distance) continue;
                if (!read) {
                    picture = c.ReadFrame();
                    read = true;
                }
                if (!picture) continue;
                w.distance = d;
                w.picture = picture;
            }
        });

    // Show time can stand still or loop below --until: the wall clock bounds the run.
    const auto wall_start = std::chrono::steady_clock::now();
    const double wall_limit_ms = std::isfinite(until) ? std::max(0.0, until) + 10000.0 : INFINITY;
    auto wall_ms = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall_start).count();
    };
    engine->OpenSource(source, start);
    engine->Start();
    bool pause_posted = false;
    int standing_passes = 0;
    const char* reason = nullptr;
    for (;;) {
        ui.RunFor(20);
        if (ended) {
            reason = "the show ended";
            break;
        }
        if (last_time >= until) {
            reason = "show time reached --until";
            break;
        }
        if (first_frame && engine->StoppedAtBarrier()) {
            ui.RunFor(30);  // the reports of the pass that reached it
            Print("{\"event\": \"barrier\", \"time\": " + std::to_string(kv::TruncMs(engine->CurrentTime())) + "}");
            reason = "the show stands at a barrier";
            break;
        }
        if (!pause_posted && last_time >= pause_at) {
            engine->PostPause(true);
            pause_posted = true;
        }
        // Paused: once the engine stands, nothing will move the show on.
        standing_passes = pause_posted && !engine->IsRunning() ? standing_passes + 1 : 0;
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
    engine->Stop();
    ui.RunFor(0);

    if (!wanted.empty()) {
        std::filesystem::create_directories(out_dir);
        for (const TWantedFrame& w : wanted) {
            if (!w.picture) {
                std::fprintf(stderr, "no frame drawn near %g ms\n", w.time);
                continue;
            }
            char name[64];
            std::snprintf(name, sizeof name, "frame_%lld.png", static_cast<long long>(kv::TruncMs(w.time)));
            kv::SavePng(*w.picture, (std::filesystem::path(out_dir) / name).string());
        }
    }
    return kExitOk;
}

}  // namespace kvtool
