/*
 * Collects triangles in a CPU-side vertex array and draws them in batches through one device
 * vertex list. Begin picks the texture set and makes sure a list exists, AddTriangle appends to
 * the array, and Flush copies the array into the list and issues a single draw. The draw mode is
 * chosen from the textures and the vertex colours. pending_, capacity_ and limit_ are shared by
 * all of these, and the list is rebuilt on demand by EnsureList. AddTriangle drops triangles until
 * a Begin or Reset has made a list.
 */
#include "render/vertex_buffer.h"

#include <algorithm>

#include "render/texture.h"

namespace kv {

namespace {
// Capacity Begin asks for when no list exists yet: 1024 triangles, or 3072 vertices.
constexpr int kDefaultTriangles = 1024;
}

TVertexBuffer::TVertexBuffer(T3DScreen* screen) : TScreenObject(screen) {}

void TVertexBuffer::ReleaseDevice() {
    // The callback is detached before the reference is dropped, so a list still held elsewhere
    // cannot call back into this buffer.
    if (list_) list_->OnDeviceLost = nullptr;
    list_.reset();
    pending_ = 0;
    textures_.clear();
}

// Keeps the current list when it is big enough in both triangles and coordinate sets. Otherwise it
// rebuilds the list at the larger of the asked and current sizes, so the list never shrinks. While
// the device is pending it fails and keeps the old list; a failed create leaves list_ null.
bool TVertexBuffer::EnsureList(int triangles, int sets) {
    if (list_ && capacity_ >= triangles && sets_ >= sets) return true;
    T3DScreen* screen = Screen();
    if (!screen || !screen->Renderer() || screen->Renderer()->State() == TDeviceState::Pending) return false;
    if (list_) list_->OnDeviceLost = nullptr;
    list_.reset();
    // Example: with capacity 1024 and 2 sets, a request for 32 triangles and 3 sets rebuilds at
    // 1024 triangles and 3 sets.
    triangles = std::max(triangles, capacity_);
    sets = std::max(sets, sets_);
    list_ = screen->Renderer()->CreateVertexList(3 * triangles, kVertexDiffuse, sets);
    if (!list_) return false;
    capacity_ = triangles;
    sets_ = sets;
    // The device is gone: so is what was pending on it.
    list_->OnDeviceLost = [this] {
        // capacity_ and sets_ are kept, so the next EnsureList asks for at least the old size.
        list_.reset();
        pending_ = 0;
    };
    return true;
}

void TVertexBuffer::Reset(int max_triangles, int sets) {
    Flush();
    // Example: Reset(0, 2) gives a limit of one, so each triangle is drawn on its own.
    max_triangles = std::max(max_triangles, 1);
    if (list_ && capacity_ >= max_triangles) {
        limit_ = max_triangles;
        return;
    }
    // When no list can be made, limit_ keeps its old value.
    if (EnsureList(max_triangles, sets)) limit_ = max_triangles;
}

void TVertexBuffer::Begin(TCustomTexture* const* textures, int count) {
    count = std::clamp(count, 0, kMaxTextureStages);
    bool same = int(textures_.size()) == count;
    for (int i = 0; same && i < count; ++i) same = textures_[size_t(i)].get() == textures[i];
    // The same textures with triangles pending keep batching, so consecutive calls with one set
    // join into one draw.
    if (same && pending_ > 0) return;
    Flush();
    textures_.clear();
    for (int i = 0; i < count; ++i) textures_.push_back(TRef<TCustomTexture>::Share(textures[i]));
    // Keeps the current capacity when a list exists, so only a larger set count rebuilds it;
    // untextured batches still ask for one set.
    if (!EnsureList(list_ ? capacity_ : kDefaultTriangles, std::max(count, 1))) return;
    // limit_ stays 0 until a Reset succeeds; in that case it defaults to the full capacity.
    if (limit_ <= 0) limit_ = capacity_;
}

void TVertexBuffer::AddTriangle(const TUniversalVertex& a, const TUniversalVertex& b,
                                const TUniversalVertex& c) {
    if (T3DScreen* screen = Screen(); screen && screen->Measuring()) {
        // Only measured: where the triangle would land.
        screen->MeasureVertex(a);
        screen->MeasureVertex(b);
        screen->MeasureVertex(c);
        return;
    }
    // With no device list (EnsureList failed or the device was lost), the triangle is dropped.
    if (!list_) return;
    if (pending_ >= limit_ || pending_ >= capacity_) {
        // Full: draw it and go on with the same textures.
        std::vector<TRef<TCustomTexture>> keep = textures_;
        Flush();
        textures_ = std::move(keep);
        if (!list_) return;
    }
    size_t at = size_t(pending_) * 3;
    // The CPU array grows to the whole capacity at once; for example, a capacity of 1024 gives
    // 3072 vertices.
    if (vertices_.size() < at + 3) vertices_.resize(size_t(capacity_) * 3);
    vertices_[at] = a;
    vertices_[at + 1] = b;
    vertices_[at + 2] = c;
    ++pending_;
}

void TVertexBuffer::Flush() {
    // pending_ is cleared before every early return, so triangles that cannot be drawn are
    // discarded rather than kept.
    if (pending_ == 0) return;
    int n = pending_;
    pending_ = 0;
    T3DScreen* screen = Screen();
    if (!list_ || !screen || !screen->IsReady()) return;
    // The local reference keeps the list alive through the draw even if a device-loss callback
    // resets list_.
    TRef<T3DVertexList> list = list_;
    if (!list->Write(0, vertices_.data(), 3 * n)) return;
    list->SetPrimitives(0, n, kPrimTriangleList);
    TBaseTexture* stages[kMaxTextureStages] = {};
    int count = int(textures_.size());
    bool premultiplied = false;
    for (int i = 0; i < count; ++i) {
        TCustomTexture* t = textures_[size_t(i)].get();
        T3DTexture* dt = t ? t->GetDeviceTexture() : nullptr;
        // A texture that cannot be made now is not drawn; it is retried next time.
        if (!dt) return;
        dt->SetAddressMode(kAddressClamp, kAddressClamp);
        dt->SetFilter(t->nearest ? kFilterPoint : kFilterLinear);
        // A texture standing in for its successor with more levels draws as one without.
        dt->SetAnisotropic(t->Mipmaps() && dt->GetLevelCount() > 1);
        dt->SetLodBias(t->lod_bias);
        premultiplied = premultiplied || t->Premultiplied();
        stages[i] = dt;
    }
    // Vertices of another colour than white tint their texture (a text's colour).
    bool tinted = false;
    // Only the RGB bits are compared, so alpha alone does not tint: 0x80FFFFFF is untinted,
    // 0xFFFF0000 is tinted.
    for (int i = 0; i < 3 * n && !tinted; ++i) tinted = (vertices_[size_t(i)].diffuse & 0xFFFFFFu) != 0xFFFFFFu;
    uint32_t flags;
    if (count == 0)
        flags = kDrawModulateColor | kDrawModulateAlpha;
    else if (force_full_modulation || premultiplied || tinted)
        flags = kDrawTextured | kDrawModulateColor | kDrawModulateAlpha;
    else if (count == 1 && needs_alpha_modulation)
        flags = kDrawTextured | kDrawModulateAlpha;
    else
        flags = kDrawTextured;
    screen->Renderer()->DrawPrimitives(stages, count - 1, flags, list.get(), count);
    // Only draws that reached DrawPrimitives are counted.
    ++draws_;
}

}  // namespace kv
