/*
 * Reports export progress on standard output in one of three modes fixed at construction. With
 * quiet it prints nothing. With json it prints JSON lines. Otherwise it prints a bar redrawn in
 * place with a carriage return, but only when standard output is a terminal. Update draws at most
 * four times a second and takes the frame total, show times and file times from the plan, while
 * Note and Summary print whole lines. Each whole line first goes through Close, which ends an open
 * bar line so the new line does not overwrite it.
 */
#pragma once
// The progress of kvtool export on standard output: on a terminal one line redrawn in place
// (a bar, percent, frames done of all, show time, frames per second, times real time, time
// left); with --json one object a line and a final summary; with --quiet nothing.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/export_plan.h"
#include "json_out.h"

namespace kvtool {

// Seconds as M:SS, or H:MM:SS from an hour on.
inline std::string Clock(double seconds) {
    // Negative values clamp to 0 and fractions are dropped. Examples: 65.7 gives "1:05" and 3725.9
    // gives "1:02:05".
    const int64_t s = std::max<int64_t>(0, int64_t(std::floor(seconds)));
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                      static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(s / 60),
                      static_cast<long long>(s % 60));
    return text;
}

// The progress of the export on standard output.
class TExportProgress {
public:
    // terminal_ is true only without json and quiet and when descriptor 1 is a terminal. With
    // output piped in plain mode, Update prints nothing, but Note and Summary still print.
    TExportProgress(bool json, bool quiet, const kv::TExportPlan& plan)
        : json_(json),
          quiet_(quiet),
          terminal_(!json && !quiet && ::isatty(1)),
          plan_(plan),
          start_(std::chrono::steady_clock::now()) {}

    void Note(const std::string& text) {
        if (quiet_) return;
        if (json_) {
            std::string line = "{\"note\": ";
            AppendJsonString(line, text);
            Line(line + "}");
        } else {
            Line(text);
        }
    }

    // After frame done (1-based count of frames encoded); the last one is always shown.
    void Update(int64_t done) {
        if (quiet_ || (!json_ && !terminal_)) return;
        const double wall = Seconds();
        const bool last = done >= plan_.FrameCount();
        // This skips repeated counts and allows one report per 0.25 s, except that the last frame
        // always gets through once. shown_at_ starts at -1, so the first call always draws.
        if (done <= shown_done_ || (!last && wall - shown_at_ < 0.25)) return;
        shown_at_ = wall;
        shown_done_ = done;
        // Both figures are averages since construction. Example: 300 of 900 frames done in 10 s
        // gives 30 fps and an eta of 600/30 = 20 s.
        const double fps = wall > 0 ? double(done) / wall : 0;
        const double eta = fps > 0 ? double(plan_.FrameCount() - done) / fps : 0;
        // This is the show time of the last frame encoded (index done-1), clamped to frame 0.
        const double show_ms = plan_.FrameShowTime(std::max<int64_t>(done - 1, 0));
        char text[256];
        if (json_) {
            std::snprintf(
                text, sizeof text,
                "{\"frame\": %lld, \"frames\": %lld, \"show_ms\": %lld, \"fps\": %.1f, \"eta_s\": %lld}",
                static_cast<long long>(done), static_cast<long long>(plan_.FrameCount()),
                static_cast<long long>(std::llround(show_ms)), fps,
                static_cast<long long>(std::llround(eta)));
            Line(text);
            return;
        }
        const double share = double(done) / double(plan_.FrameCount());
        constexpr int kBar = 30;
        // The bar length truncates, so a share of 0.5 gives 15 '#' and 15 '.'.
        const int filled = int(share * kBar);
        // This is file time (in ms) covered by the frames done, divided by wall seconds. Example:
        // 20 s of video made in 10 s shows 2.00x.
        const double speed = wall > 0 ? plan_.FileTime(done) / 1000.0 / wall : 0;
        std::snprintf(
            text, sizeof text, "\r[%s%s] %3d%%  %lld/%lld frames  show %s  %.1f fps  %.2fx  left %s ",
            std::string(size_t(filled), '#').c_str(), std::string(size_t(kBar - filled), '.').c_str(),
            int(share * 100), static_cast<long long>(done), static_cast<long long>(plan_.FrameCount()),
            Clock(show_ms / 1000).c_str(), fps, speed, Clock(eta).c_str());
        // The text starts with '\r' and has no newline, so the next update overwrites it;
        // line_open_ records that a newline is still owed.
        std::fputs(text, stdout);
        std::fflush(stdout);
        line_open_ = true;
    }

    void Summary(const std::string& file, int64_t frames, int64_t bytes, const std::string& video,
                 const std::string& audio, int32_t width, int32_t height, const std::string& rate) {
        if (quiet_) return;
        const double duration = plan_.Duration();
        if (json_) {
            std::string line = "{\"done\": true, \"file\": ";
            AppendJsonString(line, file);
            line += ", \"duration_ms\": " + std::to_string(std::llround(duration)) +
                    ", \"bytes\": " + std::to_string(bytes) + ", \"frames\": " + std::to_string(frames) +
                    ", \"streams\": [{\"type\": \"video\", \"codec\": \"" + video +
                    "\", \"width\": " + std::to_string(width) + ", \"height\": " + std::to_string(height) +
                    ", \"fps\": \"" + rate + "\"}";
            // The audio stream is listed only when an audio codec name is given, and always with 2
            // channels.
            if (!audio.empty())
                line += ", {\"type\": \"audio\", \"codec\": \"" + audio + "\", \"channels\": 2}";
            Line(line + "]}");
            return;
        }
        char text[512];
        // The ", " before the audio codec is added only when there is one. The final time is the
        // wall time since construction.
        std::snprintf(text, sizeof text, "%s: %s, %lld frames, %lld bytes, %s %dx%d at %s fps%s%s, in %s",
                      file.c_str(), Clock(duration / 1000).c_str(), static_cast<long long>(frames),
                      static_cast<long long>(bytes), video.c_str(), width, height, rate.c_str(),
                      audio.empty() ? "" : ", ", audio.c_str(), Clock(Seconds()).c_str());
        Line(text);
    }

    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

    // Ends the line redrawn in place (before an error or the summary).
    void Close() {
        if (line_open_) std::fputc('\n', stdout);
        std::fflush(stdout);
        line_open_ = false;
    }

private:
    // Close ends any open bar line first, so this line is not drawn over it.
    void Line(const std::string& text) {
        Close();
        std::fputs(text.c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

    bool json_, quiet_, terminal_;
    const kv::TExportPlan& plan_;
    std::chrono::steady_clock::time_point start_;
    double shown_at_ = -1;
    int64_t shown_done_ = 0;
    bool line_open_ = false;
};

}  // namespace kvtool
