/*
 * Reads shared clip descriptions from the project's INI data and maps a slide time to a frame of a
 * video file. Collect walks the object tree recursively and turns each "VideoClip" object into a
 * TVideoClip2; ReadShowVideoClips then adds base times from the Times section for clips that name
 * a slide. VideoFrameAt first clamps the timing keys to the file's length, then computes and
 * bounds the frame number.
 */
#include "model/video_feed.h"

#include <algorithm>
#include <cmath>

#include "config/case_fold.h"
#include "config/ini.h"

namespace kv {

namespace {

// Non-finite reads (NaN, infinity) fall back to the default, so later arithmetic stays finite.
double Finite(double v, double def) {
    return std::isfinite(v) ? v : def;
}

void Collect(const TIniList& list, std::vector<TVideoClip2>& out, int depth) {
    // Objects nested deeper than 64 levels are ignored, which bounds the recursion.
    if (depth > 64) return;
    for (const TIniObject* o : list.Objects()) {
        if (SameName(o->Name(), "VideoClip")) {
            TVideoClip2 c;
            c.guid = o->ReadText("ClipGUID");
            c.load_from_disk = o->ReadFlag("LoadFromDisk", false);
            c.file_name = o->ReadText("FileName");
            c.duration = Finite(o->ReadReal("Duration", 0), 0);
            c.start_video_time = Finite(o->ReadReal("StartVideoTime", 0), 0);
            c.start_kvl_time = Finite(o->ReadReal("StartKVLTime", 0), 0);
            c.fps_multiplier = Finite(o->ReadReal("FPSMultiplier", 1), 1);
            c.caption = o->ReadText("ClipCaption");
            c.start_slide_idx = o->ReadInteger("StartSlideIdx", 0);
            c.mute = o->ReadFlag("Mute", false);
            c.master_id = o->ReadText("MasterID");
            out.push_back(std::move(c));
        }
        // Every object, clip or not, is searched for nested clips.
        Collect(*o, out, depth + 1);
    }
}

}  // namespace

std::vector<TVideoClip2> ReadVideoClips(const TIniList& tracks) {
    std::vector<TVideoClip2> clips;
    Collect(tracks, clips, 0);
    return clips;
}

std::vector<TVideoClip2> ReadShowVideoClips(const TIniFile& project) {
    const TIniSection* tracks = project.Section("Tracks");
    if (!tracks) return {};
    std::vector<TVideoClip2> clips = ReadVideoClips(*tracks);
    const TIniSection* times = project.Section("Times");
    // Only clips that name a slide get a base time; a missing Times section or key reads as 0 and
    // negative values become 0, while the rest keep -1.
    for (TVideoClip2& c : clips)
        if (c.start_slide_idx != 0)
            c.base_time = std::max(0.0, double(ReadIniInteger(times ? times->FindNumberedKey("opt_synchpos", c.start_slide_idx)
                                                                    : nullptr,
                                                                0)));
    return clips;
}

int64_t VideoFrameAt(const TVideoTiming& timing, double t, const TVideoFeedInfo& info) {
    if (!(info.fps > 0) || info.frames <= 0) return 0;
    // The feed's duration wins; else frames over fps, e.g. 250 frames at 25 fps give 10000 ms.
    const double length = info.duration_ms > 0 ? info.duration_ms : double(info.frames) * 1000 / info.fps;
    double start = Finite(timing.start_video_time, 0);
    if (start < 0 || start > length) start = 0;
    double duration = Finite(timing.duration, 0);
    if (duration <= 0 || start + duration > length) duration = length - start;
    const double speed = Finite(timing.fps_multiplier, 1);
    double into = (Finite(t, 0) - Finite(timing.start_kvl_time, 0)) * speed;
    if (!(into > 0)) into = 0;
    if (into >= duration) {
        if (info.loops && duration > 0)
            into = std::fmod(into, duration);
        else
            into = duration;
    }
    // The nearest frame to the file time, e.g. start 0 and 1000 ms in at 25 fps give frame 25.
    const double n = std::nearbyint((start + into) * info.fps / 1000);
    const double last = double(info.frames - 1);
    // The end of the played part is the last frame that starts inside it.
    const double end_frame = std::min(last, std::ceil((start + duration) * info.fps / 1000) - 1);
    // E.g. start 0, duration 1000 ms, 25 fps: end_frame is ceil(25) - 1 = 24, so frame 25 is held
    // back to 24; the max with 0 keeps the clamp range valid when end_frame is negative.
    return int64_t(std::clamp(n, 0.0, std::max(0.0, end_frame)));
}

}  // namespace kv
