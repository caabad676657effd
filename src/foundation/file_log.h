#pragma once
// Logs that write their lines into a stream: TStreamLog, and TFileLog, the log file the
// player writes next to itself.

#include <string>

#include "foundation/log.h"
#include "foundation/stream.h"

namespace kv {

// Writes each line as UTF-8 followed by CR LF; an empty stream first gets the UTF-8 byte
// order mark. Without a stream nothing is written. Writing never raises.
class TStreamLog : public TExclLog {
public:
    // With owns_stream the stream is freed when the log closes it.
    TStreamLog(TStream* stream = nullptr, bool owns_stream = true) : stream_(stream), owns_stream_(owns_stream) {}

    // Detaches the stream, freeing it when owned.
    virtual void CloseStream();
    bool HasStream() const { return stream_ != nullptr; }

protected:
    void WriteLine(const std::string& line) override;
    void Dispose() override;

    TStream* stream_;
    bool owns_stream_;
};

class TFileLog : public TStreamLog {
public:
    // An empty name means the program's path with its extension replaced by ".log". The
    // file is opened for reading and writing, shared for reading only; with append it is
    // opened or created and written at its end, else created empty. A file that cannot be
    // opened leaves the log silent.
    explicit TFileLog(const std::string& file_name = {}, bool append = false);

    const std::string& FileName() const { return file_name_; }

private:
    std::string file_name_;
};

// The program's path with its extension (if any) replaced by ".log".
std::string DefaultLogFileName();

}  // namespace kv
