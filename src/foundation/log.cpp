/*
 * Turns messages into finished log lines and routes them. WriteMessage splits a message at its
 * line breaks, WriteOneLine adds the prefix and the optional thread and elapsed-time fields, and
 * Emit hands each line to the output function if one is set, else to the virtual WriteLine.
 * TExclLog holds its lock across a whole message. A single current-log slot, filled with a null
 * log on first use, backs the Log* helpers and the banners.
 */
#include "foundation/log.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "foundation/assertion.h"
#include "foundation/clock.h"
#include "foundation/process.h"

namespace kv {

TLog::TLog() = default;

void TLog::WriteLine(const std::string&) {}

void TLog::Emit(const std::string& line) {
    if (output_)
        output_(line);
    else
        WriteLine(line);
}

void TLog::WriteMessage(const std::string& message) {
    // A message of several lines (CR LF, a bare CR or LF between them) is written as that
    // many log lines: a bare CR inside one line would overprint it on a terminal.
    size_t begin = 0;
    for (;;) {
        const size_t brk = message.find_first_of("\r\n", begin);
        if (brk == std::string::npos) {
            // Text after the last break is kept unless it is empty. A message with no break, even
            // an empty one, yields one line, while "a\n" yields only "a".
            if (begin == 0 || begin < message.size()) WriteOneLine(message.substr(begin));
            return;
        }
        WriteOneLine(message.substr(begin, brk - begin));
        begin = brk + 1;
        // CR LF counts as one break, so "a\r\n\nb" gives the lines "a", "" and "b".
        if (message[brk] == '\r' && begin < message.size() && message[begin] == '\n') ++begin;
    }
}

void TLog::WriteOneLine(const std::string& message) {
    if (!show_thread && !show_elapsed_time) {
        Emit(prefix + message);
        return;
    }
    std::string line = prefix;
    char buf[64];
    if (show_thread) {
        // The kernel thread id in at least four hex digits: thread 1234 shows as "#04D2 ".
        snprintf(buf, sizeof buf, "#%04lX ", static_cast<unsigned long>(syscall(SYS_gettid)));
        line += buf;
    }
    if (show_elapsed_time) {
        // Counts from StartTick, the same count that the stop banner reports as work time.
        snprintf(buf, sizeof buf, "[%llu] ", static_cast<unsigned long long>(TickCount() - StartTick()));
        line += buf;
    }
    Emit(line + message);
}

void TStdLog::WriteLine(const std::string& line) { DebugOutput(line); }

void TExclLog::WriteMessage(const std::string& message) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    TLog::WriteMessage(message);
}

namespace {
TLog*& CurrentLogSlot() {
    static TLog* log = new TLog();
    return log;
}
}  // namespace

void SetCurrentLog(TLog* log) {
    TLog* old = CurrentLogSlot();
    CurrentLogSlot() = log ? log : new TLog();
    if (old) old->Free();
}

TLog& CurrentLog() { return *CurrentLogSlot(); }

void LogMessage(const std::string& message) { CurrentLog().WriteMessage(message); }

void LogInt(const std::string& text, int64_t value, const std::string& after) {
    LogMessage(text + std::to_string(value) + after);
}

std::string FormatLogReal(double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
    char buf[64];
    snprintf(buf, sizeof buf, "%.16g", value);
    std::string s = buf;
    // Exponent as E followed by the plain number: 1E20, 1.5E-7.
    auto e = s.find('e');
    if (e != std::string::npos) {
        std::string mant = s.substr(0, e);
        // atoi drops the plus sign and leading zeros of the printed exponent: "e-07" gives -7 and
        // "e+20" gives 20.
        int exp = std::atoi(s.c_str() + e + 1);
        s = mant + "E" + std::to_string(exp);
    }
    return s;
}

void LogReal(const std::string& text, double value, const std::string& after) {
    LogMessage(text + FormatLogReal(value) + after);
}

void LogBool(const std::string& text, bool value, const std::string& after) {
    LogMessage(text + (value ? "True" : "False") + after);
}

void LogList(const std::string& text, const std::vector<int64_t>& values, const std::string& after) {
    std::string line = text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) line += ", ";
        line += std::to_string(values[i]);
    }
    LogMessage(line + after);
}

void LogPoint(const std::string& text, int64_t x, int64_t y, const std::string& after) {
    LogList(text, {x, y}, after);
}

void LogRect(const std::string& text, int64_t left, int64_t top, int64_t right, int64_t bottom,
             const std::string& after) {
    LogList(text, {left, top, right, bottom}, after);
}

void LogElapsed(const std::string& text, uint64_t since_tick, const std::string& after) {
    LogInt(text, static_cast<int64_t>(TickCount() - since_tick), after);
}

namespace {
// Banner lines carry neither thread nor time, whatever the flags say.
void WriteBannerLines(const std::vector<std::string>& lines) {
    TLog& log = CurrentLog();
    bool thread = log.show_thread, elapsed = log.show_elapsed_time;
    // Both flags are switched off on the current log itself and restored after the last banner
    // line.
    log.show_thread = log.show_elapsed_time = false;
    for (const auto& l : lines) log.WriteMessage(l);
    log.show_thread = thread;
    log.show_elapsed_time = elapsed;
}
}  // namespace

void WriteStartBanner() {
    std::string eq(64, '=');
    WriteBannerLines({"", eq, "Program : " + ProgramPath(), "started : " + StartDateTime(), eq});
}

void WriteStopBanner() {
    std::string dash(64, '-');
    // Work time is TickCount minus StartTick, in the milliseconds the stop banner labels.
    WriteBannerLines({"", dash,
                      "Program stoped : " + FormatLocalDateTimeNow() + " (work time : " +
                          std::to_string(TickCount() - StartTick()) + " ms)",
                      dash});
}

}  // namespace kv
