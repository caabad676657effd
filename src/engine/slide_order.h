#pragma once
// TSlideRandomList: which slide section a slide index plays. One table per project (by its
// [Main] ProjectFilePath), shared by every open of that project in the process. Tables start
// in show order and only grow; nothing reorders them yet, so index i plays "Slide" + (i + 1).

#include <cstdint>
#include <string>

namespace kv {

class TSlideRandomList {
public:
    // The slide number (from 0) of an index of that project; the identity without a path.
    static int32_t SlideNumber(const std::string& project_path, int32_t slide_count, int32_t index);
    // "Slide" + (number + 1).
    static std::string SectionName(const std::string& project_path, int32_t slide_count, int32_t index);
};

}  // namespace kv
