/*
 * Serializes every stream operation the audio decoders perform behind one process-wide recursive
 * lock. Open turns a name into a stream, through a caller-supplied opener or a read-only existing
 * file, and may shift it by a byte offset through TMp3ShiftStream. ForDecoder applies the same
 * shift from a media info's audio start. Both results pass through Wrap, which puts a TGatedStream
 * around them; that wrapper takes the lock before forwarding each call. LibraryRead applies the
 * same lock to one bounded read made for a decoding library.
 */
#include "audio/audio_stream_gate.h"

#include <algorithm>

#include "audio/media_info.h"
#include "foundation/assertion.h"
#include "foundation/exceptions.h"
#include "foundation/file_stream.h"

namespace kv {

namespace {

// Cap on one LibraryRead request, 100 × 1024 × 1024 bytes; a count within it fits int32_t, so the
// narrowing cast in LibraryRead keeps its value.
constexpr int64_t kMaxLibraryRead = 104857600;
constexpr const char* kSource = "VxLib\\Music\\Mp3ShiftStream";

// Forwarding stream whose every operation, including the release of the inner stream, runs under
// the gate's lock; Wrap recognises it by type, so it is never nested in itself.
class TGatedStream : public TStream {
public:
    explicit TGatedStream(TRef<TStream> inner) : inner_(std::move(inner)) {}

    using TStream::Read;
    using TStream::Write;

    int64_t GetPosition() override {
        std::lock_guard lock(TStreamWrapperClass::Lock());
        return inner_->GetPosition();
    }
    void SetPosition(int64_t position) override {
        std::lock_guard lock(TStreamWrapperClass::Lock());
        inner_->SetPosition(position);
    }
    int64_t GetSize() override {
        std::lock_guard lock(TStreamWrapperClass::Lock());
        return inner_->GetSize();
    }
    void SetSize(int64_t size) override {
        std::lock_guard lock(TStreamWrapperClass::Lock());
        inner_->SetSize(size);
    }
    int32_t Read(void* buffer, int32_t count) override {
        std::lock_guard lock(TStreamWrapperClass::Lock());
        return inner_->Read(buffer, count);
    }
    int32_t Write(const void* buffer, int32_t count) override {
        std::lock_guard lock(TStreamWrapperClass::Lock());
        return inner_->Write(buffer, count);
    }

protected:
    // The inner reference is dropped under the lock, so its release cannot overlap an operation
    // another thread is running through this wrapper; base disposal follows outside the lock.
    void Dispose() override {
        {
            std::lock_guard lock(TStreamWrapperClass::Lock());
            inner_.reset();
        }
        TStream::Dispose();
    }

private:
    TRef<TStream> inner_;
};

}  // namespace

// The function-local static is built on first call, which C++ makes thread-safe, so the lock
// exists whenever any stream operation first needs it.
std::recursive_mutex& TStreamWrapperClass::Lock() {
    static std::recursive_mutex lock;
    return lock;
}

TRef<TStream> TStreamWrapperClass::Wrap(TRef<TStream> stream) {
    // Null passes through unchanged, and an already gated stream is returned as it is, so wrapping
    // twice adds no second layer.
    if (!stream || dynamic_cast<TGatedStream*>(stream.get())) return stream;
    return MakeRef<TGatedStream>(std::move(stream));
}

// The opener or file constructor runs under the lock; shifting and wrapping happen after it is
// released. An EFileError from the file open becomes null, while exceptions from a custom opener
// propagate.
TRef<TStream> TStreamWrapperClass::Open(const std::string& name, int64_t offset, const TStreamOpener& opener) {
    const std::string path(StripStreamNumber(name));
    TRef<TStream> stream;
    {
        std::lock_guard lock(Lock());
        if (opener) {
            stream = opener(path);
        } else {
            try {
                stream = MakeRef<TFileStream>(path, file_create::kOpenExisting, file_share::kRead, file_access::kRead);
            } catch (const EFileError&) {
                return nullptr;
            }
        }
    }
    if (!stream) return nullptr;
    // Shifted before wrapping, so the gate sits outermost and also guards the view's calls to the
    // inner stream; with an offset of 0 or less the stream is used from its own start.
    if (offset > 0) stream = MakeRef<TMp3ShiftStream>(std::move(stream), offset);
    return Wrap(std::move(stream));
}

TRef<TStream> TStreamWrapperClass::ForDecoder(TRef<TStream> stream, TMediaInfo& info) {
    // audio_start is zeroed after shifting so the decoder treats the view's position 0 as the
    // audio start and does not skip again; e.g. audio_start 44 makes view position 0 file byte 44.
    if (stream && info.skip_to_start && info.audio_start > 0) {
        stream = MakeRef<TMp3ShiftStream>(std::move(stream), info.audio_start);
        info.audio_start = 0;
    }
    return Wrap(std::move(stream));
}

int32_t TStreamWrapperClass::LibraryRead(TStream& stream, void* buffer, int64_t count) {
    if (count > kMaxLibraryRead) throw EStreamError("Too many");
    if (count <= 0) return 0;
    std::lock_guard lock(Lock());
    return stream.Read(buffer, int32_t(count));
}

TMp3ShiftStream::TMp3ShiftStream(TRef<TStream> inner, int64_t offset) : inner_(std::move(inner)), offset_(offset) {
    // The inner stream is moved to the offset at once, so a read right after construction starts
    // there.
    inner_->SetPosition(offset_);
}

int64_t TMp3ShiftStream::GetSize() {
    // Clamped so an offset past the inner end reports 0 instead of a negative size; e.g. inner
    // size 1000 with offset 1200 gives 0.
    return std::max<int64_t>(0, inner_->GetSize() - offset_);
}

void TMp3ShiftStream::SetSize(int64_t) {
    AssertionFailed("Assertion failure", kSource, __LINE__);
}

int32_t TMp3ShiftStream::Write(const void*, int32_t) {
    AssertionFailed("Assertion failure", kSource, __LINE__);
}

}  // namespace kv
