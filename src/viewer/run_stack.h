#pragma once
// The shows the user left with "runpresentationandreturn(": each entry is the command
// line that opens the left show again at the slide where it was left. Last in, first out;
// the main window pops an entry when the show that replaced it is closed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv {

struct TRunStackItem {
    std::string CommandLine;
};

class TRunStack {
public:
    // Shows that keep opening other shows must not grow the stack without end: beyond
    // this depth the oldest entry goes.
    static constexpr size_t kMaxDepth = 256;

    void Push(TRunStackItem item);
    // The last entry pushed, taken off the stack; none when empty.
    std::optional<TRunStackItem> Pop();
    bool Empty() const { return items_.empty(); }
    size_t Size() const { return items_.size(); }
    void Clear() { items_.clear(); }

private:
    std::vector<TRunStackItem> items_;
};

// The command line that re-opens a show at a slide index (counting from 0): the show's
// path in quotation marks, then " -slide " and the slide number counting from 1.
std::string ReturnCommandLine(const std::string& show_path, int32_t slide_index);

}  // namespace kv
