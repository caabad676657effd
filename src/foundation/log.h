#pragma once
// The process-wide log. Exactly one log is current at any time: the null log (a bare
// TLog, which writes nothing) unless start-up installs another one.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/ref_object.h"

namespace kv {

class TLog : public TRefObject {
public:
    using Output = std::function<void(const std::string& line)>;

    TLog();

    // Builds the line (prefix, optional "#<thread> " and "[<elapsed>] ") and sends it to the
    // output; each line of a message of several lines (ended by CR LF, CR or LF) becomes a
    // line of its own.
    virtual void WriteMessage(const std::string& message);

    // Redirects finished lines (by default to WriteLine of this object).
    void SetOutput(Output output) { output_ = std::move(output); }

    std::string prefix;
    bool show_thread = false;
    bool show_elapsed_time = false;

protected:
    // Writes one finished line. The base class is the null log and drops it.
    virtual void WriteLine(const std::string& line);
    void Emit(const std::string& line);

private:
    void WriteOneLine(const std::string& message);

    Output output_;
};

// Writes each line to the debugger output (standard error on Linux).
class TStdLog : public TLog {
protected:
    void WriteLine(const std::string& line) override;
};

// Serialises whole messages, so lines of different threads never interleave.
class TExclLog : public TLog {
public:
    void WriteMessage(const std::string& message) override;

protected:
    std::recursive_mutex lock_;
};

// Installs a log as the current one, taking over the caller's reference; the previous log
// is freed. nullptr installs a fresh null log. Done at start-up, before other threads run.
void SetCurrentLog(TLog* log);
TLog& CurrentLog();

// Writers on the current log.
void LogMessage(const std::string& message);
void LogInt(const std::string& text, int64_t value, const std::string& after = {});
void LogReal(const std::string& text, double value, const std::string& after = {});
void LogBool(const std::string& text, bool value, const std::string& after = {});
void LogList(const std::string& text, const std::vector<int64_t>& values, const std::string& after = {});
void LogPoint(const std::string& text, int64_t x, int64_t y, const std::string& after = {});
void LogRect(const std::string& text, int64_t left, int64_t top, int64_t right, int64_t bottom,
             const std::string& after = {});
// text + milliseconds elapsed since the given tick (TickCount()) + after.
void LogElapsed(const std::string& text, uint64_t since_tick, const std::string& after = {});

// A real with 16 significant digits, as log lines show it.
std::string FormatLogReal(double value);

void WriteStartBanner();
void WriteStopBanner();

}  // namespace kv
