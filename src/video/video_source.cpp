/*
 * Strips a numeric "?n" suffix from video names and chooses the GIF or FFmpeg source by the file
 * name's extension.
 */
#include "video/video_source.h"

#include "config/case_fold.h"
#include "video/gif_video_source.h"
#include "video/win_video_source.h"

namespace kv {

std::string VideoFileName(const std::string& name) {
    const size_t q = name.rfind('?');
    // "clip.mp4?12" gives "clip.mp4"; "clip.mp4?" and "a?b1" stay as they are.
    if (q == std::string::npos || q + 1 >= name.size()) return name;
    for (size_t i = q + 1; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return name;
    return name.substr(0, q);
}

TRef<TVideoSource> OpenVideoSource(TRef<TStream> stream, const std::string& name, std::string& error) {
    const std::string file = VideoFileName(name);
    if (file.size() >= 4 && SameName(file.substr(file.size() - 4), ".gif")) {
        // A .gif that fails to open is not tried again through FFmpeg.
        if (auto gif = TGifVideoSource::Open(stream, file, error)) return gif;
        return nullptr;
    }
    if (auto clip = TWinVideoSource::Open(std::move(stream), file, error)) return clip;
    return nullptr;
}

}  // namespace kv
