/*
 * Maps a slide index to the slide number it plays through one table per project path. The tables
 * live in a function-local static map behind a static mutex, so the first call creates them and
 * every call locks.
 */
#include "engine/slide_order.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace kv {

namespace {

// Indices past this are played in show order without growing the table.
constexpr int32_t kMaxTableSize = 1 << 20;

std::mutex& TablesLock() {
    static std::mutex lock;
    return lock;
}
std::map<std::string, std::vector<int32_t>>& Tables() {
    static std::map<std::string, std::vector<int32_t>> tables;
    return tables;
}

}  // namespace

int32_t TSlideRandomList::SlideNumber(const std::string& project_path, int32_t slide_count, int32_t index) {
    // An empty path, a negative index or an index at or past the table limit returns the index
    // unchanged, with no lock taken.
    if (project_path.empty() || index < 0 || index >= kMaxTableSize) return index;
    std::lock_guard<std::mutex> guard(TablesLock());
    std::vector<int32_t>& table = Tables()[project_path];
    // Example: a slide count of 5 and an index of 7 give a wanted size of 8, so the table becomes
    // 0..7 and index 7 plays number 7.
    const int32_t wanted = std::max(std::clamp(slide_count, 0, kMaxTableSize), index + 1);
    while (int32_t(table.size()) < wanted) table.push_back(int32_t(table.size()));
    return table[size_t(index)];
}

std::string TSlideRandomList::SectionName(const std::string& project_path, int32_t slide_count, int32_t index) {
    // The addition is done in 64 bits because an index past the table limit is returned as is;
    // index 0 gives "Slide1".
    return "Slide" + std::to_string(int64_t(SlideNumber(project_path, slide_count, index)) + 1);
}

}  // namespace kv
