#pragma once
// TCryptStream: a deciphering view over another stream. Every byte at position p of the
// underlying stream is combined by exclusive-or with key byte (p modulo key length).
// Position, size and seeking are those of the underlying stream, so the view can be
// moved freely.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/ref_ptr.h"
#include "foundation/stream.h"

namespace kv {

// Combines bytes that stand at `position` of an enciphered stream with the key, in place.
void XorWithKey(uint8_t* bytes, size_t count, int64_t position, std::string_view key);

class TCryptStream : public TStream {
public:
    // An empty key leaves the bytes unchanged.
    TCryptStream(TRef<TStream> base, std::string key);

    int64_t GetPosition() override { return base_->GetPosition(); }
    void SetPosition(int64_t position) override { base_->SetPosition(position); }
    int64_t GetSize() override { return base_->GetSize(); }
    void SetSize(int64_t size) override { base_->SetSize(size); }

    int32_t Read(void* buffer, int32_t count) override;
    // Enciphers a copy of the caller's bytes before writing them.
    int32_t Write(const void* buffer, int32_t count) override;

    TStream* Base() const { return base_.get(); }

protected:
    void Dispose() override;

private:
    TRef<TStream> base_;
    std::string key_;
};

}  // namespace kv
