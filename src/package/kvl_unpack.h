#pragma once
// TKvlUnpack: reads a show container (package/container_format.h): finds the trailer,
// inflates and parses the directory, checks the integrity record and opens entries.
//
// A container is hostile input. Every number in it is checked before use: the trailer
// (0 <= S <= S + D <= T - 12), the inflated directory size (kMaxDirectorySize) and every
// entry (0 <= position, 0 <= size, position + size <= file size, after the shift). A
// container that fails a check does not open: ErrorText() says why.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/ini.h"
#include "foundation/file_stream.h"
#include "foundation/ref_ptr.h"
#include "foundation/stream.h"
#include "package/container_format.h"

namespace kv {


struct TEntryInfo {
    std::string name;       // the section name as stored (escaped)
    int64_t position = 0;   // absolute, after the shift
    int64_t size = 0;       // stored bytes
    int pack_mode = 0;      // 1 deflated, 2 enciphered, anything else stored
};

// The parsed directory.
class TUnpackStruc {
public:
    TUnpackStruc();
    ~TUnpackStruc();
    TIniFile& Ini() const { return *ini_; }

private:
    TRef<TIniFile> ini_;
};

class TKvlUnpack : public TRefObject {
public:
    using Progress = std::function<void(int64_t position, int64_t size)>;

    // Opens the file for shared reading and reads its directory. Failure leaves the
    // container closed with an error text: "Slideshow File not Found" (cannot open),
    // "Slide-show File Modified", "Slide-show File Damaged", or empty (not a container).
    explicit TKvlUnpack(std::string path);

    bool IsOpen() const { return file_ != nullptr; }
    const std::string& ErrorText() const { return error_; }
    const std::string& KvlVersion() const { return kvl_version_; }
    const std::string& Path() const { return path_; }
    int64_t Shift() const { return shift_; }
    const TContainerTrailer& Trailer() const { return trailer_; }
    // The directory; only while open.
    TIniFile& Directory() const { return directory_->Ini(); }

    // Looks an entry up by name (escaped as in the directory; letter case does not matter).
    // Found when the entry has both a position and a size.
    bool FindEntry(const std::string& name, TEntryInfo& info) const;
    // Every entry in directory order.
    std::vector<TEntryInfo> Entries() const;

    // The entry's stream on a new file stream of its own: a window onto the file (mode 0),
    // an inflated copy in memory (mode 1; EZDecompressionError when the data is damaged or
    // inflates past kMaxInflatedEntrySize), or a deciphering view (mode 2). The windows
    // call progress (if any) as they are read.
    TRef<TStream> OpenEntry(const TEntryInfo& info, const Progress& progress = {}) const;
    // The same with a size limit: an entry that is (or inflates to) more than max_size bytes
    // raises EStreamError before its contents are held in memory. A deflated entry is
    // inflated twice: once counting (nothing kept), then into a buffer of the exact size.
    TRef<TStream> OpenEntry(const TEntryInfo& info, const Progress& progress, int64_t max_size) const;

    // A fresh read-only stream on the container file.
    TRef<TFileStreamEx> NewFileStream() const;

protected:
    void Dispose() override;

private:
    bool ReadDirectory();
    bool Fail(std::string_view text);

    TRef<TFileStreamEx> file_;
    int64_t search_end_ = 0;
    TContainerTrailer trailer_;
    std::unique_ptr<TUnpackStruc> directory_;
    int64_t shift_ = 0;
    std::string path_;
    std::string kvl_version_;
    std::string error_;
    std::string key_;
};

// The version of another container: true and its "kvlversion" when it opens.
bool ReadContainerVersion(const std::string& path, std::string& version);

}  // namespace kv
