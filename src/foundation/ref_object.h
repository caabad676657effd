#pragma once
// Reference-counted base of nearly every class.
//
// The count starts at 1 (the creator's reference). AddRef and Release change it
// atomically; Free is the ordinary destruction call and also serves as the release of
// one reference: the object is disposed and deleted only when the count reaches 0.
// Subclasses release what they own in Dispose() and must call the inherited Dispose();
// destruction checks that they did.
//
// Objects are always created with new. Use TRef<T> (ref_ptr.h) to hold references with RAII.

#include <atomic>
#include <cstdint>
#include <string>

namespace kv {

class TRefObject {
public:
    TRefObject();
    TRefObject(const TRefObject&) = delete;
    TRefObject& operator=(const TRefObject&) = delete;

    // Adds one reference; result is the new count.
    int32_t AddRef();
    // Drops one reference and frees the object when it was the last; result is the new count.
    int32_t Release();
    // Drops one reference; at 0 or below disposes and deletes the object.
    void Free();

    int32_t RefCount() const { return count_.load(std::memory_order_acquire); }
    bool IsDisposed() const { return (state_.load(std::memory_order_acquire) & kDisposed) != 0; }

    // The class name without namespace, as used in diagnostic texts.
    std::string ClassName() const;

    // Null-safe forms.
    static int32_t AddRef(TRefObject* obj) { return obj ? obj->AddRef() : 0; }
    static void Free(TRefObject* obj) {
        if (obj) obj->Free();
    }

protected:
    // Releases owned members. Overrides must call the inherited Dispose().
    virtual void Dispose();
    // Deletion proper; only reached through Free.
    virtual ~TRefObject();

private:
    void Destroy(int32_t count_after);
    void MarkConstructed();

    static constexpr uint8_t kCreated = 1;
    static constexpr uint8_t kConstructed = 2;
    static constexpr uint8_t kDisposed = 4;

    std::atomic<int32_t> count_;
    // Shared objects are counted from several threads, so the bits change atomically too.
    std::atomic<uint8_t> state_{0};
};

// Demangled, namespace-free name of a dynamic type (for messages).
std::string ShortTypeName(const std::type_info& info);

}  // namespace kv
