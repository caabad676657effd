// kvtool export SHOW -o OUT [--size WxH] [--fps N] [--from MS] [--to MS] [--quality N]
//                    [--codec h264|vp9] [--barrier-hold MS] [--no-audio] [--json] [--quiet]
// Writes a show as a video file, the same frames on every run (transitions a show draws at
// random follow its seed, opt_effects_seed). The container comes from OUT's extension:
// ".mp4" and ".mov" hold H.264 with AAC, ".mkv" and ".webm" VP9 with Opus (".mkv" also
// takes --codec h264). Frames are drawn headless as kvtool render draws one
// (engine/offline_frames.h) on a virtual clock (engine/export_plan.h): frame n shows show
// time --from + n / fps, at barriers the show holds --barrier-hold ms (default 3000) and
// goes on. The sound is the soundtrack as kvtool mix makes it for the same span and holds
// (audio/offline_mix.h); --no-audio or a show without sound: no audio stream.
//
// Drawing runs on this thread, the slides are built ahead on the loader thread; each
// frame's read-back is started when it is drawn and taken once the next one is drawn too
// (engine/offline_frames.h), so the device finishes a frame while this thread prepares
// the next. Conversion and encoding run on another thread, with a bounded queue of frames
// between them. The file is written under a temporary name beside OUT and renamed only
// when complete: a failed or interrupted export leaves neither. Exit codes: 0 done,
// 1 failure, 2 usage, 130 interrupted (SIGINT, SIGTERM).
//
// Progress goes to standard output: on a terminal one line redrawn in place; with --json one
// object a line ({"frame", "frames", "show_ms", "fps", "eta_s"}) and a final summary
// ({"done": true, "file", "duration_ms", "bytes", "frames", "streams"}); --quiet prints
// nothing but errors, which go to standard error.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "audio/offline_mix.h"
#include "color_options.h"
#include "commands.h"
#include "config/ini.h"
#include "effects/show_source.h"
#include "engine/export_plan.h"
#include "engine/offline_frames.h"
#include "engine/source_timeline.h"
#include "export_pipeline.h"
#include "export_progress.h"
#include "foundation/exceptions.h"
#include "json_out.h"
#include "model/show_options.h"
#include "package/show_locator.h"
#include "video/media_writer.h"

namespace kvtool {

kv::TRef<kv::TKvlShowLocator> OpenShowOrFail(const std::string& path);

namespace {

constexpr int kExitInterrupted = 130;
// The largest side of an exported frame and the highest frame rate.
constexpr int32_t kMaxExportSide = 8192;
constexpr double kMaxFps = 240;

std::atomic<bool> g_interrupted{false};

extern "C" void OnInterrupt(int) {
    g_interrupted.store(true);
}

struct TExportArgs {
    std::string show_path, out;
    bool has_size = false;
    int32_t width = 0, height = 0;
    int32_t rate_num = 30, rate_den = 1;
    double from = 0, to = -1;
    int32_t quality = -1;
    std::string codec;  // "h264", "vp9" or empty (the container's own)
    double barrier_hold = 3000;
    bool no_audio = false, json = false, quiet = false;
    ColorOptions colors;
};

// What the extension of OUT writes.
struct TContainer {
    const char* extension;
    const char* muxer;
    const char* default_codec;
    bool takes_h264, takes_vp9;
    const char* audio_codec;  // FFmpeg's encoder
};
constexpr TContainer kContainers[] = {
    {".mp4", "mp4", "h264", true, false, "aac"},
    {".mov", "mov", "h264", true, false, "aac"},
    {".mkv", "matroska", "vp9", true, true, "libopus"},
    {".webm", "webm", "vp9", false, true, "libopus"},
};

const TContainer* ContainerOf(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (const TContainer& c : kContainers)
        if (ext == c.extension) return &c;
    return nullptr;
}

// "N", "N/D" or a decimal number of frames per second, as a fraction.
bool ParseRate(const std::string& text, int32_t& num, int32_t& den) {
    const size_t slash = text.find('/');
    double a = 0, b = 1;
    if (slash != std::string::npos) {
        if (!ParseNumber(text.substr(0, slash), a) || !ParseNumber(text.substr(slash + 1), b)) return false;
        if (a != std::floor(a) || b != std::floor(b) || b < 1 || a < 1 || a > 1e6 || b > 1e6) return false;
    } else {
        if (!ParseNumber(text, a) || !(a > 0)) return false;
        if (a != std::floor(a)) {
            a = std::round(a * 1000);
            b = 1000;
        }
    }
    if (!(a / b > 0) || a / b > kMaxFps) return false;
    const int64_t g = std::gcd(int64_t(a), int64_t(b));
    num = int32_t(int64_t(a) / g), den = int32_t(int64_t(b) / g);
    return true;
}

TExportArgs ParseExportArgs(const std::vector<std::string>& args) {
    TExportArgs p;
    bool has_to = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (TakeColorOption(args, i, p.colors)) {
        } else if (a == "-o") {
            p.out = TakeValue(args, i);
        } else if (a == "--size") {
            const std::string v = TakeValue(args, i);
            if (!ParseSize(v, p.width, p.height) || p.width > kMaxExportSide || p.height > kMaxExportSide)
                throw UsageError("--size needs WxH, each from 1 to " + std::to_string(kMaxExportSide));
            p.has_size = true;
        } else if (a == "--fps") {
            if (!ParseRate(TakeValue(args, i), p.rate_num, p.rate_den))
                throw UsageError("--fps needs a rate above 0 and at most 240 (such as 25, 30 or 30000/1001)");
        } else if (a == "--from") {
            p.from = RangedNumber(a, TakeValue(args, i), 0, 1e9);
        } else if (a == "--to") {
            p.to = RangedNumber(a, TakeValue(args, i), 0, 1e9);
            has_to = true;
        } else if (a == "--quality") {
            p.quality = int32_t(RangedNumber(a, TakeValue(args, i), 0, 63));
        } else if (a == "--codec") {
            p.codec = TakeValue(args, i);
            if (p.codec != "h264" && p.codec != "vp9") throw UsageError("--codec needs h264 or vp9");
        } else if (a == "--barrier-hold") {
            p.barrier_hold = RangedNumber(a, TakeValue(args, i), 0, 1e7);
        } else if (a == "--no-audio") {
            p.no_audio = true;
        } else if (a == "--json") {
            p.json = true;
        } else if (a == "--quiet") {
            p.quiet = true;
        } else {
            TakeShowPath(a, p.show_path);
        }
    }
    if (p.show_path.empty()) throw UsageError("SHOW is missing");
    if (p.out.empty()) throw UsageError("-o OUT is missing");
    const TContainer* c = ContainerOf(p.out);
    if (!c) throw UsageError("OUT must end in .mp4, .mov, .mkv or .webm");
    if (p.codec.empty()) p.codec = c->default_codec;
    if ((p.codec == "h264" && !c->takes_h264) || (p.codec == "vp9" && !c->takes_vp9))
        throw UsageError(std::string("a ") + c->extension + " file does not hold " + p.codec);
    if (p.codec == "h264" && p.quality > 51)
        throw UsageError("--quality for h264 needs a number from 0 to 51");
    if (has_to && p.to <= p.from) throw UsageError("--from must come before --to");
    return p;
}

// The temporary file beside OUT, removed unless it was renamed to OUT.
class TTemporaryOut {
public:
    explicit TTemporaryOut(const std::string& out) {
        const std::filesystem::path target(out);
        path_ = (target.parent_path() /
                 ("." + target.filename().string() + ".part-" + std::to_string(::getpid())))
                    .string();
    }
    ~TTemporaryOut() {
        if (!kept_) {
            std::error_code ec;
            std::filesystem::remove(path_, ec);
        }
    }
    const std::string& Path() const { return path_; }
    bool MoveTo(const std::string& out, std::string& error) {
        std::error_code ec;
        std::filesystem::rename(path_, out, ec);
        if (ec) {
            error = "Cannot write " + out + ": " + ec.message();
            return false;
        }
        kept_ = true;
        return true;
    }

private:
    std::string path_;
    bool kept_ = false;
};

// Catches SIGINT and SIGTERM while it lives.
class TInterruptScope {
public:
    TInterruptScope() {
        g_interrupted.store(false);
        old_int_ = std::signal(SIGINT, OnInterrupt);
        old_term_ = std::signal(SIGTERM, OnInterrupt);
    }
    ~TInterruptScope() {
        std::signal(SIGINT, old_int_);
        std::signal(SIGTERM, old_term_);
    }

private:
    void (*old_int_)(int);
    void (*old_term_)(int);
};

}  // namespace

int RunExport(const std::vector<std::string>& arguments) {
    TExportArgs args = ParseExportArgs(arguments);
    TInterruptScope interrupts;

    ApplyColorOptions(args.colors);
    auto show = OpenShowOrFail(args.show_path);
    if (!show->Project()) throw kv::Exception("The show has no project");
    // Transitions the show draws at random follow the show's seed, so that two exports of
    // a show give the same frames.
    if (kv::TIniSection* main = show->Project()->Section("Main"))
        main->WriteFlag(kv::kDeterministicEffectsKey, true);
    kv::TRef<kv::TKvlSource> source = kv::OpenKvlSource(*show);
    if (source->SlideCount() <= 0) throw kv::Exception("No Slides in Presentation");
    const double design_w = source->Options().design_width, design_h = source->Options().design_height;
    if (design_w <= 0 || design_h <= 0) throw kv::Exception("ZeroSize of Presentation!");

    // The span: one pass at most.
    const double end = source->Duration();
    if (args.to < 0 || args.to > end) args.to = end;
    if (!(args.from < args.to))
        throw UsageError("--from must come before --to and the end of the show (" +
                         std::to_string(std::llround(end)) + " ms)");

    // yuv420p wants even sides.
    std::vector<std::string> notes;
    if (!args.has_size) {
        args.width = int32_t(std::min<double>(design_w, kMaxExportSide));
        args.height = int32_t(std::min<double>(design_h, kMaxExportSide));
    }
    if (args.width % 2 || args.height % 2) {
        const int32_t w = args.width & ~1, h = args.height & ~1;
        if (w < 2 || h < 2) throw UsageError("the frame size must be at least 2x2");
        notes.push_back("size " + std::to_string(args.width) + "x" + std::to_string(args.height) +
                        " rounded down to " + std::to_string(w) + "x" + std::to_string(h) + " for yuv420p");
        args.width = w, args.height = h;
    }

    const kv::TSourceTimeline timeline(source);
    const kv::TExportPlan plan(timeline, args.from, args.to, args.barrier_hold, args.rate_num, args.rate_den);
    TExportProgress progress(args.json, args.quiet, plan);
    for (const std::string& n : notes) progress.Note(n);

    // What draws and what mixes, before any file is made: a machine that cannot draw
    // fails here.
    kv::TOfflineFrames frames(source, show->Accessor()->Clone(), args.width, args.height);
    frames.BuildOnLoader();
    const bool audio = !args.no_audio && kv::ShowHasSound(source);
    std::unique_ptr<kv::TOfflineMix> mix;
    if (audio) {
        std::vector<kv::TOfflineMix::THalt> halts;
        for (const kv::TExportPlan::THold& h : plan.Holds()) halts.push_back({h.at, h.length, false});
        mix = std::make_unique<kv::TOfflineMix>(source, args.from, args.to, std::move(halts), 1.0f);
    }

    const bool h264 = args.codec == "h264";
    const TContainer& container = *ContainerOf(args.out);
    TTemporaryOut temporary(args.out);
    kv::TMediaWriterSettings settings;
    settings.path = temporary.Path();
    settings.format = container.muxer;
    settings.video_codec = h264 ? "libx264" : "libvpx-vp9";
    settings.width = args.width, settings.height = args.height;
    settings.rate_num = args.rate_num, settings.rate_den = args.rate_den;
    settings.quality = args.quality >= 0 ? args.quality : (h264 ? 20 : 32);
    if (audio) settings.audio_codec = container.audio_codec;
    std::string error;
    std::unique_ptr<kv::TMediaWriter> writer = kv::TMediaWriter::Open(settings, error);
    // Errors name OUT, not the temporary file they happened to.
    auto report = [&](std::string text) {
        for (size_t at; (at = text.find(temporary.Path())) != std::string::npos;)
            text.replace(at, temporary.Path().size(), args.out);
        progress.Close();
        std::fprintf(stderr, "%s\n", text.c_str());
        return kExitFailure;
    };
    if (!writer) return report(error);

    TFrameQueue queue(4);
    TEncoderThread encoder(*writer, plan, mix.get(), queue);
    bool interrupted = false;
    std::string draw_error;
    // Frames drawn whose read-back is under way: the oldest is taken once this many wait.
    constexpr int kReadAhead = 2;
    frames.SetReadQueue(kReadAhead);
    int64_t taken = 0;
    // The oldest frame read back, on to the encoder; false when it stops the export.
    auto pass_on = [&]() {
        TFrameJob job;
        job.index = taken++;
        job.pixels = queue.TakeBuffer();
        if (!frames.TakeFrame(job.pixels) || job.pixels.width != args.width || job.pixels.height != args.height) {
            draw_error = "The frame could not be read back";
            return false;
        }
        if (!queue.Push(std::move(job))) return false;  // the encoder failed
        progress.Update(encoder.Done());
        return true;
    };
    for (int64_t n = 0; n < plan.FrameCount(); ++n) {
        if (g_interrupted.load()) {
            interrupted = true;
            break;
        }
        if (frames.QueuedFrames() >= size_t(kReadAhead) && !pass_on()) break;
        try {
            frames.Draw(plan.FrameShowTime(n));
        } catch (const std::exception& e) {
            draw_error = e.what();
            break;
        }
    }
    // The frames still being read back.
    bool passing = !interrupted && draw_error.empty() && !encoder.Failed();
    while (passing && frames.QueuedFrames() > 0) passing = pass_on();
    if (interrupted || !draw_error.empty())
        queue.Close();
    else
        queue.Finish();
    // The frames still queued: the progress goes on while they are encoded.
    while (!interrupted && draw_error.empty() && !encoder.Failed() && encoder.Done() < plan.FrameCount()) {
        if (g_interrupted.load()) {
            interrupted = true;
            queue.Close();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        progress.Update(encoder.Done());
    }
    encoder.Join();
    progress.Update(encoder.Done());
    progress.Close();
    if (interrupted || g_interrupted.load()) {
        std::fprintf(stderr, "export interrupted: %s not written\n", args.out.c_str());
        return kExitInterrupted;
    }
    if (!draw_error.empty()) return report(draw_error);
    if (encoder.Failed()) return report(encoder.Error());
    if (!writer->Finish(error)) return report(error);
    const int64_t written = writer->VideoFrames();
    writer.reset();
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(temporary.Path(), ec);
    if (!temporary.MoveTo(args.out, error)) return report(error);
    const std::string rate =
        std::to_string(args.rate_num) + (args.rate_den == 1 ? "" : "/" + std::to_string(args.rate_den));
    progress.Summary(args.out, written, ec ? -1 : int64_t(bytes), h264 ? "h264" : "vp9",
                     audio ? settings.audio_codec == "aac" ? "aac" : "opus" : "", args.width, args.height,
                     rate);
    return kExitOk;
}

}  // namespace kvtool
