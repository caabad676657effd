#pragma once
// Decompressing streams over zlib, and one-shot helpers for whole buffers.
//
// TZDecompressionStream reads a zlib-wrapped stream, TInflateStream a raw deflate stream.
// Both read their source in pieces of 65536 bytes, starting where the source stood when
// the stream was made. Seeking forward decompresses and discards; seeking backward starts
// again from the beginning. Every stream has an output cap: compressed data is hostile
// input (a few kilobytes can inflate to gigabytes), so producing more than the cap raises
// EZDecompressionError instead of running on.

#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

#include "foundation/ref_ptr.h"
#include "foundation/stream.h"

namespace kv {

class TCustomZStream : public TStream {
public:
    // No cap given: 1 GiB of output.
    static constexpr int64_t kDefaultMaxOutput = int64_t(1) << 30;

    int64_t GetPosition() override { return out_pos_; }
    // Forward: decompresses and discards in pieces of 8192 (a short skip raises
    // EStreamReadError). Backward: restarts from the beginning of the source.
    void SetPosition(int64_t position) override;
    // The decompressed size; found once by decompressing to the end (within the cap).
    int64_t GetSize() override;
    // Raises EZDecompressionError: the size of decompressed data is not ours to set.
    void SetSize(int64_t size) override;
    // Short at the end of the data or when the source ends early; raises
    // EZDecompressionError on damaged data or past the output cap.
    int32_t Read(void* buffer, int32_t count) override;
    // Raises EZDecompressionError: these streams are read-only.
    int32_t Write(const void* buffer, int32_t count) override;

    // A seek relative to the end: only the very end (offset 0) is allowed; anything else
    // raises EZDecompressionError "Invalid ZStream operation!". Result: the new position.
    int64_t SeekFromEnd(int64_t offset);

    int64_t MaxOutput() const { return max_output_; }
    // True once the end of the compressed data was reached (not just the end of the source).
    bool AtEnd() const { return ended_; }

protected:
    TCustomZStream(TRef<TStream> source, int window_bits, int64_t max_output);
    void Dispose() override;

private:
    void Restart();
    void Skip(int64_t count);
    [[noreturn]] void Fail(const char* what) const;

    TRef<TStream> source_;
    int64_t source_start_;
    int window_bits_;
    int64_t max_output_;
    z_stream z_{};
    bool z_ready_ = false;
    bool ended_ = false;
    int64_t out_pos_ = 0;
    int64_t size_ = -1;
    std::vector<uint8_t> in_buf_;
};

class TZDecompressionStream : public TCustomZStream {
public:
    explicit TZDecompressionStream(TRef<TStream> source, int64_t max_output = kDefaultMaxOutput)
        : TCustomZStream(std::move(source), 15, max_output) {}
};

class TInflateStream : public TCustomZStream {
public:
    explicit TInflateStream(TRef<TStream> source, int64_t max_output = kDefaultMaxOutput)
        : TCustomZStream(std::move(source), -15, max_output) {}
};

// Inflates a whole buffer (raw deflate for window bits -15, zlib for 15). Raises
// EZDecompressionError when the data is damaged, ends early, or
// inflates to more than max_output bytes.
std::string InflateBuffer(const void* data, size_t size, int window_bits, size_t max_output);

// Deflates a whole buffer (raw for window bits -15, zlib for 15).
std::string DeflateBuffer(const void* data, size_t size, int window_bits, int level = Z_DEFAULT_COMPRESSION);

}  // namespace kv
