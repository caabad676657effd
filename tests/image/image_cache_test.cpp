#include "image/image_cache.h"

#include <gtest/gtest.h>


#include <atomic>
#include <cstdio>
#include <chrono>
#include <thread>

#include "image/jpeg_decoder.h"
#include "image/placeholder.h"
#include "image/png_codec.h"
#include "image/row_reducer.h"
#include "image_fixtures.h"
#include "support/cell_picture.h"

namespace kv {
namespace {

using kvtest::CellColour;
using kvtest::CellPng;
using kvtest::PeakResidentBytes;
using kvtest::ResetPeakResident;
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

Bytes Jpeg(int w, int h) { return EncodeJpeg(*kvtest::MakeSmooth(w, h)); }

TJpegBitmapStore* JpegStore(const TRef<TCachedImage>& image) { return dynamic_cast<TJpegBitmapStore*>(image->Store()); }

// Above the budget, the pictures nobody is using give their decoded levels back, least
// recently used first (opening a picture or asking for a level of it both count as use);
// a dropped picture is decoded again when it is next drawn, making room the same way.
TEST(ImageCache, PicturesNotInUseMakeRoomLeastRecentlyUsedFirst) {
    const int64_t charge = TImageCache::PictureCharge(400, 300);
    TestSource source(1);
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) source.Add(name, Jpeg(400, 300));
    TImageCache cache;
    cache.SetBudget(2 * charge + charge / 2);
    auto a = cache.OpenImage(source, "a.jpg");
    auto b = cache.OpenImage(source, "b.jpg");
    a->GetMipLevel(0);  // a is drawn after b was opened: b is the least recently used
    EXPECT_EQ(cache.BudgetUsed(), 2 * charge);

    auto c = cache.OpenImage(source, "c.jpg");
    ASSERT_FALSE(c->IsPlaceholder()) << c->Handle()->LoadError();
    EXPECT_EQ(cache.EvictionCount(), 1);
    EXPECT_EQ(b->Store()->Charged(), 0);
    EXPECT_EQ(a->Store()->Charged(), charge);
    EXPECT_TRUE(a->Store()->HasLevel(0));
    EXPECT_EQ(cache.BudgetUsed(), 2 * charge);

    // b is drawn again: decoded anew, and a (the least recently used now) makes room.
    TRef<TBitmap> b1 = b->GetMipLevel(1);
    EXPECT_EQ(b1->Width(), 200);
    b1.reset();
    EXPECT_EQ(cache.EvictionCount(), 2);
    EXPECT_FALSE(a->Store()->HasLevel(0));
    EXPECT_EQ(a->Store()->Charged(), 0);
    EXPECT_EQ(cache.BudgetUsed(), 2 * charge);
    // And a again, in place of c.
    EXPECT_EQ(a->GetMipLevel(0)->Width(), 400);
    EXPECT_EQ(JpegStore(a)->DecodeCount(0), 2);
    EXPECT_EQ(c->Store()->Charged(), 0);
    EXPECT_EQ(b->Store()->Charged(), charge);
    EXPECT_EQ(cache.EvictionCount(), 3);
    EXPECT_LE(cache.BudgetUsed(), cache.Budget());
    EXPECT_EQ(source.opens, 3);  // decoded again from what the store kept, not opened again
}

// A picture whose bitmap someone holds (a texture being filled, through its own image or a
// reduced copy of it) is in use and never dropped; a picture that does not fit even when
// every picture not in use is dropped gets the load error placeholder, and then nothing is
// dropped for it.
TEST(ImageCache, PicturesInUseStayAndWhatCannotFitIsRefused) {
    kvtest::LogCapture log;
    const int64_t charge = TImageCache::PictureCharge(400, 300);
    TestSource source(1);
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) source.Add(name, Jpeg(400, 300));
    source.Add("big.jpg", Jpeg(1000, 750));
    TImageCache cache;
    cache.SetBudget(2 * charge + charge / 2);
    auto a = cache.OpenImage(source, "a.jpg");
    TImageCache::TOpenOptions reduced;
    reduced.reduction_level = 1;
    auto b_small = cache.OpenImage(source, "b.jpg", reduced);
    TRef<TBitmap> held_a = a->GetMipLevel(0);
    TRef<TBitmap> held_b = b_small->GetMipLevel(0);  // level 1 of b, through the reduced copy

    auto c = cache.OpenImage(source, "c.jpg");
    EXPECT_TRUE(c->IsPlaceholder());
    EXPECT_NE(c->Handle()->LoadError().find("too large"), std::string::npos) << c->Handle()->LoadError();
    EXPECT_TRUE(log.Contains("Image load error: c.jpg"));
    EXPECT_EQ(cache.EvictionCount(), 0);
    EXPECT_TRUE(a->Store()->HasLevel(0));
    EXPECT_EQ(cache.BudgetUsed(), 2 * charge);

    // The texture of a is done: a may go now.
    held_a.reset();
    auto d = cache.OpenImage(source, "d.jpg");
    EXPECT_FALSE(d->IsPlaceholder());
    EXPECT_EQ(cache.EvictionCount(), 1);
    EXPECT_EQ(a->Store()->Charged(), 0);
    EXPECT_EQ(held_b->Width(), 200);
    EXPECT_EQ(b_small->Handle()->Store()->Charged(), charge);

    // Larger than the whole budget with b and d dropped: refused, and nothing dropped.
    held_b.reset();
    auto big = cache.OpenImage(source, "big.jpg");
    EXPECT_TRUE(big->IsPlaceholder());
    EXPECT_EQ(cache.EvictionCount(), 1);
    EXPECT_EQ(d->Store()->Charged(), charge);
    EXPECT_EQ(b_small->Handle()->Store()->Charged(), charge);
    // A dropped picture that no longer fits the budget at all is refused when drawn (its
    // texture stays empty), and nothing is dropped for it.
    cache.SetBudget(charge / 2);
    EXPECT_THROW(a->GetMipLevel(0), EImageTooLarge);
    EXPECT_EQ(cache.EvictionCount(), 1);
    EXPECT_EQ(d->Store()->Charged(), charge);
}

// Loader and drawing threads at once on a budget of a few pictures: pictures are dropped
// and decoded again while others are drawn, without a deadlock, within the budget, and
// every byte comes back when the pictures go.
TEST(ImageCache, DroppingPicturesWhileOthersAreDrawnKeepsTheAccount) {
    const int64_t charge = TImageCache::PictureCharge(160, 120);
    TestSource source(1);
    for (int i = 0; i < 10; ++i) source.Add("p" + std::to_string(i) + ".jpg", Jpeg(160, 120));
    TImageCache cache;
    cache.SetBudget(3 * charge + charge / 2);
    std::atomic<int> drawn{0}, refused{0}, over{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            std::vector<TRef<TCachedImage>> slide;
            for (int i = 0; i < 60; ++i) {
                TImageCache::TOpenOptions options;
                options.reduction_level = i % 3 == 0 ? 1 : 0;
                slide.push_back(cache.OpenImage(source, "p" + std::to_string((i * 7 + t * 3) % 10) + ".jpg", options));
                if (slide.size() > 2) slide.erase(slide.begin());
                for (const auto& image : slide) {
                    try {
                        TRef<TBitmap> level = image->GetMipLevel((i + t) % 2, &PfA8R8G8B8());
                        drawn += level->Width() > 0;
                    } catch (const EImageTooLarge&) {
                        ++refused;
                    }
                    if (cache.BudgetUsed() > cache.Budget()) ++over;
                }
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_GT(drawn, 0);
    EXPECT_GT(cache.EvictionCount(), 0);
    EXPECT_EQ(over, 0);
    EXPECT_EQ(cache.HandleCount(), 0);
    EXPECT_EQ(cache.BudgetUsed(), 0);
}

// A photo above the opening limit is charged at the first level within it, which the
// library decodes straight at its scale; the full size, decoded only when asked for, is
// charged on top while it lives.
TEST(ImageCache, LargeJpegIsChargedAtTheLevelItOpensAt) {
    constexpr int kWidth = 4800, kHeight = 3600;  // 17.3 M pixels: level 1 is 2400 x 1800
    TestSource source(1);
    source.Add("photo.jpg", Jpeg(kWidth, kHeight));
    TImageCache cache;
    auto photo = cache.OpenImage(source, "photo.jpg");
    ASSERT_FALSE(photo->IsPlaceholder()) << photo->Handle()->LoadError();
    EXPECT_EQ(photo->Width(), kWidth);
    EXPECT_EQ(photo->Store()->OpenedLevel(), 1);
    const int64_t opened = TImageCache::PictureCharge(kWidth / 2, kHeight / 2);
    EXPECT_EQ(cache.BudgetUsed(), opened);
    EXPECT_EQ(photo->GetMipLevel(1)->Width(), kWidth / 2);
    EXPECT_EQ(JpegStore(photo)->DecodeCount(0), 0);
    EXPECT_EQ(cache.BudgetUsed(), opened);
    EXPECT_EQ(photo->GetMipLevel(0)->Width(), kWidth);
    EXPECT_EQ(cache.BudgetUsed(), opened + TImageCache::PictureCharge(kWidth, kHeight));
    photo.reset();
    EXPECT_EQ(cache.BudgetUsed(), 0);
}

// Three pictures at the pixel limit (32768 x 8192, about a megabyte of file each, a GiB
// each at full size) on one slide, with the budget of this machine: each is opened at the
// level within the opening limit, read row by row, so memory grows by those levels only,
// at no moment by a picture at full size, and the cache's own account stays in its budget.
TEST(ImageCache, ThreePicturesAtThePixelLimitStayWithinTheBudget) {
    constexpr int kWidth = 32768, kHeight = 8192;
    ASSERT_EQ(int64_t(kWidth) * kHeight, kMaxImagePixels);
    const int level = OpeningLevel(kWidth, kHeight);
    ASSERT_EQ(level, 2);
    const int64_t opened = int64_t(kWidth >> level) * (kHeight >> level) * 3;  // 48 MiB each
    TestSource source(1);
    {
        const Bytes png = CellPng(kWidth, kHeight);
        EXPECT_LT(png.size(), size_t(4) << 20);
        for (const char* name : {"a.png", "b.png", "c.png"}) source.Add(name, png);
    }
    TImageCache cache;
    ASSERT_EQ(cache.Budget(), TImageCache::DefaultBudget());
    const bool peak_known = ResetPeakResident();
    const int64_t before = peak_known ? PeakResidentBytes() : ResidentBytes();
    std::vector<TRef<TCachedImage>> slide;
    for (const char* name : {"a.png", "b.png", "c.png"}) slide.push_back(cache.OpenImage(source, name));
    // Drawn at 2048 x 512: level 4, halved from the level read.
    std::vector<TRef<TBitmap>> drawn;
    for (const auto& image : slide) {
        ASSERT_FALSE(image->IsPlaceholder()) << image->Handle()->LoadError();
        EXPECT_EQ(image->Width(), kWidth);
        EXPECT_EQ(image->Store()->OpenedLevel(), level);
        drawn.push_back(image->GetMipLevel(4, &PfA8R8G8B8()));
    }
    const int64_t grown = (peak_known ? PeakResidentBytes() : ResidentBytes()) - before;
    RecordProperty(peak_known ? "peak_resident_growth" : "resident_growth", std::to_string(grown));
    EXPECT_EQ(cache.BudgetUsed(), 3 * TImageCache::PictureCharge(kWidth >> level, kHeight >> level));
    EXPECT_LE(cache.BudgetUsed(), cache.Budget());
    // The levels read, their halved and converted levels, and the working rows.
    EXPECT_LT(grown, 3 * opened * 2) << (peak_known ? "peak" : "resident") << " memory grew by " << grown
                                     << "; one picture at full size is " << opened * 16;
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{2047, 511}, std::pair{1000, 300}})
        EXPECT_EQ(drawn[1]->PixelAt(x, y).r, uint8_t(CellColour(x << 4, y << 4) >> 16)) << x << "," << y;
    drawn.clear();
    slide.clear();
    EXPECT_EQ(cache.BudgetUsed(), 0);
}

}  // namespace
}  // namespace kv
