/*
 * Test-only support shared by the config tests. TBytesStream keeps its data in a public string, so
 * a test can read back what a writer produced or cut the data short under a reader. DumpList
 * renders a parsed INI tree as one line of tokens, so a whole parse result is compared as a single
 * string. ParseUtf8 returns a fresh TIniFile loaded from UTF-8 text.
 */
#pragma once
// Helpers of the config tests: a byte stream that can hand out its bytes in small pieces,
// and a compact rendering of an INI tree.

#include <algorithm>
#include <cstring>
#include <string>

#include "config/ini.h"
#include "foundation/stream.h"

namespace kvtest {

// A stream over a byte string; each read moves at most `piece` bytes, so readers meet
// every buffer boundary.
class TBytesStream : public kv::TStream {
public:
    explicit TBytesStream(std::string bytes, int32_t piece = INT32_MAX)
        : bytes(std::move(bytes)), piece_(piece) {}
    int64_t GetPosition() override { return pos_; }
    // Seeks are clamped to 0..size, so a seek past the end lands at the end instead of failing.
    void SetPosition(int64_t p) override { pos_ = std::clamp<int64_t>(p, 0, int64_t(bytes.size())); }
    int64_t GetSize() override { return int64_t(bytes.size()); }
    // A negative size empties the data. The position is pulled back so it never exceeds the new
    // size, which lets a test shrink the stream under a reader that holds a saved position.
    void SetSize(int64_t size) override {
        bytes.resize(size_t(std::max<int64_t>(size, 0)));
        pos_ = std::min(pos_, int64_t(bytes.size()));
    }
    int32_t Read(void* buffer, int32_t count) override {
        // n is the smallest of the request, the piece and the bytes left. For example, with piece
        // 7 and 20 bytes left, a request for 333 returns 7; at the end it returns 0.
        int64_t n = std::min<int64_t>({int64_t(count), int64_t(piece_), int64_t(bytes.size()) - pos_});
        if (n <= 0) return 0;
        std::memcpy(buffer, bytes.data() + pos_, size_t(n));
        pos_ += n;
        return int32_t(n);
    }
    // Writes ignore the piece. They overwrite in place and grow the string only when the write
    // runs past its end.
    int32_t Write(const void* buffer, int32_t count) override {
        if (count <= 0) return 0;
        if (size_t(pos_) + size_t(count) > bytes.size()) bytes.resize(size_t(pos_) + size_t(count));
        std::memcpy(bytes.data() + pos_, buffer, size_t(count));
        pos_ += count;
        return count;
    }

    std::string bytes;

private:
    int32_t piece_;
    int64_t pos_ = 0;
};

// One token per node: T"text"  K"name"="value"  S"name"{...}  O"name":"class"{...}
inline void DumpList(std::string& out, const kv::TIniList& list) {
    bool first = true;
    for (const kv::TIniItem* item : list.Items()) {
        if (!first) out += ' ';
        first = false;
        // Sections and the file itself both print as S. The root passed to Dump prints only its
        // items, and nested lists recurse inside braces.
        switch (item->Kind()) {
            case kv::TIniKind::kItem:
                if (item->HasName())
                    out.append("K\"").append(item->Name()).append("\"=\"").append(item->Value()).append("\"");
                else
                    out.append("T\"").append(item->Value()).append("\"");
                break;
            case kv::TIniKind::kSection:
            case kv::TIniKind::kFile:
                out.append("S\"").append(item->Name()).append("\"{");
                DumpList(out, static_cast<const kv::TIniList&>(*item));
                out += "}";
                break;
            case kv::TIniKind::kObject:
                out.append("O\"").append(item->Name()).append("\":\"").append(item->Value()).append("\"{");
                DumpList(out, static_cast<const kv::TIniList&>(*item));
                out += "}";
                break;
        }
    }
}

inline std::string Dump(const kv::TIniList& list) {
    std::string out;
    DumpList(out, list);
    return out;
}

inline kv::TRef<kv::TIniFile> ParseUtf8(std::string_view text) {
    auto doc = kv::MakeRef<kv::TIniFile>();
    doc->LoadFromUtf8(text);
    return doc;
}

}  // namespace kvtest
