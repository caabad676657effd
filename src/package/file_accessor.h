#pragma once
// TFileAccessor: the one way to open a file of the show by name. It holds a file source
// (package/file_source.h) and hands out streams that the caller owns; pictures are opened
// through the image cache of the image subsystem, which uses Source(), OpenStream and the
// size limits and reduction level kept here.

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/ref_ptr.h"
#include "foundation/stream.h"
#include "package/file_source.h"

namespace kv {

class TKvlUnpack;

class TFileAccessor : public TRefObject {
public:
    // May replace the opened stream: it is given the name and the stream (null when none
    // was found) and returns the stream to use.
    using StreamFilter = std::function<TRef<TStream>(const std::string& name, TRef<TStream> stream)>;
    // Asked when no stream was found.
    using FallbackOpener = std::function<TRef<TStream>(const std::string& name)>;

    explicit TFileAccessor(TRef<TFileSource> source);

    // Accessors over each kind of source.
    static TRef<TFileAccessor> ForLooseFiles(std::string project_folder);
    static TRef<TFileAccessor> ForContainer(TRef<TKvlUnpack> unpack);
    // Plain disk files, with the base folder of another accessor.
    static TRef<TFileAccessor> ForDiskFiles(const TFileAccessor* current);

    // The named file's stream, or null. Under the source's lock the source opens the
    // name; the result is paced by the load callback, then shown to the stream filter; with
    // no stream, the fallback opener is asked.
    TRef<TStream> OpenStream(const std::string& name);
    // The same for a caller that takes at most max_size bytes (a project text): a larger
    // file gives null without its contents being held; the fallback opener is not asked.
    TRef<TStream> OpenStream(const std::string& name, int64_t max_size);

    // Finds a disk file: the path itself, else the path after the path modifiers, else the
    // base folder joined with the path's file name. On success path becomes the real path.
    bool FindDiskFile(std::string& path) const;
    // Finds and opens a disk file for reading (sharing read, write and delete); null when
    // not found or not openable.
    TRef<TStream> OpenDiskFile(const std::string& path) const;

    // A new accessor on the same source with the same base folder.
    virtual TRef<TFileAccessor> Clone() const;

    TFileSource* Source() const { return source_.get(); }

    // Folder with a trailing separator.
    const std::string& BaseFolder() const { return base_folder_; }
    void SetBaseFolder(std::string folder);

    // 0 or less: pictures at full size.
    int32_t ReductionLevel() const { return reduction_level_; }
    void SetReductionLevel(int32_t level) { reduction_level_ = level; }
    // Passed to the picture decoder.
    int32_t MaxImageWidth() const { return max_image_width_; }
    int32_t MaxImageHeight() const { return max_image_height_; }
    void SetImageSizeLimits(int32_t width, int32_t height) {
        max_image_width_ = width;
        max_image_height_ = height;
    }

    void SetStreamFilter(StreamFilter filter) { stream_filter_ = std::move(filter); }
    void SetFallbackOpener(FallbackOpener opener) { fallback_opener_ = std::move(opener); }

protected:
    void Dispose() override;

private:
    TRef<TFileSource> source_;
    int32_t reduction_level_ = 0;
    StreamFilter stream_filter_;
    FallbackOpener fallback_opener_;
    int32_t max_image_width_ = 0;
    int32_t max_image_height_ = 0;
    std::string base_folder_;
};

}  // namespace kv
