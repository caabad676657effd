// The pictures of a slide through the image cache: a very large picture drawn small costs
// the memory of a reduced level, and the level the slide prepares shows the picture right.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "foundation/memory_stream.h"
#include "image/image_cache.h"
#include "image/pixel_format.h"
#include "model/slide_host.h"
#include "support/cell_picture.h"
#include "tree_fixture.h"

namespace kv {
namespace {

using kvtest::CellColour;
using kvtest::CellPng;
using kvtest::ResidentBytes;

using Bytes = std::vector<uint8_t>;

class Files : public TImageSource {
public:
    int32_t ImageSourceKey() const override { return 0x51de; }
    TRef<TStream> OpenImageStream(const std::string& name) override {
        auto it = files.find(name);
        if (it == files.end()) return nullptr;
        auto s = MakeRef<TMemoryStream>();
        s->WriteExact(it->second.data(), int64_t(it->second.size()));
        s->SetPosition(0);
        return s;
    }
    std::map<std::string, Bytes> files;
};

// Decodes the level each picture asks for, as the loader does before the drawer uploads.
class DecodingDrawer : public kvtest::RecordingDrawer {
public:
    void PrepareImage(TImage& image, const TImageDrawParams& params) override {
        levels[image.Name()] = params.level;
        bitmaps[image.Name()] = image.GetMipLevel(params.level, &PfA8R8G8B8());
    }
    std::map<std::string, int> levels;
    std::map<std::string, TRef<TBitmap>> bitmaps;
};

TEST(PictureLevels, LargePicturesDrawnSmallStayReduced) {
    constexpr int kWidth = 8192, kHeight = 4096;  // 128 MiB each at full size in 32 bits
    Files files;
    {
        const Bytes png = CellPng(kWidth, kHeight);
        for (const char* name : {"a.png", "b.png", "c.png"}) files.files[name] = png;
    }
    TImageCacheSlideHost host(files);
    const int64_t before = ResidentBytes();
    auto s = kvtest::BuildSlide(host,
                                "object Image\n GUID=a\n ImageName=a.png\n end\n"
                                "object Image\n GUID=b\n ImageName=b.png\n end\n"
                                "object Image\n GUID=c\n ImageName=c.png\n end\n");
    s.slide->MeasureLargestSizes(true);
    DecodingDrawer drawer;
    s.slide->Preload(drawer);
    const int64_t grown = ResidentBytes() - before;
    ASSERT_EQ(drawer.levels.size(), 3u);
    for (const auto& [name, level] : drawer.levels) {
        SCOPED_TRACE(name);
        const TBitmap& b = *drawer.bitmaps[name];
        // Placed into the 640 x 480 slide, drawn at 640 x 320: level 3 (1024 x 512) still
        // covers that.
        EXPECT_EQ(level, 3);
        EXPECT_GE(MipLevelSize(kWidth, level), 640);
        EXPECT_GE(MipLevelSize(kHeight, level), 320);
        EXPECT_FALSE(b.Width() == kWidth);
        int wrong = 0;
        for (int y = 0; y < b.Height(); y += 3)
            for (int x = 0; x < b.Width(); x += 3) {
                const uint32_t want = CellColour(x << level, y << level);
                const TBgra8 p = b.PixelAt(x, y);
                if (p.r != uint8_t(want >> 16) || p.g != uint8_t(want >> 8) || p.b != uint8_t(want)) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
    // Three pictures opened at level 1 in 24 bits (24 MiB each) with their smaller levels
    // and the drawn level in 32 bits: about 34 MiB each. At full size each would take
    // 96 MiB, and 128 MiB more for the 32-bit copy of the level drawn.
    EXPECT_LT(grown, int64_t(3 * 40) << 20);
    EXPECT_GT(TImageCache::Global().BudgetUsed(), 0);
}

}  // namespace
}  // namespace kv
