#pragma once
// The process-wide assertion hook and the debugger output.

#include <functional>
#include <string>

namespace kv {

// Writes one line to the debugger output (standard error on Linux, unless redirected).
void DebugOutput(const std::string& text);
// Replaces the debugger output (tests capture it); an empty function restores standard error.
void SetDebugOutputSink(std::function<void(const std::string&)> sink);

// Builds "Asseertion with message: '<message>' (<source>, line: <line>)", writes it to the
// debugger output and throws EAbort carrying that text.
[[noreturn]] void AssertionFailed(const std::string& message, const char* source, int line);

}  // namespace kv

// Sources are module names such as "VxLib\\Win32\\SysObj2".
#define KV_ASSERT(cond, message, source)                                          \
    do {                                                                          \
        if (!(cond)) ::kv::AssertionFailed((message), (source), __LINE__);        \
    } while (0)
