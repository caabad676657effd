#pragma once
// Stream access of the decoders. The streams of a show share one underlying file, and
// decoders run on several threads at once (the loader while it opens, the pump threads
// while they play), so every operation on an audio stream goes through one process-wide
// lock: the gate (TStreamWrapperClass). TMp3ShiftStream is a read-only view of a stream
// from a byte offset on, for MPEG audio inside a RIFF file.

#include <cstdint>
#include <mutex>
#include <string>

#include "audio/audio_format.h"
#include "audio/music_output.h"
#include "foundation/ref_ptr.h"
#include "foundation/stream.h"

namespace kv {

class TStreamWrapperClass {
public:
    // The gate's lock (recursive: a gated view over a gated stream takes it twice).
    static std::recursive_mutex& Lock();
    // The stream with every operation under the gate; a stream that is gated already is
    // returned as it is.
    static TRef<TStream> Wrap(TRef<TStream> stream);
    // Opens name through opener (a plain file when opener is empty), cut at its last "?";
    // with offset > 0 the stream is seen from offset on. Null when nothing opens.
    static TRef<TStream> Open(const std::string& name, int64_t offset, const TStreamOpener& opener);
    // The stream a decoder of info reads: with the skip flag, the view from the audio start
    // (whose start in info becomes 0); otherwise the stream itself. Gated either way.
    static TRef<TStream> ForDecoder(TRef<TStream> stream, TMediaInfo& info);
    // One read for a decoding library: more than 100 MB at once raises EStreamError
    // "Too many".
    static int32_t LibraryRead(TStream& stream, void* buffer, int64_t count);
};

class TMp3ShiftStream : public TStream {
public:
    TMp3ShiftStream(TRef<TStream> inner, int64_t offset);

    using TStream::Read;
    using TStream::Write;

    int64_t GetPosition() override { return inner_->GetPosition() - offset_; }
    void SetPosition(int64_t position) override { inner_->SetPosition(position + offset_); }
    int64_t GetSize() override;
    // The view is read-only: both raise an assertion failure.
    void SetSize(int64_t size) override;
    int32_t Read(void* buffer, int32_t count) override { return inner_->Read(buffer, count); }
    int32_t Write(const void* buffer, int32_t count) override;

    TStream* Inner() const { return inner_.get(); }

private:
    TRef<TStream> inner_;
    int64_t offset_;
};

}  // namespace kv
