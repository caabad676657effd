#pragma once
// TPacedStream: the stream a file accessor hands out. It owns the opened stream, passes
// position and size through, and reads in pieces of 32768 bytes, calling the load callback
// (load_throttle.h) and the optional progress callback after every piece, so that a long
// decode yields to the engine as the throttling mode asks.

#include <cstdint>
#include <functional>

#include "foundation/ref_ptr.h"
#include "foundation/stream.h"

namespace kv {

class TPacedStream : public TStream {
public:
    using Progress = std::function<void(int64_t position, int64_t size)>;
    static constexpr int32_t kPieceSize = 32768;

    explicit TPacedStream(TRef<TStream> base, Progress progress = {});

    using TStream::Read;
    using TStream::Write;

    int64_t GetPosition() override { return base_->GetPosition(); }
    void SetPosition(int64_t position) override { base_->SetPosition(position); }
    int64_t GetSize() override { return base_->GetSize(); }
    void SetSize(int64_t size) override { base_->SetSize(size); }
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;

    TStream& Base() const { return *base_; }

protected:
    void Dispose() override;

private:
    TRef<TStream> base_;
    Progress progress_;
};

}  // namespace kv
