// Single colours for the display: through the profile's table, built once.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "color/color_table.h"
#include "color/color_transform.h"
#include "color/convert_color.h"

namespace kv {
namespace {

class ConvertColors : public ::testing::Test {
protected:
    void SetUp() override {
        ResetColorState();
        InstallColorTransformFactories();
    }
    void TearDown() override { ResetColorState(); }
};

TEST_F(ConvertColors, ThroughTheDisplayProfileWhenOneIsSet) {
    // None set: unchanged, and no table is made for the stand-in.
    EXPECT_EQ(ConvertColor(nullptr, 0xFF0000), 0xFF0000u);
    EXPECT_EQ(ManagedColor(0xFFFF0000), 0xFFFF0000u);

    TColorProfile* adobe = BuiltInProfile("AdobeRGB");
    SetDisplayProfile(TRef<TColorProfile>::Share(adobe));
    const TDirectBitmap* table = adobe->ColorTable();
    ASSERT_TRUE(table);
    const struct {
        uint32_t in, out;
    } cases[] = {
        {0xFF0000, 0xDB0000},                                  // sRGB red on an Adobe RGB display
        {0xFFFFFF, InterpolateColorTable(*table, 0xFFFFFF)},   // the last grid value
        {0x000000, InterpolateColorTable(*table, 0x000000)},   // the first
        {0x80FF0000, 0x80DB0000},                              // alpha kept
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConvertColor(nullptr, c.in), c.out) << std::hex << c.in;
        EXPECT_EQ(ConvertColor(adobe, c.in), c.out) << std::hex << c.in;
        EXPECT_EQ(ManagedColor(c.in), c.out) << std::hex << c.in;
    }
    const uint8_t* last = table->Row(kColorTableRows - 1) + 3 * 31;
    EXPECT_EQ(ConvertColor(adobe, 0xFFFFFF), uint32_t(last[2]) << 16 | uint32_t(last[1]) << 8 | last[0]);
    const uint8_t* first = table->Row(0);
    EXPECT_EQ(ConvertColor(adobe, 0), uint32_t(first[2]) << 16 | uint32_t(first[1]) << 8 | first[0]);

    // Off for the show or for the run: plain colours stay as written.
    SetShowColorManagementOff(true);
    EXPECT_EQ(ManagedColor(0xFF0000), 0xFF0000u);
    SetShowColorManagementOff(false);
    SetColorManagementSwitchedOff(true);
    EXPECT_EQ(ManagedColor(0xFF0000), 0xFF0000u);
}

TEST_F(ConvertColors, TheTableIsBuiltOnceAcrossThreads) {
    TRef<TColorProfile> p = ProfileFromBytes(BuiltInProfile("FunkyRGB")->Bytes(), "wide.icc");
    std::vector<const TDirectBitmap*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] {
            ConvertColor(p.get(), 0x336699);
            seen[i] = p->ColorTable();
        });
    for (auto& t : threads) t.join();
    ASSERT_TRUE(seen[0]);
    for (const TDirectBitmap* s : seen) EXPECT_EQ(s, seen[0]);
    // A wider display shows sRGB's saturated red with less of it.
    EXPECT_LT(ConvertColor(p.get(), 0xFF0000) >> 16, 0xFFu);
}

}  // namespace
}  // namespace kv
