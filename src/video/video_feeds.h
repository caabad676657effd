#pragma once
// TShowVideoFeeds: the videos of one show, opened from its files (or from disk beside the
// show) with one extractor per file, shared by every video object that names the file.
// Extractors that no object holds any more are stopped when the next video is opened, and
// all of them when this goes.
//
// Threads: Open on the slide loader's thread (any thread; it locks).

#include <map>
#include <mutex>
#include <string>

#include "package/file_accessor.h"
#include "video/video_extractor.h"

namespace kv {

class TShowVideoFeeds {
public:
    // exact: feeds wait for every frame (kvtool render).
    TShowVideoFeeds(TRef<TFileAccessor> files, bool exact = false);
    ~TShowVideoFeeds();

    TVideoOpen Open(const std::string& name, bool from_disk);
    // Extractors running now.
    size_t Running();

private:
    std::mutex lock_;
    TRef<TFileAccessor> files_;
    bool exact_;
    std::map<std::string, TRef<TKvlVideoExtractor>> open_;
};

}  // namespace kv
