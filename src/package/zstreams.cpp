/*
 * Decompresses zlib and raw deflate data, either as a seekable read-only stream or a whole buffer
 * at a time, and compresses whole buffers. TCustomZStream pulls compressed bytes from its source
 * into a 65536-byte buffer and inflates them straight into the caller's buffer, counting output
 * against the cap. Seeking forward goes through Skip, which reads and discards. Seeking backward
 * goes through Restart, which rewinds the source to the position recorded at construction. GetSize
 * reads to the end once, caches the size, then seeks back. The buffer helpers work in 65536-byte
 * output pieces and hand input over through FeedInput.
 */
#include "package/zstreams.h"

#include <algorithm>
#include <climits>

#include "foundation/exceptions.h"

namespace kv {

namespace {
constexpr int32_t kSourcePiece = 65536;
constexpr int32_t kSkipPiece = 8192;
const char kInvalidOperation[] = "Invalid ZStream operation!";

// Hands zlib the next piece of a buffer (as much as its counter holds) once it has used up
// the last one.
void FeedInput(z_stream& z, const Bytef*& in, size_t& in_left) {
    // Refills only once zlib has used up the previous piece; refilling earlier would move next_in
    // past bytes not yet inflated.
    if (z.avail_in != 0 || in_left == 0) return;
    z.next_in = const_cast<Bytef*>(in);
    // avail_in is a uInt, so a larger buffer goes in several pieces: a 5 GiB buffer is fed as
    // UINT_MAX bytes, then the remainder.
    z.avail_in = uInt(std::min<size_t>(in_left, UINT_MAX));
    in += z.avail_in;
    in_left -= z.avail_in;
}
}  // namespace

// The source's current position becomes the start that Restart returns to; a negative cap becomes
// 0.
TCustomZStream::TCustomZStream(TRef<TStream> source, int window_bits, int64_t max_output)
    : source_(std::move(source)),
      source_start_(source_->GetPosition()),
      window_bits_(window_bits),
      max_output_(max_output < 0 ? 0 : max_output),
      in_buf_(kSourcePiece) {
    if (inflateInit2(&z_, window_bits_) != Z_OK) Fail("zlib initialisation failed");
    z_ready_ = true;
}

// z_ready_ makes sure inflateEnd runs at most once, even if Dispose is called again.
void TCustomZStream::Dispose() {
    if (z_ready_) inflateEnd(&z_);
    z_ready_ = false;
    source_.reset();
    TStream::Dispose();
}

void TCustomZStream::Fail(const char* what) const { throw EZDecompressionError(what); }

// Buffered input belongs to the abandoned pass, so zlib's input pointers are cleared and the
// buffer is refilled from the rewound source; size_ is kept because the data is unchanged.
void TCustomZStream::Restart() {
    source_->SetPosition(source_start_);
    if (inflateReset(&z_) != Z_OK) Fail("zlib reset failed");
    z_.next_in = nullptr;
    z_.avail_in = 0;
    ended_ = false;
    out_pos_ = 0;
}

int32_t TCustomZStream::Read(void* buffer, int32_t count) {
    if (count <= 0 || ended_) return 0;
    z_.next_out = static_cast<Bytef*>(buffer);
    z_.avail_out = uInt(count);
    while (z_.avail_out > 0) {
        if (z_.avail_in == 0) {
            int32_t got = source_->Read(in_buf_.data(), kSourcePiece);
            // ended_ stays false here, which is how GetSize tells a truncated source from the real
            // end.
            if (got <= 0) break;  // the source ended early: a short read
            z_.next_in = in_buf_.data();
            z_.avail_in = uInt(got);
        }
        int rc = inflate(&z_, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            ended_ = true;
            break;
        }
        if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR) Fail(z_.msg ? z_.msg : "damaged compressed data");
        if (rc == Z_MEM_ERROR) Fail("out of memory while decompressing");
        if (rc != Z_OK && rc != Z_BUF_ERROR) Fail(kInvalidOperation);
        // Stops inflating as soon as output passes the cap. Example: with cap 100, out_pos_ 90 and
        // 20 bytes produced, 110 exceeds 100 and the check below raises.
        if (out_pos_ + (int64_t(count) - int64_t(z_.avail_out)) > max_output_) break;
    }
    int32_t produced = count - int32_t(z_.avail_out);
    if (out_pos_ + produced > max_output_) Fail("decompressed data exceeds its limit");
    out_pos_ += produced;
    if (ended_) size_ = out_pos_;
    return produced;
}

void TCustomZStream::Skip(int64_t count) {
    uint8_t scratch[kSkipPiece];
    while (count > 0) {
        int32_t piece = int32_t(std::min<int64_t>(count, kSkipPiece));
        // A short Read means the data ended before the requested position.
        if (Read(scratch, piece) != piece) throw EStreamReadError();
        count -= piece;
    }
}

void TCustomZStream::SetPosition(int64_t position) {
    if (position == out_pos_) return;
    if (position < 0) Fail(kInvalidOperation);
    // After Restart, out_pos_ is 0, so Skip decompresses the whole distance from the start.
    if (position < out_pos_) Restart();
    Skip(position - out_pos_);
}

int64_t TCustomZStream::GetSize() {
    if (size_ < 0) {
        int64_t saved = out_pos_;
        uint8_t scratch[kSkipPiece];
        while (Read(scratch, kSkipPiece) > 0) {
        }
        if (!ended_) throw EStreamReadError();  // the source ended before the data did
        // This is a backward seek, so it restarts and decompresses the saved number of bytes
        // again. Example: from 5000 in 20000 bytes, 5000 bytes are inflated a second time.
        SetPosition(saved);
    }
    return size_;
}

int64_t TCustomZStream::SeekFromEnd(int64_t offset) {
    if (offset != 0) Fail(kInvalidOperation);
    SetPosition(GetSize());
    return out_pos_;
}

void TCustomZStream::SetSize(int64_t) { Fail(kInvalidOperation); }

int32_t TCustomZStream::Write(const void*, int32_t) { Fail(kInvalidOperation); }

std::string InflateBuffer(const void* data, size_t size, int window_bits, size_t max_output) {
    z_stream z{};
    if (inflateInit2(&z, window_bits) != Z_OK) throw EZDecompressionError("zlib initialisation failed");
    std::string out;
    const char* error = nullptr;
    auto* in = static_cast<const Bytef*>(data);
    size_t in_left = size;
    char piece[65536];
    for (;;) {
        FeedInput(z, in, in_left);
        z.next_out = reinterpret_cast<Bytef*>(piece);
        z.avail_out = sizeof(piece);
        int rc = inflate(&z, Z_NO_FLUSH);
        size_t produced = sizeof(piece) - z.avail_out;
        // The cap is checked before appending, so out never grows beyond max_output.
        if (out.size() + produced > max_output) {
            error = "decompressed data exceeds its limit";
            break;
        }
        out.append(piece, produced);
        if (rc == Z_STREAM_END) break;
        // Z_BUF_ERROR with no input left anywhere means the compressed data was cut short.
        if (rc == Z_BUF_ERROR && z.avail_in == 0 && in_left == 0) {
            error = "compressed data ends early";
            break;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            error = z.msg ? z.msg : "damaged compressed data";
            break;
        }
    }
    // The message is copied before inflateEnd, so the throw happens only after zlib's state is
    // released.
    std::string message = error ? error : "";
    inflateEnd(&z);
    if (error) throw EZDecompressionError(message);
    return out;
}

std::string DeflateBuffer(const void* data, size_t size, int window_bits, int level) {
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw EZLibError("zlib initialisation failed");
    std::string out;
    auto* in = static_cast<const Bytef*>(data);
    size_t in_left = size;
    char piece[65536];
    int rc;
    do {
        FeedInput(z, in, in_left);
        z.next_out = reinterpret_cast<Bytef*>(piece);
        z.avail_out = sizeof(piece);
        // Z_FINISH is passed once every input byte has been handed over. deflate keeps returning
        // Z_OK while output pieces fill, so the loop drains until Z_STREAM_END.
        rc = deflate(&z, in_left == 0 ? Z_FINISH : Z_NO_FLUSH);
        out.append(piece, sizeof(piece) - z.avail_out);
    } while (rc == Z_OK || rc == Z_BUF_ERROR);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw EZLibError("compression failed");
    return out;
}

}  // namespace kv
