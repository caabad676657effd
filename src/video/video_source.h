#pragma once
// TVideoSource: one opened video (a clip through FFmpeg, or an animated GIF) that delivers
// frame n into a frame buffer. Sources are made by a chain of factories: ".gif" names
// first, then FFmpeg for anything else.
//
// Threads: a source is used by one thread at a time (its extractor's, or the caller's).

#include <cstdint>
#include <string>

#include "foundation/ref_ptr.h"
#include "foundation/stream.h"
#include "model/draw_interface.h"
#include "video/video_props.h"

namespace kv {

class TVideoSource : public TRefObject {
public:
    const TVideoProps& Props() const { return props_; }
    const std::string& Name() const { return name_; }
    // Frame numbers past the end wrap (animated GIFs).
    bool Loops() const { return loops_; }
    // Fills target with frame n (clamped to the frames there are); false, with a log line,
    // when it could not be decoded.
    virtual bool GetFrame(int64_t n, TVideoFrame& target) = 0;

protected:
    TVideoProps props_;
    std::string name_;
    bool loops_ = false;
};

// The name without a "?n" suffix.
std::string VideoFileName(const std::string& name);

// Opens the stream as a video; null with the reason in error. name decides the factory by
// its extension and names the source in log lines.
TRef<TVideoSource> OpenVideoSource(TRef<TStream> stream, const std::string& name, std::string& error);

}  // namespace kv
