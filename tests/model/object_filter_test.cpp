/*
 * Checks object filters built from "Filter" objects: the colour each type makes of a texel,
 * identity under neutral settings, how strips are filled, the id, revision and disable flags, the
 * chain's kind, the parameters an editor reads and writes, and reuse of unchanged filters when a
 * chain is rebuilt. FilterDoc parses text into a keyframe's child objects, BuildFilterChain turns
 * them into a linked chain, and ApplyChain runs that chain over a grade table. Most tests feed a
 * single texel through ApplyTo and compare hex strings.
 */
#include "model/object_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/filter_generators.h"

namespace kv {
namespace {

// A keyframe-like holder of "Filter" objects parsed from text.
struct FilterDoc {
    // Holds the parsed document so that the shared objects stay alive as long as the holder.
    TRef<TIniFile> doc = MakeRef<TIniFile>();
    std::vector<TRef<TIniObject>> objects;

    explicit FilterDoc(const std::string& body) {
        doc->LoadFromUtf8("[S]\nobject KeyPoint\n" + body + "end\n");
        TIniObject* key = doc->Section("S")->FirstObject();
        // Each child of the keyframe becomes a shared reference, in file order.
        for (TIniObject* o : key->Objects()) objects.push_back(TRef<TIniObject>::Share(o));
    }
};

std::string Filter(const std::string& type, const std::string& lines = {}) {
    return "object Filter:" + type + "\n" + lines + "end\n";
}

uint32_t Rgb(int r, int g, int b) {
    // Packs the channels below an opaque alpha byte, so every expected colour is fully opaque.
    return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// The colour the filter (or chain, in file order) makes of one texel.
uint32_t ApplyTo(const std::string& filters, uint32_t texel) {
    FilterDoc d(filters);
    // Starting from no previous chain, every filter is made anew.
    TRef<TObjectFilter> chain = BuildFilterChain(nullptr, d.objects);
    TGradeTable t;
    t.form = TGradeForm::Volume;
    // A one-texel Volume table, so the chain sees exactly the given colour.
    t.width = t.rows = 1;
    t.texels = {texel};
    TObjectFilter::ApplyChain(chain.get(), t);
    return t.texels[0];
}

std::string Hex(uint32_t c) {
    char s[12];
    // Eight upper-case hex digits, so a failed comparison prints the alpha and each channel.
    std::snprintf(s, sizeof s, "%08X", c);
    return s;
}

TEST(ObjectFilter, PerTexelFormulas) {
    struct Case {
        const char* what;
        std::string filters;
        uint32_t in, out;
    };
    const std::string sepia50 = Filter("Colorization", "Color=155,130,99\nAmount=50\n");
    // Each case sends one texel through the given filters and names its rule in what.
    const Case cases[] = {
        {"invert: 0 to 255", Filter("Invert"), Rgb(0, 200, 255), Rgb(255, 55, 0)},
        {"alpha becomes opaque", Filter("Invert"), 0x10203040u, Rgb(0xDF, 0xCF, 0xBF)},
        {"contrast 100 is a step at 127.5", Filter("BrightContrast", "contrast=100\n"), Rgb(127, 128, 0),
         Rgb(0, 255, 0)},
        {"brightness 100 adds 100", Filter("BrightContrast", "bright=100\n"), Rgb(0, 100, 255),
         Rgb(100, 200, 255)},
        {"brightness -50 takes 50", Filter("BrightContrast", "bright=-50\n"), Rgb(0, 100, 255),
         Rgb(0, 50, 205)},
        {"contrast -100 flattens to the pivot", Filter("BrightContrast", "contrast=-100\n"), Rgb(0, 100, 255),
         Rgb(128, 128, 128)},
        {"levels with Min = Max = 100: above 100 is white", Filter("Levels", "Min=100\nMax=100\n"),
         Rgb(100, 101, 255), Rgb(0, 255, 255)},
        {"levels stretch", Filter("Levels", "Min=50\nMax=150\n"), Rgb(50, 100, 150), Rgb(0, 128, 255)},
        {"levels with Max below Min: the two swap", Filter("Levels", "Min=150\nMax=50\n"), Rgb(50, 100, 150),
         Rgb(0, 128, 255)},
        {"levels Med -100: gamma 10", Filter("Levels", "Med=-100\n"), Rgb(230, 128, 255), Rgb(91, 0, 255)},
        {"levels Med 100: gamma clamped to 0.1", Filter("Levels", "Med=100\n"), Rgb(1, 128, 0),
         Rgb(147, 238, 0)},
        {"colorization: white with grey 100 % is 265, clamped",
         Filter("Colorization", "Color=#808080\nAmount=100\n"), Rgb(255, 255, 255), Rgb(255, 255, 255)},
        {"colorization halfway to sepia, divisions truncating", sepia50, Rgb(100, 50, 25), Rgb(86, 54, 35)},
        {"colorization amount 0", Filter("Colorization", "Color=#FF0000\nAmount=0\n"), Rgb(10, 20, 30),
         Rgb(10, 20, 30)},
        {"colorisation2 multiplies", Filter("Colorisation2", "Color=255,128,0\n"), Rgb(200, 200, 200),
         Rgb(199, 100, 0)},
        {"colorisation3 doubles, clamped", Filter("Colorisation3", "Color=255,128,64\n"), Rgb(200, 200, 200),
         Rgb(255, 200, 100)},
        {"HSL hue 180 turns red to cyan", Filter("HSL", "Hue=180\n"), Rgb(255, 0, 0), Rgb(1, 252, 255)},
        {"HSL with nothing to shift is skipped", Filter("HSL", "Hue=0\nSaturation=0\nLightness=0\n"),
         Rgb(255, 0, 0), Rgb(255, 0, 0)},
        {"HSL saturation -100 is grey", Filter("HSL", "Saturation=-100\n"), Rgb(255, 0, 0), Rgb(128, 128, 128)},
        {"HSL lightness 100 is white", Filter("HSL", "Lightness=100\n"), Rgb(40, 90, 200), Rgb(255, 255, 255)},
        // Parameters: clamped, defaults, broken colours.
        {"hue beyond 180 is 180", Filter("HSL", "Hue=999\n"), Rgb(255, 0, 0), Rgb(1, 252, 255)},
        {"amount below 0 is 0", Filter("Colorization", "Color=#FF0000\nAmount=-5\n"), Rgb(10, 20, 30),
         Rgb(10, 20, 30)},
        {"a colour that does not parse is black", Filter("Colorization", "Color=zz\n"), Rgb(10, 20, 30),
         Rgb(0, 0, 0)},
        {"a preset never sets the colour", Filter("Colorization", "Preset=Sepia\n"), Rgb(10, 20, 30),
         Rgb(0, 0, 0)},
        {"a number that does not parse takes the default", Filter("Levels", "Min=abc\nMax=100\n"),
         Rgb(50, 100, 150), Rgb(128, 255, 255)},
        {"type names in any case", Filter("iNVERT"), Rgb(0, 0, 0), Rgb(255, 255, 255)},
        {"unknown types are ignored", Filter("Sharpen") + Filter("Invert"), Rgb(0, 0, 0), Rgb(255, 255, 255)},
        {"a disabled filter does nothing", Filter("Invert", "Disable=1\n"), Rgb(1, 2, 3), Rgb(1, 2, 3)},
        {"chains act in file order", Filter("Levels", "Max=100\n") + Filter("Invert"), Rgb(50, 0, 0),
         Rgb(127, 255, 255)},
        {"chains act in file order (reversed)", Filter("Invert") + Filter("Levels", "Max=100\n"),
         Rgb(50, 0, 0), Rgb(255, 255, 255)},
    };
    // Hex strings make a mismatch readable channel by channel.
    for (const Case& c : cases) EXPECT_EQ(Hex(ApplyTo(c.filters, c.in)), Hex(c.out)) << c.what;
}

// Identities over every value: a strip of 256 entries through each neutral filter.
TEST(ObjectFilter, NeutralSettingsAreTheIdentity) {
    // Settings that should leave every value unchanged, including a Levels and an HSL filter with
    // every parameter at its default.
    const std::string neutral[] = {
        Filter("BrightContrast", "bright=0\ncontrast=0\n"),
        Filter("Levels", "Min=0\nMed=0\nMax=255\n"),
        Filter("Levels"),
        Filter("Colorization", "Color=#123456\nAmount=0\n"),
        Filter("HSL"),
    };
    for (const std::string& f : neutral) {
        FilterDoc d(f);
        TRef<TObjectFilter> chain = BuildFilterChain(nullptr, d.objects);
        // A neutral filter still yields a chain; only disabled filters give none.
        ASSERT_TRUE(chain) << f;
        for (TGradeForm form : {TGradeForm::Strip, TGradeForm::Volume}) {
            // Compares the whole table in both forms, so every input value is checked.
            TGradeTable t = IdentityGradeTable(form);
            TObjectFilter::ApplyChain(chain.get(), t);
            EXPECT_EQ(t.texels, IdentityGradeTable(form).texels) << f;
        }
    }
}

TEST(ObjectFilter, StripsRepeatTheirFirstRow) {
    FilterDoc d(Filter("Invert"));
    TRef<TObjectFilter> chain = BuildFilterChain(nullptr, d.objects);
    TGradeTable t = IdentityGradeTable(TGradeForm::Strip);
    // Three rows, where only the first holds the identity and the rest are zero.
    t.rows = 3;
    t.texels.resize(256 * 3, 0);
    TObjectFilter::ApplyChain(chain.get(), t);
    for (int r = 0; r < 3; ++r) {
        // Rows 1 and 2 end up as copies of the filtered first row, so their original contents are
        // overwritten.
        EXPECT_EQ(t.texels[size_t(r) * 256 + 0], Rgb(255, 255, 255));
        EXPECT_EQ(t.texels[size_t(r) * 256 + 200], Rgb(55, 55, 55));
    }
}

TEST(ObjectFilter, IdRevisionAndDisableAreRead) {
    // The revision is larger than 32 bits, so it must be read as a 64-bit value.
    FilterDoc d(Filter("Levels", "id=abc\n$rev=12345678901\nDisable=1\n") + Filter("Invert"));
    TRef<TObjectFilter> a = TObjectFilter::Create(*d.objects[0]);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Id(), "abc");
    EXPECT_EQ(a->Revision(), 12345678901);
    EXPECT_TRUE(a->Disabled());
    EXPECT_EQ(a->DisplayName(), "Levels");

    // Without an id a new GUID is made and written back into the object.
    TRef<TObjectFilter> b = TObjectFilter::Create(*d.objects[1]);
    ASSERT_TRUE(b);
    // A braced 38-character GUID is made when the object has no id.
    EXPECT_EQ(b->Id().size(), 38u);
    EXPECT_EQ(b->Id().front(), '{');
    // The new id is written back into the object, so a second Create finds it.
    EXPECT_EQ(d.objects[1]->ReadText("id"), b->Id());
    EXPECT_EQ(b->Revision(), 0);
    EXPECT_FALSE(b->Disabled());
    TRef<TObjectFilter> c = TObjectFilter::Create(*d.objects[1]);
    EXPECT_EQ(c->Id(), b->Id()) << "the written id is read again";
}

TEST(ObjectFilter, KindsAndChainKind) {
    struct Case {
        std::string filters;
        TFilterKind kind;
    };
    // Empty or all-disabled chains are None; Levels, BrightContrast and Invert count as
    // PerChannel; a colourization type, or HSL with a shift, makes the whole chain Mixing.
    const Case cases[] = {
        {"", kFilterNone},
        {Filter("Levels") + Filter("BrightContrast") + Filter("Invert"), kFilterPerChannel},
        {Filter("Levels") + Filter("HSL", "Hue=10\n"), kFilterMixing},
        {Filter("Levels") + Filter("HSL", "Hue=10\nDisable=1\n"), kFilterPerChannel},
        {Filter("Colorization") + Filter("Invert"), kFilterMixing},
        {Filter("Colorisation2"), kFilterMixing},
        {Filter("Colorisation3"), kFilterMixing},
        {Filter("Invert", "Disable=1\n"), kFilterNone},
    };
    for (const Case& c : cases) {
        FilterDoc d(c.filters);
        TRef<TObjectFilter> chain = BuildFilterChain(nullptr, d.objects);
        EXPECT_EQ(TObjectFilter::ChainKind(chain.get()), c.kind) << c.filters;
    }
    std::vector<std::string> names(TObjectFilter::TypeNames().begin(), TObjectFilter::TypeNames().end());
    // Type names come back in this fixed order.
    EXPECT_EQ(names, (std::vector<std::string>{"Levels", "Colorization", "BrightContrast", "HSL", "Colorisation2",
                                               "Colorisation3", "Invert"}));
}

TEST(ObjectFilter, ParametersAsAnEditorSeesThem) {
    // Amount is out of range and Preset is set, to test clamping and its removal on edit.
    FilterDoc d(Filter("Colorization", "Color=#6B7E92\nAmount=150\nPreset=Cyan\n$rev=4\n") +
                Filter("Levels", "Min=-3\n"));
    TRef<TObjectFilter> f = TObjectFilter::Create(*d.objects[0]);
    ASSERT_EQ(f->GetParamCount(), 3);
    EXPECT_EQ(f->GetParamInfo(0).key, "Color");
    EXPECT_EQ(f->GetParamInfo(0).type, kParamColor);
    EXPECT_EQ(f->GetParamInfo(1).type, kParamInteger);
    EXPECT_EQ(f->GetParamInfo(1).max, 100);
    EXPECT_EQ(f->GetParamInfo(1).def, 100);
    EXPECT_EQ(f->GetParamInfo(2).type, kParamChoice);
    EXPECT_EQ(f->GetParamInfo(2).stored.size(), 4u);
    EXPECT_EQ(f->GetParamText(0), "#6B7E92");
    // Amount 150 is above the maximum of 100 and reads back as 100.
    EXPECT_EQ(f->GetParamText(1), "100") << "clamped";
    EXPECT_EQ(f->GetParamText(2), "Cyan");
    EXPECT_EQ(f->GetDescription(), "Colorization: Color #6B7E92, Amount 100, Preset Cyan");

    // Changing a parameter drops the preset, keeps the colour and raises the revision.
    f->SetParamText(1, "40");
    EXPECT_EQ(f->GetParamText(1), "40");
    EXPECT_EQ(d.objects[0]->FindKey("Preset"), nullptr);
    EXPECT_EQ(d.objects[0]->ReadText("Amount"), "40");
    EXPECT_EQ(f->GetParamText(0), "#6B7E92");
    EXPECT_EQ(f->Revision(), 5);
    EXPECT_EQ(d.objects[0]->ReadInt64("$rev", 0), 5);
    f->SetParamText(0, "nonsense");
    // A colour that does not parse is stored and shown as black.
    EXPECT_EQ(f->GetParamText(0), "#000000");

    TRef<TObjectFilter> levels = TObjectFilter::Create(*d.objects[1]);
    // Min -3 is shown as 0.
    EXPECT_EQ(levels->GetDescription(), "Levels: Min 0, Med 0, Max 255");
    EXPECT_EQ(levels->GetParamInfo(1).min, -100);

    ASSERT_EQ(ColorizationPresets().size(), 4u);
    EXPECT_EQ(ColorizationPresets()[1].name, "Sepia");
    EXPECT_EQ(ColorizationPresets()[1].rgb, 0x9B8263u);
    EXPECT_FALSE(ColorizationPresets()[3].has_color);
}

TEST(ObjectFilter, ChainsReuseUnchangedFilters) {
    FilterDoc d(Filter("Levels", "id=a\n$rev=1\n") + Filter("Invert", "id=b\n$rev=1\n") +
                Filter("HSL", "id=c\n$rev=1\nHue=90\n"));
    // The head of the chain is the last filter in the file.
    TRef<TObjectFilter> first = BuildFilterChain(nullptr, d.objects);
    // Reverse file order.
    ASSERT_TRUE(first && first->Next() && first->Next()->Next());
    TObjectFilter* c1 = first.get();
    TObjectFilter* b1 = first->Next();
    TObjectFilter* a1 = first->Next()->Next();
    EXPECT_EQ(c1->Id(), "c");
    EXPECT_EQ(a1->Id(), "a");

    // Same objects again: every filter is kept.
    TRef<TObjectFilter> again = BuildFilterChain(std::move(first), d.objects);
    EXPECT_EQ(again.get(), c1);
    EXPECT_EQ(again->Next(), b1);
    EXPECT_EQ(again->Next()->Next(), a1);

    // A new revision of the second: the first is kept, the rest made anew.
    d.objects[1]->WriteInt64("$rev", 2);
    TRef<TObjectFilter> changed = BuildFilterChain(std::move(again), d.objects);
    ASSERT_TRUE(changed && changed->Next() && changed->Next()->Next());
    EXPECT_EQ(changed->Next()->Next(), a1);
    EXPECT_EQ(changed->Next()->Revision(), 2);
    EXPECT_EQ(changed->Id(), "c");
    // Pins the chain's signature string after the rebuild.
    EXPECT_EQ(TObjectFilter::Signature(changed.get()), "4:+++");

    // Fewer objects: the chain shrinks.
    d.objects.pop_back();
    TRef<TObjectFilter> shorter = BuildFilterChain(std::move(changed), d.objects);
    ASSERT_TRUE(shorter && shorter->Next());
    EXPECT_EQ(shorter->Next()->Next(), nullptr);
}

TEST(ObjectFilter, LongChainsAreFreedWithoutRecursion) {
    std::string many;
    // Fifty thousand Invert filters, each with its own id.
    for (int i = 0; i < 50000; ++i) many += "object Filter:Invert\nid=x" + std::to_string(i) + "\nend\n";
    FilterDoc d(many);
    TRef<TObjectFilter> chain = BuildFilterChain(nullptr, d.objects);
    EXPECT_EQ(TObjectFilter::ChainKind(chain.get()), kFilterPerChannel);
    // The whole chain is released in one reset, and the test passes only if that does not exhaust
    // the stack.
    chain.reset();
}

}  // namespace
}  // namespace kv
