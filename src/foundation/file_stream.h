#pragma once
// TFileStream: a stream over an open file, reached through the process-wide TFileAPI.

#include <cstdint>
#include <string>

#include "foundation/file_api.h"
#include "foundation/stream.h"

namespace kv {

class TFileStream : public TStream {
public:
    // A closed stream (no file yet).
    TFileStream() = default;
    // Opens the file; failure raises EFileOpenError with the file name as its message.
    TFileStream(const std::string& name, uint32_t creation, uint32_t share, uint32_t access);

    using TStream::Read;
    using TStream::Write;

    // Opens (closing any open file first); raises EFileOpenError on failure.
    void Open(const std::string& name, uint32_t creation, uint32_t share, uint32_t access);
    void Close();
    bool IsOpen() const { return handle_ != kInvalidFileHandle; }
    const std::string& FileName() const { return name_; }
    TFileHandle Handle() const { return handle_; }

    // Positions pass through to the file; a failed seek raises EFileSeekError.
    int64_t GetPosition() override;
    void SetPosition(int64_t position) override;
    int64_t GetSize() override;
    void SetSize(int64_t size) override;
    // Larger buffers for large copies: 32768 bytes up to 1 MiB, up to 8 MiB above that.
    int64_t CopyFrom(TStream& source, int64_t count) override;

    // A closed stream moves nothing; an operating-system failure raises EFileReadError
    // or EFileWriteError with its code.
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;

protected:
    void Dispose() override;

    TFileHandle handle_ = kInvalidFileHandle;
    std::string name_;
};

// The file stream of the show's file sources: opened for shared reading by default, and
// able to open a second, independent stream on the same file.
class TFileStreamEx : public TFileStream {
public:
    TFileStreamEx() = default;
    explicit TFileStreamEx(const std::string& name, uint32_t creation = file_create::kOpenExisting,
                           uint32_t share = file_share::kRead, uint32_t access = file_access::kRead)
        : TFileStream(name, creation, share, access), share_(share) {}

    // A new read stream on the same file at the same position (the caller owns it).
    TFileStreamEx* Reopen();

private:
    uint32_t share_ = file_share::kRead;
};

}  // namespace kv
