#pragma once
// Streams over memory: TMemoryStream (one growable buffer) and TStringStream (an 8-bit
// string).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/stream.h"

namespace kv {

class TMemoryStream : public TStream {
public:
    // Largest size the buffer may reach; a write that needs more is refused.
    static constexpr int64_t kMaxSize = 536870910;

    TMemoryStream() = default;

    using TStream::Read;
    using TStream::Write;

    int64_t GetPosition() override { return position_; }
    // Negative positions become 0; positions beyond the size are clamped to the size.
    void SetPosition(int64_t position) override;
    int64_t GetSize() override { return size_; }
    // 0 or less clears the stream; a size above kMaxSize raises EStreamError.
    void SetSize(int64_t size) override;
    void Clear() override;
    // Reads the whole amount (clipped to what the source has left) in one read straight
    // into the buffer; a short read raises EStreamReadError.
    int64_t CopyFrom(TStream& source, int64_t count) override;

    int32_t Read(void* buffer, int32_t count) override;
    // Result 0 when the stream would have to grow beyond kMaxSize.
    int32_t Write(const void* buffer, int32_t count) override;

    // The bytes 0 .. size-1.
    const uint8_t* Memory() const { return buffer_.data(); }
    uint8_t* Memory() { return buffer_.data(); }
    std::string_view View() const { return {reinterpret_cast<const char*>(buffer_.data()), size_t(size_)}; }
    int64_t Capacity() const { return int64_t(buffer_.size()); }

    // Replaces the contents with a copy of bytes; position 0.
    void Load(std::string_view bytes);

protected:
    // Makes the capacity at least need, growing by the fixed sequence: under 33 by 16,
    // under 257 by 64, then doubling (never beyond kMaxSize). False when need is too big
    // or memory runs out.
    bool EnsureCapacity(int64_t need);

    std::vector<uint8_t> buffer_;  // its length is the capacity
    int32_t size_ = 0;
    int32_t position_ = 0;
};

// A stream over an 8-bit string, which grows as it is written.
class TStringStream : public TStream {
public:
    TStringStream() = default;
    explicit TStringStream(std::string data) : data_(std::move(data)) {}

    using TStream::Read;
    using TStream::Write;

    int64_t GetPosition() override { return position_; }
    void SetPosition(int64_t position) override;
    int64_t GetSize() override { return int64_t(data_.size()); }
    void SetSize(int64_t size) override;

    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* buffer, int32_t count) override;

    const std::string& DataString() const { return data_; }

private:
    std::string data_;
    int64_t position_ = 0;
};

}  // namespace kv
