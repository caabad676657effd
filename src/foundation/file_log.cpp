/*
 * Writes finished log lines into a stream under the exclusive log's lock, and gives TFileLog a
 * file to write them into. The constructor stores the new file stream and marks it owned before
 * opening it, so a failed open can free it through CloseStream; later writes then find no stream
 * and return at once. Dispose detaches the stream before the base class disposes.
 */
#include "foundation/file_log.h"

#include <mutex>
#include <utility>

#include "foundation/exceptions.h"
#include "foundation/file_stream.h"
#include "foundation/process.h"

namespace kv {

void TStreamLog::CloseStream() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    TStream* s = std::exchange(stream_, nullptr);
    if (s && owns_stream_) s->Free();
}

void TStreamLog::Dispose() {
    try {
        CloseStream();
    } catch (...) {
        // A failing close must not keep the log alive.
    }
    TExclLog::Dispose();
}

void TStreamLog::WriteLine(const std::string& line) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!stream_) return;
    try {
        std::string bytes;
        if (stream_->GetSize() == 0) bytes = "\xEF\xBB\xBF";
        bytes += line;
        bytes += "\r\n";
        stream_->WriteString(bytes);
    } catch (const std::exception&) {
        // A full disk or a vanished file costs log lines, never the program.
    }
}

std::string DefaultLogFileName() {
    std::string path = ProgramPath();
    auto slash = path.find_last_of('/');
    auto dot = path.find_last_of('.');
    // The dot must lie after the last slash and not be its first character: "/opt/kv/player.bin"
    // gives "/opt/kv/player.log", while "/opt/kv.d/player" and "/home/u/.player" keep their names
    // and get ".log" added.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) path.erase(dot);
    return path + ".log";
}

TFileLog::TFileLog(const std::string& file_name, bool append)
    : file_name_(file_name.empty() ? DefaultLogFileName() : file_name) {
    try {
        auto* file = new TFileStream();
        stream_ = file;
        owns_stream_ = true;
        file->Open(file_name_, append ? file_create::kOpenAlways : file_create::kCreateAlways, file_share::kRead,
                   file_access::kReadWrite);
        if (append) file->SetPosition(file->GetSize());
    } catch (const Exception&) {
        CloseStream();
    }
}

}  // namespace kv
