#pragma once
// TKvlPackWriter: builds a show container on an output stream. Entries are written at the
// output's current position one after another; Finish adds the deflated directory and the
// trailer. The container starts where the output stood when the writer was made, so a
// show can be appended to a copy of the player (whose bytes then come first, as an entry
// of their own, with the long form and L = T).

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/stream.h"
#include "package/container_format.h"

namespace kv {

class TKvlPackWriter {
public:
    explicit TKvlPackWriter(TStream& out);

    // The authoring version recorded in the directory ("kvlversion").
    void SetVersion(std::string version) { version_ = std::move(version); }

    // Copies the source from its current position to its end as one entry. Raises
    // EStreamError on a duplicate name (names compare without regard to case).
    void AddEntry(std::string_view name, TStream& source, TPackMode mode);
    void AddBytes(std::string_view name, std::string_view bytes, TPackMode mode);
    // Records an entry whose bytes are already in the output at [position, position+size)
    // (the player executable at the start of the file).
    void AddExisting(std::string_view name, int64_t position, int64_t size);

    // Writes the directory and the trailer. Result: the directory's absolute position.
    int64_t Finish(bool long_form);

private:
    struct Entry {
        std::string name;
        int64_t position;
        int64_t size;
        TPackMode mode;
    };
    void Claim(std::string_view name);
    int64_t CopyStored(TStream& source, TPackMode mode);
    int64_t CopyDeflated(TStream& source);
    std::string DirectoryText(int64_t directory_pos) const;

    TStream& out_;
    int64_t start_;
    std::string version_;
    std::vector<Entry> entries_;
    std::set<std::string> names_;
};

}  // namespace kv
