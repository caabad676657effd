/*
 * Sends debugger lines through a sink that can be replaced, falling back to standard error, and
 * turns a failed assertion into a logged line followed by an EAbort.
 */
#include "foundation/assertion.h"

#include <cstdio>
#include <mutex>

#include "foundation/exceptions.h"

namespace kv {

namespace {
std::mutex g_sink_lock;
std::function<void(const std::string&)> g_sink;
}  // namespace

void DebugOutput(const std::string& text) {
    std::function<void(const std::string&)> sink;
    {
        std::lock_guard<std::mutex> lock(g_sink_lock);
        // The sink is copied under the lock and called outside it, so a sink may replace itself or
        // block without holding g_sink_lock.
        sink = g_sink;
    }
    if (sink) {
        sink(text);
        return;
    }
    // One write call per line keeps lines from different threads whole.
    std::string line = text + "\n";
    fwrite(line.data(), 1, line.size(), stderr);
    fflush(stderr);
}

void SetDebugOutputSink(std::function<void(const std::string&)> sink) {
    std::lock_guard<std::mutex> lock(g_sink_lock);
    g_sink = std::move(sink);
}

void AssertionFailed(const std::string& message, const char* source, int line) {
    std::string text = "Asseertion with message: '" + message + "' (" + source + ", line: " + std::to_string(line) + ")";
    DebugOutput(text);
    // EAbort is the exception that the slide producer's handlers rethrow instead of logging.
    throw EAbort(text);
}

}  // namespace kv
