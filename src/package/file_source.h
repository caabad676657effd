#pragma once
// File sources: where the files of a show come from.
//
//   TFileSource         abstract: a lock, a unique number, the image providers
//   TRealFileSource     plain disk files (the viewer's own needs)
//   TMappedFileSource   loose files of a show in development, after the project's
//                       "FileMap" name mapping and the path modifiers
//   TPackedFileSource   entries of a show container (package/kvl_unpack.h)
//
// Sources are used through a TFileAccessor (package/file_accessor.h).

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/ref_ptr.h"
#include "foundation/stream.h"
#include "package/kvl_unpack.h"

namespace kv {

class TFileSource;

// An image provider is asked first, in order, when the image cache opens a picture of a
// source. It returns the picture (an object of the image subsystem, which knows its type)
// or null to pass.
using TImageProvider = std::function<TRef<TRefObject>(TFileSource& source, const std::string& name)>;

class TFileSource : public TRefObject {
public:
    // Unique for the life of the process; the image cache keys its pictures by it.
    int32_t SourceNumber() const { return number_; }

    // The stream of the named file, or null when there is none. The caller owns it. Called
    // under the source's lock by the accessor.
    virtual TRef<TStream> OpenStream(const std::string& name) = 0;
    // The same for a caller that takes at most max_size bytes: a larger file gives null,
    // found out without holding its contents (a disk file by its size, a packed entry by
    // its stored and its running inflated size).
    virtual TRef<TStream> OpenStreamAtMost(const std::string& name, int64_t max_size);

    // Orientation code of the picture with this name (1, 3, 6 or 8; 1 = as stored).
    virtual int RotationOf(const std::string& name) const;

    // Adds a provider; releasing the returned handle removes it again.
    TRef<TRefObject> AddImageProvider(TImageProvider provider);
    // The providers in the order they were added.
    std::vector<TImageProvider> ImageProviders() const;

    std::recursive_mutex& Lock() { return lock_; }

protected:
    TFileSource();
    void Dispose() override;

private:
    class THandle;
    void RemoveProvider(uint64_t id);

    std::recursive_mutex lock_;
    int32_t number_;
    mutable std::mutex providers_mutex_;
    std::vector<std::pair<uint64_t, TImageProvider>> providers_;
    uint64_t next_provider_id_ = 1;
};

// Plain disk files: the name is a path (either separator, any letter case).
class TRealFileSource : public TFileSource {
public:
    TRef<TStream> OpenStream(const std::string& name) override;
};

// Opens a disk file for reading, sharing read, write and delete; null when it is not there
// or cannot be opened. The path is looked up with FindOnDisk.
TRef<TStream> OpenDiskFileForReading(const std::string& path);

class TMappedFileSource : public TFileSource {
public:
    // Names mapped in a row are followed at most this far; a cycle stops at once.
    static constexpr int kMaxMapSteps = 8;

    // Loose files: relative names are taken from base_folder (the project's folder).
    explicit TMappedFileSource(std::string base_folder = {});

    TRef<TStream> OpenStream(const std::string& name) override;
    int RotationOf(const std::string& name) const override;

    // The project's "FileMap" lines: name "=" target, an optional leading ";", either side
    // optionally in double quotation marks (an "=" inside them does not split); lines with
    // an empty side are ignored.
    void SetNameMap(const std::vector<std::string>& lines);
    // The project's "RotationState" lines: ";" + "\"name\"" + "=" + code; only 1, 3, 6
    // and 8 are taken.
    void SetRotationTable(const std::vector<std::string>& lines);

    bool HasNameMap() const { return !name_map_.empty(); }
    bool HasRotations() const { return !rotations_.empty(); }
    // The final name after following the map from name (name itself when unmapped).
    std::string MappedName(const std::string& name) const;

    const std::string& BaseFolder() const { return base_folder_; }
    void SetBaseFolder(std::string folder) { base_folder_ = std::move(folder); }

private:
    std::unordered_map<std::string, std::vector<std::string>> name_map_;
    std::unordered_map<std::string, int> rotations_;
    std::string base_folder_;
};

class TPackedFileSource : public TMappedFileSource {
public:
    using Progress = std::function<void(int64_t position, int64_t size)>;

    TPackedFileSource(TRef<TKvlUnpack> unpack);

    // The entry's stream: plain window (mode 0), inflated copy (mode 1) or deciphering view
    // (mode 2), each on its own file stream so that entries are read in parallel.
    TRef<TStream> OpenStream(const std::string& name) override;
    TRef<TStream> OpenStreamAtMost(const std::string& name, int64_t max_size) override;

    TKvlUnpack& Unpack() const { return *unpack_; }
    // Called by the entry windows as they are read (besides the load callback).
    void SetProgress(Progress progress) { progress_ = std::move(progress); }

protected:
    void Dispose() override;

private:
    TRef<TKvlUnpack> unpack_;
    Progress progress_;
};

}  // namespace kv
