/*
 * Implements the reference count and lifecycle checks of TRefObject: AddRef, Release and Free
 * change the count atomically, and the call that brings it to zero runs Destroy, which calls
 * Dispose, checks the state bits, deletes the object and only then reports a failure.
 */
#include "foundation/ref_object.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "foundation/assertion.h"

namespace kv {

namespace {
constexpr const char* kSource = "VxLib\\Win32\\SysObj2";
}

std::string ShortTypeName(const std::type_info& info) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(info.name(), nullptr, nullptr, &status), std::free);
    std::string name = (status == 0 && demangled) ? demangled.get() : info.name();
    // Drop namespaces and template arguments' outer qualification: "kv::TMemoryStream" -> "TMemoryStream".
    auto lt = name.find('<');
    // Only the last "::" before the first '<' is cut, so "kv::TRef<kv::TStream>" becomes
    // "TRef<kv::TStream>".
    auto colon = name.rfind("::", lt == std::string::npos ? std::string::npos : lt);
    if (colon != std::string::npos) name.erase(0, colon + 2);
    return name;
}

TRefObject::TRefObject() : count_(1), state_(kCreated) {}

void TRefObject::MarkConstructed() {
    // The plain load skips the atomic read-modify-write once the bit is already set.
    if (!(state_.load(std::memory_order_relaxed) & kConstructed)) state_.fetch_or(kConstructed);
}

TRefObject::~TRefObject() = default;

std::string TRefObject::ClassName() const { return ShortTypeName(typeid(*this)); }

int32_t TRefObject::AddRef() {
    MarkConstructed();
    return count_.fetch_add(1, std::memory_order_acq_rel) + 1;
}

int32_t TRefObject::Release() {
    MarkConstructed();
    int32_t now = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (now == 0) Destroy(now);
    return now;
}

void TRefObject::Free() {
    MarkConstructed();
    int32_t now = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    // Unlike Release, any count at or below 0 goes to Destroy, so a Free after the last reference
    // reaches it with a negative count.
    if (now <= 0) Destroy(now);
}

void TRefObject::Dispose() { state_.fetch_or(kDisposed); }

void TRefObject::Destroy(int32_t count_after) {
    // A second free of an object already at zero: report it and leave the memory alone,
    // since it may already be gone.
    if (count_after < 0) AssertionFailed("Dupliacte free or _release at " + ClassName(), kSource, __LINE__);

    bool dispose_failed = false;
    try {
        Dispose();
    } catch (...) {
        dispose_failed = true;
    }
    // The failure text is built before delete, because ClassName needs the live object; a Dispose
    // override that skips the inherited one leaves kDisposed clear.
    std::string failure;
    if (dispose_failed)
        failure = "Unhandled Exception at \"" + ClassName() + "\" Disposing";
    else if (!(state_.load() & kCreated))
        failure = "Error: inherited " + ClassName() + ".Create not called!";
    else if (!(state_.load() & kDisposed))
        failure = "Error: inherited " + ClassName() + ".Dispose not called!";

    delete this;
    if (!failure.empty()) AssertionFailed(failure, kSource, __LINE__);
}

}  // namespace kv
