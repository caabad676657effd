#include "model/picture_color.h"

#include <map>
#include <mutex>

#include "color/color_table.h"
#include "color/color_transform.h"

namespace kv {

namespace {

// Pictures of one camera share their profile: the last few tables are kept, each for the
// profile bytes and the colour state it was made under.
struct TTableCache {
    struct TEntry {
        uint64_t generation = 0;
        std::vector<uint8_t> profile;
        std::string name;  // of a picture whose own profile it is (a show may hold its table)
        std::shared_ptr<const TGradeTable> table;  // null: no transform
    };
    std::mutex lock;
    std::vector<TEntry> entries;  // newest last
};

constexpr size_t kCachedTables = 8;

TTableCache& Cache() {
    static TTableCache cache;
    return cache;
}

std::shared_ptr<const TGradeTable> MakeTable(const std::vector<uint8_t>& bytes, const std::string& name) {
    TRef<TColorProfile> profile = ProfileFromBytes(bytes, name);
    TRef<TColorTransform> transform = CreateColorTransform(profile.get(), nullptr);
    if (!transform) return nullptr;
    TRef<TDirectBitmap> converted = TransformedColorTable(*transform);
    if (!converted) return nullptr;
    auto table = std::make_shared<TGradeTable>(IdentityGradeTable(TGradeForm::Volume));
    for (int y = 0; y < kColorTableRows; ++y) {
        const uint8_t* row = converted->Row(y);
        for (int x = 0; x < kColorTableSide; ++x) {
            const uint8_t* p = row + 3 * x;
            table->texels[size_t(y) * kColorTableSide + size_t(x)] =
                0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        }
    }
    return table;
}

}  // namespace

std::shared_ptr<const TGradeTable> PictureColorTable(const TImage& image) {
    if (ColorManagementOff() || !image.Store()) return nullptr;
    const std::vector<uint8_t>& bytes = image.Store()->ColorProfile();
    const uint64_t generation = ColorStateGeneration();
    const std::string name = bytes.empty() || IsStandardSrgb(bytes) ? std::string() : image.Name();
    TTableCache& cache = Cache();
    {
        std::lock_guard<std::mutex> guard(cache.lock);
        for (const TTableCache::TEntry& e : cache.entries)
            if (e.generation == generation && e.profile == bytes && e.name == name) return e.table;
    }
    std::shared_ptr<const TGradeTable> table = MakeTable(bytes, image.Name());
    std::lock_guard<std::mutex> guard(cache.lock);
    if (cache.entries.size() >= kCachedTables) cache.entries.erase(cache.entries.begin());
    cache.entries.push_back({generation, bytes, name, table});
    return table;
}

}  // namespace kv
