/*
 * Builds the non-virtual stream helpers on the size and position operations and the raw Read/Write
 * that each implementation supplies. Whole-stream copies (Assign, CopyFrom) and text reads move
 * data in fixed pieces through a local buffer; exact and typed transfers loop until the full count
 * has moved and raise on any shortfall. Multi-byte values are assembled byte by byte, so their
 * byte order does not depend on the host.
 */
#include "foundation/stream.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/exceptions.h"

namespace kv {

int64_t TStream::Remaining() { return GetSize() - GetPosition(); }

void TStream::Clear() {
    SetPosition(0);
    SetSize(0);
}

void TStream::Assign(TStream& source) {
    Clear();
    int64_t saved = source.GetPosition();
    source.SetPosition(0);
    int64_t size = source.GetSize();
    try {
        if (size < 0) {
            CopyFrom(source, INT64_MAX);
        } else {
            // The destination is sized up front and filled from position 0; a source that ends
            // early leaves copied below size and raises.
            SetSize(size);
            SetPosition(0);
            int64_t copied = CopyFrom(source, size);
            if (copied != size) throw EStreamError();
        }
    } catch (...) {
        // The source position is restored on both the failing and the normal path.
        source.SetPosition(saved);
        throw;
    }
    source.SetPosition(saved);
    SetPosition(0);
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    constexpr int32_t kPiece = 32768;
    // The buffer holds at most one piece; a count of 0 or below gives an empty buffer and no loop
    // pass. Example: 70000 bytes go as 32768, 32768 and 4464.
    std::vector<uint8_t> buf(size_t(std::min<int64_t>(std::max<int64_t>(count, 0), kPiece)));
    int64_t done = 0;
    while (done < count) {
        int32_t want = int32_t(std::min<int64_t>(count - done, kPiece));
        int32_t got = source.Read(buf.data(), want);
        if (got <= 0) break;
        if (Write(buf.data(), got) != got) throw EStreamWriteError();
        done += got;
    }
    return done;
}

namespace {
int32_t ClipToBuffer(int64_t last_index, int32_t count, int64_t start) {
    // Example: last_index 9, start 6 and count 10 give room 4, so 4 bytes move at buffer[6..9].
    if (count <= 0 || start < 0 || last_index < start) return 0;
    int64_t room = last_index - start + 1;
    return int32_t(std::min<int64_t>(count, room));
}
}  // namespace

int32_t TStream::Read(uint8_t* buffer, int64_t last_index, int32_t count, int64_t start) {
    int32_t n = ClipToBuffer(last_index, count, start);
    return n ? Read(buffer + start, n) : 0;
}

int32_t TStream::Write(const uint8_t* buffer, int64_t last_index, int32_t count, int64_t start) {
    int32_t n = ClipToBuffer(last_index, count, start);
    return n ? Write(buffer + start, n) : 0;
}

void TStream::ReadExact(void* buffer, int64_t count) {
    auto* p = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        // Counts above INT32_MAX are split, since one Read moves at most that much; bytes of a
        // short piece are already stored when the error is raised.
        int32_t piece = int32_t(std::min<int64_t>(count, INT32_MAX));
        int32_t got = Read(p, piece);
        if (got != piece) throw EStreamReadError();
        p += got;
        count -= got;
    }
}

void TStream::WriteExact(const void* buffer, int64_t count) {
    auto* p = static_cast<const uint8_t*>(buffer);
    while (count > 0) {
        int32_t piece = int32_t(std::min<int64_t>(count, INT32_MAX));
        if (Write(p, piece) != piece) throw EStreamWriteError();
        p += piece;
        count -= piece;
    }
}

uint8_t TStream::ReadByte() {
    uint8_t b;
    ReadExact(&b, 1);
    return b;
}

uint16_t TStream::ReadWord() {
    uint8_t b[2];
    ReadExact(b, 2);
    // Little-endian: bytes 0x34 0x12 give 0x1234; ReadWordBE takes the same bytes as 0x3412.
    return uint16_t(b[0] | (b[1] << 8));
}

uint16_t TStream::ReadWordBE() {
    uint8_t b[2];
    ReadExact(b, 2);
    return uint16_t((b[0] << 8) | b[1]);
}

uint32_t TStream::ReadUInt32() {
    uint8_t b[4];
    ReadExact(b, 4);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

int32_t TStream::ReadInt32() { return int32_t(ReadUInt32()); }

int64_t TStream::ReadInt64() {
    uint64_t lo = ReadUInt32();
    uint64_t hi = ReadUInt32();
    // The low 32 bits come first in the stream.
    return int64_t(lo | (hi << 32));
}

float TStream::ReadFloat() {
    uint32_t bits = ReadUInt32();
    float f;
    // memcpy reinterprets the four bytes as a float without breaking aliasing rules.
    std::memcpy(&f, &bits, 4);
    return f;
}

void TStream::WriteByte(uint8_t value) { WriteExact(&value, 1); }

void TStream::WriteWord(uint16_t value) {
    uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
    WriteExact(b, 2);
}

void TStream::WriteUInt32(uint32_t value) {
    uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    WriteExact(b, 4);
}

void TStream::WriteString(const std::string& bytes) {
    for (size_t at = 0; at < bytes.size(); at += 1024) {
        int32_t piece = int32_t(std::min<size_t>(1024, bytes.size() - at));
        if (Write(bytes.data() + at, piece) != piece) throw EStreamWriteError();
    }
}

void TStream::WriteWideString(std::u16string_view text) {
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t c : text) {
        // Low byte first, so each character becomes two UTF-16LE bytes.
        bytes.push_back(uint8_t(c));
        bytes.push_back(uint8_t(c >> 8));
    }
    for (size_t at = 0; at < bytes.size(); at += 1024) {
        int32_t piece = int32_t(std::min<size_t>(1024, bytes.size() - at));
        if (Write(bytes.data() + at, piece) != piece) throw EStreamWriteError();
    }
}

int32_t TStream::ReadWideString(std::u16string& out, int32_t count) {
    out.clear();
    // In pieces: a count taken from show data must not reserve memory the stream cannot fill.
    uint8_t piece[2048];
    int32_t total = 0;
    while (total < count) {
        int32_t want = std::min<int32_t>(count - total, int32_t(sizeof piece / 2));
        // Halving the byte count drops a trailing odd byte; fewer whole characters than asked ends
        // the loop.
        int32_t got = Read(piece, 2 * want) / 2;
        for (int32_t i = 0; i < got; ++i) out += char16_t(piece[2 * i] | (piece[2 * i + 1] << 8));
        total += got;
        if (got < want) break;
    }
    return total;
}

int32_t TStream::ReadString(std::string& out, int32_t count) {
    out.clear();
    int32_t total = 0;
    char piece[2048];
    while (total < count) {
        int32_t want = std::min<int32_t>(count - total, int32_t(sizeof piece));
        int32_t got = Read(piece, want);
        // Only a read of 0 or less ends the loop; a short read just asks again for the rest.
        if (got <= 0) break;
        out.append(piece, size_t(got));
        total += got;
    }
    return total;
}

}  // namespace kv
