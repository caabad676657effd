/*
 * Out-of-line constructors of the exception family: the root records a return address for the
 * error display, TCommonException fills an empty message from its class name, and EFileError fills
 * its code and message from errno.
 */
#include "foundation/exceptions.h"

#include <cerrno>
#include <cstring>

namespace kv {

// noinline keeps __builtin_return_address(0) pointing at the code that built the exception.
__attribute__((noinline)) Exception::Exception(std::string message)
    : message_(std::move(message)), address_(__builtin_return_address(0)) {}

TCommonException::TCommonException(std::string message, const char* cls)
    : Exception(message.empty() ? std::string("Vexlon Exception: \"") + cls + "\"" : std::move(message)) {}

// A negative code reads errno at construction, so the exception must be built before another call
// changes errno.
EFileError::EFileError(std::string message, int code, const char*)
    : Exception(std::move(message)), code_(code < 0 ? errno : code) {
    if (Message().empty()) SetMessage(SystemErrorText(code_));
}

std::string SystemErrorText(int code) {
    char buf[256];
    // GNU strerror_r returns the text, which may or may not be in buf.
    const char* text = strerror_r(code, buf, sizeof buf);
    return text ? std::string(text) : std::string();
}

}  // namespace kv
