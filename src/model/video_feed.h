#pragma once
// What video objects draw from. A feed delivers the frames of one video file, decoded
// ahead by a thread of its own (the video subsystem implements it); the slide host opens
// feeds by file name, one shared by every object that names the file. Shared clip
// descriptions ("VideoClip" objects of section "Tracks", found by "ClipGUID") and the
// timing that maps slide time to a frame of the file live here too.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ref_ptr.h"
#include "model/draw_interface.h"

namespace kv {

class TIniFile;
class TIniList;

struct TVideoFeedInfo {
    int width = 0, height = 0;
    double fps = 0;
    int64_t frames = 0;
    double duration_ms = 0;
    bool loops = false;     // frame numbers past the end wrap (animated GIFs)
    int field_order = 0;    // 0 progressive, 1 top field first, 2 bottom field first
    TVideoFrame::Kind kind = TVideoFrame::Kind::Yuv;  // how its frames are best kept
};

class TVideoFeed : public TRefObject {
public:
    virtual const TVideoFeedInfo& Info() const = 0;
    // Asks for frame n; its thread decodes it, and the frames after it, into its buffers.
    // Called on the drawing thread.
    virtual void Want(int64_t n) = 0;
    // Copies frame n into target when one of the buffers holds it, waiting up to wait_ms
    // for it (feeds made to be exact wait for every frame); false when it is not there.
    virtual bool Fetch(int64_t n, TVideoFrame& target, double wait_ms) = 0;
};

// The result of opening a video: a feed, or why there is none.
struct TVideoOpen {
    TRef<TVideoFeed> feed;
    bool missing = false;  // no such file ("Video not found"), else "Video load error:"
    std::string error;
};

// A shared clip description.
struct TVideoClip2 {
    std::string guid;
    bool load_from_disk = false;
    std::string file_name;
    double duration = 0;          // ms
    double start_video_time = 0;  // ms
    double start_kvl_time = 0;    // ms
    double fps_multiplier = 1;
    std::string caption;
    int start_slide_idx = 0;
    bool mute = false;
    std::string master_id;
    // Show time its StartKVLTime counts from, when StartSlideIdx names a slide; else
    // negative and the time counts from the start of the slide that shows it.
    double base_time = -1;
};

// Every "VideoClip" object below the section (nested objects included).
std::vector<TVideoClip2> ReadVideoClips(const TIniList& tracks);
// The clips of a project's section "Tracks", with the base time of those that name a
// slide: [Times] "opt_synchpos" followed by StartSlideIdx.
std::vector<TVideoClip2> ReadShowVideoClips(const TIniFile& project);

// Where in a file the clip is at a slide time.
struct TVideoTiming {
    double start_kvl_time = 0;    // slide (or clip) time at which the file starts
    double start_video_time = 0;  // ms into the file
    double fps_multiplier = 1;
    double duration = 0;          // ms of the file to play; 0: to its end
};

// The frame of the file at time t: file time = StartVideoTime + (t - StartKVLTime) x
// FPSMultiplier; the first frame before StartKVLTime; past the duration the last frame
// stays, or looping feeds wrap. The keys are clamped to the file: a duration that is
// negative or past the end plays to the end, a start that is negative or past the end is 0.
int64_t VideoFrameAt(const TVideoTiming& timing, double t, const TVideoFeedInfo& info);

}  // namespace kv
