#pragma once
// TRef<T>: holds one reference of a TRefObject and gives it back on destruction.

#include <utility>

#include "foundation/ref_object.h"

namespace kv {

template <class T>
class TRef {
public:
    TRef() = default;
    TRef(std::nullptr_t) {}
    // Takes over a reference the caller already owns (for example the creation reference).
    static TRef Adopt(T* p) {
        TRef r;
        r.p_ = p;
        return r;
    }
    // Takes a new reference of an object that someone else holds.
    static TRef Share(T* p) {
        if (p) p->AddRef();
        return Adopt(p);
    }

    TRef(const TRef& o) : p_(o.p_) {
        if (p_) p_->AddRef();
    }
    TRef(TRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
    template <class U>
    TRef(TRef<U>&& o) noexcept : p_(o.Detach()) {}
    template <class U>
    TRef(const TRef<U>& o) : p_(o.get()) {
        if (p_) p_->AddRef();
    }
    ~TRef() { reset(); }

    TRef& operator=(TRef o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }

    // Releasing never throws: a failed destruction check has already written its text to
    // the debugger output, and its silent EAbort must not escape a destructor.
    void reset() noexcept {
        if (T* p = std::exchange(p_, nullptr)) {
            try {
                p->Release();
            } catch (...) {
            }
        }
    }
    // Gives up ownership without releasing.
    T* Detach() { return std::exchange(p_, nullptr); }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const TRef& o) const { return p_ == o.p_; }

private:
    T* p_ = nullptr;
};

// Creates an object and adopts its creation reference.
template <class T, class... Args>
TRef<T> MakeRef(Args&&... args) {
    return TRef<T>::Adopt(new T(std::forward<Args>(args)...));
}

}  // namespace kv
