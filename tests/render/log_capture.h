/*
 * Captures every line the process log writes while one object lives: the constructor installs a
 * fresh log whose output appends to the public lines vector, and tests then count lines by prefix
 * or look for an exact line.
 */
#pragma once
// Collects the lines written to the process log while it lives.

#include <string>
#include <string_view>
#include <vector>

#include "foundation/log.h"

namespace kvtest {

class LogCapture {
public:
    LogCapture() {
        auto* log = new kv::TLog();
        log->SetOutput([this](const std::string& line) { lines.push_back(line); });
        kv::SetCurrentLog(log);
    }
    // Uninstalls the log before this object dies, because that log writes into this object;
    // copying is refused for the same reason.
    ~LogCapture() { kv::SetCurrentLog(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    int Count(std::string_view start) const {
        int n = 0;
        for (const auto& l : lines)
            if (l.compare(0, start.size(), start) == 0) ++n;
        return n;
    }
    bool Has(std::string_view line) const {
        for (const auto& l : lines)
            if (l == line) return true;
        return false;
    }

    std::vector<std::string> lines;
};

}  // namespace kvtest
