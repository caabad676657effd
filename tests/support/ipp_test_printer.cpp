// The test printer: one thread accepts connections on 127.0.0.1, one thread a connection
// reads its HTTP requests (a length or chunks), answers the IPP request inside and keeps
// what a job sends. An event descriptor wakes every thread when the printer ends.
#include "support/ipp_test_printer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace kvtest {

namespace {

// IPP operations.
constexpr int kPrintJob = 0x0002;
// Answer treats the last two operations as asking for the queue form of the printer, so it names
// itself under /printers/ for them, while operations-supported in its description lists only the
// others.
constexpr int kValidateJob = 0x0004;
constexpr int kCreateJob = 0x0005;
constexpr int kSendDocument = 0x0006;
constexpr int kCancelJob = 0x0008;
constexpr int kGetJobAttributes = 0x0009;
constexpr int kGetJobs = 0x000A;
constexpr int kGetPrinterAttributes = 0x000B;
constexpr int kCloseJob = 0x003B;
constexpr int kServerGetDefault = 0x4001;
constexpr int kServerGetPrinters = 0x4002;

// IPP status codes.
constexpr int kOk = 0x0000;
// Answer writes one of these into the status field of the reply header; options_.create_status and
// options_.document_status can replace kOk with any other code, which then goes out unchanged.
constexpr int kBadRequest = 0x0400;
constexpr int kNotFound = 0x0406;
constexpr int kNotSupported = 0x0501;

// Delimiter and value tags.
constexpr uint8_t kOperationGroup = 0x01;
constexpr uint8_t kJobGroup = 0x02;
constexpr uint8_t kEndOfAttributes = 0x03;
constexpr uint8_t kPrinterGroup = 0x04;
constexpr uint8_t kInteger = 0x21;
constexpr uint8_t kBoolean = 0x22;
constexpr uint8_t kEnum = 0x23;
constexpr uint8_t kRange = 0x33;
constexpr uint8_t kBeginCollection = 0x34;
constexpr uint8_t kEndCollection = 0x37;
constexpr uint8_t kText = 0x41;
constexpr uint8_t kName = 0x42;
constexpr uint8_t kKeyword = 0x44;
constexpr uint8_t kUri = 0x45;
constexpr uint8_t kCharset = 0x47;
constexpr uint8_t kLanguage = 0x48;
constexpr uint8_t kMimeType = 0x49;
constexpr uint8_t kMemberName = 0x4A;

// Job states.
constexpr int kJobPending = 3;
// A job from Create-Job stays pending until a Send-Document marked last; a job from Print-Job is
// completed as soon as it is made.
constexpr int kJobCompleted = 9;

// No request of a test comes near this; a bigger one is refused, not kept.
constexpr size_t kMaxBody = size_t(64) << 20;

// Works on a copy; the cast to unsigned char keeps std::tolower defined for bytes above 127.
std::string Lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// An IPP message written value by value.
class IppWriter {
public:
    // The 8-byte header: version as two single bytes, then status as 16 bits and the request id as
    // 32 bits, both big-endian.
    void Header(int major, int minor, int status, uint32_t request_id) {
        out_ += char(major);
        out_ += char(minor);
        U16(status);
        U32(request_id);
    }
    void Group(uint8_t tag) { out_ += char(tag); }
    void End() { out_ += char(kEndOfAttributes); }
    // Each value goes out as tag, 16-bit name length, name, 16-bit value length, value; an empty
    // name marks a further value of the attribute written just before.
    void Value(uint8_t tag, std::string_view name, std::string_view value) {
        out_ += char(tag);
        U16(int(name.size()));
        out_ += name;
        U16(int(value.size()));
        out_ += value;
    }
    // Only the first value carries the name, so a reader sees one attribute with several values;
    // an empty vector writes nothing at all.
    void Strings(uint8_t tag, std::string_view name, const std::vector<std::string>& values) {
        for (size_t i = 0; i < values.size(); ++i) Value(tag, i == 0 ? name : std::string_view(), values[i]);
    }
    // The four big-endian bytes of the number, for example 5 as 00 00 00 05; a negative number
    // keeps its two's-complement bits through the cast.
    void Integer(uint8_t tag, std::string_view name, int v) { Value(tag, name, Be32(uint32_t(v))); }
    void Integers(uint8_t tag, std::string_view name, const std::vector<int>& values) {
        for (size_t i = 0; i < values.size(); ++i) Integer(tag, i == 0 ? name : std::string_view(), values[i]);
    }
    // A boolean is a single byte, 1 for true and 0 for false, which is what Request::Boolean reads
    // back.
    void Boolean(std::string_view name, bool v) { Value(kBoolean, name, std::string(1, v ? '\1' : '\0')); }
    // Eight bytes: the low bound, then the high bound, each as a big-endian 32-bit number.
    void Range(std::string_view name, int low, int high) { Value(kRange, name, Be32(uint32_t(low)) + Be32(uint32_t(high))); }
    // A collection: its start (named, or the next value of a set), members, its end.
    void BeginCollection(std::string_view name) { Value(kBeginCollection, name, {}); }
    // The member name travels as the value of a nameless kMemberName attribute; the member's own
    // value follows as another nameless value.
    void Member(std::string_view name) { Value(kMemberName, {}, name); }
    void EndCollection() { Value(kEndCollection, {}, {}); }

    const std::string& Bytes() const { return out_; }

private:
    // Most significant byte first; the char conversion keeps the low 8 bits of each shift.
    static std::string Be32(uint32_t v) {
        return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    }
    void U16(int v) {
        out_ += char((v >> 8) & 0xFF);
        out_ += char(v & 0xFF);
    }
    void U32(uint32_t v) { out_ += Be32(v); }

    std::string out_;
};

// A media entry of the printer: its size and margins as a media-col collection.
void MediaCol(IppWriter& w, std::string_view name, const IppTestPrinter::Media& m,
              const IppTestPrinter::Options& o) {
    // Nests a media-size collection (x and y dimensions from the entry) inside the outer one, then
    // adds the name and the four margins, which come from the options and so are the same for
    // every entry.
    w.BeginCollection(name);
    w.Member("media-size");
    w.BeginCollection({});
    w.Member("x-dimension");
    w.Integer(kInteger, {}, m.width);
    w.Member("y-dimension");
    w.Integer(kInteger, {}, m.length);
    w.EndCollection();
    w.Member("media-size-name");
    w.Value(kKeyword, {}, m.name);
    w.Member("media-left-margin");
    w.Integer(kInteger, {}, o.left);
    w.Member("media-right-margin");
    w.Integer(kInteger, {}, o.right);
    w.Member("media-top-margin");
    w.Integer(kInteger, {}, o.top);
    w.Member("media-bottom-margin");
    w.Integer(kInteger, {}, o.bottom);
    w.EndCollection();
}

}  // namespace

// One IPP request as read: its header, its attributes in order (a value of a set has an
// empty name) and what follows them (a document).
struct IppTestPrinter::Request {
    // group is the last delimiter tag seen before the attribute, or 0 when none came first.
    struct Attribute {
        uint8_t group, tag;
        std::string name, value;
    };
    std::string path;
    int major = 0, minor = 0, operation = 0;
    uint32_t id = 0;
    std::vector<Attribute> attributes;
    std::string document;
    bool valid = false;

    // At least 9 bytes are needed: the 8-byte header and an end tag. For example 01 01 00 0B 00 00
    // 00 01 03 gives version 1.1, operation 0x000B, id 1, no attributes and an empty document.
    // Each length is checked before it is read, and a cut record or a body without the end tag
    // leaves valid false.
    bool Parse(const std::string& body) {
        if (body.size() < 9) return false;
        const auto byte = [&](size_t i) { return static_cast<uint8_t>(body[i]); };
        major = byte(0);
        minor = byte(1);
        operation = (byte(2) << 8) | byte(3);
        id = (uint32_t(byte(4)) << 24) | (uint32_t(byte(5)) << 16) | (uint32_t(byte(6)) << 8) | byte(7);
        size_t at = 8;
        uint8_t group = 0;
        while (at < body.size()) {
            const uint8_t tag = byte(at++);
            if (tag == kEndOfAttributes) {
                document = body.substr(at);
                return valid = true;
            }
            // Delimiter tags carry no name or value; they only switch the group for the attributes
            // after them.
            if (tag < 0x10) {
                group = tag;
                continue;
            }
            if (at + 2 > body.size()) return false;
            const size_t name_length = (size_t(byte(at)) << 8) | byte(at + 1);
            at += 2;
            // The extra 2 covers the value-length field that is read right after the name.
            if (at + name_length + 2 > body.size()) return false;
            std::string name = body.substr(at, name_length);
            at += name_length;
            const size_t value_length = (size_t(byte(at)) << 8) | byte(at + 1);
            at += 2;
            if (at + value_length > body.size()) return false;
            attributes.push_back({group, tag, std::move(name), body.substr(at, value_length)});
            at += value_length;
        }
        return false;
    }
    // Returns the first attribute whose name matches exactly; nameless further values never match
    // a non-empty name, so only the first value of a set is found.
    const Attribute* Find(std::string_view name) const {
        for (const Attribute& a : attributes)
            if (a.name == name) return &a;
        return nullptr;
    }
    std::string Text(std::string_view name) const {
        const Attribute* a = Find(name);
        return a ? a->value : std::string();
    }
    int Integer(std::string_view name) const {
        const Attribute* a = Find(name);
        // 0 both for a missing attribute and for one whose value is not four bytes long.
        if (!a || a->value.size() != 4) return 0;
        const auto* b = reinterpret_cast<const uint8_t*>(a->value.data());
        return int((uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3]);
    }
    bool Boolean(std::string_view name, bool otherwise) const {
        const Attribute* a = Find(name);
        // Falls back on otherwise when the attribute is missing or not one byte long; any non-zero
        // byte counts as true.
        return a && a->value.size() == 1 ? a->value[0] != 0 : otherwise;
    }
};

// Port 0 lets the system pick a free port, which getsockname reads back. On any failure error_
// keeps the reason, listen_fd_ is not set, no thread starts and the destructor returns at once.
IppTestPrinter::IppTestPrinter(Options options) : options_(std::move(options)) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;  // a free port
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        error_ = std::string("cannot listen on 127.0.0.1: ") + std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return;
    }
    // Accept and every Serve poll this descriptor beside their socket, so one write to it wakes
    // them all.
    stop_fd_ = ::eventfd(0, EFD_CLOEXEC);
    if (stop_fd_ < 0) {
        error_ = std::string("no event: ") + std::strerror(errno);
        ::close(fd);
        return;
    }
    port_ = ntohs(address.sin_port);
    listen_fd_ = fd;
    // Started last, once port_ and listen_fd_ hold their values, since Accept reads listen_fd_ and
    // Answer reads port_.
    acceptor_ = std::thread([this] { Accept(); });
}

// Nothing ever reads the event counter, so after this write it stays non-zero and every later poll
// on it returns at once. The acceptor is joined before connections_ is walked because only the
// acceptor adds to that list.
IppTestPrinter::~IppTestPrinter() {
    if (listen_fd_ < 0) return;
    stopping_ = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(stop_fd_, &one, sizeof one);
    acceptor_.join();
    for (std::thread& t : connections_) t.join();
    ::close(listen_fd_);
    ::close(stop_fd_);
}

// The direct form; Answer uses the /printers/ form instead for queue requests.
std::string IppTestPrinter::Uri() const {
    return "ipp://127.0.0.1:" + std::to_string(port_) + "/ipp/print";
}

std::string IppTestPrinter::Server() const {
    return "127.0.0.1:" + std::to_string(port_);
}

std::vector<IppTestPrinter::Job> IppTestPrinter::Jobs() const {
    std::lock_guard lock(mutex_);
    return jobs_;
}

std::vector<int> IppTestPrinter::Operations() const {
    std::lock_guard lock(mutex_);
    return operations_;
}

// Looks under the lock for the first complete job in the order jobs were made and returns a copy,
// sleeping 20 ms between looks; even a timeout of 0 gets one look before giving up.
std::optional<IppTestPrinter::Job> IppTestPrinter::WaitForJob(int timeout_ms) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            for (const Job& job : jobs_)
                if (job.complete) return job;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void IppTestPrinter::Accept() {
    while (!stopping_) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
        // No timeout: the thread wakes only for a new connection, a signal (EINTR, retried) or the
        // stop event; any other poll error ends it.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The stop event wins over a pending connection, which is then never accepted.
        if (fds[1].revents) return;
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Each connection gets its own thread, which closes its descriptor when Serve returns;
        // only this thread grows connections_ until the destructor joins it.
        connections_.emplace_back([this, fd] {
            Serve(fd);
            ::close(fd);
        });
    }
}

// The HTTP side: requests one after the other on a kept connection, each body read whole
// (by its length or its chunks) before the answer.
void IppTestPrinter::Serve(int fd) {
    // Bytes received but not yet used; on a kept connection it may already hold the start of the
    // next request.
    std::string in;
    // More bytes into `in`; false at the end of the connection or of the printer.
    const auto fill = [&]() -> bool {
        // Returns after one recv so that callers check again what they still need; a closed peer
        // (recv of 0), an error or the stop event ends the connection.
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (fds[1].revents) return false;
            char buffer[65536];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            in.append(buffer, size_t(n));
            return true;
        }
    };
    // MSG_NOSIGNAL turns a closed peer into a failed send instead of SIGPIPE; the loop covers
    // partial sends.
    const auto send_all = [&](const std::string& bytes) -> bool {
        size_t at = 0;
        while (at < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            at += size_t(n);
        }
        return true;
    };
    // A line ending in CRLF, taken from `in`.
    const auto line = [&](std::string& out) -> bool {
        size_t end;
        while ((end = in.find("\r\n")) == std::string::npos) {
            // Gives up once more than 64 KiB are buffered without a CRLF, so a line with no end
            // cannot grow the buffer without bound.
            if (in.size() > 65536 || !fill()) return false;
        }
        out = in.substr(0, end);
        in.erase(0, end + 2);
        return true;
    };
    // Appends exactly count bytes to out, so chunks add up in one body.
    const auto take = [&](size_t count, std::string& out) -> bool {
        while (in.size() < count)
            if (!fill()) return false;
        out.append(in, 0, count);
        in.erase(0, count);
        return true;
    };

    for (;;) {
        std::string request_line, header;
        if (!line(request_line)) return;
        if (request_line.empty()) continue;  // a stray CRLF between requests
        // Only these four headers matter. Names are compared lowercased, values lose leading
        // blanks, a repeated header keeps its last value and a line with no colon is skipped.
        std::string content_length, transfer, expect, connection;
        for (;;) {
            if (!line(header)) return;
            if (header.empty()) break;
            const size_t colon = header.find(':');
            if (colon == std::string::npos) continue;
            const std::string key = Lower(header.substr(0, colon));
            std::string value = header.substr(colon + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            if (key == "content-length") content_length = value;
            if (key == "transfer-encoding") transfer = Lower(value);
            if (key == "expect") expect = Lower(value);
            if (key == "connection") connection = Lower(value);
        }
        // "POST /ipp/print HTTP/1.1" gives method POST and path /ipp/print; a request line with no
        // space gives the path "/".
        const size_t space = request_line.find(' ');
        const std::string method = request_line.substr(0, space);
        std::string path = space == std::string::npos ? "/" : request_line.substr(space + 1);
        path = path.substr(0, path.find(' '));
        // Anything but POST gets an empty 404, and the connection then waits for the next request.
        if (method != "POST") {
            if (!send_all("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")) return;
            continue;
        }
        // Sent before the body is read, so that a client waiting for this answer goes on to send
        // its body.
        if (expect == "100-continue" && !send_all("HTTP/1.1 100 Continue\r\n\r\n")) return;
        std::string body;
        if (transfer.find("chunked") != std::string::npos) {
            for (;;) {
                std::string size_line, crlf;
                if (!line(size_line)) return;
                // Chunk sizes are hexadecimal and strtoull stops at a ';' extension; a size of 0,
                // or one that does not parse, ends the body, and trailer lines are read up to the
                // empty one.
                const size_t size = std::strtoull(size_line.c_str(), nullptr, 16);
                if (size == 0) {
                    std::string trailer;
                    do {
                        if (!line(trailer)) return;
                    } while (!trailer.empty());
                    break;
                }
                // The limit is checked before the bytes are taken, so an oversized body closes the
                // connection instead of being kept; the CRLF after each chunk is consumed and
                // dropped.
                if (body.size() + size > kMaxBody || !take(size, body) || !take(2, crlf)) return;
            }
        } else {
            // With no Content-Length the empty string reads as 0, giving an empty body that Parse
            // rejects, so the reply is a bad request.
            const size_t length = std::strtoull(content_length.c_str(), nullptr, 10);
            if (length > kMaxBody || !take(length, body)) return;
        }
        Request request;
        request.path = path;
        // Its result is not checked here; Answer looks at request.valid.
        request.Parse(body);
        const std::string answer = Answer(request);
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " +
                                 std::to_string(answer.size()) + "\r\n\r\n";
        if (!send_all(head + answer)) return;
        // Without "close" the loop goes on to the next request on the same connection.
        if (connection == "close") return;
    }
}

// A request that did not parse gets a 1.1 bad-request reply with only charset and language, and is
// not recorded in operations_; a valid one is recorded before it is dispatched.
std::string IppTestPrinter::Answer(const Request& request) {
    IppWriter w;
    if (!request.valid) {
        w.Header(1, 1, kBadRequest, request.id);
        w.Group(kOperationGroup);
        w.Value(kCharset, "attributes-charset", "utf-8");
        w.Value(kLanguage, "attributes-natural-language", "en");
        w.End();
        return w.Bytes();
    }
    {
        std::lock_guard lock(mutex_);
        operations_.push_back(request.operation);
    }
    // For example a POST to /printers/x, a printer-uri holding /printers/, or either of the two
    // queue operations makes printer_uri base + "/printers/" + QueueName(); anything else uses
    // /ipp/print.
    const bool queue = request.path.rfind("/printers/", 0) == 0 ||
                       request.Text("printer-uri").find("/printers/") != std::string::npos ||
                       request.operation == kServerGetDefault || request.operation == kServerGetPrinters;
    const std::string base = "ipp://127.0.0.1:" + std::to_string(port_);
    const std::string printer_uri = queue ? base + "/printers/" + QueueName() : base + "/ipp/print";

    int status = kOk;
    std::string message;
    int job_id = 0, job_state = 0;
    switch (request.operation) {
    // These change nothing; the reply is the operation group, plus the printer description for the
    // three that ask for it.
    case kGetPrinterAttributes:
    case kServerGetDefault:
    case kServerGetPrinters:
    case kValidateJob:
    case kCancelJob:
    case kCloseJob:
    case kGetJobs:
        break;
    case kCreateJob:
    case kPrintJob:
        // With a refusal configured no job is made, and the status and message come from the
        // options.
        if (options_.create_status != kOk) {
            status = options_.create_status;
            message = options_.refusal;
            break;
        }
        {
            std::lock_guard lock(mutex_);
            Job job;
            // Ids come from next_job_, which grows by one for each job made.
            job.id = job_id = next_job_++;
            job.name = request.Text("job-name");
            job.user = request.Text("requesting-user-name");
            // Print-Job brings its document in the same request and completes at once; Create-Job
            // leaves the job pending and empty until Send-Document.
            if (request.operation == kPrintJob) {
                job.format = request.Text("document-format");
                job.document = request.document;
                job.complete = true;
            }
            job_state = job.complete ? kJobCompleted : kJobPending;
            jobs_.push_back(std::move(job));
        }
        break;
    case kSendDocument:
    case kGetJobAttributes: {
        std::lock_guard lock(mutex_);
        // A missing job-id reads as 0; when no job carries the id, the reply is not-found.
        job_id = request.Integer("job-id");
        Job* job = nullptr;
        for (Job& j : jobs_)
            if (j.id == job_id) job = &j;
        if (!job) {
            status = kNotFound;
            message = "no such job";
            break;
        }
        if (request.operation == kSendDocument) {
            if (options_.document_status != kOk) {
                status = options_.document_status;
                message = options_.refusal;
                break;
            }
            job->format = request.Text("document-format");
            // Documents are appended, so several Send-Document requests add up in one job; the
            // format is that of the latest one, and a missing last-document counts as true.
            job->document += request.document;
            job->complete = request.Boolean("last-document", true);
        }
        job_state = job->complete ? kJobCompleted : kJobPending;
        break;
    }
    default:
        status = kNotSupported;
        message = "not supported by the test printer";
        break;
    }

    // Replies in 2.0 when asked in any 2.x version, otherwise in 1.1 whatever minor version came
    // in.
    w.Header(request.major == 2 ? 2 : 1, request.major == 2 ? 0 : 1, status, request.id);
    w.Group(kOperationGroup);
    w.Value(kCharset, "attributes-charset", "utf-8");
    w.Value(kLanguage, "attributes-natural-language", "en");
    if (!message.empty()) w.Value(kText, "status-message", message);
    // Only a successful reply about a job carries a job group; for job 3 the job-uri is
    // printer_uri + "/3".
    if (status == kOk && job_id > 0) {
        w.Group(kJobGroup);
        w.Integer(kInteger, "job-id", job_id);
        w.Value(kUri, "job-uri", printer_uri + "/" + std::to_string(job_id));
        w.Integer(kEnum, "job-state", job_state);
        w.Value(kKeyword, "job-state-reasons", job_state == kJobCompleted ? "job-completed-successfully" : "none");
    }
    const bool describe = request.operation == kGetPrinterAttributes || request.operation == kServerGetDefault ||
                          request.operation == kServerGetPrinters;
    if (status == kOk && describe) {
        const Options& o = options_;
        w.Group(kPrinterGroup);
        w.Value(kUri, "printer-uri-supported", printer_uri);
        w.Value(kKeyword, "uri-security-supported", "none");
        w.Value(kKeyword, "uri-authentication-supported", "none");
        w.Value(kName, "printer-name", queue ? QueueName() : "KvTestPrinter");
        w.Value(kText, "printer-info", "kvplayer test printer");
        w.Value(kText, "printer-location", "");
        w.Value(kText, "printer-make-and-model", "kvplayer test printer");
        w.Value(kUri, "device-uri", base + "/ipp/print");
        w.Integer(kEnum, "printer-type", 0x4);  // a colour printer
        w.Integer(kEnum, "printer-state", 3);   // idle
        w.Value(kKeyword, "printer-state-reasons", "none");
        w.Boolean("printer-is-accepting-jobs", true);
        w.Boolean("printer-is-shared", false);
        w.Boolean("printer-is-temporary", false);
        w.Integer(kInteger, "printer-up-time", 1);
        w.Strings(kKeyword, "ipp-versions-supported", {"1.1", "2.0"});
        w.Integers(kEnum, "operations-supported",
                   {kPrintJob, kValidateJob, kCreateJob, kSendDocument, kCancelJob, kGetJobAttributes, kGetJobs,
                    kGetPrinterAttributes, kCloseJob});
        w.Value(kCharset, "charset-configured", "utf-8");
        w.Value(kCharset, "charset-supported", "utf-8");
        w.Value(kLanguage, "natural-language-configured", "en");
        w.Value(kLanguage, "generated-natural-language-supported", "en");
        w.Value(kMimeType, "document-format-default", "application/pdf");
        w.Strings(kMimeType, "document-format-supported", {"application/pdf", "application/octet-stream"});
        w.Value(kKeyword, "compression-supported", "none");
        w.Value(kKeyword, "pdl-override-supported", "attempted");
        w.Boolean("multiple-document-jobs-supported", false);
        w.Range("copies-supported", 1, 1);
        w.Integer(kInteger, "copies-default", 1);
        w.Value(kKeyword, "sides-supported", "one-sided");
        w.Value(kKeyword, "sides-default", "one-sided");
        w.Strings(kKeyword, "job-creation-attributes-supported", {"copies", "media", "media-col", "sides"});
        std::vector<std::string> names;
        for (const Media& m : o.media) names.push_back(m.name);
        // The media attributes appear only when the options list media. The first entry is both
        // the default and the one ready, and the database holds all entries, the first named and
        // the rest as nameless values of the same set.
        if (!names.empty()) {
            w.Value(kKeyword, "media-default", names.front());
            w.Strings(kKeyword, "media-supported", names);
            w.Strings(kKeyword, "media-ready", {names.front()});
            MediaCol(w, "media-col-default", o.media.front(), o);
            MediaCol(w, "media-col-ready", o.media.front(), o);
            for (size_t i = 0; i < o.media.size(); ++i)
                MediaCol(w, i == 0 ? "media-col-database" : "", o.media[i], o);
        }
        w.Strings(kKeyword, "media-col-supported",
                  {"media-size", "media-size-name", "media-left-margin", "media-right-margin", "media-top-margin",
                   "media-bottom-margin"});
        // The supported margins are the same single values as the margins in each media entry.
        w.Integer(kInteger, "media-left-margin-supported", o.left);
        w.Integer(kInteger, "media-right-margin-supported", o.right);
        w.Integer(kInteger, "media-top-margin-supported", o.top);
        w.Integer(kInteger, "media-bottom-margin-supported", o.bottom);
    }
    // The end tag closes every reply, and no document follows it.
    w.End();
    return w.Bytes();
}

}  // namespace kvtest
