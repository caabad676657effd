#pragma once
// A printer for the tests: a small IPP responder on 127.0.0.1 (a port of its own) that
// speaks just enough HTTP/1.1 and IPP for libcups to ask it what it takes and to send it a
// job, and keeps every job it receives in memory. It needs no print server, no DNS-SD and
// no D-Bus, so a job can be printed on any machine that builds the tests.
//
//   IppTestPrinter printer;                       // A4 with margins, takes every job
//   run kvtool print ... --printer printer.Uri()
//   auto job = printer.WaitForJob(5000);          // job->document holds the PDF
//
// It also answers as a print server (CUPS_SERVER=printer.Server()): its one queue,
// printer.QueueName(), is the default destination and sends its jobs to the same place.
//
// Answers: Get-Printer-Attributes (the media and margins of the options), Create-Job,
// Send-Document, Print-Job, Get-Job-Attributes, Cancel-Job, Close-Job, Validate-Job, and the
// server's Get-Default and Get-Printers; anything else is "operation not supported".

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kvtest {

class IppTestPrinter {
public:
    struct Media {
        std::string name;    // a media keyword, e.g. "iso_a4_210x297mm"
        int width, length;   // in hundredths of millimetres
    };
    struct Options {
        // What the printer takes; the first is its default.
        std::vector<Media> media{{"iso_a4_210x297mm", 21000, 29700}};
        // Margins in hundredths of millimetres.
        int left = 500, right = 500, top = 800, bottom = 800;
        // IPP status codes of the answers to Create-Job (also Print-Job) and Send-Document;
        // 0 accepts. A refusal carries `refusal` as its status message.
        int create_status = 0, document_status = 0;
        std::string refusal = "the test printer refuses this";
    };
    struct Job {
        int id = 0;
        std::string name;             // job-name
        std::string user;             // requesting-user-name
        std::string format;           // document-format of the document
        std::string document;         // the document's bytes
        bool complete = false;        // the last document arrived
    };

    IppTestPrinter() : IppTestPrinter(Options{}) {}
    explicit IppTestPrinter(Options options);
    ~IppTestPrinter();
    IppTestPrinter(const IppTestPrinter&) = delete;
    IppTestPrinter& operator=(const IppTestPrinter&) = delete;

    // Whether it listens (false where no socket could be opened; Error() says why).
    bool Running() const { return listen_fd_ >= 0; }
    const std::string& Error() const { return error_; }
    int Port() const { return port_; }
    // The printer's address for libcups: ipp://127.0.0.1:PORT/ipp/print.
    std::string Uri() const;
    // The value of CUPS_SERVER that makes it the print server: 127.0.0.1:PORT.
    std::string Server() const;
    static const char* QueueName() { return "KvTestQueue"; }

    // Every job so far, and the IPP operations received in order.
    std::vector<Job> Jobs() const;
    std::vector<int> Operations() const;
    // Waits until a job's last document arrived; its copy, or nothing after the time.
    std::optional<Job> WaitForJob(int timeout_ms) const;

private:
    struct Request;
    void Accept();
    void Serve(int fd);
    std::string Answer(const Request& request);

    Options options_;
    int listen_fd_ = -1;
    int stop_fd_ = -1;  // an event that wakes every waiting thread at the end
    int port_ = 0;
    std::string error_;
    std::thread acceptor_;
    std::vector<std::thread> connections_;
    mutable std::mutex mutex_;
    std::vector<Job> jobs_;
    std::vector<int> operations_;
    int next_job_ = 1;
    std::atomic<bool> stopping_{false};
};

}  // namespace kvtest
