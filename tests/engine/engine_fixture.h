#pragma once
// Shows made from INI text for the engine's tests (pictures named in them are missing, so
// every slide shows its placeholder), a drawer that records which pictures each frame
// drew, and an engine on real threads whose notifications are collected as they come.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "config/ini.h"
#include "effects/show_source.h"
#include "engine/kvl_engine.h"
#include "image/image_cache.h"
#include "model/null_drawer.h"
#include "package/file_accessor.h"

namespace kvtest {

// "[Main]" lines, then n slides of `ms` each; slide k (from 1) shows "slideK.png";
// slide_lines[k - 1]: more keys of slide k; extra: more sections.
inline kv::TRef<kv::TIniFile> ShowProject(int n, int ms, const std::string& main,
                                          const std::vector<std::string>& slide_lines = {},
                                          const std::string& extra = {}) {
    std::string text = "[Main]\nopt_scr_width=640\nopt_scr_height=360\n" + main + "\n[Times]\nopt_slidescount=" +
                       std::to_string(n) + "\n";
    for (int k = 1; k <= n; ++k) text += "opt_synchpos" + std::to_string(k) + "=" + std::to_string(k * ms) + "\n";
    for (int k = 1; k <= n && k <= 50; ++k) {
        text += "[Slide" + std::to_string(k) + "]\n";
        if (size_t(k - 1) < slide_lines.size()) text += slide_lines[size_t(k - 1)] + "\n";
        text += "object Image\n GUID=img" + std::to_string(k) + "\n ImageName=slide" + std::to_string(k) +
                ".png\nend\n";
    }
    text += extra;
    auto project = kv::MakeRef<kv::TIniFile>();
    project->LoadFromUtf8(text);
    return project;
}

inline kv::TRef<kv::TKvlSource> ShowSource(kv::TRef<kv::TIniFile> project) {
    return kv::OpenKvlSource(kv::TFileAccessor::ForLooseFiles("/nonexistent-show-folder/"), std::move(project),
                             "/opt/kvplayer/kvplayer");
}

// Records, per top-level frame, the names of the pictures drawn and whether they were
// placeholders.
class RecordingDrawer : public kv::TNullDrawer {
public:
    struct Frame {
        std::vector<std::string> pictures;
        bool all_placeholders = true;
    };
    bool Draw(kv::TDrawItem& item) override {
        const bool top = depth_++ == 0;
        if (top) current_ = {};
        try {
            item.Draw(*this);
        } catch (...) {
            --depth_;
            throw;
        }
        if (--depth_ == 0 && top) {
            std::lock_guard<std::mutex> g(lock_);
            frames_.push_back(current_);
        }
        return true;
    }
    void DrawImage(kv::TImage& image, const kv::TVec3&, const kv::TImageDrawParams&, const kv::TVec3&,
                   const kv::TVec3&) override {
        current_.pictures.push_back(image.Name());
        auto* cached = dynamic_cast<kv::TCachedImage*>(&image);
        if (!cached || !cached->IsPlaceholder()) current_.all_placeholders = false;
    }
    std::vector<Frame> Frames() {
        std::lock_guard<std::mutex> g(lock_);
        return frames_;
    }

private:
    int depth_ = 0;
    Frame current_;
    std::mutex lock_;
    std::vector<Frame> frames_;
};

struct Position {
    int64_t time;
    bool ended;
};

// An engine over a recording drawer with its notifications collected.
class EngineRun {
public:
    explicit EngineRun(kv::TKvlEngine::TOptions options = {}, int w = 640, int h = 360) {
        controller = kv::MakeRef<kv::TPlainDrawController>(drawer, w, h);
        engine = kv::MakeRef<kv::TKvlEngine>(controller, options, [this](std::function<void()> f) {
            f();  // dispatched at once, on the engine thread
            return true;
        });
        engine->SetOnFirstFrame([this] { Add([&] { ++first_frames; }); });
        engine->SetOnPosition([this](int64_t t, bool ended) { Add([&] { positions.push_back({t, ended}); }); });
        engine->SetOnEvent([this](const kv::TKvlEventData& e) { Add([&] { events.push_back(e); }); });
        engine->SetOnFrame([this](const kv::TFrameInfo& f, kv::TKvlDrawController&) { Add([&] { frames.push_back(f); }); });
    }
    ~EngineRun() {
        if (engine) engine->Stop();
    }

    void Add(const std::function<void()>& f) {
        std::lock_guard<std::mutex> g(lock);
        f();
        changed.notify_all();
    }
    // Waits until the condition holds (under the lock), at most `seconds`.
    bool WaitFor(const std::function<bool()>& condition, double seconds = 30) {
        std::unique_lock<std::mutex> g(lock);
        return changed.wait_for(g, std::chrono::milliseconds(int64_t(seconds * 1000)), condition);
    }
    std::vector<Position> Positions() {
        std::lock_guard<std::mutex> g(lock);
        return positions;
    }
    std::vector<kv::TFrameInfo> Frames() {
        std::lock_guard<std::mutex> g(lock);
        return frames;
    }
    bool Ended() {
        for (const Position& p : positions)
            if (p.ended) return true;
        return false;
    }

    RecordingDrawer drawer;
    kv::TRef<kv::TPlainDrawController> controller;
    kv::TRef<kv::TKvlEngine> engine;
    std::mutex lock;
    std::condition_variable changed;
    int first_frames = 0;
    std::vector<Position> positions;
    std::vector<kv::TKvlEventData> events;
    std::vector<kv::TFrameInfo> frames;
};

}  // namespace kvtest
