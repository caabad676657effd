/*
 * Builds accessors over loose files, a container or plain disk files and opens named streams
 * through them. Each OpenStream holds the source's lock only around the source's own open, then
 * wraps the result in a TPacedStream and hands it to the stream filter; FindDiskFile and
 * OpenDiskFile skip the source and search the disk directly.
 */
#include "package/file_accessor.h"

#include "package/disk_names.h"
#include "package/kvl_unpack.h"
#include "package/paced_stream.h"
#include "package/path_modifiers.h"

namespace kv {

TFileAccessor::TFileAccessor(TRef<TFileSource> source) : source_(std::move(source)) {}

// The callbacks are dropped with the source, so whatever they capture is let go when the accessor
// is disposed.
void TFileAccessor::Dispose() {
    source_.reset();
    stream_filter_ = nullptr;
    fallback_opener_ = nullptr;
    TRefObject::Dispose();
}

TRef<TFileAccessor> TFileAccessor::ForLooseFiles(std::string project_folder) {
    auto accessor = MakeRef<TFileAccessor>(TRef<TFileSource>::Adopt(new TMappedFileSource(project_folder)));
    accessor->SetBaseFolder(std::move(project_folder));
    return accessor;
}

TRef<TFileAccessor> TFileAccessor::ForContainer(TRef<TKvlUnpack> unpack) {
    // The base folder is the container file's own folder, so disk files beside the container can
    // be found.
    std::string folder(FolderOf(unpack->Path()));
    auto accessor = MakeRef<TFileAccessor>(TRef<TFileSource>::Adopt(new TPackedFileSource(std::move(unpack))));
    accessor->SetBaseFolder(std::move(folder));
    return accessor;
}

TRef<TFileAccessor> TFileAccessor::ForDiskFiles(const TFileAccessor* current) {
    auto accessor = MakeRef<TFileAccessor>(TRef<TFileSource>::Adopt(new TRealFileSource()));
    // Without a current accessor the base folder stays empty and FindDiskFile skips its third try.
    if (current) accessor->SetBaseFolder(current->BaseFolder());
    return accessor;
}

void TFileAccessor::SetBaseFolder(std::string folder) {
    folder = ToSlashes(folder);
    // Every stored folder ends in a slash so a file name can be appended directly; an empty folder
    // stays empty.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    base_folder_ = std::move(folder);
}

TRef<TStream> TFileAccessor::OpenStream(const std::string& name) {
    TRef<TStream> stream;
    {
        std::lock_guard<std::recursive_mutex> lock(source_->Lock());
        stream = source_->OpenStream(name);
    }
    // The filter sees the paced stream, or null when the source found nothing, and may supply a
    // stream itself.
    if (stream) stream = MakeRef<TPacedStream>(std::move(stream));
    if (stream_filter_) stream = stream_filter_(name, std::move(stream));
    // The fallback is asked only when the filter also left no stream.
    if (!stream && fallback_opener_) stream = fallback_opener_(name);
    return stream;
}

TRef<TStream> TFileAccessor::OpenStream(const std::string& name, int64_t max_size) {
    TRef<TStream> stream;
    {
        std::lock_guard<std::recursive_mutex> lock(source_->Lock());
        // The size check happens inside the source, so an oversize file comes back null here.
        stream = source_->OpenStreamAtMost(name, max_size);
    }
    if (stream) stream = MakeRef<TPacedStream>(std::move(stream));
    if (stream_filter_) stream = stream_filter_(name, std::move(stream));
    return stream;
}

bool TFileAccessor::FindDiskFile(std::string& path) const {
    // Each try strips a "|" sub-item first; the third keeps only the file name, so
    // "C:\show\pics\a.png" with base "/home/s/" is looked for as "/home/s/a.png".
    std::string found = FindOnDisk(StripSubItem(path));
    if (found.empty()) found = FindOnDisk(StripSubItem(ApplyPathModifiers(path)));
    if (found.empty() && !base_folder_.empty())
        found = FindOnDisk(base_folder_ + std::string(FileNameOf(StripSubItem(path))));
    if (found.empty()) return false;
    // The caller's path changes only on success.
    path = found;
    return true;
}

TRef<TStream> TFileAccessor::OpenDiskFile(const std::string& path) const {
    std::string found = path;
    if (!FindDiskFile(found)) return nullptr;
    return OpenDiskFileForReading(found);
}

TRef<TFileAccessor> TFileAccessor::Clone() const {
    // The copy shares the source but not the reduction level, size limits, filter or fallback
    // opener.
    auto copy = MakeRef<TFileAccessor>(source_);
    copy->base_folder_ = base_folder_;
    return copy;
}

}  // namespace kv
