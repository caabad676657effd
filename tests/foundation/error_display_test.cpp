/*
 * Checks how an exception escaping a handler is reported: ShowCurrentException formats a text,
 * writes it to debugger output and raises an error box, except after silent aborts and failed
 * assertions. Capture installs both hooks when it is built and removes them when it is destroyed,
 * so a test must hold one while it throws.
 */
#include "foundation/error_display.h"

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/assertion.h"
#include "foundation/exceptions.h"
#include "foundation/message_box.h"
#include "foundation/process.h"

namespace kv {
namespace {

struct Box {
    std::string caption, text;
    TMessageIcon icon;
};

// Captures the debugger output and the message boxes for the test's duration.
struct Capture {
    std::vector<std::string> debug;
    std::vector<Box> boxes;
    Capture() {
        SetDebugOutputSink([this](const std::string& s) { debug.push_back(s); });
        SetMessageBoxHook([this](const std::string& c, const std::string& t, TMessageIcon i) {
            boxes.push_back({c, t, i});
        });
    }
    ~Capture() {
        SetDebugOutputSink({});
        SetMessageBoxHook({});
    }
};

// Takes everything after the last slash; without a slash, npos + 1 wraps to 0 and the whole path
// is returned.
std::string ModuleName() {
    const std::string& p = ProgramPath();
    return p.substr(p.find_last_of('/') + 1);
}

// What a window-message handler does with an escaping exception.
template <class F>
void Handle(F body) {
    // ShowCurrentException is called inside the catch, where a current exception exists.
    try {
        body();
    } catch (...) {
        ShowCurrentException();
    }
}

TEST(ErrorDisplay, TextFormat) {
    // A null address prints as 00000000. Two spaces follow the exception name, and both lines end
    // in CRLF.
    EXPECT_EQ(ErrorDisplayText("EFileOpenError", nullptr, "show.kvshow"),
              "Exception EFileOpenError  in module " + ModuleName() + " at 00000000.\r\nshow.kvshow.\r\n");
}

TEST(ErrorDisplay, FileErrorShowsApplicationErrorBox) {
    Capture cap;
    Handle([] { throw EFileOpenError("/shows/missing.kvshow", 2); });
    ASSERT_EQ(cap.boxes.size(), 1u);
    EXPECT_EQ(cap.boxes[0].caption, "Application Error");
    EXPECT_EQ(cap.boxes[0].icon, TMessageIcon::Error);
    // The offset must be at least eight uppercase hex digits, and the check below requires it not
    // to be all zeros.
    std::regex pattern("Exception EFileOpenError  in module " + ModuleName() +
                       " at [0-9A-F]{8,}\\.\r\n/shows/missing\\.kvshow\\.\r\n");
    EXPECT_TRUE(std::regex_match(cap.boxes[0].text, pattern)) << cap.boxes[0].text;
    EXPECT_EQ(cap.boxes[0].text.find(" at 00000000."), std::string::npos);  // a real offset
    ASSERT_EQ(cap.debug.size(), 1u);
    // The debugger line and the box carry identical text.
    EXPECT_EQ(cap.debug[0], cap.boxes[0].text);
}

TEST(ErrorDisplay, SilentAbortAndFailedAssertion) {
    Capture cap;
    Handle([] { throw EAbort("quiet"); });
    EXPECT_TRUE(cap.boxes.empty());
    EXPECT_TRUE(cap.debug.empty());
    // A failed assertion leaves its one debugger-output line and no box.
    Handle([] { KV_ASSERT(false, "broken", "KvlLib2\\KvlViewer\\vxKvlShowViewer"); });
    EXPECT_TRUE(cap.boxes.empty());
    ASSERT_EQ(cap.debug.size(), 1u);
    // rfind from position 0 checks only the prefix, because the line number that follows may
    // change.
    EXPECT_EQ(cap.debug[0].rfind("Asseertion with message: 'broken' (KvlLib2\\KvlViewer\\vxKvlShowViewer, line: ", 0),
              0u);
}

TEST(ErrorDisplay, ForeignExceptions) {
    Capture cap;
    Handle([] { throw std::runtime_error("boom"); });
    // A thrown value that is not a standard exception is reported as an unknown exception.
    Handle([] { throw 42; });
    ASSERT_EQ(cap.boxes.size(), 2u);
    EXPECT_EQ(cap.boxes[0].text, "Exception runtime_error  in module " + ModuleName() + " at 00000000.\r\nboom.\r\n");
    EXPECT_NE(cap.boxes[1].text.find("Unknown exception"), std::string::npos);
    ShowCurrentException();  // outside a handler: nothing
    EXPECT_EQ(cap.boxes.size(), 2u);
}

}  // namespace
}  // namespace kv
