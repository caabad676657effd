/*
 * Writes a show container into a caller's stream. Each entry's bytes are appended at the current
 * position (stored, XOR-enciphered or raw-deflated), and its name, absolute position and stored
 * size are recorded. Finish then appends the deflated directory text and the trailer. Entries must
 * all be added before the single Finish call, because the directory lists only what entries_ holds
 * at that point.
 */
#include "package/pack_writer.h"

#include <algorithm>

#include <zlib.h>

#include "config/case_fold.h"
#include "foundation/exceptions.h"
#include "foundation/ref_ptr.h"
#include "package/crypt_stream.h"
#include "package/zstreams.h"

namespace kv {

namespace {
constexpr int32_t kPiece = 65536;

}  // namespace

// start_ is the stream position when the writer was made; the trailer's offsets are counted from
// it.
TKvlPackWriter::TKvlPackWriter(TStream& out) : out_(out), start_(out.GetPosition()) {}

void TKvlPackWriter::Claim(std::string_view name) {
    if (name.empty()) throw EStreamError("empty entry name");
    // Names are compared after escaping and case folding, so names differing only in letter case
    // count as duplicates.
    if (!names_.insert(FoldUtf8(EscapeEntryName(name))).second)
        throw EStreamError("duplicate entry name: " + std::string(name));
}

int64_t TKvlPackWriter::CopyStored(TStream& source, TPackMode mode) {
    std::vector<uint8_t> buf(kPiece);
    int64_t done = 0;
    const bool cipher = mode == TPackMode::kEnciphered;
    for (;;) {
        int32_t got = source.Read(buf.data(), kPiece);
        if (got <= 0) break;
        // done, the offset of this piece within the entry, is passed so the key continues across
        // pieces: the second piece starts at 65536, not 0.
        if (cipher) XorWithKey(buf.data(), size_t(got), done, kContainerKey);
        out_.WriteExact(buf.data(), got);
        done += got;
    }
    return done;
}

int64_t TKvlPackWriter::CopyDeflated(TStream& source) {
    z_stream z{};
    // Negative window bits give raw deflate output with no zlib header or checksum.
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw EZLibError("zlib initialisation failed");
    std::vector<uint8_t> in(kPiece), piece(kPiece);
    int64_t written = 0;
    try {
        bool at_end = false;
        int rc = Z_OK;
        // Once the source is exhausted, Z_FINISH is passed on every call until zlib reports the
        // stream end. This may take several rounds when the output piece fills; Z_BUF_ERROR only
        // means no progress was possible this round.
        while (rc != Z_STREAM_END) {
            if (z.avail_in == 0 && !at_end) {
                int32_t got = source.Read(in.data(), kPiece);
                at_end = got <= 0;
                z.next_in = in.data();
                z.avail_in = uInt(std::max(got, 0));
            }
            z.next_out = piece.data();
            z.avail_out = kPiece;
            rc = deflate(&z, at_end ? Z_FINISH : Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_BUF_ERROR && rc != Z_STREAM_END) throw EZLibError("compression failed");
            int32_t produced = kPiece - int32_t(z.avail_out);
            out_.WriteExact(piece.data(), produced);
            written += produced;
        }
    } catch (...) {
        deflateEnd(&z);
        throw;
    }
    deflateEnd(&z);
    return written;
}

void TKvlPackWriter::AddEntry(std::string_view name, TStream& source, TPackMode mode) {
    Claim(name);
    int64_t position = out_.GetPosition();
    // For a deflated entry the size is the compressed length, the bytes that actually lie in the
    // file.
    int64_t size = mode == TPackMode::kDeflated ? CopyDeflated(source) : CopyStored(source, mode);
    entries_.push_back({std::string(name), position, size, mode});
}

namespace {
// A read-only view of caller-owned bytes, so that AddBytes can share AddEntry's code.
class TBytesView : public TStream {
public:
    explicit TBytesView(std::string_view bytes) : bytes_(bytes) {}
    int64_t GetPosition() override { return pos_; }
    void SetPosition(int64_t p) override { pos_ = std::clamp<int64_t>(p, 0, int64_t(bytes_.size())); }
    int64_t GetSize() override { return int64_t(bytes_.size()); }
    void SetSize(int64_t) override { throw EStreamError("read-only"); }
    int32_t Read(void* buffer, int32_t count) override {
        int32_t n = int32_t(std::min<int64_t>(std::max(count, 0), int64_t(bytes_.size()) - pos_));
        if (n > 0) std::copy_n(bytes_.data() + pos_, n, static_cast<char*>(buffer));
        pos_ += n;
        return n;
    }
    int32_t Write(const void*, int32_t) override { return 0; }

private:
    std::string_view bytes_;
    int64_t pos_ = 0;
};
}  // namespace

void TKvlPackWriter::AddBytes(std::string_view name, std::string_view bytes, TPackMode mode) {
    auto view = MakeRef<TBytesView>(bytes);
    AddEntry(name, *view, mode);
}

// Records bytes already in the output without copying them, always as stored.
void TKvlPackWriter::AddExisting(std::string_view name, int64_t position, int64_t size) {
    Claim(name);
    entries_.push_back({std::string(name), position, size, TPackMode::kStored});
}

std::string TKvlPackWriter::DirectoryText(int64_t directory_pos) const {
    // A UTF-8 byte order mark, then INI lines ending in CRLF; _pm is left out for stored entries,
    // which the reader reads as mode 0.
    std::string text = "\xEF\xBB\xBF";
    for (const Entry& e : entries_) {
        text += "[" + EscapeEntryName(e.name) + "]\r\n";
        text += "_ps=" + std::to_string(e.position) + "\r\n";
        text += "_sz=" + std::to_string(e.size) + "\r\n";
        if (e.mode != TPackMode::kStored) text += "_pm=" + std::to_string(int(e.mode)) + "\r\n";
    }
    // The protection section comes last and records the directory's absolute position as strucpos,
    // plus the version text.
    text += "[" + std::string(kProtectionSection) + "]\r\n";
    text += "strucpos=" + std::to_string(directory_pos) + "\r\n";
    text += "kvlversion=" + version_ + "\r\n";
    return text;
}

int64_t TKvlPackWriter::Finish(bool long_form) {
    int64_t directory_pos = out_.GetPosition();
    std::string text = DirectoryText(directory_pos);
    std::string packed = DeflateBuffer(text.data(), text.size(), -15, Z_BEST_COMPRESSION);
    out_.WriteExact(packed.data(), int64_t(packed.size()));
    auto write64 = [this](int64_t v) {
        uint8_t b[8];
        for (int i = 0; i < 8; ++i) b[i] = uint8_t(uint64_t(v) >> (8 * i));
        out_.WriteExact(b, 8);
    };
    // The trailer is the directory offset from start_ (8 bytes little-endian), the 4-byte marker
    // and, in long form, an 8-byte length. With start_ 0, the directory at 5000 and 300 packed
    // bytes, it writes 5000, the marker, then 5312.
    write64(directory_pos - start_);
    out_.WriteExact(kContainerMarker, 4);
    if (long_form) write64(out_.GetPosition() - start_);
    return directory_pos;
}

}  // namespace kv
