/*
 * Checks the mip level cache. ChooseMipLevel picks the coarsest level that still covers a drawing
 * size, and a TBitmapStore makes each level on first request and then keeps it. CountingStore
 * overrides ProduceLevel to count calls and to inject faults. Format conversions are kept per
 * level. TWrapperBitmapStore reads a source store at shifted levels with an orientation applied,
 * and TImage holds a reference to its store.
 */
#include "image/bitmap_store.h"

#include <gtest/gtest.h>

#include "image/image.h"
#include "image_fixtures.h"

namespace kv {
namespace {

// Both sides must be covered. 4000 x 3000 at level 2 is 1000 x 750, which covers 999 x 749, while
// level 3 (500 x 375) does not. A drawing 3000 high keeps 4000 x 3000 at level 0 however narrow it
// is.
TEST(MipLevel, ChoiceCoversTheDrawingSize) {
    struct Case {
        int w, h, dw, dh, level;
    } cases[] = {
        {1000, 750, 400, 300, 1},  // 500 x 375 still covers 400 x 300
        {1000, 750, 1000, 750, 0}, {1000, 750, 2000, 2000, 0}, {1000, 750, 500, 375, 0},
        {1000, 750, 499, 374, 1},  {4000, 3000, 1000, 750, 1}, {4000, 3000, 999, 749, 2},
        {4000, 3000, 1, 1, 11},    {1, 1, 0, 0, 0},           {4000, 3000, 10, 3000, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseMipLevel(c.w, c.h, c.dw, c.dh), c.level) << c.w << "x" << c.h << " for " << c.dw << "x" << c.dh;
    EXPECT_EQ(MipLevelSize(4000, 2), 1000);
    // Sizes round up: 4001 / 4 is 1000.25, giving 1001, and 3 at level 5 gives 1 rather than 0.
    EXPECT_EQ(MipLevelSize(4001, 2), 1001);
    EXPECT_EQ(MipLevelSize(3, 5), 1);
}

// Counts what the base class asks of a producer.
class CountingStore : public TBitmapStore {
public:
    CountingStore(int w, int h) : TBitmapStore(w, h) {}
    int produced = 0;
    int answer_level = -1;  // answer another level than asked
    // Makes ProduceLevel return an empty result, which GetMipLevel reports as "Not Assigned".
    bool give_nothing = false;

protected:
    TProduced ProduceLevel(int level, const TCommonPixelFormat* format) override {
        ++produced;
        if (give_nothing) return {};
        // Level 0 is a fresh pattern of the store's own size in A8R8G8B8; every other level goes
        // to the base class.
        if (level == 0) return {kvtest::MakePattern(Width(), Height(), PfA8R8G8B8(), true), answer_level >= 0 ? answer_level : 0, true};
        return TBitmapStore::ProduceLevel(level, format);
    }
};

TEST(BitmapStore, LevelsAreMadeOnDemandAndKept) {
    auto store = MakeRef<CountingStore>(37, 20);
    auto l2 = store->GetMipLevel(2);
    EXPECT_EQ(l2->Width(), 10);
    EXPECT_EQ(l2->Height(), 5);
    EXPECT_EQ(store->produced, 3);  // level 2 halves 1, which halves 0
    EXPECT_TRUE(store->LevelExact(0));
    EXPECT_FALSE(store->LevelExact(2));
    EXPECT_FALSE(store->HasLevel(3));
    EXPECT_EQ(store->GetMipLevel(2).get(), l2.get());
    EXPECT_EQ(store->produced, 3);

    // Another format is converted from what the level holds, once.
    auto premul = store->GetMipLevel(2, &PfA8r8g8b8());
    EXPECT_EQ(&premul->Format(), &PfA8r8g8b8());
    EXPECT_EQ(store->GetMipLevel(2, &PfA8r8g8b8()).get(), premul.get());
    // Asking for the format the level already holds returns the original bitmap, not a converted
    // one.
    EXPECT_EQ(store->GetMipLevel(2, &PfA8R8G8B8()).get(), l2.get());
    for (int y = 0; y < l2->Height(); ++y)
        for (int x = 0; x < l2->Width(); ++x) {
            TBgra8 s = l2->PixelAt(x, y), want = Premultiply(s);
            // Offset 2 of each 4-byte pixel holds red, which must equal the premultiplied red of
            // the source pixel.
            EXPECT_EQ(premul->Row(y)[x * 4 + 2], want.r);
        }
    EXPECT_EQ(store->GetMipLevel(2, nullptr, &typeid(TDirectBitmap)).get(), l2.get());
}

TEST(BitmapStore, ProducerFaultsRaiseTheirTexts) {
    auto none = MakeRef<CountingStore>(4, 4);
    none->give_nothing = true;
    try {
        none->GetMipLevel(0);
        FAIL();
    } catch (const EBitmapError& e) {
        // The text quotes the class name and the requested level.
        EXPECT_EQ(e.Message(), "\"CountingStore.GetMipLevel(0)\" Not Assigned");
    }
    auto wrong = MakeRef<CountingStore>(4, 4);
    wrong->answer_level = 1;
    EXPECT_THROW(wrong->GetMipLevel(0), EBitmapError);
    EXPECT_THROW(wrong->GetMipLevel(-1), EBitmapError);
    // Levels below 0 or above kMaxMipLevel are refused whatever the producer would answer.
    EXPECT_THROW(wrong->GetMipLevel(kMaxMipLevel + 1), EBitmapError);

    // An alpha-only PfA8 bitmap cannot be converted to PfR8G8B8, and the store reports the pairing
    // as invalid.
    auto alpha = MakeRef<TSysBitmapStore>(TRef<TBitmap>(MakeRef<TDirectBitmap>(2, 2, PfA8())));
    try {
        alpha->GetMipLevel(0, &PfR8G8B8());
        FAIL();
    } catch (const EBitmapError& e) {
        EXPECT_EQ(e.Message(), "Invalid Combination Of Bitmap Parameters");
    }
}

// The offset makes wrapper level 0 the source's level offset, and orientations 6 and 8 swap the
// sides: 40 x 30 at offset 2 is 10 x 8, turned to 8 x 10.
TEST(BitmapStore, WrapperReducesAndTurnsWithoutDecodingAgain) {
    auto source = MakeRef<CountingStore>(40, 30);
    struct Case {
        int offset, orientation, w, h;
    } cases[] = {{0, 1, 40, 30}, {1, 1, 20, 15}, {2, 6, 8, 10}, {0, 8, 30, 40}, {1, 3, 20, 15}};
    for (const auto& c : cases) {
        auto wrap = MakeRef<TWrapperBitmapStore>(TRef<TBitmapStore>(source), c.offset, c.orientation);
        EXPECT_EQ(wrap->Width(), c.w);
        EXPECT_EQ(wrap->Height(), c.h);
        auto b0 = wrap->GetMipLevel(0);
        EXPECT_EQ(b0->Width(), c.w);
        auto b1 = wrap->GetMipLevel(1);
        EXPECT_EQ(b1->Width(), MipLevelSize(c.w, 1));
        auto src = source->GetMipLevel(c.offset);
        auto want = RotateBitmap(*src, c.orientation);
        for (int y = 0; y < b0->Height(); y += 3)
            for (int x = 0; x < b0->Width(); x += 3) EXPECT_EQ(b0->PixelAt(x, y).r, want->PixelAt(x, y).r);
    }
    // The highest source level asked for is offset 2 plus wrapper level 1; all wrappers share one
    // source, so repeated requests hit its cache.
    EXPECT_EQ(source->produced, 4);  // levels 0 to 3, each once
}

TEST(BitmapStore, ImageHoldsTheStore) {
    auto store = MakeRef<CountingStore>(8, 6);
    auto image = MakeRef<TImage>(TRef<TBitmapStore>(store), "pic.png");
    // One reference is held by this test and one by the image; dropping the image releases its
    // reference.
    EXPECT_EQ(store->RefCount(), 2);
    EXPECT_EQ(image->Width(), 8);
    EXPECT_EQ(image->GetMipLevel(1)->Height(), 3);
    image.reset();
    EXPECT_EQ(store->RefCount(), 1);
}

}  // namespace
}  // namespace kv
