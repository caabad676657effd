/*
 * Builds the text shown for an exception that escapes and puts it in front of the user. The
 * three-argument ErrorDisplayText turns a code address into the file name of the loaded module
 * that holds it and an offset from that module's load base, found through dladdr. The
 * std::exception overload takes the class name and creation address from kv::Exception, or else
 * uses the dynamic type's name with no address. ShowException and ShowCurrentException send that
 * text to the debugger output and to a message box, swallow anything thrown on the way, and skip
 * EAbort.
 */
#include "foundation/error_display.h"

#include <dlfcn.h>

#include <cstdio>
#include <typeinfo>

#include "foundation/assertion.h"
#include "foundation/exceptions.h"
#include "foundation/message_box.h"
#include "foundation/process.h"
#include "foundation/ref_object.h"

namespace kv {

namespace {
// Keeps the part after the last '/'; a path with no slash comes back whole.
std::string BaseName(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

std::string ErrorDisplayText(const std::string& class_name, const void* address, const std::string& message) {
    // This name stays when the address is null, cannot be resolved, or lies in the main program.
    std::string module = BaseName(ProgramPath());
    uintptr_t offset = 0;
    Dl_info info{};
    if (address && dladdr(address, &info)) {
        // The main program is reported with an empty or relative name; the path we know is better.
        if (info.dli_fname && *info.dli_fname && info.dli_fbase) {
            Dl_info main_info{};
            // Equal load bases mean the address is in the same loaded object as ProgramPath, which
            // is the main program, so the known program path is kept.
            bool is_main = dladdr(reinterpret_cast<const void*>(&ProgramPath), &main_info) &&
                           main_info.dli_fbase == info.dli_fbase;
            if (!is_main) module = BaseName(info.dli_fname);
        }
        // For example, address 0x7f0000401a30 in a module loaded at 0x7f0000400000 gives 0x1A30,
        // shown as "00001A30".
        offset = reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(info.dli_fbase);
    }
    char hex[32];
    // %08llX pads to at least 8 digits and grows past 8 for larger offsets.
    snprintf(hex, sizeof hex, "%08llX", static_cast<unsigned long long>(offset));
    return "Exception " + class_name + "  in module " + module + " at " + hex + ".\r\n" + message + ".\r\n";
}

std::string ErrorDisplayText(const std::exception& e) {
    if (auto* own = dynamic_cast<const Exception*>(&e)) return ErrorDisplayText(own->ClassName(), own->Address(), own->Message());
    return ErrorDisplayText(ShortTypeName(typeid(e)), nullptr, e.what());
}

void ShowException(const std::exception& e) {
    if (dynamic_cast<const EAbort*>(&e)) return;
    try {
        std::string text = ErrorDisplayText(e);
        DebugOutput(text);
        ShowMessageBox("Application Error", text, TMessageIcon::Error);
    } catch (...) {
        // The display is the last stop for an error; it must not raise one of its own.
    }
}

void ShowCurrentException() {
    // A bare throw with no exception in flight would call std::terminate, so this returns first.
    if (!std::current_exception()) return;
    try {
        // Rethrowing the exception in flight lets the catch clauses below sort it into
        // std::exception or anything else.
        throw;
    } catch (const std::exception& e) {
        ShowException(e);
    } catch (...) {
        try {
            // A thrown value that is not a std::exception carries no class, message or address, so
            // fixed texts and offset 0 are shown.
            std::string text = ErrorDisplayText("Exception", nullptr, "Unknown exception");
            DebugOutput(text);
            ShowMessageBox("Application Error", text, TMessageIcon::Error);
        } catch (...) {
        }
    }
}

}  // namespace kv
