/*
 * Keeps one extractor per show or disk video name: made on first Open, handed out again to later
 * callers, and stopped once no caller holds it. All access to open_ is under lock_.
 */
#include "video/video_feeds.h"

#include "foundation/log.h"

namespace kv {

TShowVideoFeeds::TShowVideoFeeds(TRef<TFileAccessor> files, bool exact) : files_(std::move(files)), exact_(exact) {}

TShowVideoFeeds::~TShowVideoFeeds() {
    // Each extractor's thread is stopped here, even if callers still hold it.
    for (auto& [name, feed] : open_) feed->Stop();
}

size_t TShowVideoFeeds::Running() {
    std::lock_guard guard(lock_);
    return open_.size();
}

TVideoOpen TShowVideoFeeds::Open(const std::string& name, bool from_disk) {
    std::lock_guard guard(lock_);
    for (auto it = open_.begin(); it != open_.end();) {
        // A reference count of 1 means only this map holds the extractor.
        if (it->second->RefCount() == 1) {
            it->second->Stop();
            it = open_.erase(it);
        } else {
            ++it;
        }
    }
    TVideoOpen result;
    // The key keeps a disk file and a show file of one name apart; clip.mp4?1 and clip.mp4?2 get
    // separate extractors over one file.
    const std::string key = (from_disk ? "disk:" : "show:") + name;
    if (auto it = open_.find(key); it != open_.end()) {
        result.feed = it->second;
        return result;
    }
    const std::string file = VideoFileName(name);
    TRef<TStream> stream;
    try {
        if (files_) stream = from_disk ? files_->OpenDiskFile(file) : files_->OpenStream(file);
    } catch (const std::exception& e) {
        LogMessage("Video open error: " + file + ": " + e.what());
    }
    // An exception while opening the stream is logged and reported as not found.
    if (!stream) {
        result.missing = true;
        result.error = "not found";
        return result;
    }
    TRef<TVideoSource> source;
    try {
        source = OpenVideoSource(std::move(stream), name, result.error);
    } catch (const std::exception& e) {
        result.error = e.what();
    }
    if (!source) {
        LogMessage("Video load error: " + file + ": " + result.error);
        return result;
    }
    auto feed = MakeRef<TKvlVideoExtractor>(std::move(source), exact_);
    open_[key] = feed;
    result.feed = feed;
    return result;
}

}  // namespace kv
