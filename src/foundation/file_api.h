#pragma once
// TFileAPI: the one object through which the system reaches the file system, so that the
// rest of the code never calls the operating system's file functions directly and tests
// can put a different implementation in place.
//
// Values for creation, share mode and access follow the platform convention that the
// show files and callers use: creation 2 = always create empty, 3 = open existing,
// 4 = open or create; share 1 = others may read; access read 0x80000000, read and write
// 0xC0000000. Operations return the platform's result (a handle, -1, false...) and leave
// the error in errno; callers raise the EFileError family.

#include <cstdint>
#include <string>

#include "foundation/ref_object.h"

namespace kv {

using TFileHandle = int;  // a file descriptor
constexpr TFileHandle kInvalidFileHandle = -1;

namespace file_create {
constexpr uint32_t kCreateNew = 1;
constexpr uint32_t kCreateAlways = 2;
constexpr uint32_t kOpenExisting = 3;
constexpr uint32_t kOpenAlways = 4;
constexpr uint32_t kTruncateExisting = 5;
}  // namespace file_create

namespace file_share {
constexpr uint32_t kNone = 0;
constexpr uint32_t kRead = 1;
constexpr uint32_t kWrite = 2;
constexpr uint32_t kDelete = 4;
}  // namespace file_share

namespace file_access {
constexpr uint32_t kRead = 0x80000000u;
constexpr uint32_t kWrite = 0x40000000u;
constexpr uint32_t kReadWrite = 0xC0000000u;
}  // namespace file_access

namespace file_attr {
constexpr uint32_t kReadOnly = 0x01;
constexpr uint32_t kHidden = 0x02;
constexpr uint32_t kDirectory = 0x10;
constexpr uint32_t kArchive = 0x20;
constexpr uint32_t kNormal = 0x80;
constexpr uint32_t kInvalid = 0xFFFFFFFFu;
}  // namespace file_attr

// Seek origins.
enum class TSeekOrigin { Begin = 0, Current = 1, End = 2 };

// One entry of a folder listing.
struct TSearchRec {
    std::string name;  // file name without folder
    int64_t size = 0;
    uint32_t attributes = 0;
    int64_t modified_unix_ms = 0;
};

using TFindHandle = void*;

class TFileAPI : public TRefObject {
public:
    // Path of the module file that holds the given address; the program itself for null.
    virtual std::string ModuleFileName(const void* address_in_module);
    // The whole command line as one text (arguments with blanks quoted).
    virtual std::string CommandLine();
    virtual std::string GetCurrentDir();
    virtual bool SetCurrentDir(const std::string& path);

    // Folder listing with a wildcard pattern in the last path element ("*", "?"; matched
    // without regard to ASCII case, "*.*" matches every name). "." and ".." are skipped.
    // FindFirst returns null when nothing matches or the folder cannot be read.
    virtual TFindHandle FindFirst(const std::string& pattern, TSearchRec& rec);
    virtual bool FindNext(TFindHandle find, TSearchRec& rec);
    virtual void FindClose(TFindHandle find);

    // Opens or creates a file; kInvalidFileHandle on failure. A share mode that keeps
    // others from writing takes an advisory lock on the file (exclusive when this handle
    // writes or nothing is shared, else shared); a file that another handle holds in a
    // conflicting way cannot be opened (errno EBUSY) and is never truncated. A file opened
    // only for reading must be a regular file (a FIFO or a device gives EINVAL, a folder
    // EISDIR); looking never blocks.
    virtual TFileHandle CreateFile(const std::string& name, uint32_t access, uint32_t share, uint32_t creation,
                                   uint32_t attributes);
    virtual void CloseFile(TFileHandle handle);
    // Bytes moved, or -1.
    virtual int64_t ReadFile(TFileHandle handle, void* buffer, int64_t count);
    virtual int64_t WriteFile(TFileHandle handle, const void* buffer, int64_t count);
    // Size of an open file, or -1.
    virtual int64_t FileSize(TFileHandle handle);
    // Moves the file position; result: the new position, or -1.
    virtual int64_t FileSeek(TFileHandle handle, int64_t offset, TSeekOrigin origin);
    // Sets the length of an open file.
    virtual bool SetFileSize(TFileHandle handle, int64_t size);

    virtual bool CreateDirectory(const std::string& path);
    virtual bool RemoveDirectory(const std::string& path);
    virtual bool DeleteFile(const std::string& path);
    virtual bool MoveFile(const std::string& from, const std::string& to);
    // Creates the folder of the target first.
    virtual bool MoveFileCreatingFolder(const std::string& from, const std::string& to);
    // file_attr bits, or file_attr::kInvalid when the path does not exist.
    virtual uint32_t GetFileAttributes(const std::string& path);
    // Only the read-only bit has a meaning here.
    virtual bool SetFileAttributes(const std::string& path, uint32_t attributes);
    // There are no short names on this platform: the path itself.
    virtual std::string ShortPathName(const std::string& path);

protected:
    void Dispose() override { TRefObject::Dispose(); }
};

// The process-wide instance.
TFileAPI& FileAPI();
// Replaces the process-wide instance, taking over the caller's reference; null puts the
// standard one back. Done before other threads use files.
void SetFileAPI(TFileAPI* api);

// Case-insensitive (ASCII) wildcard match of one file name.
bool MatchesFileMask(const std::string& name, const std::string& mask);

}  // namespace kv
