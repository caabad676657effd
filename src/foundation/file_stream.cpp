/*
 * Wraps a handle from the process-wide FileAPI as a stream. Open first closes any handle held,
 * then asks FileAPI for a new one and raises EFileOpenError with errno on failure. While a handle
 * is open, positions, size, reads and writes pass through to FileAPI, and a negative result raises
 * a file error carrying errno; a closed stream returns 0 or does nothing. TFileStreamEx keeps its
 * share mode so that Reopen can open the same file a second time.
 */
#include "foundation/file_stream.h"

#include <algorithm>
#include <utility>
#include <cerrno>
#include <vector>

#include "foundation/exceptions.h"

namespace kv {

TFileStream::TFileStream(const std::string& name, uint32_t creation, uint32_t share, uint32_t access) {
    Open(name, creation, share, access);
}

void TFileStream::Open(const std::string& name, uint32_t creation, uint32_t share, uint32_t access) {
    Close();
    name_ = name;
    handle_ = FileAPI().CreateFile(name, access, share, creation, file_attr::kNormal);
    if (handle_ == kInvalidFileHandle) throw EFileOpenError(name, errno);
}

void TFileStream::Close() {
    if (handle_ != kInvalidFileHandle) FileAPI().CloseFile(std::exchange(handle_, kInvalidFileHandle));
}

void TFileStream::Dispose() {
    Close();
    TStream::Dispose();
}

int64_t TFileStream::GetPosition() {
    if (!IsOpen()) return 0;
    int64_t pos = FileAPI().FileSeek(handle_, 0, TSeekOrigin::Current);
    if (pos < 0) throw EFileSeekError({}, errno);
    return pos;
}

void TFileStream::SetPosition(int64_t position) {
    if (!IsOpen()) return;
    if (FileAPI().FileSeek(handle_, position, TSeekOrigin::Begin) < 0) throw EFileSeekError({}, errno);
}

int64_t TFileStream::GetSize() {
    if (!IsOpen()) return 0;
    int64_t size = FileAPI().FileSize(handle_);
    if (size < 0) throw EFileError({}, errno);
    return size;
}

void TFileStream::SetSize(int64_t size) {
    if (!IsOpen()) return;
    if (!FileAPI().SetFileSize(handle_, std::max<int64_t>(size, 0))) throw EFileWriteError({}, errno);
    // After the file shrinks, a position past the new end is pulled back to it, and a negative
    // size counts as 0.
    if (GetPosition() > size) SetPosition(std::max<int64_t>(size, 0));
}

int32_t TFileStream::Read(void* buffer, int32_t count) {
    if (!IsOpen() || count <= 0) return 0;
    int64_t got = FileAPI().ReadFile(handle_, buffer, count);
    if (got < 0) throw EFileReadError({}, errno);
    return int32_t(got);
}

int32_t TFileStream::Write(const void* buffer, int32_t count) {
    if (!IsOpen() || count <= 0) return 0;
    int64_t put = FileAPI().WriteFile(handle_, buffer, count);
    if (put < 0) throw EFileWriteError({}, errno);
    return int32_t(put);
}

int64_t TFileStream::CopyFrom(TStream& source, int64_t count) {
    if (count <= 0) return 0;
    constexpr int64_t kSmall = 32768, kLarge = 8388608, kThreshold = 1048576;
    // Up to 1 MiB the pieces are 32768 bytes, and above that one piece takes the whole count up to
    // 8 MiB. The buffer never exceeds the count: 100 bytes get a 100-byte buffer, 3000000 bytes
    // get one of 3000000, and 20000000 bytes get one of 8388608.
    int64_t piece = count <= kThreshold ? kSmall : std::min(count, kLarge);
    std::vector<uint8_t> buf(size_t(std::min(piece, count)));
    int64_t done = 0;
    while (done < count) {
        int32_t want = int32_t(std::min<int64_t>(count - done, int64_t(buf.size())));
        int32_t got = source.Read(buf.data(), want);
        // A source that runs dry ends the copy early, and the result is the number of bytes
        // actually copied.
        if (got <= 0) break;
        if (Write(buf.data(), got) != got) throw EStreamWriteError();
        done += got;
    }
    return done;
}

TFileStreamEx* TFileStreamEx::Reopen() {
    auto* copy = new TFileStreamEx();
    try {
        copy->Open(name_, file_create::kOpenExisting, share_, file_access::kRead);
        // The copy is opened read-only with the same share mode, keeps that mode for its own
        // Reopen and starts at this stream's position; any failure frees it and passes the error
        // on.
        copy->share_ = share_;
        copy->SetPosition(GetPosition());
    } catch (...) {
        copy->Free();
        throw;
    }
    return copy;
}

}  // namespace kv
