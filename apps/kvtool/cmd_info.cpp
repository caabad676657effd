// kvtool info SHOW [--json]: opens a show as the player does and prints its model: the
// slide count, duration, end mode, design size, and each slide's timing, end and start
// actions, and the transition into each slide. With --json, one object (each slide's
// "transition": {"kind": "push", "duration": 2000, "smoothing": 0.001}, or null for a cut);
// otherwise a table.

#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "effects/show_source.h"
#include "foundation/exceptions.h"
#include "json_out.h"
#include "package/show_locator.h"

namespace kvtool {

kv::TRef<kv::TKvlShowLocator> OpenShowOrFail(const std::string& path);

namespace {

// Milliseconds as the shortest decimal that reads back the same ("2000", "1234.5").
std::string Ms(double v) {
    char buf[32];
    auto result = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, result.ptr);
}

struct SlideRow {
    int32_t index;
    std::string id;
    kv::TSlideTiming timing;
    kv::TEndAction end;
    std::optional<std::string> start_action;
    kv::TTransitionChoice transition;  // into the slide; no effect: a cut
};

// The transitions are chosen in slide order, as a show played from its start meets them.
std::vector<SlideRow> Rows(kv::TKvlSource& source) {
    std::vector<SlideRow> rows;
    for (int32_t i = 0; i < source.SlideCount(); ++i)
        rows.push_back({i, source.SlideId(i), source.SlideTiming(i), source.EndAction(i), source.StartAction(i),
                        source.ChooseTransition(i)});
    return rows;
}

std::string Json(kv::TKvlSource& source) {
    const kv::TShowOptions& o = source.Options();
    std::string out =
        "{\"slides\": " + std::to_string(source.SlideCount()) + ", \"duration\": " + Ms(source.Duration()) +
        ", \"repeat\": \"" + kv::RepeatModeName(source.RepeatMode()) + "\", \"design\": [" +
        std::to_string(o.design_width) + ", " + std::to_string(o.design_height) + "], \"timeline\": [";
    bool first = true;
    for (const SlideRow& r : Rows(source)) {
        if (!first) out += ", ";
        first = false;
        out += "{\"index\": " + std::to_string(r.index) + ", \"id\": ";
        AppendJsonString(out, r.id);
        out += ", \"start\": " + Ms(r.timing.start) + ", \"end\": " + Ms(r.timing.end) +
               ", \"effect\": " + Ms(r.timing.effect) + ", \"next_effect\": " + Ms(r.timing.next_effect) +
               ", \"visible_end\": " + Ms(r.timing.visible_end) +
               ", \"barrier\": " + (r.end.barrier ? "true" : "false") + ", \"loop\": " + Ms(r.end.loop) +
               ", \"start_action\": ";
        if (r.start_action)
            AppendJsonString(out, *r.start_action);
        else
            out += "null";
        out += ", \"transition\": ";
        if (r.transition.effect && r.transition.duration > 0) {
            out += "{\"kind\": ";
            AppendJsonString(out, r.transition.effect->KindName());
            out += ", \"duration\": " + Ms(r.transition.duration) + ", \"smoothing\": " +
                   Ms(r.transition.smoothness) + "}";
        } else {
            out += "null";
        }
        out += "}";
    }
    out += "]}";
    return out;
}

void PrintTable(kv::TKvlSource& source) {
    const kv::TShowOptions& o = source.Options();
    std::printf("slides    %d\nduration  %s ms\nrepeat    %s\ndesign    %d x %d\n", source.SlideCount(),
                Ms(source.Duration()).c_str(), kv::RepeatModeName(source.RepeatMode()), o.design_width,
                o.design_height);
    if (source.SlideCount() == 0) return;
    std::printf("\n%5s  %-20s %10s %10s %8s %8s %11s  %-7s %8s  %s\n", "index", "id", "start", "end",
                "effect", "next", "visible_end", "barrier", "loop", "start_action");
    for (const SlideRow& r : Rows(source)) {
        std::printf("%5d  %-20s %10s %10s %8s %8s %11s  %-7s %8s  %s\n", r.index, r.id.c_str(),
                    Ms(r.timing.start).c_str(), Ms(r.timing.end).c_str(), Ms(r.timing.effect).c_str(),
                    Ms(r.timing.next_effect).c_str(), Ms(r.timing.visible_end).c_str(),
                    r.end.barrier ? "yes" : "no", Ms(r.end.loop).c_str(),
                    r.start_action ? r.start_action->c_str() : "-");
    }
}

}  // namespace

int RunInfo(const std::vector<std::string>& args) {
    std::string path;
    bool json = false;
    for (const std::string& a : args) {
        if (a == "--json")
            json = true;
        else if (a.size() > 1 && a[0] == '-')
            throw UsageError("unknown option " + a);
        else if (path.empty())
            path = a;
        else
            throw UsageError("more than one show: " + a);
    }
    if (path.empty()) throw UsageError("one show is needed");

    auto show = OpenShowOrFail(path);
    kv::TRef<kv::TKvlSource> source = kv::OpenKvlSource(*show);
    if (json) {
        const std::string out = Json(*source);
        std::printf("%s\n", out.c_str());
    } else {
        PrintTable(*source);
    }
    return kExitOk;
}

}  // namespace kvtool
