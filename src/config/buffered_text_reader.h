#pragma once
// Buffered text readers: turn a byte stream in a detected encoding into UTF-16 characters,
// with positions that can be saved and restored.
//
//   TRef<TTextReader> r = CreateTextReader(stream);   // picks the reader by byte order mark
//   char16_t buf[256]; int32_t n = r->Read(buf, 256);
//   TRef<TTextPosition> here = r->GetPosition(); ... r->SetPosition(*here);
//
// Readers: TUnicodeReader (UTF-16 little-endian, mark FF FE), TUnicodeBEReader (big-endian,
// FE FF), TUTF8Reader (EF BB BF), TAnsiReader (8-bit, accepts any stream). A reader reads
// the stream from where it stood when the reader was created (after the mark once
// AcceptsStream consumed it) and is used by one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ref_ptr.h"
#include "foundation/stream.h"

namespace kv {

class TTextReader;

// A saved reader position.
class TTextPosition : public TRefObject {
public:
    const TTextReader* Reader() const { return reader_; }
    int64_t Delivered() const { return delivered_; }         // characters delivered before it
    int64_t BufferOffset() const { return buffer_offset_; }  // stream offset of the buffer
    int32_t ReadIndex() const { return read_index_; }        // byte index inside the buffer

private:
    friend class TTextReader;
    const TTextReader* reader_ = nullptr;
    uint64_t reader_id_ = 0;
    int64_t delivered_ = 0;
    int64_t buffer_offset_ = 0;
    int32_t read_index_ = 0;
    int32_t in_buffer_ = 0;  // characters delivered out of the buffer
};

class TUnicodeTextPosition : public TTextPosition {};
class TAnsiPosition : public TTextPosition {};

class TTextReader : public TRefObject {
public:
    static constexpr int32_t kBufferSize = 32768;

    // Checks the byte order mark at the stream's position and consumes it. A reader that
    // does not accept leaves the stream where it was.
    virtual bool AcceptsStream() = 0;

    // Reads up to count UTF-16 units; result: the count read (0 at the end of the text).
    // Raises EInvalidChar for malformed input that the encoding does not allow to pass.
    virtual int32_t Read(char16_t* out, int32_t count) = 0;
    // Reads into text[start...], growing the string as needed; result: the count read.
    int32_t Read(std::u16string& text, int32_t start, int32_t count);
    // Skips characters in pieces of at most 2048; result: the count skipped.
    virtual int32_t Skip(int32_t count);
    // Everything up to the end of the text.
    std::u16string ReadToEnd();

    virtual TRef<TTextPosition> GetPosition();
    // Restores a saved position. A position of another reader raises
    // EIncorrectPositionValue; a stream that cannot go back there raises EStreamSeekError.
    virtual void SetPosition(const TTextPosition& position);

    int64_t Delivered() const { return delivered_; }
    TStream& Stream() const { return *stream_; }

protected:
    explicit TTextReader(TRef<TStream> stream);
    void Dispose() override;

    // Checks for a mark of the given bytes; consumes it when it matches.
    bool ConsumeMark(const uint8_t* mark, int32_t length);
    virtual TRef<TTextPosition> NewPosition() const = 0;

    // Moves the unread tail to the start of the buffer and fills the rest from the stream;
    // false when the stream gave nothing more.
    bool Refill();
    // Restarts buffering at the stream's current position.
    void ResetBuffer();

    TRef<TStream> stream_;
    std::unique_ptr<uint8_t[]> buffer_;
    int32_t fill_ = 0;
    int32_t index_ = 0;
    int64_t buffer_offset_ = 0;
    int64_t delivered_ = 0;
    int64_t delivered_at_buffer_ = 0;  // characters delivered before the buffer's first byte
    char16_t pending_ = 0;             // second half of a pair that did not fit the last read
    bool has_pending_ = false;

private:
    uint64_t id_;
};

class TUnicodeReader : public TTextReader {
public:
    explicit TUnicodeReader(TRef<TStream> stream) : TTextReader(std::move(stream)) {}
    bool AcceptsStream() override;
    int32_t Read(char16_t* out, int32_t count) override;

protected:
    // Decodes complete characters of the buffer into out; result: units written.
    virtual int32_t Decode(char16_t* out, int32_t count);
    // At the end of the stream: what to deliver for an incomplete last character.
    virtual int32_t DecodeTail(char16_t* out, int32_t count);
    TRef<TTextPosition> NewPosition() const override;
};

class TUnicodeBEReader : public TUnicodeReader {
public:
    explicit TUnicodeBEReader(TRef<TStream> stream) : TUnicodeReader(std::move(stream)) {}
    bool AcceptsStream() override;

protected:
    int32_t Decode(char16_t* out, int32_t count) override;
};

// UTF-8. A continuation byte that is not 10xxxxxx raises EInvalidChar. Sequences that
// cannot be a character (5- and 6-byte forms, values above U+10FFFF, overlong forms,
// surrogates, stray bytes, a sequence cut off by the end of the text) deliver U+FFFD, so
// no corrupt surrogate ever leaves the reader and nothing after such a byte is lost.
class TUTF8Reader : public TUnicodeReader {
public:
    explicit TUTF8Reader(TRef<TStream> stream) : TUnicodeReader(std::move(stream)) {}
    bool AcceptsStream() override;

protected:
    int32_t Decode(char16_t* out, int32_t count) override;
    int32_t DecodeTail(char16_t* out, int32_t count) override;
};

// An 8-bit code page; 0 is the code page of show files (Windows-1252).
class TAnsiCodePage {
public:
    explicit TAnsiCodePage(int code_page = 0);
    int CodePage() const { return code_page_; }
    char16_t ToUnicode(uint8_t byte) const { return table_[byte]; }

private:
    int code_page_;
    char16_t table_[256];
};

class TAnsiConverter {
public:
    explicit TAnsiConverter(const TAnsiCodePage& code_page) : code_page_(code_page) {}
    // Converts n bytes to n UTF-16 units.
    void Convert(const uint8_t* in, int32_t n, char16_t* out) const;

private:
    TAnsiCodePage code_page_;
};

class TAnsiReader : public TTextReader {
public:
    explicit TAnsiReader(TRef<TStream> stream, int code_page = 0)
        : TTextReader(std::move(stream)), converter_(TAnsiCodePage(code_page)) {}
    bool AcceptsStream() override { return true; }
    int32_t Read(char16_t* out, int32_t count) override;

protected:
    TRef<TTextPosition> NewPosition() const override;

private:
    TAnsiConverter converter_;
};

// The registered readers in the order they are tried: UTF-16 little-endian, UTF-16
// big-endian, UTF-8, 8-bit.
using TTextReaderFactory = TRef<TTextReader> (*)(TRef<TStream> stream);
const std::vector<TTextReaderFactory>& RegisteredTextReaders();
// The first registered reader that accepts the stream (the 8-bit reader at the latest).
TRef<TTextReader> CreateTextReader(TRef<TStream> stream);

}  // namespace kv
