#pragma once
// The error display: what the user sees of an exception that escapes the handling of a
// window message or the body of a worker thread. The silent EAbort shows nothing.

#include <exception>
#include <string>

namespace kv {

// "Exception <class>  in module <file> at <offset>.\r\n<message>.\r\n", where the module
// is the file (without folder) of the loaded module that holds address and offset is the
// address relative to that module, as at least 8 upper-case hexadecimal digits. Without an
// address the program's own file and offset 0 are named.
std::string ErrorDisplayText(const std::string& class_name, const void* address, const std::string& message);
// The text for any exception: class name and address from kv::Exception, else the
// dynamic type's name.
std::string ErrorDisplayText(const std::exception& e);

// Writes the text to the debugger output and shows it in an "Application Error" box with
// the error icon; nothing for EAbort. Never raises.
void ShowException(const std::exception& e);
// The same for the exception being handled (inside a catch block).
void ShowCurrentException();

}  // namespace kv
