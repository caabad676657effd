#pragma once
// TStream: all byte data of the system goes through this one abstraction. Positions and
// sizes are signed 64-bit byte counts; one read or write moves at most 2^31-1 bytes.
//
// Implementations override the virtual operations; typed reads and writes are built on
// Read/Write and raise EStreamReadError / EStreamWriteError on a short transfer.

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/ref_object.h"

namespace kv {

class TStream : public TRefObject {
public:
    virtual int64_t GetPosition() = 0;
    virtual void SetPosition(int64_t position) = 0;
    virtual int64_t GetSize() = 0;
    virtual void SetSize(int64_t size) = 0;

    // Size minus position.
    virtual int64_t Remaining();
    // Clears this stream, copies the whole source (from its start; its position is restored
    // afterwards) and sets this stream's position to 0. A source of size -1 is copied until
    // it ends; otherwise a copy of a different length raises EStreamError.
    virtual void Assign(TStream& source);
    // Position 0 and size 0.
    virtual void Clear();
    // Copies up to count bytes from the source in pieces of at most 32768 bytes; stops
    // early when the source gives 0. Result: bytes copied.
    virtual int64_t CopyFrom(TStream& source, int64_t count);

    // Raw transfer of up to count bytes at the position; result: bytes moved.
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    virtual int32_t Write(const void* buffer, int32_t count) = 0;

    // Bounded forms: never touch buffer outside [start, last_index]; the count is clipped.
    int32_t Read(uint8_t* buffer, int64_t last_index, int32_t count, int64_t start);
    int32_t Write(const uint8_t* buffer, int64_t last_index, int32_t count, int64_t start);

    // Typed reads (little-endian unless named otherwise); short reads raise EStreamReadError.
    void ReadExact(void* buffer, int64_t count);
    uint8_t ReadByte();
    uint16_t ReadWord();
    uint16_t ReadWordBE();
    int32_t ReadInt32();
    uint32_t ReadUInt32();
    int64_t ReadInt64();
    float ReadFloat();

    // Typed writes; short writes raise EStreamWriteError.
    void WriteExact(const void* buffer, int64_t count);
    void WriteByte(uint8_t value);
    void WriteWord(uint16_t value);
    void WriteUInt32(uint32_t value);

    // Text: an 8-bit string's bytes (pieces of 1024); a wide string as UTF-16LE (pieces of
    // 1024 bytes). Short writes raise EStreamWriteError.
    void WriteString(const std::string& bytes);
    void WriteWideString(std::u16string_view text);
    // Reads up to count wide characters / bytes; result: the count read.
    int32_t ReadWideString(std::u16string& out, int32_t count);
    int32_t ReadString(std::string& out, int32_t count);

protected:
    void Dispose() override { TRefObject::Dispose(); }
};

}  // namespace kv
