/*
 * Decodes a byte stream into UTF-16 through a 32 KB buffer that each reader refills from its
 * stream. The reader is picked by trying the registered readers in turn on the byte order mark.
 * The base reader tracks the buffer's stream offset, the read index and how many characters were
 * delivered before and since the buffer start; GetPosition snapshots these and SetPosition
 * rebuilds them by seeking to the buffer start and reading again. The UTF-16 readers share one
 * Read loop built on the virtual Decode and DecodeTail, which the UTF-8 reader overrides.
 */
#include "config/buffered_text_reader.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "config/encoding.h"
#include "foundation/exceptions.h"

namespace kv {

namespace {
// Each reader takes the next number, so positions are matched to their reader by number rather
// than by address.
std::atomic<uint64_t> g_next_reader_id{1};
}

// --- TTextReader -------------------------------------------------------------------------

TTextReader::TTextReader(TRef<TStream> stream)
    : stream_(std::move(stream)), buffer_(new uint8_t[kBufferSize]), id_(g_next_reader_id++) {
    // The buffer starts where the stream stands now, so buffer_offset_ is already right before the
    // first Refill.
    buffer_offset_ = stream_->GetPosition();
}

void TTextReader::Dispose() {
    stream_.reset();
    TRefObject::Dispose();
}

// Reads only when enough bytes remain, so a short stream is never partly read. On a mismatch the
// stream is put back, so the next reader sees the same bytes. Both branches restart the buffer at
// the stream position, which is after the mark when it matched.
bool TTextReader::ConsumeMark(const uint8_t* mark, int32_t length) {
    int64_t start = stream_->GetPosition();
    uint8_t head[4] = {};
    int32_t got = 0;
    if (stream_->GetSize() - start >= length) got = stream_->Read(head, length);
    if (got == length && std::memcmp(head, mark, size_t(length)) == 0) {
        ResetBuffer();
        return true;
    }
    stream_->SetPosition(start);
    ResetBuffer();
    return false;
}

// Drops the buffered bytes; the delivered count at this point becomes the base from which later
// positions count in-buffer characters.
void TTextReader::ResetBuffer() {
    fill_ = index_ = 0;
    buffer_offset_ = stream_->GetPosition();
    delivered_at_buffer_ = delivered_;
    has_pending_ = false;
}

// Example: with fill_ 32768 and index_ 32000, the 768 unread bytes move to the front,
// buffer_offset_ grows by 32000, and up to 32000 new bytes are read behind them.
bool TTextReader::Refill() {
    if (index_ > 0) {
        std::memmove(buffer_.get(), buffer_.get() + index_, size_t(fill_ - index_));
        buffer_offset_ += index_;
        fill_ -= index_;
        index_ = 0;
        // With a low half still pending the base is set one lower, so the high half already
        // delivered is counted as coming out of the buffer.
        delivered_at_buffer_ = delivered_ - (has_pending_ ? 1 : 0);
    }
    // The unread tail already fills the whole buffer, so there is no room to read into.
    if (fill_ >= kBufferSize) return false;
    int32_t got = stream_->Read(buffer_.get() + fill_, kBufferSize - fill_);
    if (got <= 0) return false;
    fill_ += got;
    return true;
}

int32_t TTextReader::Read(std::u16string& text, int32_t start, int32_t count) {
    if (start < 0 || count <= 0) return 0;
    // The string grows to hold start + count units; it is not shrunk when fewer are read.
    if (text.size() < size_t(start) + size_t(count)) text.resize(size_t(start) + size_t(count));
    return Read(text.data() + start, count);
}

int32_t TTextReader::Skip(int32_t count) {
    char16_t piece[2048];
    int32_t done = 0;
    while (done < count) {
        // Reads into a throwaway buffer; a short read means the end of the text, so fewer than
        // count characters may be skipped.
        int32_t got = Read(piece, std::min<int32_t>(count - done, 2048));
        if (got <= 0) break;
        done += got;
    }
    return done;
}

std::u16string TTextReader::ReadToEnd() {
    std::u16string text;
    char16_t piece[4096];
    // Stops at the first read that gives nothing.
    for (int32_t got; (got = Read(piece, 4096)) > 0;) text.append(piece, size_t(got));
    return text;
}

TRef<TTextPosition> TTextReader::GetPosition() {
    TRef<TTextPosition> pos = NewPosition();
    pos->reader_ = this;
    // SetPosition checks this number, not the pointer.
    pos->reader_id_ = id_;
    pos->delivered_ = delivered_;
    pos->buffer_offset_ = buffer_offset_;
    pos->read_index_ = index_;
    // These are the characters delivered since the buffer's first byte; SetPosition reads exactly
    // these again.
    pos->in_buffer_ = int32_t(delivered_ - delivered_at_buffer_);
    return pos;
}

void TTextReader::SetPosition(const TTextPosition& position) {
    if (position.reader_id_ != id_) throw EIncorrectPositionValue();
    stream_->SetPosition(position.buffer_offset_);
    if (stream_->GetPosition() != position.buffer_offset_) throw EStreamSeekError();
    // Example: delivered_ 10, in_buffer_ 3, buffer_offset_ 100. The count drops to 7, the buffer
    // restarts at byte 100, and three characters are skipped, which for UTF-16 must end at byte
    // 100 + read_index_ 6.
    delivered_ = position.delivered_ - position.in_buffer_;
    ResetBuffer();
    // Decoding the same bytes again splits them into the same characters (and the same
    // halves of a pair), so reading must stop at the same byte of the stream. (The buffer
    // may be cut differently when the stream hands out short reads.)
    if (Skip(position.in_buffer_) != position.in_buffer_ ||
        buffer_offset_ + index_ != position.buffer_offset_ + position.read_index_)
        throw EStreamSeekError();
}

// --- TUnicodeReader ----------------------------------------------------------------------

bool TUnicodeReader::AcceptsStream() {
    static const uint8_t kMark[] = {0xFF, 0xFE};
    return ConsumeMark(kMark, 2);
}

int32_t TUnicodeReader::Read(char16_t* out, int32_t count) {
    int32_t done = 0;
    while (done < count) {
        // A low half left over from the last call goes out before anything new is decoded.
        if (has_pending_) {
            out[done++] = pending_;
            has_pending_ = false;
            ++delivered_;
            continue;
        }
        // Decode gives 0 when the buffer holds no whole character, and only then is a Refill
        // tried.
        int32_t n = Decode(out + done, count - done);
        done += n;
        delivered_ += n;
        if (done == count) break;
        // Only once the stream is exhausted does DecodeTail deal with a partial last character; 0
        // from it ends the read.
        if (n == 0 && !Refill()) {
            n = DecodeTail(out + done, count - done);
            done += n;
            delivered_ += n;
            if (n == 0) break;
        }
    }
    return done;
}

int32_t TUnicodeReader::Decode(char16_t* out, int32_t count) {
    // Whole two-byte units only: with 5 bytes left, n is at most 2 and the odd byte waits for the
    // next fill.
    int32_t n = std::min<int32_t>(count, (fill_ - index_) / 2);
    const uint8_t* p = buffer_.get() + index_;
    // Low byte first: bytes 41 00 give U+0041.
    for (int32_t i = 0; i < n; ++i) out[i] = char16_t(p[2 * i] | (p[2 * i + 1] << 8));
    index_ += 2 * n;
    return n;
}

int32_t TUnicodeReader::DecodeTail(char16_t*, int32_t) {
    return 0;  // an odd last byte is no character; it stays unread
}

TRef<TTextPosition> TUnicodeReader::NewPosition() const {
    return TRef<TTextPosition>(MakeRef<TUnicodeTextPosition>());
}

bool TUnicodeBEReader::AcceptsStream() {
    static const uint8_t kMark[] = {0xFE, 0xFF};
    return ConsumeMark(kMark, 2);
}

int32_t TUnicodeBEReader::Decode(char16_t* out, int32_t count) {
    int32_t n = std::min<int32_t>(count, (fill_ - index_) / 2);
    const uint8_t* p = buffer_.get() + index_;
    // High byte first: bytes 00 41 give U+0041.
    for (int32_t i = 0; i < n; ++i) out[i] = char16_t((p[2 * i] << 8) | p[2 * i + 1]);
    index_ += 2 * n;
    return n;
}

// --- TUTF8Reader -------------------------------------------------------------------------

bool TUTF8Reader::AcceptsStream() {
    static const uint8_t kMark[] = {0xEF, 0xBB, 0xBF};
    return ConsumeMark(kMark, 3);
}

int32_t TUTF8Reader::Decode(char16_t* out, int32_t count) {
    int32_t done = 0;
    const uint8_t* p = buffer_.get();
    while (done < count && index_ < fill_) {
        uint8_t b = p[index_];
        // Bytes below 0x80 are whole characters and bypass the sequence decoder.
        if (b < 0x80) {
            out[done++] = b;
            ++index_;
            continue;
        }
        TUtf8Step step = DecodeUtf8Step(p + index_, size_t(fill_ - index_));
        if (step.status == TUtf8Status::kTruncated) break;  // wait for the next buffer fill
        if (step.status == TUtf8Status::kBadContinuation) {
            delivered_ += done;  // what was decoded before the fault still counts
            throw EInvalidChar();
        }
        index_ += step.length;
        char32_t cp = step.code_point;
        // Code points beyond U+FFFF become a pair: U+1F600 gives 0xF600, high 0xD800 + 0x3D =
        // 0xD83D and low 0xDC00 + 0x200 = 0xDE00.
        if (cp < 0x10000) {
            out[done++] = char16_t(cp);
        } else {
            cp -= 0x10000;
            out[done++] = char16_t(0xD800 + (cp >> 10));
            char16_t low = char16_t(0xDC00 + (cp & 0x3FF));
            if (done < count) {
                out[done++] = low;
            } else {
                pending_ = low;
                has_pending_ = true;
            }
        }
    }
    return done;
}

int32_t TUTF8Reader::DecodeTail(char16_t* out, int32_t count) {
    if (index_ >= fill_ || count <= 0) return 0;
    TUtf8Step step = DecodeUtf8Step(buffer_.get() + index_, size_t(fill_ - index_));
    if (step.status == TUtf8Status::kBadContinuation) throw EInvalidChar();
    // The text ends inside a sequence.
    index_ = fill_;
    // Every remaining byte is consumed for this one replacement, so the next Read gives 0.
    out[0] = char16_t(kReplacementChar);
    return 1;
}

// --- TAnsiReader -------------------------------------------------------------------------

TAnsiCodePage::TAnsiCodePage(int code_page) : code_page_(code_page ? code_page : kDefaultAnsiCodePage) {
    // A zero code page was already replaced by the default; the table is filled once, so
    // converting costs one lookup per byte.
    for (int b = 0; b < 256; ++b) table_[b] = AnsiCharToUtf16(uint8_t(b), code_page_);
}

void TAnsiConverter::Convert(const uint8_t* in, int32_t n, char16_t* out) const {
    for (int32_t i = 0; i < n; ++i) out[i] = code_page_.ToUnicode(in[i]);
}

int32_t TAnsiReader::Read(char16_t* out, int32_t count) {
    int32_t done = 0;
    while (done < count) {
        // One character per byte; n is 0 on the first call, before any fill, which leads straight
        // to Refill.
        int32_t n = std::min(count - done, fill_ - index_);
        converter_.Convert(buffer_.get() + index_, n, out + done);
        index_ += n;
        done += n;
        delivered_ += n;
        // When Refill yields nothing, the characters read so far are returned.
        if (done < count && !Refill()) break;
    }
    return done;
}

TRef<TTextPosition> TAnsiReader::NewPosition() const {
    return TRef<TTextPosition>(MakeRef<TAnsiPosition>());
}

// --- registry ----------------------------------------------------------------------------

namespace {
template <class R>
TRef<TTextReader> Make(TRef<TStream> stream) {
    return TRef<TTextReader>(MakeRef<R>(std::move(stream)));
}
}  // namespace

const std::vector<TTextReaderFactory>& RegisteredTextReaders() {
    // The marks are checked in this order, and the 8-bit reader must come last because it accepts
    // every stream.
    static const std::vector<TTextReaderFactory> readers = {Make<TUnicodeReader>, Make<TUnicodeBEReader>,
                                                            Make<TUTF8Reader>, Make<TAnsiReader>};
    return readers;
}

TRef<TTextReader> CreateTextReader(TRef<TStream> stream) {
    for (TTextReaderFactory make : RegisteredTextReaders()) {
        // Every candidate shares the same stream; a reader that does not accept puts the position
        // back, so the next one checks the same bytes.
        TRef<TTextReader> reader = make(stream);
        if (reader->AcceptsStream()) return reader;
    }
    return nullptr;  // not reached: the 8-bit reader accepts every stream
}

}  // namespace kv
