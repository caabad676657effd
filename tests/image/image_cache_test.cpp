#include "image/image_cache.h"

#include <gtest/gtest.h>


#include <atomic>
#include <cstdio>
#include <chrono>
#include <thread>

#include "image/jpeg_decoder.h"
#include "image/placeholder.h"
#include "image/png_codec.h"
#include "image_fixtures.h"
#include "support/cell_picture.h"

namespace kv {
namespace {

using kvtest::CellColour;
using kvtest::CellPng;
using kvtest::ResidentBytes;

using kvtest::Bytes;

// Files by name, counting how often each is opened.
class TestSource : public TImageSource {
public:
    explicit TestSource(int32_t key) : key_(key) {}
    void Add(const std::string& name, Bytes bytes) { files_[TImageCache::NormaliseName(name)] = std::move(bytes); }

    int32_t ImageSourceKey() const override { return key_; }
    TRef<TStream> OpenImageStream(const std::string& name) override {
        ++opens;
        if (delay_ms) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        auto it = files_.find(TImageCache::NormaliseName(name));
        if (it == files_.end()) return nullptr;
        return kvtest::MemoryStream(it->second);
    }
    TRef<TBitmapStore> ProvideImage(const std::string& name) override {
        if (name != "generated:box") return nullptr;
        return MakeRef<TSysBitmapStore>(TRef<TBitmap>(kvtest::MakePattern(3, 3, PfA8R8G8B8())));
    }
    int ImageOrientation(const std::string& name) override { return name == "turned.png" ? 6 : 1; }

    std::atomic<int> opens{0};
    int delay_ms = 0;

private:
    int32_t key_;
    std::map<std::string, Bytes> files_;
};

Bytes Png(int w, int h) { return EncodePng(*kvtest::MakePattern(w, h, PfR8G8B8())); }

TEST(ImageCache, SlidesUsingOnePictureShareOneStore) {
    TImageCache cache;
    TestSource source(1);
    source.Add("Pictures\\Sea.png", Png(20, 10));
    auto a = cache.OpenImage(source, "Pictures\\Sea.png");
    auto b = cache.OpenImage(source, "pictures/SEA.PNG");  // another spelling of the same file
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->Store(), b->Store());
    EXPECT_EQ(a->Handle(), b->Handle());
    EXPECT_EQ(source.opens, 1);
    EXPECT_EQ(cache.HandleCount(), 1);
    EXPECT_FALSE(a->IsPlaceholder());

    // Another source decodes its own copy.
    TestSource other(2);
    other.Add("Pictures\\Sea.png", Png(20, 10));
    auto c = cache.OpenImage(other, "Pictures\\Sea.png");
    EXPECT_NE(c->Store(), a->Store());
    EXPECT_EQ(cache.HandleCount(), 2);

    // The last image of a handle takes it out of the cache; the next open decodes again.
    a.reset();
    EXPECT_EQ(cache.HandleCount(), 2);
    b.reset();
    EXPECT_EQ(cache.HandleCount(), 1);
    auto again = cache.OpenImage(source, "Pictures\\Sea.png");
    EXPECT_EQ(source.opens, 2);
}

TEST(ImageCache, ConcurrentRequestsWaitForOneDecode) {
    TImageCache cache;
    TestSource source(7);
    source.Add("big.jpg", EncodeJpeg(*kvtest::MakeSmooth(400, 300)));
    source.delay_ms = 30;  // keep the first decode busy while the others arrive
    constexpr int kThreads = 8;
    std::vector<TRef<TCachedImage>> images(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] { images[size_t(i)] = cache.OpenImage(source, "big.jpg"); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(source.opens, 1);
    for (const auto& img : images) {
        ASSERT_NE(img, nullptr);
        EXPECT_EQ(img->Store(), images[0]->Store());
    }
    // Levels asked from several threads are made once as well.
    std::vector<TRef<TBitmap>> levels(kThreads);
    threads.clear();
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] { levels[size_t(i)] = images[size_t(i)]->GetMipLevel(1, &PfA8b8g8r8()); });
    for (auto& t : threads) t.join();
    for (const auto& l : levels) EXPECT_EQ(l.get(), levels[0].get());
    EXPECT_EQ(dynamic_cast<TJpegBitmapStore*>(images[0]->Store())->DecodeCount(1), 1);
    images.clear();
    levels.clear();
    EXPECT_EQ(cache.HandleCount(), 0);
}

// Pixels of the light text colour in a placeholder: there is text on it.
int TextPixels(const TBitmap& b) {
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x) n += b.PixelAt(x, y).r > 200;
    return n;
}

TEST(ImageCache, MissingAndBrokenPicturesGetPlaceholders) {
    kvtest::LogCapture log;
    TImageCache cache;
    TestSource source(3);
    source.Add("broken.png", Bytes(64, 0x55));
    auto missing = cache.OpenImage(source, "Folder\\gone.jpg");
    auto broken = cache.OpenImage(source, "broken.png");
    ASSERT_NE(missing, nullptr);
    ASSERT_NE(broken, nullptr);
    EXPECT_TRUE(missing->IsPlaceholder());
    EXPECT_TRUE(broken->IsPlaceholder());
    EXPECT_FALSE(broken->Handle()->LoadError().empty());
    EXPECT_TRUE(log.Contains("Image not found Folder\\gone.jpg"));
    EXPECT_TRUE(log.Contains("Image load error: broken.png"));

    auto m = missing->GetMipLevel(0);
    EXPECT_EQ(m->Format().Name(), "A8R8G8B8");
    EXPECT_EQ(m->PixelAt(0, 0).r, 100);  // the dark field
    EXPECT_EQ(m->PixelAt(0, 0).a, 255);
    EXPECT_GT(TextPixels(*m), 20);
    // A missing file is asked for once; its placeholder is cached like a picture.
    auto again = cache.OpenImage(source, "folder/gone.jpg");
    EXPECT_EQ(again->Store(), missing->Store());
    EXPECT_EQ(source.opens, 2);
}

TEST(ImageCache, ProvidersReducedCopiesAndTurns) {
    TImageCache cache;
    TestSource source(4);
    source.Add("photo.png", Png(40, 30));
    source.Add("turned.png", Png(40, 30));

    auto generated = cache.OpenImage(source, "generated:box");
    EXPECT_EQ(generated->Width(), 3);
    EXPECT_EQ(source.opens, 0);  // providers are asked first

    TImageCache::TOpenOptions reduced;
    reduced.reduction_level = 2;
    auto small = cache.OpenImage(source, "photo.png", reduced);
    auto full = cache.OpenImage(source, "photo.png");
    EXPECT_EQ(small->Width(), 10);
    EXPECT_EQ(small->Height(), 8);
    EXPECT_EQ(full->Width(), 40);
    EXPECT_EQ(source.opens, 1);
    EXPECT_EQ(small->GetMipLevel(0).get(), full->GetMipLevel(2).get());  // the same bitmap

    auto turned = cache.OpenImage(source, "turned.png");
    EXPECT_EQ(turned->Width(), 30);
    EXPECT_EQ(turned->Height(), 40);
    auto t0 = turned->GetMipLevel(0);
    auto f0 = full->GetMipLevel(0);
    // A quarter turn clockwise: the top-left pixel ends at the top right.
    EXPECT_EQ(t0->PixelAt(29, 0).r, f0->PixelAt(0, 0).r);
    EXPECT_EQ(t0->PixelAt(29, 0).g, f0->PixelAt(0, 0).g);
    EXPECT_EQ(t0->PixelAt(0, 39).b, f0->PixelAt(39, 29).b);
}

TEST(Placeholder, MessagesAndNames) {
    EXPECT_STREQ(PlaceholderMessage(TPlaceholderKind::ImageNotFound), "Image not found");
    EXPECT_STREQ(PlaceholderMessage(TPlaceholderKind::ImageLoadError), "Image load error:");
    EXPECT_STREQ(PlaceholderMessage(TPlaceholderKind::VideoNotFound), "Video not found");
    EXPECT_STREQ(PlaceholderMessage(TPlaceholderKind::VideoLoadError), "Video load error:");
    auto short_name = RenderPlaceholder(TPlaceholderKind::VideoLoadError, "C:\\clips\\a.mp4");
    auto long_name = RenderPlaceholder(TPlaceholderKind::VideoLoadError, "a_much_longer_file_name_than_the_message.mp4");
    EXPECT_GT(long_name->Width(), short_name->Width());
    EXPECT_EQ(long_name->Height(), short_name->Height());
    // The folder is not shown: the name line of "C:\clips\a.mp4" is as wide as that of "a.mp4".
    auto bare = RenderPlaceholder(TPlaceholderKind::VideoLoadError, "a.mp4");
    EXPECT_EQ(bare->Width(), short_name->Width());
    EXPECT_EQ(TextPixels(*bare), TextPixels(*short_name));
    // Names that are not valid UTF-8 still render.
    EXPECT_NE(RenderPlaceholder(TPlaceholderKind::ImageNotFound, "bad\xff\xfe.png"), nullptr);
}

// Three large pictures on one slide: the first fits the budget, the others get the load
// error placeholder before they are decoded; what a picture held is given back with it.
TEST(ImageCache, DecodedPicturesStayWithinTheBudget) {
    EXPECT_GT(TImageCache::DefaultBudget(), 0);
    EXPECT_LE(TImageCache::DefaultBudget(), int64_t(2) << 30);
    constexpr int kWidth = 4096, kHeight = 2048;  // 24 MiB decoded, charged 44.7 MB
    TestSource source(1);
    {
        auto blank = MakeRef<TDirectBitmap>(kWidth, kHeight, PfR8G8B8());
        const Bytes png = EncodePng(*blank, 1);
        for (const char* name : {"a.png", "b.png", "c.png"}) source.Add(name, png);
    }
    TImageCache cache;
    cache.SetBudget(64 << 20);
    const int64_t before = ResidentBytes();
    std::vector<TRef<TCachedImage>> slide;
    for (const char* name : {"a.png", "b.png", "c.png"}) slide.push_back(cache.OpenImage(source, name));
    for (const auto& image : slide) ASSERT_NE(image, nullptr);
    // Held by the slide: the decoded picture and two placeholders, not three pictures.
    const int64_t grown = ResidentBytes() - before;
    EXPECT_FALSE(slide[0]->IsPlaceholder());
    EXPECT_EQ(slide[0]->Width(), kWidth);
    EXPECT_TRUE(slide[1]->IsPlaceholder());
    EXPECT_TRUE(slide[2]->IsPlaceholder());
    EXPECT_NE(slide[1]->Handle()->LoadError().find("too large"), std::string::npos) << slide[1]->Handle()->LoadError();
    EXPECT_LE(cache.BudgetUsed(), cache.Budget());
    EXPECT_GE(cache.BudgetUsed(), TImageCache::PictureCharge(kWidth, kHeight));
    EXPECT_LT(grown, int64_t(48) << 20) << "three pictures take " << 3 * kWidth * kHeight * 3 << " bytes";

    // The slide goes: the budget is free again, and another picture fits.
    slide.clear();
    EXPECT_EQ(cache.BudgetUsed(), 0);
    auto c = cache.OpenImage(source, "c.png");
    EXPECT_FALSE(c->IsPlaceholder());
}

// Three pictures too large to hold whole on one slide drawn small: each is opened at a
// reduced level read row by row, so all three fit a budget none of them would fit at full
// size, memory grows by the reduced levels only, and the level the slide draws is right.
// A finer level asked for later is read from the file and charged while it lives, or
// refused when the budget has no room for it.
TEST(ImageCache, LargePicturesAreOpenedReduced) {
    constexpr int kWidth = 8192, kHeight = 4096;  // 96 MiB each at full size, charged 134 MB
    constexpr int64_t kReduced = int64_t(kWidth / 2) * (kHeight / 2) * 3;  // 24 MiB each, opened at level 1
    TestSource source(1);
    {
        const Bytes png = CellPng(kWidth, kHeight);
        for (const char* name : {"a.png", "b.png", "c.png"}) source.Add(name, png);
    }
    TImageCache cache;
    cache.SetBudget(160 << 20);
    ASSERT_GT(TImageCache::PictureCharge(kWidth, kHeight), cache.Budget());
    const int64_t before = ResidentBytes();
    std::vector<TRef<TCachedImage>> slide;
    for (const char* name : {"a.png", "b.png", "c.png"}) slide.push_back(cache.OpenImage(source, name));
    const int64_t grown = ResidentBytes() - before;
    for (const auto& image : slide) {
        ASSERT_NE(image, nullptr);
        ASSERT_FALSE(image->IsPlaceholder()) << image->Handle()->LoadError();
        // The picture keeps its size for the slide's layout; only level 1 was decoded.
        EXPECT_EQ(image->Width(), kWidth);
        EXPECT_EQ(image->Height(), kHeight);
        EXPECT_EQ(image->Store()->OpenedLevel(), 1);
        EXPECT_FALSE(image->Store()->HasLevel(0));
    }
    EXPECT_EQ(cache.BudgetUsed(), 3 * TImageCache::PictureCharge(kWidth / 2, kHeight / 2));
    EXPECT_LT(grown, 3 * kReduced + (int64_t(24) << 20)) << "one picture at full size is " << 4 * kReduced;

    // Drawn at 512 x 256: level 3, halved from the level read, shows every cell's colour.
    const int level = ChooseMipLevel(kWidth, kHeight, 512, 256);
    ASSERT_EQ(level, 3);
    TRef<TBitmap> drawn = slide[2]->GetMipLevel(level, &PfA8R8G8B8());
    ASSERT_EQ(drawn->Width(), kWidth >> level);
    int wrong = 0;
    for (int y = 0; y < drawn->Height(); y += 7)
        for (int x = 0; x < drawn->Width(); x += 5)
            if (drawn->PixelAt(x, y).r != uint8_t(CellColour(x << level, y << level) >> 16) ||
                drawn->PixelAt(x, y).g != uint8_t(CellColour(x << level, y << level) >> 8) ||
                drawn->PixelAt(x, y).b != uint8_t(CellColour(x << level, y << level)))
                ++wrong;
    EXPECT_EQ(wrong, 0);
    EXPECT_FALSE(slide[2]->Store()->HasLevel(0));

    // Level 0 does not fit what is left: refused, nothing charged.
    const int64_t used = cache.BudgetUsed();
    EXPECT_THROW(slide[0]->GetMipLevel(0), EImageTooLarge);
    EXPECT_EQ(cache.BudgetUsed(), used);
    // With room it is read from the file, charged while the picture lives, and right.
    slide.resize(1);
    cache.SetBudget(int64_t(1) << 30);
    TRef<TBitmap> full = slide[0]->GetMipLevel(0, &PfA8R8G8B8());
    ASSERT_EQ(full->Width(), kWidth);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{kWidth - 1, kHeight - 1}, std::pair{4000, 3000}})
        EXPECT_EQ(full->PixelAt(x, y).r, uint8_t(CellColour(x, y) >> 16));
    EXPECT_EQ(cache.BudgetUsed(),
              TImageCache::PictureCharge(kWidth / 2, kHeight / 2) + TImageCache::PictureCharge(kWidth, kHeight));
    full.reset();
    slide.clear();
    EXPECT_EQ(cache.BudgetUsed(), 0);
}

}  // namespace
}  // namespace kv
