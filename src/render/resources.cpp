/*
 * Implements the shared front half of every device resource. Each public operation takes the
 * device lock, checks its arguments and lock state, and fails with Failed once the store is gone
 * (memory surfaces excepted). It then calls a Dev* back-end hook and passes the result through
 * Report or Fail. Lock and row-write buffers borrow one process-wide spare block and hand it back
 * afterwards. Textures orphan their level surfaces when disposed or when their device object is
 * forgotten, and vertex lists pack universal vertices into their own stride before handing the
 * bytes to the back end.
 */
#include "render/resources.h"

#include <algorithm>
#include <cstring>

namespace kv {

namespace {
// One spare block of lock memory, kept between locks (under the device lock): pictures are
// uploaded one after another, and a fresh block of tens of megabytes costs a page fault per
// page. Larger blocks are not kept.
constexpr size_t kMaxSpareBytes = size_t(64) << 20;
// While a lock or row write is open, the block sits in that buffer and this vector is left empty,
// so a second buffer taken meanwhile starts from nothing.
std::vector<uint8_t>& SpareLockMemory() {
    static std::vector<uint8_t> spare;
    return spare;
}
// Keeps the larger of the two blocks, up to the cap. With an 8 MB spare and a 32 MB returned block
// they swap, and the caller then drops the 8 MB one. A 100 MB block is never kept and is freed
// with its buffer.
void KeepLockMemory(std::vector<uint8_t>& data) {
    std::vector<uint8_t>& spare = SpareLockMemory();
    if (data.capacity() <= kMaxSpareBytes && data.capacity() > spare.capacity()) spare.swap(data);
}
}  // namespace

// ---- surfaces

T3DSurface::T3DSurface(TDevStore* store, int32_t width, int32_t height, TSurfaceFormat format,
                       bool render_target, T3DTexture* texture, int level)
    : width_(width),
      height_(height),
      format_(format),
      render_target_(render_target),
      texture_(texture),
      level_(level) {
    // store_ belongs to the base object, so it is set here rather than in the initializer list;
    // the other resource constructors do the same.
    store_ = store;
}

void T3DSurface::Dispose() {
    TDeviceObject::Dispose();
}

// With store_ null, later device calls on this surface fail with Failed, and Texture() answers
// null.
void T3DSurface::Orphan() {
    store_ = nullptr;
    state_ = TDeviceState::Lost;
    texture_ = nullptr;
    ForgetDeviceObject();
}

bool T3DSurface::CopyTo(TPixelBuffer& out) {
    TDeviceGuard lock(DeviceLock());
    if (locked_) return Fail(TDevResult::InvalidCall);
    if (NeedsDevice() && !store_) return Fail(TDevResult::Failed);
    const TRect whole{0, 0, width_, height_};
    return ReadInto(out, [&](TPixelBuffer& pixels) { return DevRead(whole, pixels); });
}

// There are three cases. A packed buffer of the surface's size and format is read straight into. A
// buffer of another size is replaced by a fresh copy in the surface's format. A buffer of the same
// size in another layout (for example BGRX32 for a BGRA32 surface) is read into a temporary and
// converted; a failed conversion counts as InvalidCall.
bool T3DSurface::ReadInto(TPixelBuffer& out, const std::function<TDevResult(TPixelBuffer&)>& read) {
    bool fits = out.format == format_ && out.width == width_ && out.height == height_ &&
                out.stride == width_ * BytesPerPixel(format_) &&
                out.data.size() == size_t(out.stride) * height_;
    if (fits) return Report(read(out));  // straight into the caller's pixels
    TPixelBuffer pixels(width_, height_, format_);
    if (!Report(read(pixels))) return false;
    if (out.width != width_ || out.height != height_) {
        out = std::move(pixels);
        return true;
    }
    return ConvertPixels(pixels, out) || Fail(TDevResult::InvalidCall);
}

// Only render targets take slot reads, and the slot must be 0 to kReadSlots - 1.
bool T3DSurface::StartRead(int slot) {
    TDeviceGuard lock(DeviceLock());
    if (locked_ || !render_target_ || slot < 0 || slot >= kReadSlots) return Fail(TDevResult::InvalidCall);
    if (NeedsDevice() && !store_) return Fail(TDevResult::Failed);
    return Report(DevStartRead(slot));
}

bool T3DSurface::FinishRead(int slot, TPixelBuffer& out) {
    TDeviceGuard lock(DeviceLock());
    if (locked_ || !render_target_ || slot < 0 || slot >= kReadSlots) return Fail(TDevResult::InvalidCall);
    if (NeedsDevice() && !store_) return Fail(TDevResult::Failed);
    return ReadInto(out, [&](TPixelBuffer& pixels) { return DevFinishRead(slot, pixels); });
}

// The slots are created on first use. A slot's buffer is reallocated only when the size or format
// changed. On failure the slot is emptied, so FinishRead answers InvalidCall instead of handing
// out stale pixels.
TDevResult T3DSurface::DevStartRead(int slot) {
    if (!read_slots_) read_slots_ = std::make_unique<std::vector<TPixelBuffer>>(size_t(kReadSlots));
    TPixelBuffer& pixels = (*read_slots_)[size_t(slot)];
    if (pixels.width != width_ || pixels.height != height_ || pixels.format != format_)
        pixels.Allocate(width_, height_, format_);
    const TDevResult r = DevRead({0, 0, width_, height_}, pixels);
    if (r != TDevResult::Ok) pixels = {};
    return r;
}

// Swapping the vectors hands the pixels over without copying. Out's old storage then goes with the
// cleared slot, so each read can be finished once.
TDevResult T3DSurface::DevFinishRead(int slot, TPixelBuffer& out) {
    if (!read_slots_ || (*read_slots_)[size_t(slot)].Empty()) return TDevResult::InvalidCall;
    TPixelBuffer& pixels = (*read_slots_)[size_t(slot)];
    if (pixels.data.size() != out.data.size()) return TDevResult::InvalidCall;
    std::swap(pixels.data, out.data);
    pixels = {};
    return TDevResult::Ok;
}

// The rectangle must be non-empty and lie wholly inside. On a 100x100 surface, {90,0,110,10}
// intersects to {90,0,100,10}, which differs from it and is refused.
TPixelBuffer* T3DSurface::Lock(const TRect* rect, bool read_only, bool discard) {
    TDeviceGuard lock(DeviceLock());
    TRect whole{0, 0, width_, height_};
    TRect r = rect ? *rect : whole;
    if (locked_ || r.IsEmpty() || r.Intersect(whole) != r) {
        Fail(TDevResult::InvalidCall);
        return nullptr;
    }
    if (NeedsDevice() && !store_) {
        Fail(TDevResult::Failed);
        return nullptr;
    }
    // The spare block moves into the view before Allocate, so its capacity can serve this lock.
    lock_view_.data.swap(SpareLockMemory());
    lock_view_.Allocate(r.Width(), r.Height(), format_);
    // With discard the old pixels are not read. If the read fails, the memory returns to the spare
    // block and the surface stays unlocked.
    if (!discard && !Report(DevRead(r, lock_view_))) {
        KeepLockMemory(lock_view_.data);
        return nullptr;
    }
    lock_rect_ = r;
    lock_read_only_ = read_only;
    locked_ = true;
    return &lock_view_;
}

bool T3DSurface::Unlock(TPixelBuffer* view) {
    TDeviceGuard lock(DeviceLock());
    if (!locked_ || view != &lock_view_) return Fail(TDevResult::InvalidCall);
    // The lock ends before the write-back, so a failing write still leaves the surface unlocked. A
    // read-only lock skips the write.
    locked_ = false;
    bool ok = lock_read_only_ || (NeedsDevice() && !store_ ? Fail(TDevResult::Failed)
                                                           : Report(DevWrite(lock_rect_, lock_view_)));
    KeepLockMemory(lock_view_.data);
    lock_view_ = TPixelBuffer();
    return ok;
}

bool T3DSurface::WriteRows(const TRect& rect, const TRowWriter& writer) {
    TDeviceGuard lock(DeviceLock());
    if (locked_ || rect.IsEmpty() || rect.Intersect({0, 0, width_, height_}) != rect || !writer)
        return Fail(TDevResult::InvalidCall);
    if (NeedsDevice() && !store_) return Fail(TDevResult::Failed);
    return Report(DevWriteRows(rect, writer));
}

// The rows are filled in a borrowed system-memory buffer and written through DevWrite, and the
// memory goes back to the spare block whatever the result.
TDevResult T3DSurface::DevWriteRows(const TRect& rect, const TRowWriter& writer) {
    TPixelBuffer rows;
    rows.data.swap(SpareLockMemory());
    rows.Allocate(rect.Width(), rect.Height(), format_);
    writer(rows.data.data(), rows.stride);
    TDevResult r = DevWrite(rect, rows);
    KeepLockMemory(rows.data);
    return r;
}

// Has no store and is not a render target, so it never fails for lack of a device.
TMemorySurface::TMemorySurface(int32_t width, int32_t height, TSurfaceFormat format)
    : T3DSurface(nullptr, width, height, format, false), pixels_(width, height, format) {}

namespace {
// The byte width comes from the source format alone and no bounds are checked, so callers pass
// rectangles already inside both buffers.
void CopyRect(const TPixelBuffer& src, int32_t sx, int32_t sy, TPixelBuffer& dst, int32_t dx, int32_t dy,
              int32_t w, int32_t h) {
    int bpp = BytesPerPixel(src.format);
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(dst.Row(dy + y) + size_t(dx) * bpp, src.Row(sy + y) + size_t(sx) * bpp, size_t(w) * bpp);
}
}  // namespace

TDevResult TMemorySurface::DevRead(const TRect& rect, TPixelBuffer& out) {
    CopyRect(pixels_, rect.left, rect.top, out, 0, 0, rect.Width(), rect.Height());
    return TDevResult::Ok;
}

TDevResult TMemorySurface::DevWrite(const TRect& rect, const TPixelBuffer& in) {
    CopyRect(in, 0, 0, pixels_, rect.left, rect.top, rect.Width(), rect.Height());
    return TDevResult::Ok;
}

// ---- textures

void TBaseTexture::Dispose() {
    // Removes the texture from its store's resources under the lock, then clears store_.
    TDeviceGuard lock(DeviceLock());
    if (store_) store_->RemoveResource(this);
    store_ = nullptr;
    TDeviceObject::Dispose();
}

T3DTexture::T3DTexture(TDevStore* store, uint8_t kind, int32_t width, int32_t height, int32_t levels)
    : kind_(kind), width_(width), height_(height), levels_(levels) {
    store_ = store;
    // Holds at least one entry even for zero levels. GetSurface still refuses every level then,
    // because it checks against levels_.
    surfaces_.resize(size_t(std::max(levels, 1)));
}

TSurfaceFormat T3DTexture::Format() const {
    switch (kind_) {
        case kTexTarget:
            return TSurfaceFormat::BGRX32;
        case kTexLuminance:
            return TSurfaceFormat::L8;
        case kTex565:
            return TSurfaceFormat::R5G6B5;
        // kTexColor, kTexTargetAlpha and any unknown kind all use BGRA32.
        default:
            return TSurfaceFormat::BGRA32;
    }
}

void T3DTexture::Dispose() {
    TDeviceGuard lock(DeviceLock());
    // Surfaces handed out earlier stay alive as orphans, failing with Failed instead of reaching a
    // texture that is gone.
    for (auto& s : surfaces_)
        if (s) s->Orphan();
    surfaces_.clear();
    TBaseTexture::Dispose();
}

// Unlike Dispose, this keeps store_ and the store's entry and only drops the back-end objects.
void T3DTexture::ForgetDeviceObject() {
    for (auto& s : surfaces_)
        if (s) s->Orphan();
    DevForget();
}

T3DSurface* T3DTexture::GetSurface(int level) {
    TDeviceGuard lock(DeviceLock());
    if (level < 0 || level >= levels_ || !store_) {
        // An out-of-range level reports InvalidCall even when the store is also gone.
        Fail(level < 0 || level >= levels_ ? TDevResult::InvalidCall : TDevResult::Failed);
        return nullptr;
    }
    if (!surfaces_[size_t(level)]) surfaces_[size_t(level)] = NewLevelSurface(level);
    return surfaces_[size_t(level)].get();
}

bool T3DTexture::PreLoad() {
    TDeviceGuard lock(DeviceLock());
    if (!store_) return Fail(TDevResult::Failed);
    return Report(DevPreLoad());
}

TVolumeTexture::TVolumeTexture(TDevStore* store, int32_t width, int32_t height, int32_t depth)
    : width_(width), height_(height), depth_(depth) {
    store_ = store;
}

void TVolumeTexture::Dispose() {
    TBaseTexture::Dispose();
}

// The box is half-open and must be non-empty on each axis, and only level 0 exists. A whole
// 16x16x16 texture gives a view 16 wide and 256 rows tall.
TPixelBuffer* TVolumeTexture::LockBox(int level, const TBox* box) {
    TDeviceGuard lock(DeviceLock());
    TBox b = box ? *box : TBox{0, 0, 0, width_, height_, depth_};
    bool inside = b.left >= 0 && b.top >= 0 && b.front >= 0 && b.right <= width_ && b.bottom <= height_ &&
                  b.back <= depth_ && b.left < b.right && b.top < b.bottom && b.front < b.back;
    if (locked_ || level != 0 || !inside) {
        Fail(TDevResult::InvalidCall);
        return nullptr;
    }
    if (!store_) {
        Fail(TDevResult::Failed);
        return nullptr;
    }
    lock_view_.Allocate(b.right - b.left, (b.bottom - b.top) * (b.back - b.front), TSurfaceFormat::BGRA32);
    if (!Report(DevReadBox(b, lock_view_))) return nullptr;
    lock_box_ = b;
    locked_ = true;
    return &lock_view_;
}

bool TVolumeTexture::UnlockBox(int level, TPixelBuffer* view) {
    TDeviceGuard lock(DeviceLock());
    if (!locked_ || level != 0 || view != &lock_view_) return Fail(TDevResult::InvalidCall);
    locked_ = false;
    // There is no read-only lock here: unlocking always writes the box back.
    bool ok = store_ ? Report(DevWriteBox(lock_box_, lock_view_)) : Fail(TDevResult::Failed);
    lock_view_ = TPixelBuffer();
    return ok;
}

// ---- vertex lists

int32_t VertexCountOf(uint8_t kind, int32_t n) {
    // For 4 primitives: a point list needs 4 vertices, a line list 8, a line strip 5, a triangle
    // list 12, and a strip or fan 6. Non-positive counts give 0.
    if (n <= 0) return 0;
    switch (kind) {
        case kPrimPointList:
            return n;
        case kPrimLineList:
            return 2 * n;
        case kPrimLineStrip:
            return n + 1;
        case kPrimTriangleList:
            return 3 * n;
        default:
            return n + 2;  // strips and fans
    }
}

T3DVertexList::T3DVertexList(TDevStore* store, int32_t capacity, uint32_t flags, int tex_sets)
    : capacity_(capacity), flags_(flags), tex_sets_(std::clamp(tex_sets, 0, 8)) {
    store_ = store;
    // The layout follows this order whatever the flag values are. Diffuse plus normal with 2
    // texture sets puts diffuse at 12, normal at 16 and texture pairs at 28, for a stride of 44.
    int32_t at = 12;
    if (flags & kVertexDiffuse) diffuse_offset_ = at, at += 4;
    if (flags & kVertexSpecular) specular_offset_ = at, at += 4;
    if (flags & kVertexNormal) normal_offset_ = at, at += 12;
    tex_offset_ = at;
    stride_ = at + 8 * tex_sets_;
}

void T3DVertexList::Dispose() {
    TDeviceGuard lock(DeviceLock());
    if (store_) store_->RemoveResource(this);
    store_ = nullptr;
    TDeviceObject::Dispose();
}

// Nothing is checked here and no lock is taken; the values are only stored for drawing.
void T3DVertexList::SetPrimitives(int32_t start_vertex, int32_t primitive_count, uint8_t kind) {
    start_ = start_vertex;
    primitive_count_ = primitive_count;
    kind_ = kind;
}

bool T3DVertexList::Write(int32_t first, const TUniversalVertex* vertices, int32_t count,
                          int32_t source_index) {
    TDeviceGuard lock(DeviceLock());
    // The end is summed in 64 bits, so a huge first plus count cannot wrap past the capacity
    // check.
    if (first < 0 || count < 0 || source_index < 0 || int64_t(first) + count > capacity_ ||
        (count > 0 && !vertices))
        return Fail(TDevResult::InvalidCall);
    if (!store_) return Fail(TDevResult::Failed);
    // An empty write succeeds without touching the device, even with null vertices.
    if (count == 0) return Report(TDevResult::Ok);
    // Kept between writes: the batcher writes every flush, many times a frame.
    std::vector<uint8_t>& bytes = write_bytes_;
    bytes.resize(size_t(count) * stride_);
    for (int32_t i = 0; i < count; ++i) {
        const TUniversalVertex& v = vertices[source_index + i];
        uint8_t* p = bytes.data() + size_t(i) * stride_;
        std::memcpy(p, &v.x, 12);
        if (diffuse_offset_ >= 0) std::memcpy(p + diffuse_offset_, &v.diffuse, 4);
        if (specular_offset_ >= 0) std::memcpy(p + specular_offset_, &v.specular, 4);
        if (normal_offset_ >= 0) std::memcpy(p + normal_offset_, &v.nx, 12);
        if (tex_sets_ > 0) std::memcpy(p + tex_offset_, v.tex, size_t(8) * tex_sets_);
    }
    // The destination byte offset is the first vertex times the stride.
    return Report(DevWrite(size_t(first) * stride_, bytes.data(), bytes.size()));
}

// ---- shaders

T3DShader::T3DShader(TDevStore* store, bool vertex) : vertex_(vertex) {
    store_ = store;
}

// Like the other resources, it leaves its store's resource list before the base disposal runs.
void T3DShader::Dispose() {
    TDeviceGuard lock(DeviceLock());
    if (store_) store_->RemoveResource(this);
    store_ = nullptr;
    TDeviceObject::Dispose();
}

}  // namespace kv
