#pragma once
// Builds show containers for the tests: through the writer, or byte by byte with any
// directory text (for damaged and hostile containers).

#include <string>

#include "foundation/memory_stream.h"
#include "package/container_format.h"
#include "package/pack_writer.h"
#include "package/zstreams.h"
#include "support/temp_dir.h"

namespace kvtest {

inline std::string Int64Bytes(int64_t v) {
    std::string s(8, '\0');
    for (int i = 0; i < 8; ++i) s[size_t(i)] = char(uint64_t(v) >> (8 * i));
    return s;
}

// body, then the raw-deflated directory text, D and the marker (and L in the long form).
// The directory starts right after body; S = 0.
inline std::string Container(const std::string& body, const std::string& directory_text, bool long_form = false) {
    std::string packed = kv::DeflateBuffer(directory_text.data(), directory_text.size(), -15);
    std::string out = body + packed + Int64Bytes(int64_t(body.size())) + ".dne";
    if (long_form) out += Int64Bytes(int64_t(out.size()));
    return out;
}

// A directory section for one entry.
inline std::string EntrySection(const std::string& name, int64_t ps, int64_t sz, int pm = 0) {
    return "[" + name + "]\r\n_ps=" + std::to_string(ps) + "\r\n_sz=" + std::to_string(sz) + "\r\n_pm=" +
           std::to_string(pm) + "\r\n";
}

struct ShowFile {
    std::string name;
    std::string bytes;
};

// A container written by the writer, every entry in the given mode.
inline std::string PackedShow(const std::vector<ShowFile>& files, kv::TPackMode mode, bool long_form = false) {
    auto out = kv::MakeRef<kv::TMemoryStream>();
    kv::TKvlPackWriter writer(*out);
    writer.SetVersion("test 1.0");
    for (const ShowFile& f : files) writer.AddBytes(f.name, f.bytes, mode);
    writer.Finish(long_form);
    return std::string(out->View());
}

}  // namespace kvtest
