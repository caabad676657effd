// Memory of INI nodes: the arena of a parse and the allocation functions of the nodes.
// (Kept in its own file so that the compiler sees new and delete only as calls.)

#include <algorithm>

#include "config/ini.h"

namespace kv {

// --- TIniArena ----------------------------------------------------------------------------

namespace {
// Every node starts 16 bytes into its block; the header says where the block came from.
constexpr size_t kHeader = 16;
constexpr size_t Align16(size_t n) {
    return (n + 15) & ~size_t(15);
}
}  // namespace

void* TIniArena::Allocate(size_t size) {
    size = Align16(size);
    if (size > left_) {
        // Blocks grow from 4 KB, so that the many small documents stay small.
        size_t block = std::max(size, std::min(kBlock, size_t(4096) << std::min<size_t>(blocks_.size(), 6)));
        blocks_.push_back(static_cast<char*>(::operator new(block)));
        next_ = blocks_.back();
        left_ = block;
    }
    void* p = next_;
    next_ += size;
    left_ -= size;
    return p;
}

void TIniArena::Release() {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

TIniArena::~TIniArena() {
    for (char* block : blocks_) ::operator delete(block);
}

// --- node allocation ----------------------------------------------------------------------

void* TIniItem::operator new(size_t size) {
    auto* block = static_cast<char*>(::operator new(kHeader + size));
    *reinterpret_cast<TIniArena**>(block) = nullptr;
    return block + kHeader;
}

void* TIniItem::operator new(size_t size, TIniArena& arena, size_t extra) {
    auto* block = static_cast<char*>(arena.Allocate(kHeader + size + extra));
    *reinterpret_cast<TIniArena**>(block) = &arena;
    arena.AddRef();
    return block + kHeader;
}

void TIniItem::operator delete(void* p) {
    if (!p) return;
    char* block = static_cast<char*>(p) - kHeader;
    if (TIniArena* arena = *reinterpret_cast<TIniArena**>(block))
        arena->Release();
    else
        ::operator delete(block);
}

void TIniItem::operator delete(void* p, TIniArena&, size_t) {
    operator delete(p);
}

}  // namespace kv
