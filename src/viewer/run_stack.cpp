/*
 * Keeps a bounded last-in, first-out stack of return command lines and builds such a line. Once
 * kMaxDepth is reached, Push drops the oldest entry.
 */
#include "viewer/run_stack.h"

#include "foundation/log.h"

namespace kv {

void TRunStack::Push(TRunStackItem item) {
    if (items_.size() >= kMaxDepth) {
        LogInt("Run stack full, the oldest show is forgotten: depth ", int64_t(items_.size()));
        items_.erase(items_.begin());
    }
    items_.push_back(std::move(item));
}

std::optional<TRunStackItem> TRunStack::Pop() {
    if (items_.empty()) return std::nullopt;
    TRunStackItem item = std::move(items_.back());
    items_.pop_back();
    return item;
}

std::string ReturnCommandLine(const std::string& show_path, int32_t slide_index) {
    // The index is widened to 64 bits so that INT32_MAX + 1 cannot overflow; index 4 gives "path"
    // -slide 5.
    return "\"" + show_path + "\" -slide " + std::to_string(int64_t(slide_index) + 1);
}

}  // namespace kv
